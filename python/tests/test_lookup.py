"""Lookups through the module, against the tool's answers and on databases of
the tests' own."""

import gc
import subprocess
import threading
import time

import pytest

import qelt
from conftest import SAMPLE_DB, fields, make_db, native_env, tool_json

# Known and unknown codes of the sample, one twice, one of another ECU.
SAMPLE_CODES = ["P0100", "P0171", "P1234", "P0100", "U0100", "B1000", "P0420"]
SAMPLE_RAW_CODES = ["0100", "0171", "9999", "0171", "C100", "0420"]


@pytest.mark.parametrize(
    "codes, raw, option",
    [(SAMPLE_CODES, False, "--classes"), (SAMPLE_RAW_CODES, True, "--raw")],
    ids=["method codes", "raw codes"],
)
@pytest.mark.parametrize("ecu", [101, 102, 301, 7])
def test_answers_as_the_tool_does(sample, codes, raw, option, ecu):
    expected = tool_json("lookup", "--db", str(SAMPLE_DB), "--ecu", str(ecu), option, *codes)
    assert [fields(r) for r in sample.lookup(ecu, codes, raw=raw)] == expected


def test_an_empty_label_is_found_and_an_unknown_code_is_not(tmp_path):
    db = make_db(
        tmp_path / "faults.db",
        [
            {"ecu": 1, "method": "P0001", "raw": "0001", "label": "", "status": 2, "type": 1},
            {"ecu": 1, "method": "P0002", "raw": "0002", "label": None, "help": "only help"},
            {"ecu": 2, "method": "P0003", "raw": "0003", "label": ""},
        ],
    )
    with qelt.connect(db) as conn:
        got = conn.lookup(1, ["P0001", "P0002", "P0003", "P0004"])
        raw = conn.lookup(1, ["0001", "0003"], raw=True)
    assert [(r.code, r.found, r.label, r.catalogue_status) for r in got] == [
        ("P0001", True, "", 2),
        ("P0002", True, "", 0),
        ("P0003", False, None, None),
        ("P0004", False, None, None),
    ]
    assert got[1].help == "only help"
    assert [(r.found, r.label, r.address) for r in raw] == [(True, "", None), (False, None, None)]


def test_texts_keep_their_bytes_whatever_their_encoding(tmp_path):
    latin1 = "Défaut capteur".encode("latin-1")
    db = make_db(
        tmp_path / "faults.db",
        [
            {"ecu": 1, "method": "P0001", "label": latin1, "help": "Vérifier", "position": b"\xff"},
            {"ecu": 1, "method": "P\xe9".encode("latin-1"), "label": "code in latin-1"},
        ],
    )
    with qelt.connect(db) as conn:
        first, second = conn.lookup(1, ["P0001", b"P\xe9"])
        # A code given as text goes as UTF-8, which is not the stored byte.
        (as_text,) = conn.lookup(1, ["P\xe9"])
    assert first.label.encode("utf-8", "surrogateescape") == latin1
    assert first.help == "Vérifier"
    assert first.address.encode("utf-8", "surrogateescape") == b"\xff"
    assert (second.found, second.label) == (True, "code in latin-1")
    assert second.code.encode("utf-8", "surrogateescape") == b"P\xe9"
    assert not as_text.found


def test_codes_past_one_library_call_keep_their_order(tmp_path):
    faults = [{"ecu": 5, "method": f"C{n:05}", "label": f"fault {n}"} for n in range(0, 3000, 3)]
    db = make_db(tmp_path / "faults.db", faults)
    codes = [f"C{n:05}" for n in reversed(range(2500))]
    with qelt.connect(db) as conn:
        results = conn.lookup(5, iter(codes))
    assert [r.code for r in results] == codes
    assert [r.label for r in results] == [f"fault {int(c[1:])}" if int(c[1:]) % 3 == 0 else None for c in codes]


def test_no_codes_give_no_results(sample):
    assert sample.lookup(101, []) == []


