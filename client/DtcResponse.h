#ifndef QELTCLI_DTCRESPONSE_H
#define QELTCLI_DTCRESPONSE_H

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Lookup.h"

namespace qeltcli {

// One DTC of an ECU's response.
struct ResponseDtc {
    // As an import writes it: uppercase hex, 6 digits for UDS, 4 for OBD.
    std::string rawCode;
    // "P0A7D-01" or "P0171".
    std::string display;
    // The UDS status byte; OBD responses carry none.
    std::optional<int> status;
};

// The DTCs of a ReadDTCInformation positive response (59 02|0A|0F, the
// availability mask, then 3 DTC bytes and a status byte each). A usage
// Failure says where it broke, after what names the response.
std::vector<ResponseDtc> decodeUdsResponse(const std::vector<std::uint8_t>& bytes, const std::string& what);

// The DTCs of an OBD mode 03, 07 or 0A response (43|47|4A, a count byte on
// CAN, then 2 bytes a DTC); without the count byte, 0000 pads and is skipped.
std::vector<ResponseDtc> decodeObdResponse(const std::vector<std::uint8_t>& bytes, const std::string& what);

// The same from hex text, with or without blanks between bytes, as the
// --uds-response and --obd-response options take it.
std::vector<ResponseDtc> parseUdsResponse(const std::string& hex);
std::vector<ResponseDtc> parseObdResponse(const std::string& hex);

// The DTCs of whichever response is given, none when neither is.
std::optional<std::vector<ResponseDtc>> responseDtcs(const std::string& udsHex, const std::string& obdHex);

// The names of the bits set in a UDS DTC status byte, bit 0 first:
// "testFailed", "confirmedDTC", ...
std::vector<std::string> statusBitNames(int status);

// The display form of a raw code as a response's DTC becomes one: 6 hex
// digits for UDS ("0A7D01" gives "P0A7D-01"), 4 for OBD ("0171" gives
// "P0171"), in either case. A usage Failure for any other text.
std::string displayOfRawCode(const std::string& raw);

// The raw code of a display form, the inverse of displayOfRawCode. A usage
// Failure for a text of neither form.
std::string rawCodeOfDisplay(const std::string& display);

// The response's DTCs with what the lookup found, one result per DTC in order.
void printResponseTable(std::ostream& out, const std::vector<ResponseDtc>& dtcs,
                        const std::vector<LookupResult>& results);
void printResponseJson(std::ostream& out, const std::vector<ResponseDtc>& dtcs,
                       const std::vector<LookupResult>& results);

}  // namespace qeltcli

#endif
