// Which records a lookup found a row for: what tells a known code with an
// empty label from an unknown one, on the lookup's own connection.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Fixture.h"
#include "InfosDefauts.h"
#include "UnDefaut.h"
#include "qelt.h"

namespace {

// Puts the same fault codes through the record and slot lookups of qeltlookup and checks the found
// flags against a table of expected values. recordsFor and slotsFor turn codes into input, and
// foundBy looks that input up twice, with flags and through the interface without them, so a
// difference in what gets filled fails as well. Every lookup uses the one connection that SetUp
// opens on a small database, so foundBy needs the fixture connected. The last test covers lookups
// that are refused and must leave the caller's flags alone.
enum class Via { Records, RawRecords, Slots };

const char* nameOf(Via via) {
    return via == Via::Records ? "records by method code" : via == Via::RawRecords ? "records by raw code" : "slots";
}

// The records, or slots, for codes; raw codes go into PCodeBrut.
std::vector<UnDefaut> recordsFor(Via via, const std::vector<std::string>& codes) {
    // Record i belongs to codes[i], which lets the found flags be compared with the expected ones
    // by position.
    std::vector<UnDefaut> records(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (via == Via::RawRecords) {
            records[i].SetPCodeBrut(codes[i]);
        } else {
            records[i].SetCodeMethode(codes[i]);
        }
    }
    return records;
}

std::vector<S_InfoDefaut> slotsFor(const std::vector<std::string>& codes) {
    std::vector<S_InfoDefaut> slots(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // Copies the characters without a terminator and without a length check, so a code must
        // fit in codeMethode.
        std::memcpy(slots[i].codeMethode, codes[i].data(), codes[i].size());
    }
    return slots;
}

// The found flags of one lookup, and whether it filled as the lookup
// without them does (InfosDefauts, QELT_GetInfosDefauts).
std::vector<bool> foundBy(Via via, long ecu, const std::vector<std::string>& codes) {
    if (via == Via::Slots) {
        std::vector<S_InfoDefaut> slots = slotsFor(codes);
        // Copied before the first lookup fills slots, so both lookups start from the same input.
        std::vector<S_InfoDefaut> plain = slots;
        // vector<bool> packs its bits and cannot hand out a bool pointer, hence the plain array;
        // the trailing parentheses start every flag at false.
        const std::unique_ptr<bool[]> found(new bool[codes.size()]());
        EXPECT_TRUE(qeltlookup::getInfosDefauts(static_cast<int32_t>(ecu), static_cast<short>(codes.size()),
                                                slots.data(), found.get()));
        EXPECT_TRUE(QELT_GetInfosDefauts(static_cast<int32_t>(ecu), static_cast<short>(codes.size()), plain.data()));
        EXPECT_EQ(std::memcmp(slots.data(), plain.data(), slots.size() * sizeof slots[0]), 0);
        return std::vector<bool>(found.get(), found.get() + codes.size());
    }
    std::vector<UnDefaut> records = recordsFor(via, codes);
    std::vector<UnDefaut> plain = records;
    std::vector<bool> found;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and this
    // function returns one.
    EXPECT_TRUE(qeltlookup::getInfosDefauts(ecu, records, found));
    InfosDefauts infos;
    EXPECT_TRUE(infos.GetInfosDefauts(ecu, plain));
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].GetLibelle(), plain[i].GetLibelle()) << i;
        EXPECT_EQ(records[i].GetHelpText(), plain[i].GetHelpText()) << i;
        EXPECT_EQ(records[i].GetCodeAdresse(), plain[i].GetCodeAdresse()) << i;
        EXPECT_EQ(records[i].GetStatut(), plain[i].GetStatut()) << i;
        EXPECT_EQ(records[i].GetType(), plain[i].GetType()) << i;
    }
    return found;
}

