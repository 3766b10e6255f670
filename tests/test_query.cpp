// The code list and the SQL text of a lookup pass, character for character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InfosDefauts.h"
#include "PrivateAccess.h"
#include "UnDefaut.h"

using Type = InfosDefauts::E_TypeCodeDefaut;

QELT_PRIVATE_MEMBER(Defauts, InfosDefauts, m_defauts, std::vector<UnDefaut> InfosDefauts::*);
QELT_PRIVATE_MEMBER(CodeList, InfosDefauts, createCodeList, void (InfosDefauts::*)(std::string&, Type));
QELT_PRIVATE_MEMBER(Requete, InfosDefauts, ConstruireRequete,
                    const std::string (InfosDefauts::*)(const std::string&, const std::string&, Type) const);
QELT_PRIVATE_MEMBER(LabelOk, InfosDefauts, LibelleOK, const bool (InfosDefauts::*)(const std::string&) const);

namespace {

UnDefaut codes(const std::string& methode, const std::string& brut) {
    UnDefaut d;
    d.SetCodeMethode(methode);
    d.SetPCodeBrut(brut);
    return d;
}

std::string codeList(const std::vector<UnDefaut>& list, Type type, std::string start = "left over") {
    InfosDefauts infos;
    infos.*get(Defauts()) = list;
    (infos.*get(CodeList()))(start, type);
    return start;
}

}  // namespace

TEST(Query, CodeListHoldsOneLiteralPerNonEmptyCode) {
    struct Case {
        const char* what;
        std::vector<UnDefaut> list;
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
        EXPECT_EQ(codeList(c.list, InfosDefauts::CODE_METHODE), c.methode) << c.what;
        EXPECT_EQ(codeList(c.list, InfosDefauts::CODE_ECU), c.ecu) << c.what;
    }
}

TEST(Query, TextMatchesTheWorkedExampleForBothPasses) {
    InfosDefauts infos;
    const auto build = get(Requete());
    const std::string ecu = (infos.*build)("42", "'A1', 'B2'", InfosDefauts::CODE_ECU);
    EXPECT_EQ(ecu,
              "SELECT DISTINCT f.FAULIB, f.FAUTYPE, f.FAUSTAT, f.FAUPOS, f.FAUHELP, f.FAUCODEECU \r\n"
              "FROM FAULT f, I_ECUFAU ecu \r\n"
              "WHERE ecu.ECUID = 42 \r\n"
              "AND   ecu.FAUID = f.FAUID\r\n"
              "AND f.FAUCODEECU IN('A1', 'B2')");
    EXPECT_EQ(ecu.size(), 194U);
    const std::string methode = (infos.*build)("42", "'A1', 'B2'", InfosDefauts::CODE_METHODE);
    EXPECT_EQ(methode,
              "SELECT DISTINCT f.FAULIB, f.FAUTYPE, f.FAUSTAT, f.FAUPOS, f.FAUHELP, f.FAUCODEMETHOD \r\n"
              "FROM FAULT f, I_ECUFAU ecu \r\n"
              "WHERE ecu.ECUID = 42 \r\n"
              "AND   ecu.FAUID = f.FAUID\r\n"
              "AND f.FAUCODEMETHOD IN('A1', 'B2')");
    EXPECT_EQ(methode.size(), 200U);
    const std::string empty = (infos.*build)("-7", "", InfosDefauts::CODE_METHODE);
    EXPECT_NE(empty.find("WHERE ecu.ECUID = -7 \r\n"), std::string::npos);
    EXPECT_EQ(empty.substr(empty.size() - 26), "\r\nAND f.FAUCODEMETHOD IN()");
}

TEST(Query, LabelRule) {
    InfosDefauts infos;
    const auto ok = get(LabelOk());
    const struct {
        const char* label;
        bool ok;
    } cases[] = {{"", false},  {"@T", false}, {"@Tx", false},  {"@", true},
                 {"@t", true}, {"a@T", true}, {"Label", true}, {" @T", true}};
    for (const auto& c : cases) {
        EXPECT_EQ((infos.*ok)(c.label), c.ok) << c.label;
    }
}
