// An ECU's response bytes to DTCs: the library's decoders, through the C
// functions that fill slots and through the C++ functions that say why a
// response is malformed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "DtcCode.h"
#include "qelt.h"

namespace {

using Bytes = std::vector<unsigned char>;

// "59 02 FF" as bytes.
Bytes hex(const std::string& text) {
    Bytes bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ' ') {
            bytes.push_back(static_cast<unsigned char>(std::stoul(text.substr(i, 2), nullptr, 16)));
            ++i;
        }
    }
    return bytes;
}

// Slots full of garbage, which a filled slot must not keep.
std::vector<S_InfoDefaut> garbageSlots(std::size_t count) {
    std::vector<S_InfoDefaut> slots(count);
    std::memset(slots.data(), 0x7e, slots.size() * sizeof(S_InfoDefaut));
    return slots;
}

bool zeroFrom(const char* field, std::size_t from, std::size_t size) {
    for (std::size_t i = from; i < size; ++i) {
        if (field[i] != '\0') {
            return false;
        }
    }
    return true;
}

// The slot holds exactly the DTC: its codes, then zeros everywhere else.
void expectSlot(const S_InfoDefaut& slot, const std::string& raw, const std::string& display, const std::string& what) {
    EXPECT_EQ(std::string(slot.pCode), raw) << what;
    EXPECT_EQ(std::string(slot.codeMethode), display) << what;
    EXPECT_TRUE(zeroFrom(slot.pCode, raw.size(), sizeof slot.pCode)) << what;
    EXPECT_TRUE(zeroFrom(slot.codeMethode, display.size(), sizeof slot.codeMethode)) << what;
    EXPECT_TRUE(zeroFrom(slot.libelle, 0, sizeof slot.libelle)) << what;
    EXPECT_EQ(slot.statut, 0) << what;
    EXPECT_EQ(slot.type, 0) << what;
}

struct Dtc {
    const char* raw;
    const char* display;
    int status;  // kNone for OBD
};
constexpr int kNone = -1;

struct Case {
    const char* bytes;
    std::vector<Dtc> dtcs;
};

// Calls the C decoder the case's first byte names, with room for one slot
// more than the DTCs, and checks that the extra slot is left alone.
void expectDecoded(const Case& c) {
    const Bytes bytes = hex(c.bytes);
    const bool uds = bytes.at(0) == 0x59;
    std::vector<S_InfoDefaut> slots = garbageSlots(c.dtcs.size() + 1);
    const S_InfoDefaut spare = slots.back();
    std::vector<unsigned char> statuses(slots.size(), 0x5a);
    const short capacity = static_cast<short>(slots.size());
    const short got =
        uds ? QELT_DecodeUdsResponse(bytes.data(), static_cast<int>(bytes.size()), slots.data(), capacity,
                                     statuses.data())
            : QELT_DecodeObdResponse(bytes.data(), static_cast<int>(bytes.size()), slots.data(), capacity);
    ASSERT_EQ(got, static_cast<short>(c.dtcs.size())) << c.bytes;
    for (std::size_t i = 0; i < c.dtcs.size(); ++i) {
        const std::string what = std::string(c.bytes) + ", DTC " + std::to_string(i + 1);
        expectSlot(slots[i], c.dtcs[i].raw, c.dtcs[i].display, what);
        EXPECT_EQ(int{statuses[i]}, uds ? c.dtcs[i].status : 0x5a) << what;
    }
    EXPECT_EQ(std::memcmp(&slots.back(), &spare, sizeof spare), 0) << c.bytes;
    EXPECT_EQ(statuses.back(), 0x5a) << c.bytes;
}

