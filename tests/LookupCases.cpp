/*
 * Holds the lookup cases as data, with the faults they need, and runs them through the classes.
 * lookupFaults fills a database, lookupCases says what each list of records must look like
 * afterwards, and runLookupCases sets up the records, looks them up and compares every field.
 * inheritedLookupFaults and casesOfEcu1AsEcu stretch the same data over more ECUs.
 * runRawCodeSlotCases stands apart: it decodes responses into C slots and looks those up in
 * rawCodeFaults.
 */
#include "LookupCases.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <tuple>

#include "InfosDefauts.h"
#include "UnDefaut.h"
#include "qelt.h"

namespace qelttest {

namespace {

// These three exceed their limits: 300 bytes are cut to 256 for label and help, and 80 to 66 for
// the position.
const std::string kLong300(300, 'x');
const std::string kHelp300(300, 'y');
const std::string kPos80(80, 'z');
// UTF-8 texts whose last character straddles the byte limit of their column.
const std::string kLabelE = std::string(255, 'a') + "\xc3\xa9";                 // é at 255..256
// A plain cut at 256 would keep two of the three bytes of the last character, so the expected text
// stops at 254.
const std::string kHelpEuro = std::string(254, 'b') + "\xe2\x82\xac" + "tail";  // € at 254..256
// The limit here is 66 bytes, which would split the two-byte character, so 65 remain.
const std::string kPosU = std::string(65, 'p') + "\xc3\xbc";                    // ü at 65..66
// Three of the four bytes would fit under 256; the whole character goes and 253 bytes remain.
const std::string kLabelSmile = std::string(253, 'c') + "\xf0\x9f\x98\x80";     // 😀 at 253..256
// Exactly 256 bytes, so it must come back uncut. It is stored as the help text of U2, beside a
// label that does get cut.
const std::string kLabelWhole = std::string(254, 'd') + "\xc3\xa9";             // é ends at byte 256

// Codes that would change the query if they were not quoted properly.
const std::vector<std::string> kHostile = {
    "O'Brien", "--", "/*", "') OR 1=1 --", "a\\b", "\\'", "SELECT", "x' OR 'a'='a", "%", "_", "$$", "E'\\x41'",
};

}  // namespace

const std::vector<Fault>& lookupFaults() {
    static const std::vector<Fault> faults = [] {
        std::vector<Fault> f = {
            {1, "M1", "R1", "Mass air flow", 1, 2, "A1", "Check the sensor"},
            {1, "M2", {}, "", 1, 1, "pos2", "h2"},
            {1, "M3", {}, "Odd values", 3, -1, {}, {}},
            {1, "M4", {}, kLong300, 2, 2, kPos80, kHelp300},
            {1, "M5", {}, {}, {}, {}, {}, {}},
            {1, "S1", {}, "S1 on one", 1, 1, {}, {}},
            {2, "S1", {}, "S1 on two", 2, 2, {}, {}},
            {1, "abc", {}, "lower", 1, 1, {}, {}},
            {1, "M9", "R2", "raw two", 2, 1, "p9", "help9"},
            {0, "Z0", {}, "zero ecu", 1, 1, {}, {}},
            {-7, "N7", {}, "negative ecu", 1, 1, {}, {}},
            {1, "U1", {}, kLabelE, 1, 1, kPosU, kHelpEuro},
            {1, "U2", {}, kLabelSmile, 1, 1, {}, kLabelWhole},
        };
        // Each text is both method code and raw code, so one row serves lookups by either. The
        // number in the label shows which row answered.
        for (std::size_t i = 0; i < kHostile.size(); ++i) {
            f.push_back({1, kHostile[i], kHostile[i], "hostile " + std::to_string(i), 1, 1, {}, {}});
        }
        return f;
    }();
    return faults;
}

std::vector<Fault> inheritedLookupFaults() {
    std::vector<Fault> faults = lookupFaults();
    // ECUs 11 and 12 each get all 22 faults of ECU 1. With the one of ECU 13, the 25 faults become
    // 70 entries, of which distinctFaults counts 26.
    for (const long ecu : {11L, 12L}) {
        // Walks the fixed list rather than the growing one, whose push_back may move its elements
        // and leave f dangling.
        for (const Fault& f : lookupFaults()) {
            if (f.ecu == 1) {
                faults.push_back(f);
                faults.back().ecu = ecu;
            }
        }
    }
    // Relies on M1 being first in lookupFaults. Only the help text changes, which is enough to
    // make it a fault of its own.
    Fault reworded = lookupFaults().front();
    reworded.ecu = 13;
    reworded.help = "Check the sensor's plug";
    faults.push_back(reworded);
    return faults;
}

std::size_t distinctFaults(const std::vector<Fault>& faults) {
    // The ECU is left out, so M1 on ECUs 1, 11 and 12 counts once. A NULL counts the same as an
    // empty text or 0.
    std::set<std::tuple<std::string, std::string, std::string, long long, long long, std::string, std::string>> seen;
    for (const Fault& f : faults) {
        seen.emplace(f.method.value_or(""), f.raw.value_or(""), f.label.value_or(""), f.type.value_or(0),
                     f.status.value_or(0), f.position.value_or(""), f.help.value_or(""));
    }
    return seen.size();
}

const std::vector<LookupCase>& lookupCases() {
    static const std::vector<LookupCase> cases = [] {
        const LookupExpect none;
        // Faults give type before status, expectations status before type: M1 is stored with 1, 2
        // and expected with 2, 1. The result does not say that something was found: an unknown
        // code still gives true, and false is expected only where the list is empty or no record
        // has a code. One row fills one record, so a second M1 in the same list stays empty.
        std::vector<LookupCase> c = {
            {"method code", 1, {{"M1"}}, true, {{"Mass air flow", "Check the sensor", "A1", 2, 1}}},
            {"raw code: no address", 1, {{"", "R1"}}, true, {{"Mass air flow", "Check the sensor", "", 2, 1}}},
            {"empty label row keeps the record open", 1, {{"M2"}}, true, {{"", "h2", "pos2", 1, 1}}},
            {"only 1 and 2 are mapped", 1, {{"M3"}}, true, {{"Odd values", "", "", 0, 0}}},
            {"set status and type stay",
             1,
             {{"M1", "", "", 7, -1}},
             true,
             {{"Mass air flow", "Check the sensor", "A1", 7, -1}}},
            {"preset label is never written", 1, {{"M1", "", "mine"}}, true, {{"mine", "", "", 0, 0}}},
            {"long texts are cut",
             1,
             {{"M4"}},
             true,
             {{kLong300.substr(0, 256), kHelp300.substr(0, 256), kPos80.substr(0, 66), 2, 2}}},
            {"UTF-8 texts are cut between characters",
             1,
             {{"U1"}, {"U2"}},
             true,
             {{kLabelE.substr(0, 255), kHelpEuro.substr(0, 254), kPosU.substr(0, 65), 1, 1},
              {kLabelSmile.substr(0, 253), kLabelWhole, "", 1, 1}}},
            {"NULL columns read as empty", 1, {{"M5"}}, true, {none}},
            {"shared code, first ECU", 1, {{"S1"}}, true, {{"S1 on one", "", "", 1, 1}}},
            {"shared code, second ECU", 2, {{"S1"}}, true, {{"S1 on two", "", "", 2, 2}}},
            {"code of another ECU", 3, {{"M1"}}, true, {none}},
            {"unknown code", 1, {{"NOPE"}}, true, {none}},
            {"case and trailing space must match",
             1,
             {{"ABC"}, {"abc "}, {"abc"}},
             true,
             {none, none, {"lower", "", "", 1, 1}}},
            {"two records, one row",
             1,
             {{"M1"}, {"M1"}},
             true,
             {{"Mass air flow", "Check the sensor", "A1", 2, 1}, none}},
            {"no codes at all", 1, {{""}, {""}}, false, {none, none}},
            {"empty list", 1, {}, false, {}},
            {"raw pass ran: method-only records stay",
             1,
             {{"", "R2"}, {"M1"}},
             true,
             {{"raw two", "help9", "", 1, 2}, none}},
            {"ECU 0", 0, {{"Z0"}}, true, {{"zero ecu", "", "", 1, 1}}},
            {"negative ECU", -7, {{"N7"}}, true, {{"negative ecu", "", "", 1, 1}}},
            {"injection text on an ECU without it", 2, {{"') OR 1=1 --"}, {"x' OR 'a'='a"}}, true, {none, none}},
        };
        // All twelve codes go into one lookup, so text breaking out of its quotes would disturb
        // its neighbours as well. "%" has index 8 and must bring back "hostile 8" alone, not act
        // as a wildcard.
        LookupCase hostile{"hostile codes match only themselves", 1, {}, true, {}};
        for (std::size_t i = 0; i < kHostile.size(); ++i) {
            hostile.in.push_back({kHostile[i]});
            hostile.out.push_back({"hostile " + std::to_string(i), "", "", 1, 1});
        }
        // Not in the database: it is O'Brien with one more quote, and a quote lost on the way
        // would make it match that row.
        hostile.in.push_back({"O'Brien'"});
        hostile.out.push_back(none);
        c.push_back(hostile);
        LookupCase raw = hostile;
        raw.name = "hostile raw codes match only themselves";
        for (LookupRecord& r : raw.in) {
            // The expectations carry over unchanged because the hostile faults hold the same text
            // in both codes and have no position, so the address is empty either way.
            std::swap(r.method, r.raw);
        }
        c.push_back(raw);
        return c;
    }();
    return cases;
}

std::vector<LookupCase> casesOfEcu1AsEcu(long ecu) {
    std::vector<LookupCase> cases;
    for (const LookupCase& c : lookupCases()) {
        // Only right for an ECU with the same faults as ECU 1, as 11 and 12 have in
        // inheritedLookupFaults; the expected texts are taken over as they are.
        if (c.ecu == 1) {
            cases.push_back(c);
            cases.back().ecu = ecu;
        }
    }
    return cases;
}

void runLookupCases() { runLookupCases(lookupCases()); }

void runLookupCases(const std::vector<LookupCase>& cases) {
    for (const LookupCase& c : cases) {
        std::vector<UnDefaut> list;
        for (const LookupRecord& r : c.in) {
            // Label, status and type are set before the lookup, since some cases check that values
            // already present survive it.
            UnDefaut d;
            d.SetCodeMethode(r.method);
            d.SetPCodeBrut(r.raw);
            d.SetLibelle(r.label);
            // The cases keep plain integers, so a status such as 7 can be preset and must come
            // back untouched.
            d.SetStatut(static_cast<UnDefaut::E_StatutDefaut>(r.statut));
            d.SetType(static_cast<UnDefaut::E_TypeDefaut>(r.type));
            list.push_back(d);
        }
        InfosDefauts infos;
        EXPECT_EQ(infos.GetInfosDefauts(c.ecu, list), c.result) << c.name;
        // Stops the whole run on a size mismatch, because the loop below reads c.out by the index
        // of list.
        ASSERT_EQ(list.size(), c.out.size()) << c.name;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const UnDefaut& d = list[i];
            const LookupExpect& e = c.out[i];
            const std::string where = std::string(c.name) + " #" + std::to_string(i);
            // The lookup must leave both codes as they went in, whether or not it found a row.
            EXPECT_EQ(d.GetCodeMethode(), c.in[i].method) << where;
            EXPECT_EQ(d.GetPCodeBrut(), c.in[i].raw) << where;
            EXPECT_EQ(d.GetLibelle(), e.label) << where;
            EXPECT_EQ(d.GetHelpText(), e.help) << where;
            EXPECT_EQ(d.GetCodeAdresse(), e.adresse) << where;
            EXPECT_EQ(static_cast<int>(d.GetStatut()), e.statut) << where;
            EXPECT_EQ(static_cast<int>(d.GetType()), e.type) << where;
        }
    }
}

