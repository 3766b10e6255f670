"""The README's Python example runs on the sample database and prints what
the README says it prints."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from conftest import ROOT, SAMPLE_DB, example_blocks


def readme_blocks():
    return example_blocks(os.environ.get("QELT_README", ROOT / "README.md"), "Python")


def test_the_readme_example_prints_what_the_readme_shows(tmp_path):
    example, output = readme_blocks()
    shutil.copy(SAMPLE_DB, tmp_path / "faults.db")
    script = tmp_path / "example.py"
    script.write_text(example, encoding="utf-8")
    run = subprocess.run([sys.executable, str(script)], cwd=tmp_path, capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr
    assert run.stdout == output


def test_the_readme_example_type_checks_against_the_stubs(tmp_path, mypy_run):
    example, _ = readme_blocks()
    script = tmp_path / "example.py"
    script.write_text(example, encoding="utf-8")
    mypy_run("mypy", "--strict", str(script))
