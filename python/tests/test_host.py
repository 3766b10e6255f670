"""The module inside a host process: beside Python's own SQLite."""

import json
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import SAMPLE_DB, tool_json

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
