"""The README's Python example runs on the sample database and prints what
the README says it prints."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from conftest import ROOT, SAMPLE_DB


def readme_blocks():
    """The example and its output: the first python and text blocks of the README's Python section."""
    readme = Path(os.environ.get("QELT_README", ROOT / "README.md")).read_text(encoding="utf-8")
    section = readme.split("\n## Python\n", 1)[1].split("\n## ", 1)[0]
    example = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    output = re.search(r"```text\n(.*?)```", section, re.S).group(1)
    return example, output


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
