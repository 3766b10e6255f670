"""DTCs in the shapes udsoncan hands them out (an int id, a status with a
bool a bit), DTC numbers and forgiving code forms; stand-in classes of
udsoncan's shape, since udsoncan is not packaged for Debian."""

import pytest

import qelt
from conftest import make_db

# udsoncan's names of the status bits, and each bit's value.
BITS = {
    "test_failed": 0x01,
    "test_failed_this_operation_cycle": 0x02,
    "pending": 0x04,
    "confirmed": 0x08,
    "test_not_completed_since_last_clear": 0x10,
    "test_failed_since_last_clear": 0x20,
    "test_not_completed_this_operation_cycle": 0x40,
    "warning_indicator_requested": 0x80,
}


class Status:
    """Shaped as udsoncan's Dtc.Status: one bool attribute a bit."""

    def __init__(self, **set_bits):
        for name in BITS:
            setattr(self, name, set_bits.pop(name, False))
        assert not set_bits, set_bits


class Dtc:
    """Shaped as udsoncan's Dtc: an int id and a status."""

    def __init__(self, dtc_id, status=None):
        self.id = dtc_id
        if status is not None:
            self.status = status


class NoStatus:
    id = 0x0A7D01


@pytest.fixture
def conn(tmp_path):
    db = make_db(
        tmp_path / "faults.db",
        [
            {"ecu": 7, "method": "P0A7D-01", "raw": "0A7D01", "label": "battery low"},
            {"ecu": 7, "method": "P0171", "raw": "000171", "label": "lean, as UDS"},
            {"ecu": 7, "method": "0171", "raw": "0171", "label": "lean, as OBD"},
        ],
    )
    with qelt.connect(db) as connection:
        yield connection


def test_the_status_bits_are_udsoncans_names_in_bit_order():
    assert {flag.name: flag.value for flag in qelt.DtcStatus} == BITS
    assert qelt.DtcStatus.__module__ == "qelt"


def test_one_list_takes_texts_numbers_and_dtcs_each_by_its_pass(conn):
    asked = [
        "P0A7D-01",
        0x0A7D01,
        Dtc(0x0A7D01, Status(confirmed=True, test_failed=True)),
        Dtc(0x000171, 0x2F),
        NoStatus(),
        "0171",
        0x0171,
    ]
    got = [(r.code, r.label, r.dtc_status) for r in conn.lookup(7, asked)]
    assert got == [
        ("P0A7D-01", "battery low", None),
        ("0A7D01", "battery low", None),
        ("0A7D01", "battery low", qelt.DtcStatus.confirmed | qelt.DtcStatus.test_failed),
        ("000171", "lean, as UDS", qelt.DtcStatus(0x2F)),
        ("0A7D01", "battery low", None),
        # A text goes by the method code; an int is a 3-byte DTC number, never an OBD code.
        ("0171", "lean, as OBD", None),
        ("000171", "lean, as UDS", None),
    ]
    assert isinstance(got[3][2], qelt.DtcStatus)
    # raw=True keeps its meaning for texts.
    assert [r.label for r in conn.lookup(7, ["0171", 0x0171, "P0A7D-01"], raw=True)] == [
        "lean, as OBD",
        "lean, as UDS",
        None,
    ]


@pytest.mark.parametrize(
    "status, expected",
    [
        (Status(), qelt.DtcStatus(0)),
        (Status(warning_indicator_requested=True, pending=True), qelt.DtcStatus(0x84)),
        (Status(**dict.fromkeys(BITS, True)), qelt.DtcStatus(0xFF)),
        (0, qelt.DtcStatus(0)),
        (0xFF, qelt.DtcStatus(0xFF)),
        (qelt.DtcStatus.confirmed, qelt.DtcStatus.confirmed),
    ],
)
def test_a_status_comes_back_as_it_came(conn, status, expected):
    (result,) = conn.lookup(7, [Dtc(0x0A7D01, status)])
    assert result.dtc_status == expected and isinstance(result.dtc_status, qelt.DtcStatus)


@pytest.mark.parametrize(
    "code, error, message",
    [
        (Dtc(0x0A7D01, 256), qelt.BadArgument, "^a DTC status is a byte, 0 to 255, not 256$"),
        (Dtc(0x0A7D01, "confirmed"), TypeError, "^a DTC status is an int or has udsoncan's bit names as bools; str "),
        (Dtc(1 << 24), qelt.BadArgument, "^DTC number 16777216 is not 3 bytes: 0 to 0xFFFFFF$"),
        (-1, qelt.BadArgument, "^DTC number -1 is not 3 bytes"),
        (1 << 80, qelt.BadArgument, "^DTC number 1208925819614629174706176 is not 3 bytes"),
        (True, TypeError, "not bool$"),
        (1.5, TypeError, "not float$"),
        (Dtc("0A7D01"), TypeError, "not Dtc$"),
    ],
)
def test_what_no_dtc_is_is_refused(conn, code, error, message):
    with pytest.raises(error, match=message):
        conn.lookup(7, [code])


def test_a_decoded_status_is_the_same_flag():
    (dtc,) = qelt.decode_uds_response(bytes.fromhex("59 02 FF 0A 7D 01 09"))
    assert dtc.status == qelt.DtcStatus.test_failed | qelt.DtcStatus.confirmed
    assert isinstance(dtc.status, qelt.DtcStatus)


@pytest.mark.parametrize(
    "raw, display",
    [
        (0x0A7D01, "P0A7D-01"),
        (0, "P0000-00"),
        (0xFFFFFF, "U3FFF-FF"),
        ("0x0a7d01", "P0A7D-01"),
        ("0X0A7D01", "P0A7D-01"),
        ("0x0171", "P0171"),
    ],
)
def test_display_code_takes_numbers_and_a_0x(raw, display):
    assert qelt.display_code(raw) == display


@pytest.mark.parametrize(
    "display, raw",
    [(0x0A7D01, "0A7D01"), (0x171, "000171"), ("p0171", "0171"), ("u0100", "C100"), ("p0a7d-01", "0A7D01")],
)
def test_raw_code_takes_numbers_and_any_case(display, raw):
    assert qelt.raw_code(display) == raw


@pytest.mark.parametrize(
    "call, message",
    [
        # Whole, past a NUL, with the NUL escaped.
        (
            lambda: qelt.raw_code("P01\x0071"),
            '"P01\\x0071" is not a DTC display form: P0A7D-01 (UDS) or P0171 (OBD), letter P, C, B or U',
        ),
        (lambda: qelt.display_code("01\x0071"), '"01\\x0071" is not a raw DTC code: 6 hex digits (UDS) or 4 (OBD)'),
        # The value as given, not as forgiven or as hex made of it.
        (lambda: qelt.display_code(b"0A7D01"), "b'0A7D01' is not a raw DTC code's bytes: 3 (UDS) or 2 (OBD)"),
        (lambda: qelt.display_code("0xZZ"), '"0xZZ" is not a raw DTC code: 6 hex digits (UDS) or 4 (OBD)'),
        (
            lambda: qelt.raw_code("p01"),
            '"p01" is not a DTC display form: P0A7D-01 (UDS) or P0171 (OBD), letter P, C, B or U',
        ),
        (lambda: qelt.display_code(0x1000000), "DTC number 16777216 is not 3 bytes: 0 to 0xFFFFFF"),
    ],
)
def test_a_message_holds_the_value_whole_as_given(call, message):
    with pytest.raises(qelt.BadArgument) as raised:
        call()
    assert str(raised.value) == message
