"""Messages whole: each function and argument of the module quotes the value
as the caller gave it, escaped (repr's form), never cut at a NUL, never
raising something else on a text that UTF-8 cannot hold; the library's own
words come through as the tool shows them."""

import shutil
import sqlite3

import pytest

import qelt
from conftest import SAMPLE_DB, tool_error


class Bits(int):
    """An int whose repr holds a NUL and a lone surrogate."""

    def __repr__(self):
        return "Bits(\x00\udc80)"


class Dtc:
    def __init__(self, dtc_id, status=None):
        self.id = dtc_id
        self.status = status


KEYWORD = {"r\x00aw": True}
SHOWN_KEYWORD = "'r\\x00aw'"


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda c: qelt.connect(SAMPLE_DB, **KEYWORD), TypeError,
         f"connect() got an unexpected keyword argument {SHOWN_KEYWORD}"),
        (lambda c: qelt.connect(SAMPLE_DB, **{"pass\udc80": "x"}), TypeError,
         "connect() got an unexpected keyword argument 'pass\\udc80'"),
        (lambda c: qelt.connect(SAMPLE_DB, "u", "p", name="x"), TypeError,
         "connect() got multiple values for argument 'name'"),
        (lambda c: c.lookup(101, ["P0100"], **KEYWORD), TypeError,
         f"lookup() got an unexpected keyword argument {SHOWN_KEYWORD}"),
        (lambda c: c.lookup(101, ["P0100"], raw="y\x00es"), TypeError, "raw is a bool, not str"),
        (lambda c: c.lookup(101, ["P01\ud800"]), qelt.BadArgument,
         "a fault code 'P01\\ud800' holds a character that UTF-8 cannot encode"),
        (lambda c: c.lookup(101, [Bits(1 << 24)]), qelt.BadArgument,
         "DTC number Bits(\\x00\\udc80) is not 3 bytes: 0 to 0xFFFFFF"),
        (lambda c: c.lookup(101, [Dtc(Bits(1 << 24))]), qelt.BadArgument,
         "DTC number Bits(\\x00\\udc80) is not 3 bytes: 0 to 0xFFFFFF"),
        (lambda c: c.lookup(101, [Dtc(0x0A7D01, Bits(256))]), qelt.BadArgument,
         "a DTC status is a byte, 0 to 255, not Bits(\\x00\\udc80)"),
        (lambda c: c.close(**KEYWORD), TypeError, f"close() got an unexpected keyword argument {SHOWN_KEYWORD}"),
        (lambda c: qelt.decode_uds_response(b"\x59\x02\xff", **KEYWORD), TypeError,
         f"decode_uds_response() got an unexpected keyword argument {SHOWN_KEYWORD}"),
        (lambda c: qelt.decode_obd_response(b"\x43\x00", **KEYWORD), TypeError,
         f"decode_obd_response() got an unexpected keyword argument {SHOWN_KEYWORD}"),
        (lambda c: qelt.display_code("0A7D01", **KEYWORD), TypeError,
         f"display_code() got an unexpected keyword argument {SHOWN_KEYWORD}"),
        (lambda c: qelt.display_code("0A\ud8007D01"), qelt.BadArgument,
         "the raw code '0A\\ud8007D01' holds a character that UTF-8 cannot encode"),
        (lambda c: qelt.display_code(Bits(1 << 24)), qelt.BadArgument,
         "DTC number Bits(\\x00\\udc80) is not 3 bytes: 0 to 0xFFFFFF"),
        (lambda c: qelt.raw_code("P0171", **KEYWORD), TypeError,
         f"raw_code() got an unexpected keyword argument {SHOWN_KEYWORD}"),
        (lambda c: qelt.raw_code("P\ud800"), qelt.BadArgument,
         "the display code 'P\\ud800' holds a character that UTF-8 cannot encode"),
    ],
    ids=[
        "connect: keyword with a NUL",
        "connect: keyword with a surrogate",
        "connect: a name twice",
        "lookup: keyword with a NUL",
        "lookup: raw",
        "lookup: a str code",
        "lookup: an int code",
        "lookup: a DTC's id",
        "lookup: a DTC's status",
        "close: keyword",
        "decode_uds_response: keyword",
        "decode_obd_response: keyword",
        "display_code: keyword",
        "display_code: a str",
        "display_code: an int",
        "raw_code: keyword",
        "raw_code: a str",
    ],
)
def test_each_message_quotes_the_value_whole_and_escaped(sample, call, error, message):
    with pytest.raises(error) as raised:
        call(sample)
    assert str(raised.value) == message


@pytest.fixture
def odd_name(tmp_path):
    """A fault file whose name holds a line break and a byte that is not UTF-8."""
    name = bytes(tmp_path) + b"/faults\n\xff.db"
    shutil.copy(SAMPLE_DB, name)
    return name


SHOWN_ODD_NAME = "faults\\n\\xff.db"


def test_a_name_that_is_not_utf8_shows_as_messages_show_it(odd_name):
    with qelt.connect(odd_name) as conn:
        assert repr(conn).endswith(f"/{SHOWN_ODD_NAME}>")
        assert conn.database.encode("utf-8", "surrogateescape") == odd_name
        with pytest.raises(qelt.Error) as raised:
            qelt.connect(SAMPLE_DB)
        assert str(raised.value).startswith("a connection to ")
        assert f"/{SHOWN_ODD_NAME} is open already" in str(raised.value)


def test_the_librarys_own_message_arrives_whole(tmp_path):
    # Columns in a collation that only this writer knows: the tables check
    # out, the library's query fails, and its words (QELT_LastError) stand.
    name = bytes(tmp_path) + b"/faults\n\xff.db"
    with sqlite3.connect(name) as db:
        db.create_collation("writers_own", lambda a, b: (a > b) - (a < b))
        db.executescript(
            "CREATE TABLE FAULT (FAUID INTEGER PRIMARY KEY, FAULIB TEXT, FAUTYPE SMALLINT, FAUSTAT SMALLINT, "
            "FAUPOS TEXT, FAUHELP TEXT, FAUCODEECU TEXT COLLATE writers_own, FAUCODEMETHOD TEXT COLLATE writers_own);"
            "CREATE TABLE I_ECUFAU (ECUID INTEGER NOT NULL, FAUID INTEGER NOT NULL, PRIMARY KEY (ECUID, FAUID));"
        )
    db.close()
    with pytest.raises(qelt.Error) as raised:
        qelt.connect(name)
    shown_name = str(tmp_path) + "/" + SHOWN_ODD_NAME
    assert str(raised.value) == f"the query on {shown_name} failed: no such collation sequence: writers_own"
    assert str(raised.value) == tool_error("lookup", "--db", name.decode("utf-8", "surrogateescape"), "--ecu", "1", "P")
