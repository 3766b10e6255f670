"""The Python page's udsoncan example runs as written on the sample database,
against stand-ins of udsoncan and isotp of the same shape (neither is
packaged for Debian), prints what the page shows, and passes mypy --strict."""

import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import ROOT, SAMPLE_DB, example_blocks

STAND_IN = Path(__file__).parent / "uds_standin"


@pytest.fixture
def uds_example(tmp_path):
    """The example, its output, and its script beside the sample database
    and the stand-ins, where Python and mypy find them."""
    example, output = example_blocks(ROOT / "docs" / "python.md", "DTCs from a UDS client")
    shutil.copytree(STAND_IN, tmp_path, dirs_exist_ok=True)
    shutil.copy(SAMPLE_DB, tmp_path / "faults.db")
    script = tmp_path / "example.py"
    script.write_text(example, encoding="utf-8")
    return script, output


def test_the_uds_example_prints_what_the_page_shows(uds_example):
    script, output = uds_example
    run = subprocess.run(
        [sys.executable, str(script)], cwd=script.parent, capture_output=True, text=True, check=False
    )
    assert run.returncode == 0, run.stderr
    assert run.stdout == output


def test_the_uds_example_type_checks(uds_example, mypy_run):
    script, _ = uds_example
    mypy_run("mypy", "--strict", str(script))
