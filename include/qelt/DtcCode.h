#ifndef QELT_DTCCODE_H
#define QELT_DTCCODE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qelt_export.h"

// DTC numbers as ECUs send them and as people write them: a UDS DTC is three
// bytes (0x0A7D01, shown "P0A7D-01"), an OBD DTC two (0x0171, shown "P0171").
// The first two bits give the letter (P, C, B, U), the next two a digit 0-3,
// the next twelve three hex digits; a UDS DTC's third byte follows a dash.
namespace qeltdtc {

// Bytes in a DTC number as a response carries it.
constexpr std::size_t kUdsDtcBytes = 3;
constexpr std::size_t kObdDtcBytes = 2;

// The display form of the low 24 bits of dtc: "P0A7D-01".
QELT_API std::string udsDisplay(std::uint32_t dtc);
// The three bytes of a display form such as "P0A7D-01"; false, leaving dtc
// alone, when the text is not a letter P/C/B/U, a digit 0-3, three hex digits,
// a dash and two hex digits (hex in either case).
QELT_API bool udsFromDisplay(const std::string& text, std::uint32_t& dtc);

// The display form of a two-byte DTC: "P0171".
QELT_API std::string obdDisplay(std::uint16_t dtc);
// The two bytes of "P0171"; false, leaving dtc alone, when the text is not
// that form.
QELT_API bool obdFromDisplay(const std::string& text, std::uint16_t& dtc);

// A DTC number as a raw code, as the fault tables key it: the low bits of
// value in upper-case hex, ceil(bits / 4) digits with leading zeros (0x0A7D01
// in 24 bits is "0A7D01", 0x0171 in 16 bits "0171"). Digits beyond the 64
// bits of value are zeros.
QELT_API std::string rawCode(std::uint64_t value, unsigned bits);

// The name of bit 0 (testFailed) to 7 (warningIndicatorRequested) of a UDS
// DTC status byte; nullptr for any other bit.
QELT_API const char* statusBitName(int bit);

// One DTC of an ECU's response.
struct ResponseDtc {
    // As the fault tables key it (rawCode): "0A7D01" for UDS, "0171" for OBD.
    std::string rawCode;
    // "P0A7D-01", "P0171".
    std::string display;
    // The UDS status byte; OBD responses carry none.
    bool hasStatus;
    std::uint8_t status;
};

// A response's DTCs in order, or why the response is malformed.
struct DecodedResponse {
    std::vector<ResponseDtc> dtcs;
    // Empty for a well-formed response; else where it broke, as
    // "byte 1 is 7F, not 59 (a positive ReadDTCInformation response)".
    std::string fault;
};

// The DTCs of a ReadDTCInformation positive response, 59 and one of the
// sub-functions that report DTCs with their status: 02, 0A, 0F, 13, 15 (the
// status availability mask, then 3 DTC bytes and a status byte each), 17 (a
// memory selection byte before the mask) or 42 (a functional group, the
// status and severity availability masks and the DTC format before the
// records, and a severity byte before each DTC). No bytes is a fault.
QELT_API DecodedResponse decodeUdsResponse(const std::uint8_t* bytes, std::size_t length);

// The DTCs of an OBD mode 03, 07 or 0A response (43, 47 or 4A, then 2 bytes a
// DTC, on CAN after a count byte). The first byte after the mode is a count
// when an odd number of bytes follows the mode, or when it reads as one: the
// DTCs it counts fit, none is 0000, and every byte after them is 00 (a padded
// CAN frame). Otherwise there is no count and a DTC of 0000 is padding,
// skipped. After a count, only 00 may follow the DTCs it counts.
QELT_API DecodedResponse decodeObdResponse(const std::uint8_t* bytes, std::size_t length);

}  // namespace qeltdtc

#endif
