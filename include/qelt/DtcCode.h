#ifndef QELT_DTCCODE_H
#define QELT_DTCCODE_H

#include <cstdint>
#include <string>

#include "qelt_export.h"

// DTC numbers as ECUs send them and as people write them: a UDS DTC is three
// bytes (0x0A7D01, shown "P0A7D-01"), an OBD DTC two (0x0171, shown "P0171").
// The first two bits give the letter (P, C, B, U), the next two a digit 0-3,
// the next twelve three hex digits; a UDS DTC's third byte follows a dash.
namespace qeltdtc {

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

}  // namespace qeltdtc

#endif
