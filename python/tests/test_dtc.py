"""DTC responses and display codes, against the tool's reading of the same bytes."""

import pytest

import qelt
from conftest import SAMPLE_DB, tool_error, tool_json

RESPONSES = [
    ("--uds-response", qelt.decode_uds_response, "59 02 FF 0A 7D 01 2F 12 34 56 08 C1 00 00 FF"),
    ("--uds-response", qelt.decode_uds_response, "59 0A FF 00 00 00 00"),
    ("--uds-response", qelt.decode_uds_response, "59 0F FF"),
    ("--uds-response", qelt.decode_uds_response, "59 17 01 FF 0A 7D 01 2F"),
    ("--uds-response", qelt.decode_uds_response, "59 42 33 FF 1E 04 20 0A 7D 01 2F"),
    ("--obd-response", qelt.decode_obd_response, "43 02 01 71 C1 00"),
    ("--obd-response", qelt.decode_obd_response, "47 01 71 00 00 81 23"),
    ("--obd-response", qelt.decode_obd_response, "4A 00"),
    ("--obd-response", qelt.decode_obd_response, "43 01 01 71 00 00 00"),
]


@pytest.mark.parametrize("option, decode, hex_text", RESPONSES)
def test_a_response_decodes_as_the_tool_reads_it(option, decode, hex_text):
    expected = tool_json("lookup", "--db", str(SAMPLE_DB), "--ecu", "101", option, hex_text)
    dtcs = decode(bytes.fromhex(hex_text))
    assert [(d.raw_code, d.display, d.status, d.status_bits) for d in dtcs] == [
        (e["code"], e["display"], e["dtc_status"], e["dtc_status_bits"]) for e in expected
    ]
    assert decode(bytearray.fromhex(hex_text)) == dtcs
    assert decode(memoryview(bytes.fromhex(hex_text))) == dtcs


@pytest.mark.parametrize(
    "option, decode, what, hex_text",
    [
        ("--uds-response", qelt.decode_uds_response, "the UDS response", "58 02 FF"),
        ("--uds-response", qelt.decode_uds_response, "the UDS response", "59 03 FF"),
        ("--uds-response", qelt.decode_uds_response, "the UDS response", "59 02"),
        ("--uds-response", qelt.decode_uds_response, "the UDS response", "59 02 FF 0A 7D 01 2F 12 34"),
        ("--obd-response", qelt.decode_obd_response, "the OBD response", "44 01 71"),
        ("--obd-response", qelt.decode_obd_response, "the OBD response", "43 02 01 71"),
    ],
)
def test_a_malformed_response_says_where_it_broke(option, decode, what, hex_text):
    with pytest.raises(qelt.BadArgument) as raised:
        decode(bytes.fromhex(hex_text))
    expected = tool_error("lookup", "--db", str(SAMPLE_DB), "--ecu", "101", option, hex_text)
    assert str(raised.value) == expected.replace(option, what, 1)


def test_no_bytes_and_hex_text_are_refused():
    with pytest.raises(qelt.BadArgument, match="^the UDS response: no bytes$"):
        qelt.decode_uds_response(b"")
    with pytest.raises(TypeError, match="bytes.fromhex"):
        qelt.decode_obd_response("43 01 71")


@pytest.mark.parametrize(
    "raw, display",
    [
        ("0A7D01", "P0A7D-01"),
        ("000000", "P0000-00"),
        ("FFFFFF", "U3FFF-FF"),
        ("4ABCDE", "C0ABC-DE"),
        ("8000FF", "B0000-FF"),
        ("0171", "P0171"),
        ("C100", "U0100"),
        ("0000", "P0000"),
        ("FFFF", "U3FFF"),
        ("5123", "C1123"),
        ("9FFF", "B1FFF"),
    ],
)
def test_display_code_and_raw_code_are_each_others_inverse(raw, display):
    assert qelt.display_code(raw) == display
    assert qelt.display_code(raw.lower()) == display
    assert qelt.display_code(bytes.fromhex(raw)) == display
    assert qelt.raw_code(display) == raw
    # The letter is upper case; the hex digits may be either.
    assert qelt.raw_code(display[0] + display[1:].lower()) == raw


@pytest.mark.parametrize("raw", ["", "017", "01710", "0A7D0100", "G171", "+171", " 0171", b"\x01"])
def test_display_code_refuses_what_is_no_raw_code(raw):
    with pytest.raises(qelt.BadArgument, match="is not a raw DTC code"):
        qelt.display_code(raw)


@pytest.mark.parametrize("display", ["", "P017", "X0171", "P4171", "P0A7D01", "P0A7D-1", "P0171 "])
def test_raw_code_refuses_what_is_no_display_form(display):
    with pytest.raises(qelt.BadArgument, match="is not a DTC display form"):
        qelt.raw_code(display)
