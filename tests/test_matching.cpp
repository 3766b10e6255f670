// Rows find their records through a per-pass index; the result must be the
// one the plain rule gives: each row fills the first open record, in list
// order, whose code for the pass equals the row's code.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Connexion.h"
#include "FakeDb.h"
#include "InfosDefauts.h"
#include "RowReader.h"
#include "UnDefaut.h"
#include "qelt.h"

namespace {

// Checks the record matching of InfosDefauts against a plain scan of the list. Each of 300 rounds
// draws random records and rows, scripts the fake database to serve the rows, and compares a copy
// filled by the lookup with one filled by expected. The generator has a fixed seed, so the rounds
// repeat exactly, but adding or moving a draw changes all that follow. The last test calls
// firstOpenRecord directly.
struct Row {
    std::string code;
    std::string label;
    int type;
    int status;
};

// The rule, applied row by row with a full scan.
void expected(std::vector<UnDefaut>& list, const std::vector<Row>& rows, bool raw) {
    for (const Row& r : rows) {
        for (UnDefaut& d : list) {
            // An empty label is what keeps a record open: a row whose own label is empty leaves it
            // open, and a later row with the same code fills it again, replacing the help text but
            // not a type or status already set.
            if ((raw ? d.GetPCodeBrut() : d.GetCodeMethode()) == r.code && d.GetLibelle().empty()) {
                if (d.GetType() == UnDefaut::TYPE_AUCUN) {
                    d.SetType(static_cast<UnDefaut::E_TypeDefaut>(r.type));
                }
                if (d.GetStatut() == UnDefaut::STATUT_AUCUN) {
                    d.SetStatut(static_cast<UnDefaut::E_StatutDefaut>(r.status));
                }
                d.SetLibelle(r.label);
                d.SetHelpText("help " + r.code + r.label);
                // One row fills one record; without this, duplicates of the code would all be
                // filled by the same row.
                break;
            }
        }
    }
}

class Lcg {
public:
    explicit Lcg(std::uint32_t seed) : m_state(seed) {}
    // Returns 0 to bound - 1; bound must not be 0. The state wraps at 32 bits, and the shift drops
    // the low bits, which repeat soonest in such a generator. From seed 12345 the first state is
    // 87628868, shifted 342300, and modulo 12 that is 0, so round 0 has an empty list.
    std::size_t below(std::size_t bound) {
        m_state = m_state * 1664525U + 1013904223U;
        return (m_state >> 8) % bound;
    }

private:
    std::uint32_t m_state;
};

}  // namespace

TEST(Matching, IndexedSearchGivesWhatTheScanGives) {
    QELT_Disconnect();
    fake::reset();
    ASSERT_TRUE(QELT_Connect("dir/", "f.db", "", ""));
    // Few codes, many duplicates, preset labels, empty codes and empty row labels.
    const std::string codes[] = {"A", "B", "C", "c", "A ", "", "X"};
    const std::string labels[] = {"", "L1", "L2", "a label longer than a short string keeps"};
    Lcg random(12345);
    for (int round = 0; round < 300; ++round) {
        const bool raw = round % 2 == 0;
        std::vector<UnDefaut> list(random.below(12));
        for (UnDefaut& d : list) {
            // "c" and "A " differ from "C" and "A" only by case or a trailing space, and must
            // still count as other codes.
            const std::string& code = codes[random.below(std::size(codes))];
            (raw ? d.SetPCodeBrut(code) : d.SetCodeMethode(code));
            d.SetLibelle(random.below(5) == 0 ? "preset" : "");
            d.SetType(static_cast<UnDefaut::E_TypeDefaut>(random.below(3)));
            d.SetStatut(static_cast<UnDefaut::E_StatutDefaut>(random.below(3)));
        }
        std::vector<Row> rows(random.below(16));
        std::vector<fake::Row> served;
        for (Row& r : rows) {
            // Braces evaluate their items from left to right, so the order of the four draws is
            // fixed.
            r = {codes[random.below(std::size(codes))], labels[random.below(std::size(labels))],
                 static_cast<int>(random.below(3)), static_cast<int>(random.below(3))};
            served.push_back({{raw ? "FAUCODEECU" : "FAUCODEMETHOD", r.code},
                              {"FAULIB", r.label},
                              {"FAUTYPE", std::to_string(r.type)},
                              {"FAUSTAT", std::to_string(r.status)},
                              {"FAUHELP", "help " + r.code + r.label},
                              {"FAUPOS", ""}});
        }
        // The stand-in serves no row with an empty code: the reader skips those.
        std::vector<Row> delivered;
        for (const Row& r : rows) {
            if (!r.code.empty()) {
                delivered.push_back(r);
            }
        }
        fake::script = fake::Script();
        fake::script.results = {served, served};
        // Taken before either side fills anything, so both start from the same records.
        std::vector<UnDefaut> want = list;
        expected(want, delivered, raw);
        InfosDefauts infos;
        std::vector<UnDefaut> got = list;
        const bool ran = infos.GetInfosDefauts(1, got);
        ASSERT_EQ(got.size(), want.size());
        // A lookup that returns false has only its list size compared.
        for (std::size_t i = 0; ran && i < got.size(); ++i) {
            EXPECT_EQ(got[i].GetLibelle(), want[i].GetLibelle()) << "round " << round << " #" << i;
            EXPECT_EQ(got[i].GetHelpText(), want[i].GetHelpText()) << "round " << round << " #" << i;
            EXPECT_EQ(got[i].GetType(), want[i].GetType()) << "round " << round << " #" << i;
            EXPECT_EQ(got[i].GetStatut(), want[i].GetStatut()) << "round " << round << " #" << i;
        }
    }
    QELT_Disconnect();
}

// Record 0 has code A but is closed by its label, so the method pass goes on to record 2. Record 3
// holds A only as a raw code, so just the ECU pass finds it, and Z, which no record has, gives -1.
TEST(Matching, SearchWithoutAnIndexScansTheList) {
    std::vector<UnDefaut> list(4);
    list[0].SetCodeMethode("A");
    list[0].SetLibelle("closed");
    list[1].SetCodeMethode("B");
    list[2].SetCodeMethode("A");
    list[3].SetPCodeBrut("A");
    EXPECT_EQ(qeltdefauts::firstOpenRecord(list, "A", qeltdefauts::kMethodePass), 2);
    EXPECT_EQ(qeltdefauts::firstOpenRecord(list, "A", qeltdefauts::kEcuPass), 3);
    EXPECT_EQ(qeltdefauts::firstOpenRecord(list, "Z", qeltdefauts::kMethodePass), -1);
}
