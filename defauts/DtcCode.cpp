/*
 * Converts fault codes between numbers and display text. A UDS code is a sixteen-bit base and one
 * more byte after a hyphen; an OBD code is the base alone, so both go through baseDisplay and
 * baseBits. The parsers check the length before baseBits indexes the text, and write dtc only once
 * all of it has parsed.
 */
#include "DtcCode.h"

namespace qeltdtc {

namespace {

// A letter's index is the value of the top two bits, so the order matters.
constexpr char kLetters[] = "PCBU";
constexpr char kHex[] = "0123456789ABCDEF";

// "P0A7D" from the sixteen bits.
std::string baseDisplay(unsigned bits) {
    std::string out(5, ' ');
    // 0xC123 gives 3, so 'U'; the next two bits give '0' and the three nibbles "123": "U0123".
    out[0] = kLetters[(bits >> 14) & 3U];
    out[1] = static_cast<char>('0' + ((bits >> 12) & 3U));
    out[2] = kHex[(bits >> 8) & 0xFU];
    out[3] = kHex[(bits >> 4) & 0xFU];
    out[4] = kHex[bits & 0xFU];
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The sixteen bits of the first five characters, or -1.
long baseBits(const std::string& text) {
    // The bound of 4 keeps a zero character from matching the terminator of kLetters.
    unsigned letter = 0;
    while (letter < 4 && kLetters[letter] != text[0]) {
        ++letter;
    }
    if (letter == 4 || text[1] < '0' || text[1] > '3') {
        return -1;
    }
    unsigned bits = (letter << 14) | (static_cast<unsigned>(text[1] - '0') << 12);
    // The shifts are 8, 4 and 0 for characters 2, 3 and 4.
    for (std::size_t i = 2; i < 5; ++i) {
        const int digit = hexValue(text[i]);
        if (digit < 0) {
            return -1;
        }
        bits |= static_cast<unsigned>(digit) << (4 * (4 - i));
    }
    // A long holds "U3FFF", 0xFFFF, apart from the -1 of a failure.
    return static_cast<long>(bits);
}

}  // namespace

// 0x0A7D11 gives "P0A7D-11"; bits above the lowest 24 are dropped.
std::string udsDisplay(std::uint32_t dtc) {
    std::string out = baseDisplay((dtc >> 8) & 0xFFFFU);
    out += '-';
    out += kHex[(dtc >> 4) & 0xFU];
    out += kHex[dtc & 0xFU];
    return out;
}

bool udsFromDisplay(const std::string& text, std::uint32_t& dtc) {
    if (text.size() != 8 || text[5] != '-') {
        return false;
    }
    const long bits = baseBits(text);
    const int high = hexValue(text[6]);
    const int low = hexValue(text[7]);
    if (bits < 0 || high < 0 || low < 0) {
        return false;
    }
    dtc = (static_cast<std::uint32_t>(bits) << 8) | static_cast<std::uint32_t>(high << 4 | low);
    return true;
}

std::string obdDisplay(std::uint16_t dtc) { return baseDisplay(dtc); }

bool obdFromDisplay(const std::string& text, std::uint16_t& dtc) {
    if (text.size() != 5) {
        return false;
    }
    const long bits = baseBits(text);
    if (bits < 0) {
        return false;
    }
    dtc = static_cast<std::uint16_t>(bits);
    return true;
}

std::string rawCode(std::uint64_t value, unsigned bits) {
    constexpr unsigned kBitsPerDigit = 4;
    constexpr unsigned kValueBits = 64;
    // Rounds up, so 10 bits take three digits.
    const unsigned digits = bits / kBitsPerDigit + (bits % kBitsPerDigit != 0 ? 1 : 0);
    std::string out(digits, '0');
    // Stops at 64 bits, because a shift by the full width is undefined; digits beyond that stay
    // '0'.
    for (unsigned digit = 0; digit < digits && digit * kBitsPerDigit < kValueBits; ++digit) {
        out[digits - 1 - digit] = kHex[(value >> (digit * kBitsPerDigit)) & 0xFU];
    }
    return out;
}

const char* statusBitName(int bit) {
    static const char* const kNames[] = {"testFailed",
                                         "testFailedThisOperationCycle",
                                         "pendingDTC",
                                         "confirmedDTC",
                                         "testNotCompletedSinceLastClear",
                                         "testFailedSinceLastClear",
                                         "testNotCompletedThisOperationCycle",
                                         "warningIndicatorRequested"};
    return bit >= 0 && bit < 8 ? kNames[bit] : nullptr;
}

}  // namespace qeltdtc