TEST(DtcDecode, EveryUdsSubFunctionThatReportsDtcsWithTheirStatus) {
    const Case cases[] = {
        {"59 02 FF 0A 7D 01 2F 12 34 56 08", {{"0A7D01", "P0A7D-01", 0x2F}, {"123456", "P1234-56", 0x08}}},
        {"59 0A 7F", {}},
        {"59 0A 7F C1 00 87 00", {{"C10087", "U0100-87", 0x00}}},
        {"59 0F 09 C1 00 87 80", {{"C10087", "U0100-87", 0x80}}},
        {"59 13 0B 01 23 45 09", {{"012345", "P0123-45", 0x09}}},
        {"59 15 FF 0A 7D 01 0C", {{"0A7D01", "P0A7D-01", 0x0C}}},
        // The memory selection byte, then the availability mask.
        {"59 17 01 FF 0A 7D 01 2F C1 00 87 08", {{"0A7D01", "P0A7D-01", 0x2F}, {"C10087", "U0100-87", 0x08}}},
        {"59 17 01 FF", {}},
        // Functional group, status and severity availability masks, DTC
        // format; then severity, DTC, status per record.
        {"59 42 33 FF 1E 04 20 0A 7D 01 2F 40 C1 00 87 08",
         {{"0A7D01", "P0A7D-01", 0x2F}, {"C10087", "U0100-87", 0x08}}},
        {"59 42 33 FF 1E 04", {}},
    };
    for (const Case& c : cases) {
        expectDecoded(c);
    }
}

TEST(DtcDecode, ObdWithAndWithoutItsCountByte) {
    const Case cases[] = {
        {"43", {}},
        // An odd number of bytes after the mode: a count byte first.
        {"43 00", {}},
        {"43 02 01 71 C1 00", {{"0171", "P0171", kNone}, {"C100", "U0100", kNone}}},
        {"43 01 01 71 00 00", {{"0171", "P0171", kNone}}},
        // An even number that reads as a count, its DTCs and zero padding:
        // a CAN frame padded to its 7 bytes.
        {"43 01 01 71 00 00 00", {{"0171", "P0171", kNone}}},
        {"4A 02 01 71 C1 00 00", {{"0171", "P0171", kNone}, {"C100", "U0100", kNone}}},
        {"43 00 00 00 00 00 00", {}},
        // An even number that does not: two bytes a DTC, 0000 skipped.
        {"43 01 71", {{"0171", "P0171", kNone}}},
        {"43 01 71 01 13 00 00", {{"0171", "P0171", kNone}, {"0113", "P0113", kNone}}},
        {"43 03 00 01 71 00 00", {{"0300", "P0300", kNone}, {"0171", "P0171", kNone}}},
        {"47 01 00 00 00 00 00", {{"0100", "P0100", kNone}}},
        {"43 00 00 01 71", {{"0171", "P0171", kNone}}},
        // Both readings fit: the count wins. Without its padding the same DTC
        // of an ECU that sends no count reads as such (43 01 71 above).
        {"47 01 71 00 00 00 00", {{"7100", "C3100", kNone}}},
    };
    for (const Case& c : cases) {
        expectDecoded(c);
    }
}

struct Malformed {
    const char* bytes;
    const char* fault;
};

// The C function refuses the response and leaves every slot as it was.
void expectRefused(const Bytes& bytes, bool uds, const std::string& what) {
    std::vector<S_InfoDefaut> slots = garbageSlots(4);
    const std::vector<S_InfoDefaut> before = slots;
    unsigned char statuses[4] = {1, 2, 3, 4};
    const int length = static_cast<int>(bytes.size());
    const short got = uds ? QELT_DecodeUdsResponse(bytes.data(), length, slots.data(), 4, statuses)
                          : QELT_DecodeObdResponse(bytes.data(), length, slots.data(), 4);
    EXPECT_EQ(got, -1) << what;
    EXPECT_EQ(std::memcmp(slots.data(), before.data(), slots.size() * sizeof(S_InfoDefaut)), 0) << what;
    EXPECT_EQ(statuses[0], 1) << what;
}

