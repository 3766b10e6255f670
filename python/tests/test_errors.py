"""Failures: the exception classes, the tool's own messages, and no password
in any message or repr."""

import os
import sqlite3
import traceback

import pytest

import qelt
from conftest import SAMPLE_DB, tool_error


def file_holding(name, data):
    def make(folder):
        (folder / name).write_bytes(data)
        return folder / name

    return make


def sqlite_file(name, sql):
    def make(folder):
        with sqlite3.connect(folder / name) as db:
            db.executescript(sql)
        db.close()
        return folder / name

    return make


def fifo(folder):
    path = folder / "fifo"
    os.mkfifo(path)
    return path


@pytest.mark.parametrize(
    "make, error",
    [
        (lambda folder: folder / "missing.db", qelt.CannotConnect),
        (lambda folder: folder, qelt.CannotConnect),
        (fifo, qelt.CannotConnect),
        (lambda folder: folder / "host=db1 dbname=faults password=s3cret", qelt.CannotConnect),
        (file_holding("notes.txt", b"some notes\n"), qelt.NotAFaultDatabase),
        (file_holding("empty.db", b""), qelt.NotAFaultDatabase),
        (sqlite_file("other.db", "CREATE TABLE T (X)"), qelt.NotAFaultDatabase),
        (sqlite_file("view.db", "CREATE TABLE I_ECUFAU (ECUID, FAUID); CREATE VIEW FAULT AS SELECT * FROM I_ECUFAU"),
         qelt.NotAFaultDatabase),
    ],
    ids=["missing", "folder", "fifo", "password in the name", "not sqlite", "empty", "no fault tables", "view"],
)
def test_a_database_that_cannot_serve_raises_the_tools_message(tmp_path, make, error):
    name = make(tmp_path)
    with pytest.raises(error) as raised:
        qelt.connect(name)
    assert str(raised.value) == tool_error("lookup", "--db", str(name), "--ecu", "1", "P0100")
    assert "s3cret" not in str(raised.value)


@pytest.mark.parametrize(
    "ecu, codes, raw, tool_args",
    [
        (101, [""], False, [""]),
        (101, ["P" * 65], False, ["P" * 65]),
        (101, ["0" * 32], True, ["--raw", "0" * 32]),
        (101, ["P0100", "x" * 100], False, ["P0100", "x" * 100]),
    ],
    ids=["empty code", "method code too long", "raw code too long", "second code too long"],
)
def test_a_code_no_lookup_can_match_raises_the_tools_message(sample, ecu, codes, raw, tool_args):
    with pytest.raises(qelt.BadArgument) as raised:
        sample.lookup(ecu, codes, raw=raw)
    assert str(raised.value) == tool_error("lookup", "--db", str(SAMPLE_DB), "--ecu", str(ecu), *tool_args)


@pytest.mark.parametrize("ecu", [-1, 2**31, 2**64])
def test_an_ecu_id_out_of_range_is_a_bad_argument(sample, ecu):
    with pytest.raises(ValueError) as raised:
        sample.lookup(ecu, ["P0100"])
    assert isinstance(raised.value, qelt.BadArgument)
    expected = tool_error("lookup", "--db", str(SAMPLE_DB), "--ecu", str(ecu), "P0100")
    assert str(raised.value) == expected.replace("--ecu", "ecu", 1)


def test_bad_arguments_name_what_is_wrong(sample):
    cases = [
        (lambda: sample.lookup(101, ["P01\x0000"]), qelt.BadArgument, 'fault code "P01\\x0000" holds a NUL byte'),
        (lambda: sample.lookup(101, ["P\x00" * 40]), qelt.BadArgument, 'fault code "P\\x00P\\x00.*" is longer than 64'),
        (lambda: sample.lookup(101, ["\udc80\ud800"]), qelt.BadArgument, "UTF-8 cannot encode"),
        (lambda: sample.lookup(101, "P0100"), TypeError, "not one code"),
        (lambda: sample.lookup(101, [1.5]), TypeError, "str, bytes, an int"),
        (lambda: sample.lookup("101", ["P0100"]), TypeError, "ecu is an int"),
        (lambda: sample.lookup(True, ["P0100"]), TypeError, "ecu is an int"),
        (lambda: qelt.connect("faults\0.db"), qelt.BadArgument, "the database name holds a NUL byte"),
        (lambda: qelt.connect(SAMPLE_DB, user=5), TypeError, "the user is a str or bytes"),
        (lambda: qelt.connect(), TypeError, "missing required argument 'name'"),
    ]
    for call, error, message in cases:
        with pytest.raises(error, match=message.replace("\\", "\\\\")):
            call()


SECRET = "s3cret-Pw"


def secret_free(error):
    texts = [str(error), repr(error), repr(error.args), "".join(traceback.format_exception(error))]
    return all(SECRET not in text for text in texts)


@pytest.mark.parametrize(
    "call",
    [
        lambda: qelt.connect(f"postgresql://reader:{SECRET}@127.0.0.1:1/faults?connect_timeout=2"),
        lambda: qelt.connect("postgresql://reader@127.0.0.1:1/faults?connect_timeout=2", password=SECRET),
        lambda: qelt.connect(f"postgresql://reader:{SECRET}@x@127.0.0.1:1/faults"),
        lambda: qelt.connect(f"host=db1 password={SECRET}"),
        lambda: qelt.connect(SAMPLE_DB, pasword=SECRET),
        lambda: qelt.connect(SAMPLE_DB, "reader", SECRET, "extra"),
        lambda: qelt.connect(SAMPLE_DB, password=SECRET + "\0"),
        lambda: qelt.connect(SAMPLE_DB, password=SECRET + "\ud800"),
        lambda: qelt.connect(f"postgresql://reader:{SECRET}\ud800@127.0.0.1:1/faults"),
        lambda: qelt.connect(SAMPLE_DB, password=SECRET.encode()),
    ],
    ids=[
        "in the URI",
        "as the argument",
        "cut by an @",
        "in a libpq string",
        "misspelt keyword",
        "one argument too many",
        "with a NUL",
        "not encodable",
        "not encodable in the name",
        "as bytes",
    ],
)
def test_no_password_in_any_message(call):
    try:
        connection = call()
    except (qelt.Error, TypeError) as error:
        assert secret_free(error)
    else:
        # bytes are taken: the connection shows no password either.
        with connection:
            assert SECRET not in repr(connection) + connection.database


def test_a_name_with_a_password_is_shown_without_it(tmp_path):
    # An SQLite file whose name looks like a libpq string: the name is masked, the file opens.
    name = tmp_path / f"password={SECRET}"
    name.write_bytes(SAMPLE_DB.read_bytes())
    with qelt.connect(name) as conn:
        assert SECRET not in repr(conn) + conn.database
        assert conn.database == str(tmp_path / "password=***")
        assert conn.lookup(101, ["P0100"])[0].found
