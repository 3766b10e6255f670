"""Fixtures of the module's tests: the tool and the sample database the build
made, fault databases of their own in fresh folders, and the PostgreSQL test
server of tools/stages/05-postgres.sh when there is one."""

import json
import os
import re
import sqlite3
import subprocess
import sys
from pathlib import Path

import pytest

import qelt

ROOT = Path(__file__).resolve().parents[2]
TOOL = os.environ.get("QELT_TOOL", "")
SAMPLE_DB = Path(os.environ.get("QELT_SAMPLE_DB", ""))
SCHEMA = ROOT / "sql" / "schema.sql"

COLUMNS = ("ecu", "method", "raw", "label", "type", "status", "position", "help")


def example_blocks(page, heading):
    """An example and what it prints: the first python and text blocks of
    the page's section under the heading (## level)."""
    text = Path(page).read_text(encoding="utf-8")
    section = text.split(f"\n## {heading}\n", 1)[1].split("\n## ", 1)[0]
    example = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    output = re.search(r"```text\n(.*?)```", section, re.S).group(1)
    return example, output


def native_env():
    """The environment for the programs the tests start, less the sanitizer
    runtime that a sanitizer build preloads for the interpreter: the tool
    has its own."""
    return {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}


def tool(*args, stdin=None):
    """Runs the qelt tool: its exit status, standard output and standard error."""
    run = subprocess.run([TOOL, *args], input=stdin, capture_output=True, env=native_env(), check=False)
    return run.returncode, run.stdout, run.stderr.decode("utf-8", "backslashreplace")


def tool_error(*args):
    """The message of a command that fails, without the tool's "qelt: "."""
    status, _, err = tool(*args)
    assert status != 0, args
    assert err.startswith("qelt: ") and err.endswith("\n"), err
    return err[len("qelt: ") : -1]


def tool_json(*args):
    status, out, err = tool(*args, "--json")
    assert status == 0, err
    return json.loads(out)


def fields(result):
    """A Result as the tool's JSON object shows it."""
    return {
        "code": result.code,
        "found": result.found,
        "label": result.label,
        "status": result.catalogue_status,
        "type": result.catalogue_type,
        "address": result.address,
        "help": result.help,
    }


def make_db(path, faults):
    """A fault database made from the schema users get, one row per fault:
    a dict with the keys of COLUMNS, absent ones NULL. A text given as bytes
    is stored as those bytes."""
    with sqlite3.connect(path) as db:
        db.executescript(SCHEMA.read_text())
        for fault_id, fault in enumerate(faults, start=1):
            values = [fault.get(c) for c in COLUMNS[1:]]
            db.execute(
                "INSERT INTO FAULT (FAUID, FAUCODEMETHOD, FAUCODEECU, FAULIB, FAUTYPE, FAUSTAT, FAUPOS, FAUHELP) "
                "VALUES (?, CAST(? AS TEXT), CAST(? AS TEXT), CAST(? AS TEXT), ?, ?, CAST(? AS TEXT), CAST(? AS TEXT))",
                [fault_id, *values],
            )
            db.execute("INSERT INTO I_ECUFAU (ECUID, FAUID) VALUES (?, ?)", [fault["ecu"], fault_id])
    db.close()
    return path


@pytest.fixture(autouse=True)
def no_connection_left():
    """Each test starts with the library's connection free, and leaves it so."""
    yield
    with qelt.connect(SAMPLE_DB):
        pass


@pytest.fixture
def sample():
    with qelt.connect(SAMPLE_DB) as conn:
        yield conn


@pytest.fixture
def mypy_run(tmp_path):
    """Runs a module of mypy's as a user would, finding the package's types
    where Python finds the package, with no MYPYPATH; skips without mypy,
    fails under CI. python: the interpreter to run it with."""
    try:
        import mypy  # pylint: disable=import-outside-toplevel,unused-import
    except ImportError:
        if os.environ.get("CI") == "true":
            pytest.fail("mypy is not installed (tools/deps/python.txt lists it)")
        pytest.skip("mypy is not installed: the stubs are not checked")

    def run(module, *args, python=sys.executable, env=None):
        env = {k: v for k, v in (os.environ if env is None else env).items() if k != "MYPYPATH"}
        command = [str(python), "-m", module, *args]
        # From a scratch folder, where mypy leaves its cache.
        return subprocess.run(command, cwd=tmp_path, capture_output=True, text=True, env=env, check=False)

    def passes(module, *args, **where):
        checked = run(module, *args, **where)
        assert checked.returncode == 0, checked.stdout + checked.stderr

    passes.run = run
    return passes


def pg_env(name):
    return os.environ.get(name, "")


@pytest.fixture
def pg_server(request):
    """The test server's superuser URI; skips without one, fails under CI."""
    uri = pg_env("QELT_TEST_PG_URI")
    if not uri:
        if os.environ.get("CI") == "true":
            pytest.fail("QELT_TEST_PG_URI is not set, and CI=true needs the PostgreSQL tests to run")
        pytest.skip("QELT_TEST_PG_URI is not set: no PostgreSQL test server (tools/stages/05-postgres.sh starts one)")
    ran = pg_env("QELT_TEST_PG_RAN")
    if ran:
        with open(ran, "a", encoding="utf-8") as log:
            # Named by the module's folder, as the C++ tests name their program.
            log.write(f"{Path(qelt.__file__).parent}/pytest {request.node.nodeid}\n")
    return uri
