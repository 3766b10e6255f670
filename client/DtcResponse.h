#ifndef QELTCLI_DTCRESPONSE_H
#define QELTCLI_DTCRESPONSE_H

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "DtcCode.h"
#include "Lookup.h"

namespace qeltcli {

using ResponseDtc = qeltdtc::ResponseDtc;

// The library's decoders, whose fault becomes a usage Failure after what
// names the response.
std::vector<ResponseDtc> decodeUdsResponse(const std::vector<std::uint8_t>& bytes, const std::string& what);
std::vector<ResponseDtc> decodeObdResponse(const std::vector<std::uint8_t>& bytes, const std::string& what);

// The same from hex text, with or without blanks between bytes, as the
// --uds-response and --obd-response options take it.
std::vector<ResponseDtc> parseUdsResponse(const std::string& hex);
std::vector<ResponseDtc> parseObdResponse(const std::string& hex);

// The DTCs of whichever response is given, none when neither is. A response
// given with no bytes is a usage Failure.
std::optional<std::vector<ResponseDtc>> responseDtcs(const std::optional<std::string>& udsHex,
                                                     const std::optional<std::string>& obdHex);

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