def test_one_connection_a_process():
    first = qelt.connect(SAMPLE_DB)
    with pytest.raises(qelt.Error, match=f"^a connection to {SAMPLE_DB} is open already"):
        qelt.connect(SAMPLE_DB)
    assert not first.closed
    assert first.lookup(101, ["P0100"])[0].found
    first.close()
    first.close()
    assert first.closed
    with pytest.raises(qelt.Error, match="is closed"):
        first.lookup(101, ["P0100"])
    # A connection dropped without close() frees the library's too.
    second = qelt.connect(SAMPLE_DB)
    del second
    gc.collect()
    with qelt.connect(SAMPLE_DB) as third:
        assert repr(third) == f"<qelt.Connection to {SAMPLE_DB}>"
    assert repr(third) == f"<qelt.Connection to {SAMPLE_DB}, closed>"


def test_a_failed_connect_leaves_the_library_free(tmp_path):
    with pytest.raises(qelt.CannotConnect):
        qelt.connect(tmp_path / "missing.db")
    with qelt.connect(SAMPLE_DB) as conn:
        assert conn.lookup(101, ["P0171"])[0].found


def test_threads_that_share_the_connection_get_the_same_answers(sample):
    expected = [fields(r) for r in sample.lookup(101, SAMPLE_CODES)]
    answers = []
    errors = []

    def look_up():
        try:
            for _ in range(40):
                answers.append([fields(r) for r in sample.lookup(101, SAMPLE_CODES)])
        except Exception as error:  # pylint: disable=broad-except
            errors.append(error)

    threads = [threading.Thread(target=look_up) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not errors
    assert answers == [expected] * 160


def test_a_lookup_lets_other_threads_run(tmp_path):
    """A lookup that waits for a writer's lock waits without the GIL: this
    thread can tell the writer to commit, and the lookup then answers well
    before its 3 seconds run out. The writer is another process: locks
    between two SQLite libraries in one process (Python's and the library's)
    do not hold."""
    db = make_db(tmp_path / "faults.db", [{"ecu": 1, "method": "P0001", "label": "first"}])
    with qelt.connect(db) as conn:
        writer = subprocess.Popen(
            ["sqlite3", str(db)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=native_env()
        )
        writer.stdin.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n")
        writer.stdin.flush()
        assert writer.stdout.readline() == "locked\n"
        outcome = []
        thread = threading.Thread(target=lambda: outcome.append(conn.lookup(1, ["P0001"])[0].label))
        start = time.monotonic()
        thread.start()
        time.sleep(0.5)
        writer.communicate("UPDATE FAULT SET FAULIB = 'second';\nCOMMIT;\n")
        thread.join()
    assert outcome == ["second"]
    assert time.monotonic() - start < 2.5


def test_threads_that_race_to_connect_get_one_connection():
    for _ in range(10):
        won, lost = [], []

        def try_connect():
            try:
                won.append(qelt.connect(SAMPLE_DB))
            except qelt.Error as error:
                lost.append(str(error))

        threads = [threading.Thread(target=try_connect) for _ in range(6)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        assert len(won) == 1 and len(lost) == 5, lost
        won[0].close()


def test_a_close_while_other_threads_look_up_fails_only_the_later_lookups():
    for pause in (0.0, 0.005, 0.02):
        conn = qelt.connect(SAMPLE_DB)
        outcomes = []

        def look_up():
            for _ in range(100):
                try:
                    outcomes.append(conn.lookup(101, ["P0100"])[0].found)
                except qelt.Error as error:
                    outcomes.append(str(error))

        threads = [threading.Thread(target=look_up) for _ in range(3)]
        for thread in threads:
            thread.start()
        time.sleep(pause)
        conn.close()
        for thread in threads:
            thread.join()
        assert set(outcomes) <= {True, f"the connection to {SAMPLE_DB} is closed"}
        assert len(outcomes) == 300


def test_the_catalogues_values_and_the_dtcs_status_have_names_of_their_own(tmp_path):
    db = make_db(tmp_path / "faults.db", [{"ecu": 1, "method": "P0001", "label": "x", "status": 2, "type": 1}])
    with qelt.connect(db) as conn:
        (result,) = conn.lookup(1, ["P0001"])
    assert (result.catalogue_status, result.catalogue_type) == (2, 1)
    assert "catalogue_status=2, catalogue_type=1" in repr(result)
    # The old names still answer, with a warning that names the new ones.
    for old, new in [("status", "catalogue_status"), ("type", "catalogue_type")]:
        with pytest.warns(DeprecationWarning, match=f"^{old} is deprecated: read {new}$"):
            assert getattr(result, old) == getattr(result, new)
