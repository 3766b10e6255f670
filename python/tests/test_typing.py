"""A user's script type-checks against the installed package, and every
function shows its parameters by name to inspect and help()."""

import inspect
import os
import pydoc
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import qelt

USER_SCRIPT = """\
import qelt

def label(db: str, code: str) -> str | None:
    with qelt.connect(db) as conn:
        return conn.lookup(101, [code])[0].label

def bad(conn: qelt.Connection) -> None:
    conn.lookup("101", ["P0171"])

class UdsDtc:
    def __init__(self, dtc_id: int, status: int) -> None:
        self.id = dtc_id
        self.status = status

def statuses(conn: qelt.Connection) -> list[qelt.DtcStatus | None]:
    return [r.dtc_status for r in conn.lookup(101, ["P0171", 0x0A7D01, UdsDtc(0x0A7D01, 0x2F)])]
"""


@pytest.fixture
def venv_with_qelt(tmp_path):
    """A virtual environment with the build's package copied into its
    site-packages, and the system's (mypy) beside; its interpreter."""
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--without-pip", "--system-site-packages", str(venv)], check=True)
    python = venv / "bin" / "python"
    site = subprocess.run(
        [python, "-c", "import sysconfig; print(sysconfig.get_path('purelib'))"],
        capture_output=True, text=True, check=True,
    ).stdout.strip()
    shutil.copytree(Path(qelt.__file__).parent, Path(site) / "qelt")
    return python


def where_installed(how, venv_with_qelt):
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    if how == "PYTHONPATH":
        return sys.executable, dict(env, PYTHONPATH=str(Path(qelt.__file__).parents[1]))
    return venv_with_qelt, env


@pytest.mark.parametrize("how", ["PYTHONPATH", "venv"])
def test_mypy_strict_finds_the_types_with_no_mypypath(tmp_path, mypy_run, venv_with_qelt, how):
    python, env = where_installed(how, venv_with_qelt)
    script = tmp_path / "user.py"
    script.write_text(USER_SCRIPT, encoding="utf-8")
    checked = mypy_run.run("mypy", "--strict", str(script), python=python, env=env)
    # The types themselves, not Any: only the str ECU id is wrong.
    assert checked.stdout.splitlines() == [
        f'{script.name}:8: error: Argument 1 to "lookup" of "Connection" has incompatible type "str"; expected "int"  '
        "[arg-type]",
        "Found 1 error in 1 file (checked 1 source file)",
    ], checked.stdout + checked.stderr


@pytest.mark.parametrize(
    "function, signature, typed",
    [
        (qelt.connect, "(name, user='', password='')", "name: str | bytes | os.PathLike"),
        (qelt.Connection.lookup, "(self, ecu, codes, raw=False)", "ecu: int"),
        (qelt.Connection.close, "(self)", "close(self)"),
        (qelt.decode_uds_response, "(data)", "data: bytes | bytearray | memoryview"),
        (qelt.decode_obd_response, "(data)", "data: bytes | bytearray | memoryview"),
        (qelt.display_code, "(raw)", "raw: str"),
        (qelt.raw_code, "(display)", "display: str"),
    ],
)
def test_every_function_shows_its_parameters(function, signature, typed):
    assert str(inspect.signature(function)) == signature
    shown = pydoc.render_doc(function, renderer=pydoc.plaintext)
    assert typed in shown
    assert "handle" not in shown and "*args" not in shown


def test_the_names_are_the_packages():
    assert qelt.Result.__module__ == qelt.connect.__module__ == "qelt"
    assert (Path(qelt.__file__).parent / "py.typed").is_file()
