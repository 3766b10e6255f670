// The code list and the SQL text of a lookup pass, character for character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LookupQuery.h"
#include "RowReader.h"
#include "UnDefaut.h"

using qeltdefauts::kEcuPass;
using qeltdefauts::kMethodePass;

namespace {

// Sets just the two codes that codeList reads, so one list can serve both passes and each case can
// state the text expected from each.
UnDefaut codes(const std::string& methode, const std::string& brut) {
    UnDefaut d;
    d.SetCodeMethode(methode);
    d.SetPCodeBrut(brut);
    return d;
}

}  // namespace

// codeList leaves out records whose code for the given pass is empty. In the middle case the
// second record is absent from the method list, yet its R is the whole ECU list, with no stray
// comma in either.
TEST(Query, CodeListHoldsOneLiteralPerNonEmptyCode) {
    struct Case {
        const char* what;
        std::vector<UnDefaut> list;
        // Expected SQL text, enclosing quotes included. Each quote inside a code is doubled: a raw
        // code of two quotes becomes four, and the enclosing pair makes six. A backslash is no
        // escape and passes through as it is.
        std::string methode;
        std::string ecu;
    } cases[] = {
        {"empty list", {}, "", ""},
        {"no codes", {codes("", ""), codes("", "")}, "", ""},
        {"empty code in the middle", {codes("A", ""), codes("", "R"), codes("C", "")}, "'A', 'C'", "'R'"},
        {"duplicates kept", {codes("A", "R"), codes("A", "R")}, "'A', 'A'", "'R', 'R'"},
        {"quotes doubled", {codes("O'B", "''")}, "'O''B'", "''''''"},
        {"spaces and case kept", {codes(" ", " a B ")}, "' '", "' a B '"},
        {"hostile text stays inside its literal", {codes("') OR 1=1 --", "x\\'")}, "''') OR 1=1 --'", "'x\\'''"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qeltdefauts::codeList(c.list, kMethodePass), c.methode) << c.what;
        EXPECT_EQ(qeltdefauts::codeList(c.list, kEcuPass), c.ecu) << c.what;
    }
}

// The id and the list are pasted in as given, so the list must already be quoted by codeList. The
// pass decides the column, which appears twice; FAUCODEMETHOD is three characters longer than
// FAUCODEECU, hence 194 + 2 * 3 = 200.
TEST(Query, TextMatchesTheWorkedExampleForBothPasses) {
    const std::string ecu = qeltdefauts::lookupQuery("42", "'A1', 'B2'", kEcuPass);
    EXPECT_EQ(ecu,
              "SELECT DISTINCT f.FAULIB, f.FAUTYPE, f.FAUSTAT, f.FAUPOS, f.FAUHELP, f.FAUCODEECU \r\n"
              "FROM FAULT f, I_ECUFAU ecu \r\n"
              "WHERE ecu.ECUID = 42 \r\n"
              "AND   ecu.FAUID = f.FAUID\r\n"
              "AND f.FAUCODEECU IN('A1', 'B2')");
    EXPECT_EQ(ecu.size(), 194U);
    const std::string methode = qeltdefauts::lookupQuery("42", "'A1', 'B2'", kMethodePass);
    EXPECT_EQ(methode,
              "SELECT DISTINCT f.FAULIB, f.FAUTYPE, f.FAUSTAT, f.FAUPOS, f.FAUHELP, f.FAUCODEMETHOD \r\n"
              "FROM FAULT f, I_ECUFAU ecu \r\n"
              "WHERE ecu.ECUID = 42 \r\n"
              "AND   ecu.FAUID = f.FAUID\r\n"
              "AND f.FAUCODEMETHOD IN('A1', 'B2')");
    EXPECT_EQ(methode.size(), 200U);
    // An empty list keeps its condition as IN(), which SQLite accepts and which matches no row;
    // dropping it would return every fault of the ECU.
    const std::string empty = qeltdefauts::lookupQuery("-7", "", kMethodePass);
    EXPECT_NE(empty.find("WHERE ecu.ECUID = -7 \r\n"), std::string::npos);
    EXPECT_EQ(empty.substr(empty.size() - 26), "\r\nAND f.FAUCODEMETHOD IN()");
}

// A label fails when it is empty or begins with exactly "@T". The match is case-sensitive and tied
// to the first character, so "@t" and " @T" pass, as does "@", which is too short.
TEST(Query, LabelRule) {
    const struct {
        const char* label;
        bool ok;
    } cases[] = {{"", false},  {"@T", false}, {"@Tx", false},  {"@", true},
                 {"@t", true}, {"a@T", true}, {"Label", true}, {" @T", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(qeltdefauts::labelOk(c.label), c.ok) << c.label;
    }
}
