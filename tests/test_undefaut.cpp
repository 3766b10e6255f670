// The fault record: defaults, copies, equality, accessors.
#include <gtest/gtest.h>

#include <string>

#include "UnDefaut.h"

namespace {

// The six texts are all different and non-empty, so a copy that drops a field or swaps two of them
// cannot go unnoticed.
UnDefaut full() {
    UnDefaut d;
    d.SetCodeMethode("M1");
    d.SetPCode("P0100");
    d.SetPCodeBrut("0x10");
    d.SetCodeAdresse("A7");
    d.SetLibelle("Mass air flow");
    d.SetHelpText("Check the sensor");
    d.SetStatut(static_cast<UnDefaut::E_StatutDefaut>(7));
    d.SetType(static_cast<UnDefaut::E_TypeDefaut>(-1));
    return d;
}

// Goes through the getters because operator== looks at two fields only and would accept a copy
// that had lost the other six.
void expectSameFields(const UnDefaut& a, const UnDefaut& b) {
    EXPECT_EQ(a.GetCodeMethode(), b.GetCodeMethode());
    EXPECT_EQ(a.GetPCode(), b.GetPCode());
    EXPECT_EQ(a.GetPCodeBrut(), b.GetPCodeBrut());
    EXPECT_EQ(a.GetCodeAdresse(), b.GetCodeAdresse());
    EXPECT_EQ(a.GetLibelle(), b.GetLibelle());
    EXPECT_EQ(a.GetHelpText(), b.GetHelpText());
    EXPECT_EQ(a.GetStatut(), b.GetStatut());
    EXPECT_EQ(a.GetType(), b.GetType());
}

}  // namespace

TEST(UnDefaut, DefaultIsEmptyAndUnset) {
    UnDefaut d;
    for (const std::string& s :
         {d.GetCodeMethode(), d.GetPCode(), d.GetPCodeBrut(), d.GetCodeAdresse(), d.GetLibelle(), d.GetHelpText()}) {
        EXPECT_TRUE(s.empty());
    }
    EXPECT_EQ(d.GetStatut(), UnDefaut::STATUT_AUCUN);
    EXPECT_EQ(d.GetType(), UnDefaut::TYPE_AUCUN);
    // Two records without codes count as equal: empty codes compare like any other text.
    UnDefaut other;
    EXPECT_TRUE(d == other);
    EXPECT_FALSE(d != other);
}

TEST(UnDefaut, CopiesCarryAllEightFieldsAndStayIndependent) {
    UnDefaut source = full();
    UnDefaut copied(source);
    expectSameFields(copied, source);
    // Pins the actual numbers; the field comparison alone would also pass if source and copy held
    // the same wrong value.
    EXPECT_EQ(static_cast<int>(copied.GetStatut()), 7);
    EXPECT_EQ(static_cast<int>(copied.GetType()), -1);

    UnDefaut assigned;
    // Assignment has to return the target itself, not a temporary copy, so the addresses are
    // compared.
    UnDefaut& result = (assigned = source);
    EXPECT_EQ(&result, &assigned);
    expectSameFields(assigned, source);

    // One change on each side: text shared between the two records would show up in whichever one
    // was left alone.
    copied.SetLibelle("changed");
    source.SetHelpText("changed too");
    EXPECT_EQ(source.GetLibelle(), "Mass air flow");
    EXPECT_EQ(copied.GetHelpText(), "Check the sensor");
}

TEST(UnDefaut, SelfAssignmentKeepsEverything) {
    UnDefaut d = full();
    // The reference values must be copied before the assignment, as afterwards there is nothing
    // intact to compare with.
    const UnDefaut before = d;
    // A second name for the same object, so operator= receives its own target as the source. An
    // implementation that cleared the target first would lose the text here.
    UnDefaut& self = d;
    EXPECT_EQ(&(d = self), &d);
    expectSameFields(d, before);
}

TEST(UnDefaut, EqualityLooksAtMethodCodeAndPCodeOnly) {
    struct Case {
        const char* what;
        // Changes one field of an otherwise equal record; lambdas without captures convert to this
        // plain function pointer.
        void (*change)(UnDefaut&);
        bool equal;
    } cases[] = {
        {"raw code", [](UnDefaut& d) { d.SetPCodeBrut("other"); }, true},
        {"label", [](UnDefaut& d) { d.SetLibelle("other"); }, true},
        {"help", [](UnDefaut& d) { d.SetHelpText("other"); }, true},
        {"address", [](UnDefaut& d) { d.SetCodeAdresse("other"); }, true},
        {"status", [](UnDefaut& d) { d.SetStatut(UnDefaut::STATUT_2); }, true},
        {"type", [](UnDefaut& d) { d.SetType(UnDefaut::TYPE_1); }, true},
        {"P-code", [](UnDefaut& d) { d.SetPCode("P0101"); }, false},
        {"method code case", [](UnDefaut& d) { d.SetCodeMethode("m1"); }, false},
        {"method code trailing space", [](UnDefaut& d) { d.SetCodeMethode("M1 "); }, false},
    };
    for (const Case& c : cases) {
        // Both records are rebuilt for each case, otherwise an earlier change would still be
        // present and hide which field decided the result.
        UnDefaut a = full();
        UnDefaut b = full();
        c.change(b);
        // Both operators are checked, so they cannot drift apart. The comparison is exact: "m1"
        // and "M1 " both differ from "M1".
        EXPECT_EQ(a == b, c.equal) << c.what;
        EXPECT_EQ(a != b, !c.equal) << c.what;
    }
}

TEST(UnDefaut, SettersStoreTextUnchangedAndTouchNothingElse) {
    // Outer spaces, both kinds of quote and an SQL comment mark would reveal trimming or escaping
    // in the setter. Quoting belongs to the building of the query, so the record keeps the raw
    // text.
    const std::string odd = "  O'Brien's \"Fault\" -- x ";
    UnDefaut d = full();
    const UnDefaut before = d;
    d.SetLibelle(odd);
    EXPECT_EQ(d.GetLibelle(), odd);
    // The seven other fields are compared with the copy taken before the call.
    EXPECT_EQ(d.GetCodeMethode(), before.GetCodeMethode());
    EXPECT_EQ(d.GetPCode(), before.GetPCode());
    EXPECT_EQ(d.GetPCodeBrut(), before.GetPCodeBrut());
    EXPECT_EQ(d.GetCodeAdresse(), before.GetCodeAdresse());
    EXPECT_EQ(d.GetHelpText(), before.GetHelpText());
    EXPECT_EQ(d.GetStatut(), before.GetStatut());
    EXPECT_EQ(d.GetType(), before.GetType());
}
