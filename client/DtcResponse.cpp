/*
 * Turns diagnostic responses into trouble codes and prints them beside their lookup results. Hex
 * text becomes bytes, the qeltdtc decoders turn these into DTCs, and a fault at either stage
 * becomes a usage Failure that names the response. The two printers pair DTCs and results by index
 * alone, so both lists must keep the same order and length.
 */
#include "DtcResponse.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <utility>

#include "DtcCode.h"
#include "Failure.h"
#include "Report.h"

namespace qeltcli {

namespace {

std::string hexByte(unsigned value) { return qeltdtc::rawCode(value, CHAR_BIT); }

using qeltdtc::kObdDtcBytes;
using qeltdtc::kUdsDtcBytes;

// Hex digits in a raw code: two a byte.
constexpr std::size_t kDigitsPerByte = 2;
// 24 bits for UDS and 16 for OBD, the widths that give raw codes of 6 and 4 digits.
constexpr unsigned kUdsDtcBits = kUdsDtcBytes * CHAR_BIT;
constexpr unsigned kObdDtcBits = kObdDtcBytes * CHAR_BIT;

[[noreturn]] void fail(const std::string& option, const std::string& what) {
    throw Failure(kExitUsage, option + ": " + what);
}

// The cast is needed because isxdigit is undefined for a negative char, which a non-ASCII byte can
// be.
bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Pairs of hex digits; blanks may stand between bytes but never inside one.
std::vector<std::uint8_t> bytesOf(const char* option, const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    std::size_t i = 0;
    while (i < hex.size()) {
        if (hex[i] == ' ' || hex[i] == '\t') {
            ++i;
            continue;
        }
        if (!isHex(hex[i])) {
            fail(option, "character " + std::to_string(i + 1) + " is not a hex digit");
        }
        // Tested before the check for a lone digit so that the message fits: "5G" reports
        // character 2 as no hex digit, while "5 02" reports that byte 1 has one digit.
        if (i + 1 < hex.size() && hex[i + 1] != ' ' && hex[i + 1] != '\t' && !isHex(hex[i + 1])) {
            fail(option, "character " + std::to_string(i + 2) + " is not a hex digit");
        }
        if (i + 1 >= hex.size() || !isHex(hex[i + 1])) {
            fail(option, "byte " + std::to_string(bytes.size() + 1) + " (at character " + std::to_string(i + 1) +
                             ") has one hex digit, not two");
        }
        // Both characters are known to be hex digits here, so stoul cannot throw and the value
        // fits a byte.
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, kDigitsPerByte), nullptr, 16)));
        i += kDigitsPerByte;
    }
    return bytes;
}

std::vector<ResponseDtc> dtcsOf(qeltdtc::DecodedResponse decoded, const std::string& what) {
    if (!decoded.fault.empty()) {
        fail(what, decoded.fault);
    }
    // The list is a member, not a local variable, so without the move it would be copied.
    return std::move(decoded.dtcs);
}

// Joins the names with commas: status 9 has bits 0 and 3 set and gives "testFailed,confirmedDTC",
// and status 0 gives an empty text.
std::string bitNames(int status) {
    std::string names;
    for (const std::string& name : statusBitNames(status)) {
        names += names.empty() ? "" : ",";
        names += name;
    }
    return names;
}

}  // namespace

std::vector<ResponseDtc> decodeUdsResponse(const std::vector<std::uint8_t>& bytes, const std::string& what) {
    return dtcsOf(qeltdtc::decodeUdsResponse(bytes.data(), bytes.size()), what);
}

std::vector<ResponseDtc> decodeObdResponse(const std::vector<std::uint8_t>& bytes, const std::string& what) {
    return dtcsOf(qeltdtc::decodeObdResponse(bytes.data(), bytes.size()), what);
}

std::vector<ResponseDtc> parseUdsResponse(const std::string& hex) {
    // The option's name serves both stages, so a bad digit and a decoding fault are reported under
    // the same name.
    const char* option = "--uds-response";
    return decodeUdsResponse(bytesOf(option, hex), option);
}

std::vector<ResponseDtc> parseObdResponse(const std::string& hex) {
    const char* option = "--obd-response";
    return decodeObdResponse(bytesOf(option, hex), option);
}

std::vector<std::string> statusBitNames(int status) {
    constexpr int kStatusBits = 8;
    std::vector<std::string> names;
    for (int bit = 0; bit < kStatusBits; ++bit) {
        // The shift binds tighter than the &, so this tests the single bit that was moved to
        // position 0.
        if ((status >> bit & 1) != 0) {
            names.emplace_back(qeltdtc::statusBitName(bit));
        }
    }
    return names;
}

