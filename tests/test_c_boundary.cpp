// QELT_Connect, QELT_Disconnect, QELT_GetInfosDefauts and QELT_GetInfosDefautsEcu on real SQLite files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Fixture.h"
#include "LookupCases.h"
#include "qelt.h"

using qelttest::Fault;
using qelttest::TempDir;

namespace {

// Checks the C entry points from the caller's side: what a call writes into an array of
// S_InfoDefaut, what it leaves alone and when it returns false. Tests build slots with slot(),
// make the call, then compare whole structs or single fields. The connection is shared between
// calls, so it has to be closed before another file can be opened. A code given to slot() must fit
// 255 characters and a label 1023, as both are copied with their NUL.
S_InfoDefaut slot(const std::string& code, const std::string& libelle = "", short statut = 0, short type = 0) {
    S_InfoDefaut s;
    // Garbage after every text shows what is and is not written back.
    std::memset(&s, 0x7e, sizeof s);
    std::memcpy(s.codeMethode, code.c_str(), code.size() + 1);
    std::memcpy(s.pCode, "P0000", 6);
    std::memcpy(s.libelle, libelle.c_str(), libelle.size() + 1);
    s.statut = statut;
    s.type = type;
    return s;
}

// The length is bounded by the field, so a label that lost its NUL reads as 1024 characters, not
// past the end.
std::string label(const S_InfoDefaut& s) { return std::string(s.libelle, strnlen(s.libelle, sizeof s.libelle)); }

// Starts at the label's NUL and wants zeros up to the field's end. slot() left 0x7e there, so a
// true result shows the whole field was written back, even for an empty label.
bool tailIsZero(const S_InfoDefaut& s) {
    for (std::size_t i = strnlen(s.libelle, sizeof s.libelle); i < sizeof s.libelle; ++i) {
        if (s.libelle[i] != '\0') {
            return false;
        }
    }
    return true;
}

// Compares garbage bytes too, so even a write behind a text's NUL counts as a change.
bool same(const std::vector<S_InfoDefaut>& a, const std::vector<S_InfoDefaut>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(S_InfoDefaut)) == 0;
}

class CBoundary : public ::testing::Test {
protected:
    void SetUp() override {
        qelttest::createFaultDb(dir.file("faults.db"), {
                                                           {5, "M1", {}, "Mass air flow", 1, 2, "A1", "help"},
                                                           {5, "M2", {}, "Second", 2, 1, {}, {}},
                                                           {5, "M3", {}, "Odd", 9, 9, {}, {}},
                                                           {6, "M1", {}, "Other ECU", 1, 1, {}, {}},
                                                       });
        ASSERT_TRUE(QELT_Connect(dir.path().c_str(), "faults.db", "", ""));
    }
    // Without this the next test's QELT_Connect would return true on the old connection and never
    // open its own file.
    void TearDown() override { QELT_Disconnect(); }
    TempDir dir;
};

}  // namespace

TEST_F(CBoundary, RefusedArgumentsTouchNothing) {
    std::vector<S_InfoDefaut> slots = {slot("M1")};
    const auto before = slots;
    EXPECT_FALSE(QELT_GetInfosDefauts(-1, 1, slots.data()));
    EXPECT_FALSE(QELT_GetInfosDefauts(5, 0, slots.data()));
    EXPECT_FALSE(QELT_GetInfosDefauts(5, -5, slots.data()));
    EXPECT_FALSE(QELT_GetInfosDefauts(5, 1, nullptr));
    EXPECT_TRUE(same(slots, before));

    std::vector<S_InfoDefaut> empty = {slot(""), slot("")};
    const auto emptyBefore = empty;
    EXPECT_FALSE(QELT_GetInfosDefauts(5, 2, empty.data())) << "no method code: no pass can run";
    EXPECT_TRUE(same(empty, emptyBefore));
}