class LookupFound : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string longest(qeltlookup::kLongestMethodCode, 'L');
        // One character longer than the limit, so asking for its first kLongestMethodCode
        // characters must not match this row.
        const std::string longer = std::string(qeltlookup::kLongestMethodCode, 'K') + "X";
        qelttest::createFaultDb(m_dir.file("faults.db"), {{1, "M1", "R1", "one", 1, 2},
                                                          {1, "M2", "R2", ""},
                                                          {1, "M3", "R3", {}},
                                                          {1, "M4", "R4", "@T4"},
                                                          {2, "M5", "R5", "other ECU"},
                                                          {1, longest, {}, ""},
                                                          {1, longer, {}, "too long to match"}});
        ASSERT_TRUE(QELT_Connect(m_dir.path().c_str(), "faults.db", "", ""));
    }
    void TearDown() override { QELT_Disconnect(); }

    // Destroyed with the fixture, after TearDown has disconnected from the database inside it.
    qelttest::TempDir m_dir;
};

}  // namespace

TEST_F(LookupFound, EveryInterfaceTellsKnownCodesWithEmptyLabelsFromUnknownOnes) {
    const std::string longest(qeltlookup::kLongestMethodCode, 'L');
    struct Case {
        const char* what;
        std::vector<Via> via;
        std::vector<std::string> codes;
        // One flag per code, in the order asked; the comparison also fails if the lookup returns
        // another number of flags.
        std::vector<bool> found;
    } cases[] = {
        {"a label, an empty one, NULL, one read as no label, none",
         {Via::Records, Via::Slots},
         {"M1", "M2", "M3", "M4", "NOPE"},
         {true, true, true, true, false}},
        {"the same by raw code", {Via::RawRecords}, {"R1", "R2", "R3", "R4", "NOPE"}, {true, true, true, true, false}},
        {"a code of another ECU", {Via::Records, Via::RawRecords, Via::Slots}, {"M5", "R5"}, {false, false}},
        {"one row fills one record: a code asked twice is found once",
         {Via::Records, Via::Slots},
         {"M2", "M2", "M1", "M1"},
         {true, false, true, false}},
        {"the longest code a lookup matches, and the start of a longer one",
         {Via::Records, Via::Slots},
         {longest, std::string(qeltlookup::kLongestMethodCode, 'K')},
         {true, false}},
    };
    for (const Case& c : cases) {
        for (const Via via : c.via) {
            // Names the case and the interface in failures raised inside foundBy too, until this
            // iteration ends.
            SCOPED_TRACE(std::string(c.what) + ", " + nameOf(via));
            EXPECT_EQ(foundBy(via, 1, c.codes), c.found);
        }
    }
}

TEST_F(LookupFound, ALookupThatCannotRunLeavesEverythingAsItWas) {
    std::vector<UnDefaut> records(1);  // no code for either pass
    // Two different flags for a single record: a lookup that cleared, resized or overwrote the
    // vector would show.
    std::vector<bool> found = {true, false};
    EXPECT_FALSE(qeltlookup::getInfosDefauts(1, records, found));
    EXPECT_EQ(found, (std::vector<bool>{true, false}));

    std::vector<S_InfoDefaut> slots = slotsFor({"M2"});
    // Starts true, because a flag reset to false would otherwise go unnoticed.
    bool flag = true;
    EXPECT_FALSE(qeltlookup::getInfosDefauts(-1, 1, slots.data(), &flag)) << "a negative ECU id";
    EXPECT_TRUE(flag);
    EXPECT_FALSE(qeltlookup::getInfosDefauts(1, 1, slots.data(), nullptr)) << "no room for the flags";

    QELT_Disconnect();
    // M1 has the label "one" in the database, so a label still empty afterwards shows that nothing
    // was filled.
    records = recordsFor(Via::Records, {"M1"});
    EXPECT_FALSE(qeltlookup::getInfosDefauts(1, records, found)) << "no connection";
    EXPECT_EQ(records[0].GetLibelle(), "");
    EXPECT_EQ(found, (std::vector<bool>{true, false}));
}