std::string displayOfRawCode(const std::string& raw) {
    // from_chars takes no sign or 0x in base 16, but stops at the first other character.
    const bool hex = !raw.empty() && std::all_of(raw.begin(), raw.end(), isHex);
    std::uint32_t dtc = 0;
    if (hex) {
        // The result needs no check: all characters are hex digits, and a text too long for 32
        // bits is refused by the length tests below.
        std::from_chars(raw.data(), raw.data() + raw.size(), dtc, 16);
    }
    // Length alone tells the two forms apart, so leading zeros count: "0171" is OBD, while
    // "000171" is UDS.
    if (hex && raw.size() == kUdsDtcBytes * kDigitsPerByte) {
        return qeltdtc::udsDisplay(dtc);
    }
    if (hex && raw.size() == kObdDtcBytes * kDigitsPerByte) {
        return qeltdtc::obdDisplay(static_cast<std::uint16_t>(dtc));
    }
    throw Failure(kExitUsage,
                  "\"" + printable(shortened(raw)) + "\" is not a raw DTC code: 6 hex digits (UDS) or 4 (OBD)");
}

std::string rawCodeOfDisplay(const std::string& display) {
    std::uint32_t uds = 0;
    // The UDS form is tried first. The bit width passed to rawCode sets the number of digits, so
    // P0171 gives "0171" with its leading zero.
    if (qeltdtc::udsFromDisplay(display, uds)) {
        return qeltdtc::rawCode(uds, kUdsDtcBits);
    }
    std::uint16_t obd = 0;
    if (qeltdtc::obdFromDisplay(display, obd)) {
        return qeltdtc::rawCode(obd, kObdDtcBits);
    }
    throw Failure(kExitUsage, "\"" + printable(shortened(display)) +
                                  "\" is not a DTC display form: P0A7D-01 (UDS) or P0171 (OBD), letter P, C, B or U");
}

std::optional<std::vector<ResponseDtc>> responseDtcs(const std::optional<std::string>& udsHex,
                                                     const std::optional<std::string>& obdHex) {
    // An empty list means a response without DTCs; nullopt means that no response was given. If
    // both are given, the UDS one is used.
    if (udsHex) {
        return parseUdsResponse(*udsHex);
    }
    if (obdHex) {
        return parseObdResponse(*obdHex);
    }
    return std::nullopt;
}

void printResponseTable(std::ostream& out, const std::vector<ResponseDtc>& dtcs,
                        const std::vector<LookupResult>& results) {
    if (dtcs.empty()) {
        out << "no DTC in the response\n";
        return;
    }
    // The first DTC decides for the whole table, which keeps all rows as wide as the header; the
    // return above makes front() valid.
    const bool withStatus = dtcs.front().hasStatus;
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"CODE", "DISPLAY", "FOUND", "LABEL"});
    if (withStatus) {
        rows.front().insert(rows.front().end(), {"DTC-STATUS", "STATUS-BITS"});
    }
    for (std::size_t i = 0; i < dtcs.size(); ++i) {
        const LookupResult& r = results[i];
        std::vector<std::string> row = {dtcs[i].rawCode, dtcs[i].display, r.found ? "yes" : "no",
                                        r.found ? printable(r.label) : ""};
        if (withStatus) {
            row.push_back(hexByte(dtcs[i].status));
            row.push_back(bitNames(dtcs[i].status));
        }
        rows.push_back(row);
    }
    printRows(out, rows);
}

void printResponseJson(std::ostream& out, const std::vector<ResponseDtc>& dtcs,
                       const std::vector<LookupResult>& results) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < dtcs.size(); ++i) {
        const LookupResult& r = results[i];
        nlohmann::ordered_json item;
        item["code"] = dtcs[i].rawCode;
        item["display"] = dtcs[i].display;
        item["found"] = r.found;
        // A default-made JSON value is null, so a code that was not found has a null label rather
        // than an empty one.
        item["label"] = r.found ? nlohmann::ordered_json(jsonText(r.label)) : nlohmann::ordered_json();
        item["help"] = r.found && r.help ? nlohmann::ordered_json(jsonText(*r.help)) : nlohmann::ordered_json();
        if (dtcs[i].hasStatus) {
            item["dtc_status"] = dtcs[i].status;
            item["dtc_status_bits"] = statusBitNames(dtcs[i].status);
        } else {
            // Both keys are written even without a status, so every item has the same set of keys.
            item["dtc_status"] = nullptr;
            item["dtc_status_bits"] = nullptr;
        }
        array.push_back(item);
    }
    // Indents by two and leaves non-ASCII text unescaped. Invalid UTF-8 is replaced, where the
    // default handler would throw. No DTCs give an empty array.
    out << array.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

}  // namespace qeltcli