TEST_F(CBoundary, FillsOpenSlotsAndWritesEverySlotBack) {
    std::vector<S_InfoDefaut> slots = {
        slot("M1"), slot("M2", "kept", 0, 0), slot("M2", "", 7, -1), slot("UNKNOWN", "", 3, 4), slot("M3"), slot("M1"),
    };
    const auto before = slots;
    ASSERT_TRUE(QELT_GetInfosDefauts(5, static_cast<short>(slots.size()), slots.data()));
    // M1's stored 1, 2 come back as statut 2, type 1. The labelled M2 slot is passed over, so the
    // next M2 slot gets the text but keeps its own 7, -1, which were not 0. UNKNOWN keeps 3, 4,
    // the stored 9, 9 of M3 leaves 0, 0, and the second M1 stays empty because the first one took
    // the row.
    const struct {
        std::string label;
        short statut, type;
    } expected[] = {{"Mass air flow", 2, 1}, {"kept", 0, 0}, {"Second", 7, -1}, {"", 3, 4}, {"Odd", 0, 0}, {"", 0, 0}};
    for (std::size_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(label(slots[i]), expected[i].label) << i;
        EXPECT_EQ(slots[i].statut, expected[i].statut) << i;
        EXPECT_EQ(slots[i].type, expected[i].type) << i;
        EXPECT_TRUE(tailIsZero(slots[i])) << i;
        EXPECT_EQ(std::memcmp(slots[i].codeMethode, before[i].codeMethode, 256), 0) << "never written";
        EXPECT_EQ(std::memcmp(slots[i].pCode, before[i].pCode, 256), 0) << "never written";
    }
}

TEST_F(CBoundary, QueryWithoutRowsStillWritesBack) {
    std::vector<S_InfoDefaut> slots = {slot("M1", "", 1, 2)};
    // ECU 99 has no faults, yet the call succeeds: finding nothing is not a failure, and the
    // garbage after the empty label still turns to zeros.
    ASSERT_TRUE(QELT_GetInfosDefauts(99, 1, slots.data()));
    EXPECT_EQ(label(slots[0]), "");
    EXPECT_EQ(slots[0].statut, 1);
    EXPECT_EQ(slots[0].type, 2);
    EXPECT_TRUE(tailIsZero(slots[0]));
}

TEST_F(CBoundary, TextFieldsWithoutNulAreTakenWholeAndLabelsCutTo1023) {
    std::vector<S_InfoDefaut> slots(2, slot("M1"));
    std::memset(slots[0].libelle, 'L', 1023);
    slots[0].libelle[1023] = '\0';
    // This fills all 1024 bytes, so no NUL is left; the label comes back one character shorter to
    // make room for it. Being non-empty, neither label is replaced by M1's.
    std::memset(slots[1].libelle, 'F', 1024);
    ASSERT_TRUE(QELT_GetInfosDefauts(5, 2, slots.data()));
    EXPECT_EQ(label(slots[0]), std::string(1023, 'L'));
    EXPECT_EQ(label(slots[1]), std::string(1023, 'F'));
    EXPECT_EQ(slots[1].libelle[1023], '\0');

    // A method code of 256 bytes with no NUL is a 256-character code, and the P-code is not part of it.
    std::vector<S_InfoDefaut> wide = {slot("")};
    std::memset(wide[0].codeMethode, 'M', 256);
    EXPECT_TRUE(QELT_GetInfosDefauts(5, 1, wide.data()));
    EXPECT_EQ(label(wide[0]), "");
}

TEST_F(CBoundary, PCodeHasNoEffect) {
    std::vector<S_InfoDefaut> a = {slot("M1"), slot("M2")};
    std::vector<S_InfoDefaut> b = a;
    std::memcpy(b[0].pCode, "' OR 1=1 --", 12);
    // This P-code is the method code of another fault, which must not steer the lookup.
    std::memcpy(b[1].pCode, "M1", 3);
    ASSERT_TRUE(QELT_GetInfosDefauts(5, 2, a.data()));
    ASSERT_TRUE(QELT_GetInfosDefauts(5, 2, b.data()));
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(std::memcmp(a[i].libelle, b[i].libelle, sizeof a[i].libelle), 0);
        EXPECT_EQ(a[i].statut, b[i].statut);
        EXPECT_EQ(a[i].type, b[i].type);
    }
}

