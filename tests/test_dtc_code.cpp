// DTC numbers to their display form and back, and the status bit names.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "DtcCode.h"

namespace {

struct UdsPair {
    std::uint32_t dtc;
    const char* display;
};

// Each letter, the digit range and the ends of the hex fields.
constexpr UdsPair kUds[] = {
    {0x000000, "P0000-00"}, {0x0A7D01, "P0A7D-01"}, {0x3FFFFF, "P3FFF-FF"}, {0x400000, "C0000-00"},
    {0x5ABC12, "C1ABC-12"}, {0x7FFFFF, "C3FFF-FF"}, {0x800000, "B0000-00"}, {0x9234F0, "B1234-F0"},
    {0xBFFFFF, "B3FFF-FF"}, {0xC00000, "U0000-00"}, {0xC10087, "U0100-87"}, {0xFFFFFF, "U3FFF-FF"},
};

struct ObdPair {
    std::uint16_t dtc;
    const char* display;
};

constexpr ObdPair kObd[] = {
    {0x0000, "P0000"}, {0x0171, "P0171"}, {0x3FFF, "P3FFF"}, {0x4000, "C0000"}, {0x7FFF, "C3FFF"},
    {0x8000, "B0000"}, {0xA2B3, "B22B3"}, {0xC100, "U0100"}, {0xFFFF, "U3FFF"},
};

TEST(DtcCode, UdsBothWays) {
    for (const UdsPair& pair : kUds) {
        EXPECT_EQ(qeltdtc::udsDisplay(pair.dtc), pair.display);
        std::uint32_t back = 0xDEAD;
        EXPECT_TRUE(qeltdtc::udsFromDisplay(pair.display, back)) << pair.display;
        EXPECT_EQ(back, pair.dtc) << pair.display;
    }
}

TEST(DtcCode, UdsIgnoresBitsAboveTheThreeBytes) { EXPECT_EQ(qeltdtc::udsDisplay(0xFF0A7D01), "P0A7D-01"); }

TEST(DtcCode, ObdBothWays) {
    for (const ObdPair& pair : kObd) {
        EXPECT_EQ(qeltdtc::obdDisplay(pair.dtc), pair.display);
        std::uint16_t back = 0xBEEF;
        EXPECT_TRUE(qeltdtc::obdFromDisplay(pair.display, back)) << pair.display;
        EXPECT_EQ(back, pair.dtc) << pair.display;
    }
}

TEST(DtcCode, HexDigitsInEitherCase) {
    std::uint32_t uds = 0;
    EXPECT_TRUE(qeltdtc::udsFromDisplay("P0a7d-0f", uds));
    EXPECT_EQ(uds, 0x0A7D0FU);
    std::uint16_t obd = 0;
    EXPECT_TRUE(qeltdtc::obdFromDisplay("U01ab", obd));
    EXPECT_EQ(obd, 0xC1ABU);
}

TEST(DtcCode, RefusesWhatIsNotADisplayForm) {
    for (const char* text : {"", "P0A7D", "P0A7D01", "P0A7D-1", "P0A7D-011", "X0A7D-01", "p0A7D-01", "P4A7D-01",
                             "P0G7D-01", "P0A7D-0G", "P0A7D_01", " P0A7D-01"}) {
        std::uint32_t dtc = 7;
        EXPECT_FALSE(qeltdtc::udsFromDisplay(text, dtc)) << text;
        EXPECT_EQ(dtc, 7U) << text;
    }
    for (const char* text : {"", "P017", "P01710", "X0171", "P4171", "P01G1", "P0171-00"}) {
        std::uint16_t dtc = 7;
        EXPECT_FALSE(qeltdtc::obdFromDisplay(text, dtc)) << text;
        EXPECT_EQ(dtc, 7U) << text;
    }
}

// Widths that are not whole bytes round up to a digit; bits beyond 64 are zero digits.
TEST(DtcCode, RawCodeHasADigitForEachFourBits) {
    struct Case {
        std::uint64_t value;
        unsigned bits;
        const char* raw;
    };
    const Case cases[] = {
        {0x0A7D01, 24, "0A7D01"},
        {0x0171, 16, "0171"},
        {0xC10087, 24, "C10087"},
        {0x5, 3, "5"},
        {0x1F, 5, "1F"},
        {0xABCDEF, 16, "CDEF"},
        {0, 0, ""},
        {0xFF, 8, "FF"},
        {~0ULL, 64, "FFFFFFFFFFFFFFFF"},
        {1, 72, "000000000000000001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qeltdtc::rawCode(c.value, c.bits), c.raw) << c.bits;
    }
}

TEST(DtcCode, StatusBitNames) {
    const char* const expected[] = {"testFailed",
                                    "testFailedThisOperationCycle",
                                    "pendingDTC",
                                    "confirmedDTC",
                                    "testNotCompletedSinceLastClear",
                                    "testFailedSinceLastClear",
                                    "testNotCompletedThisOperationCycle",
                                    "warningIndicatorRequested"};
    for (int bit = 0; bit < 8; ++bit) {
        EXPECT_STREQ(qeltdtc::statusBitName(bit), expected[bit]);
    }
    EXPECT_EQ(qeltdtc::statusBitName(-1), nullptr);
    EXPECT_EQ(qeltdtc::statusBitName(8), nullptr);
}

}  // namespace
