"""The module inside a host process: beside Python's own SQLite, and in a
process forked from one that connected."""

import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

import qelt
from conftest import SAMPLE_DB, fields, tool_json
from test_lookup import SAMPLE_CODES

# A build on the system's SQLite shares it with the host, by design.
PRIVATE_SQLITE = "libqelt_sqlite" in Path("/proc/self/maps").read_text(encoding="utf-8")

# Python's sqlite3 first, its connection open, then a lookup. What the
# library's connection took from Python's SQLite shows in that SQLite's own
# count of memory, read through the library that Python's module loaded.
HOST = """
import ctypes, json, os, sys
if sys.argv[1] == "global":
    sys.setdlopenflags(os.RTLD_GLOBAL | os.RTLD_NOW)
import sqlite3, _sqlite3
own = sqlite3.connect(":memory:")
own.execute("CREATE TABLE host_rows (what TEXT)")
own.execute("INSERT INTO host_rows VALUES ('the host''s row')")
memory_used = ctypes.CDLL(_sqlite3.__file__).sqlite3_memory_used
memory_used.restype = ctypes.c_int64
before = memory_used()
import qelt
with qelt.connect(sys.argv[2]) as conn:
    labels = [r.label for r in conn.lookup(101, ["P0171", "P0100"])]
    taken = memory_used() - before
print(json.dumps({"before": before, "taken": taken, "labels": labels,
                  "own": own.execute("SELECT what FROM host_rows").fetchall()}))
"""


@pytest.mark.skipif(not PRIVATE_SQLITE, reason="the module runs on the system's SQLite")
@pytest.mark.parametrize("scope", ["local", "global"], ids=["sqlite3 as Python loads it", "sqlite3 loaded global"])
def test_python_sqlite3_imported_first_changes_nothing(scope):
    run = subprocess.run(
        [sys.executable, "-c", HOST, scope, str(SAMPLE_DB)], capture_output=True, text=True, check=False
    )
    assert run.returncode == 0, run.stderr
    got = json.loads(run.stdout)
    expected = [r["label"] for r in tool_json("lookup", "--db", str(SAMPLE_DB), "--ecu", "101", "P0171", "P0100")]
    assert got["before"] > 0, "Python's SQLite counts no memory: the check proves nothing"
    assert got == {"before": got["before"], "taken": 0, "labels": expected, "own": [["the host's row"]]}


def child_lookups(conn, connect_args, expected, lookups):
    """In the child: the parent's connection raises and reads closed; a
    connection of the child's own answers as the parent's did."""
    try:
        conn.lookup(101, SAMPLE_CODES)
        raised = ""
    except qelt.Error as error:
        raised = str(error)
    closed = conn.closed
    with qelt.connect(*connect_args) as own:
        wrong = sum(1 for _ in range(lookups) if [fields(r) for r in own.lookup(101, SAMPLE_CODES)] != expected)
    return {"raised": raised, "closed": closed, "wrong": wrong}


def fork_and_look_up(*connect_args, lookups=500):
    """Parent and child look up at once after a fork: no wrong answer in
    either, and the parent's connection works after the child is gone."""
    with qelt.connect(*connect_args) as conn:
        expected = [fields(r) for r in conn.lookup(101, SAMPLE_CODES)]
        read_end, write_end = os.pipe()
        pid = os.fork()
        if pid == 0:
            os.close(read_end)
            try:
                report = child_lookups(conn, connect_args, expected, lookups)
            except BaseException as error:  # pylint: disable=broad-exception-caught
                report = {"error": repr(error)}
            os.write(write_end, json.dumps(report).encode())
            os._exit(0)
        os.close(write_end)
        wrong = sum(1 for _ in range(lookups) if [fields(r) for r in conn.lookup(101, SAMPLE_CODES)] != expected)
        with os.fdopen(read_end) as pipe:
            report = json.loads(pipe.read())
        _, status = os.waitpid(pid, 0)
        assert os.waitstatus_to_exitcode(status) == 0
        assert wrong == 0
        assert report.get("wrong") == 0, report
        assert "forked" in report["raised"] and report["closed"], report
        assert [fields(r) for r in conn.lookup(101, SAMPLE_CODES)] == expected


def test_a_forked_child_raises_on_the_parents_connection_and_connects_its_own():
    fork_and_look_up(str(SAMPLE_DB))