TEST_F(CBoundary, EcuVariantTakesPCodeAsTheRawCode) {
    std::vector<S_InfoDefaut> slots = {slot("M1"), slot("M2")};
    const auto before = slots;
    EXPECT_FALSE(QELT_GetInfosDefautsEcu(-1, 2, slots.data()));
    EXPECT_FALSE(QELT_GetInfosDefautsEcu(5, 0, slots.data()));
    EXPECT_FALSE(QELT_GetInfosDefautsEcu(5, 2, nullptr));
    EXPECT_TRUE(same(slots, before));

    // Every slot has a raw code (P0000): the raw-code pass runs, and these
    // faults have none.
    ASSERT_TRUE(QELT_GetInfosDefautsEcu(5, 2, slots.data()));
    EXPECT_EQ(label(slots[0]), "");
    EXPECT_EQ(label(slots[1]), "");

    // No raw code: the method-code pass, as QELT_GetInfosDefauts runs it.
    std::vector<S_InfoDefaut> byRaw = {slot("M1"), slot("M2")};
    // A NUL in the first byte makes the P-code empty; the P0000 from slot() would choose the
    // raw-code pass.
    for (S_InfoDefaut& s : byRaw) {
        s.pCode[0] = '\0';
    }
    std::vector<S_InfoDefaut> byMethod = byRaw;
    ASSERT_TRUE(QELT_GetInfosDefautsEcu(5, 2, byRaw.data()));
    ASSERT_TRUE(QELT_GetInfosDefauts(5, 2, byMethod.data()));
    EXPECT_TRUE(same(byRaw, byMethod));
    EXPECT_EQ(label(byRaw[0]), "Mass air flow");
}

TEST(RawCodeSlots, ResponsesLookedUpFromCInACatalogueOfRawCodes) {
    TempDir dir;
    qelttest::createFaultDb(dir.file("faults.db"), qelttest::rawCodeFaults());
    ASSERT_TRUE(QELT_Connect(dir.path().c_str(), "faults.db", "", ""));
    qelttest::runRawCodeSlotCases();
    EXPECT_TRUE(QELT_Disconnect());
}

TEST_F(CBoundary, LargestSlotCountInOneCall) {
    std::vector<S_InfoDefaut> slots(32767, slot("NOPE"));
    // 32767 is the highest count a short can hold. Matches sit at index 0 and 32766, so stopping
    // early or wrapping the index would leave one of them empty.
    slots[0] = slot("M2");
    slots[32766] = slot("M1");
    ASSERT_TRUE(QELT_GetInfosDefauts(5, 32767, slots.data()));
    EXPECT_EQ(label(slots[0]), "Second");
    EXPECT_EQ(label(slots[32766]), "Mass air flow");
    EXPECT_EQ(label(slots[1]), "");
}

TEST(Connection, FolderAndFileNameAFaultDatabase) {
    TempDir dir;
    qelttest::createFaultDb(dir.file("faults.db"), {{5, "M1", {}, "Mass air flow", 1, 2, {}, {}}});
    S_InfoDefaut s = slot("M1");

    EXPECT_TRUE(QELT_Disconnect()) << "nothing to close";
    EXPECT_FALSE(QELT_Connect(dir.path().c_str(), "missing.db", "", ""));
    EXPECT_FALSE(qelttest::fileExists(dir.file("missing.db")));
    // The failed attempt left an object behind, so this returns true without opening the file, and
    // lookups fail until QELT_Disconnect removes the object.
    EXPECT_TRUE(QELT_Connect(dir.path().c_str(), "faults.db", "", "")) << "object exists: no new attempt";
    EXPECT_FALSE(QELT_GetInfosDefauts(5, 1, &s)) << "the object is not connected";
    EXPECT_TRUE(QELT_Disconnect());

    EXPECT_TRUE(QELT_Connect(dir.path().c_str(), "faults.db", "anyone", "ignored"));
    // The arguments name another database, but the open connection stays: the lookup below still
    // reads faults.db.
    EXPECT_TRUE(QELT_Connect("/nowhere/", "else.db", "", "")) << "already connected";
    ASSERT_TRUE(QELT_GetInfosDefauts(5, 1, &s));
    EXPECT_EQ(label(s), "Mass air flow");
    EXPECT_TRUE(QELT_Disconnect());
    EXPECT_TRUE(QELT_Disconnect());
    S_InfoDefaut again = slot("M1");
    EXPECT_FALSE(QELT_GetInfosDefauts(5, 1, &again)) << "no connection object";
}