const std::vector<Fault>& rawCodeFaults() {
    // No fault has a method code, so these rows can be reached by raw code only.
    static const std::vector<Fault> faults = {
        {7, {}, "0A7D01", "Battery pack degraded", 1, 2, {}, {}},
        {7, {}, "C10087", "Lost communication with engine", 2, 1, {}, {}},
        {7, {}, "0171", "System too lean", 1, 1, {}, {}},
        {8, {}, "123456", "Other ECU", 1, 1, {}, {}},
    };
    return faults;
}

void runRawCodeSlotCases() {
    const unsigned char uds[] = {0x59, 0x02, 0xFF, 0x0A, 0x7D, 0x01, 0x2F, 0x12,
                                 0x34, 0x56, 0x08, 0xC1, 0x00, 0x87, 0x09};
    S_InfoDefaut slots[4] = {};
    unsigned char statuses[4] = {};
    // Room for four slots and three codes decoded; the lookups below therefore pass 3, not the
    // size of the array.
    ASSERT_EQ(QELT_DecodeUdsResponse(uds, sizeof uds, slots, 4, statuses), 3);
    S_InfoDefaut byMethod[3];
    // Copied before any lookup, so that the try by method code cannot alter the slots that the raw
    // lookup starts from.
    std::memcpy(byMethod, slots, sizeof byMethod);
    // By display code, as QELT_GetInfosDefauts looks up, the catalogue has nothing.
    ASSERT_TRUE(QELT_GetInfosDefauts(7, 3, byMethod));
    for (const S_InfoDefaut& slot : byMethod) {
        EXPECT_STREQ(slot.libelle, "") << slot.pCode;
    }
    ASSERT_TRUE(QELT_GetInfosDefautsEcu(7, 3, slots));
    EXPECT_STREQ(slots[0].libelle, "Battery pack degraded");
    // The row holds type 1 and status 2, so these two lines would catch the columns being swapped.
    EXPECT_EQ(slots[0].statut, 2);
    EXPECT_EQ(slots[0].type, 1);
    // The code sits between two that are found, so an unmatched slot must not shift the answers of
    // its neighbours.
    EXPECT_STREQ(slots[1].libelle, "") << "123456 belongs to another ECU";
    EXPECT_STREQ(slots[2].libelle, "Lost communication with engine");
    EXPECT_EQ(slots[2].statut, 1);
    EXPECT_EQ(slots[2].type, 2);
    EXPECT_STREQ(slots[0].pCode, "0A7D01") << "codes are read, never written";

    const unsigned char obd[] = {0x43, 0x01, 0x01, 0x71, 0x00, 0x00, 0x00};
    S_InfoDefaut lean = {};
    // The other decoder leads to the same lookup: the catalogue row it must reach has a raw code
    // of four characters, where the rows above have six.
    ASSERT_EQ(QELT_DecodeObdResponse(obd, sizeof obd, &lean, 1), 1);
    ASSERT_TRUE(QELT_GetInfosDefautsEcu(7, 1, &lean));
    EXPECT_STREQ(lean.libelle, "System too lean");
}

}  // namespace qelttest