TEST(DtcDecode, AMalformedResponseSaysWhereItBroke) {
    const Malformed uds[] = {
        {"", "no bytes"},
        {"7F 19 31", "byte 1 is 7F, not 59 (a positive ReadDTCInformation response)"},
        {"59", "ends after byte 1: a response has a sub-function and an availability mask first"},
        {"59 02", "ends after byte 2: a response has a sub-function and an availability mask first"},
        {"59 04 FF", "byte 2, sub-function 04, is not 02, 0A, 0F, 13, 15, 17 or 42"},
        {"59 17 01",
         "ends after byte 3: a response has a sub-function and a memory selection and an availability mask first"},
        {"59 42 33 FF 1E",
         "ends after byte 5: a response has a sub-function and a functional group, a status and a severity "
         "availability mask and a DTC format first"},
        {"59 02 FF 0A 7D 01 2F 0A 7D", "the record at byte 8 is cut: 2 of its 4 bytes (3 DTC bytes, status)"},
        {"59 17 01 FF 0A 7D 01", "the record at byte 5 is cut: 3 of its 4 bytes (3 DTC bytes, status)"},
        {"59 42 33 FF 1E 04 20 0A 7D 01",
         "the record at byte 7 is cut: 4 of its 5 bytes (severity, 3 DTC bytes, status)"},
    };
    for (const Malformed& m : uds) {
        const Bytes bytes = hex(m.bytes);
        EXPECT_EQ(qeltdtc::decodeUdsResponse(bytes.data(), bytes.size()).fault, m.fault) << m.bytes;
        expectRefused(bytes, true, m.bytes);
    }
    const Malformed obd[] = {
        {"", "no bytes"},
        {"59 01 71", "byte 1 is 59, not 43, 47 or 4A (a mode 03, 07 or 0A response)"},
        {"43 03 01 71", "byte 2 counts 3 DTCs, but 1 are there"},
        {"43 01 01 71 01 72", "byte 2 counts 1 DTCs, but byte 5 after them is 01, not 00 padding"},
        {"43 01 01 71 00 00 01 72", "byte 2 counts 1 DTCs, but byte 7 after them is 01, not 00 padding"},
    };
    for (const Malformed& m : obd) {
        const Bytes bytes = hex(m.bytes);
        EXPECT_EQ(qeltdtc::decodeObdResponse(bytes.data(), bytes.size()).fault, m.fault) << m.bytes;
        expectRefused(bytes, false, m.bytes);
    }
}

TEST(DtcDecode, RefusedArgumentsTouchNothing) {
    const Bytes two = hex("59 02 FF 0A 7D 01 2F 12 34 56 08");
    const Bytes none = hex("59 02 FF");
    std::vector<S_InfoDefaut> slots = garbageSlots(2);
    const std::vector<S_InfoDefaut> before = slots;
    unsigned char statuses[2] = {};
    const int length = static_cast<int>(two.size());
    EXPECT_EQ(QELT_DecodeUdsResponse(nullptr, length, slots.data(), 2, statuses), -1);
    EXPECT_EQ(QELT_DecodeUdsResponse(nullptr, 0, slots.data(), 2, statuses), -1) << "no bytes";
    EXPECT_EQ(QELT_DecodeUdsResponse(two.data(), 0, slots.data(), 2, statuses), -1) << "no bytes";
    EXPECT_EQ(QELT_DecodeUdsResponse(two.data(), -1, slots.data(), 2, statuses), -1);
    EXPECT_EQ(QELT_DecodeUdsResponse(two.data(), length, slots.data(), -1, statuses), -1);
    EXPECT_EQ(QELT_DecodeUdsResponse(two.data(), length, nullptr, 2, statuses), -1);
    EXPECT_EQ(QELT_DecodeUdsResponse(two.data(), length, slots.data(), 1, statuses), -1) << "capacity too small";
    EXPECT_EQ(QELT_DecodeObdResponse(nullptr, 3, slots.data(), 2), -1);
    EXPECT_EQ(QELT_DecodeObdResponse(hex("43 02 01 71 C1 00").data(), 6, slots.data(), 1), -1);
    EXPECT_EQ(std::memcmp(slots.data(), before.data(), slots.size() * sizeof(S_InfoDefaut)), 0);

    // No DTC needs no slot; statuses are the caller's choice.
    EXPECT_EQ(QELT_DecodeUdsResponse(none.data(), static_cast<int>(none.size()), nullptr, 0, nullptr), 0);
    EXPECT_EQ(QELT_DecodeUdsResponse(two.data(), length, slots.data(), 2, nullptr), 2);
    expectSlot(slots[1], "123456", "P1234-56", "without statuses");
}

}  // namespace
