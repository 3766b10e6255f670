// The schema and the statistics the import gathers must lead SQLite to the
// fast plan for the lookup's query on a skewed catalogue with generic codes:
// from the codes to their faults on a large ECU asked for a few of its
// codes, from the ECU's links on a small one asked for codes that every ECU
// lists. For both passes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Fixture.h"
#include "InfosDefauts.h"
#include "LookupQuery.h"
#include "SqliteLayout.h"
#include "UnDefaut.h"
#include "qelt_sqlite3.h"

using Type = InfosDefauts::E_TypeCodeDefaut;

namespace {

constexpr long kLargeEcu = 7;
constexpr long kSmallEcu = 12;
constexpr int kGenericCodes = 60;

std::string code(const char* prefix, int n) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%05d", prefix, n);
    return text;
}

// One ECU with 8,000 codes of its own; 150 with the 60 generic codes (each
// with its own label) and 20 of their own. A generic code has more faults
// than a small ECU has links.
std::vector<qelttest::Fault> skewedCatalogue() {
    std::vector<qelttest::Fault> faults;
    for (int i = 0; i < 8000; ++i) {
        const int n = 1000 + i;
        faults.push_back({kLargeEcu, code("M", n), code("R", n), "label", 1, 1, "", ""});
    }
    for (long ecu = 10; ecu < 160; ++ecu) {
        for (int i = 0; i < kGenericCodes; ++i) {
            faults.push_back({ecu, code("M", i), code("R", i), "label " + std::to_string(ecu), 1, 1, "", ""});
        }
        for (int i = 0; i < 20; ++i) {
            const int n = 20000 + static_cast<int>(ecu) * 20 + i;
            faults.push_back({ecu, code("M", n), code("R", n), "label", 1, 1, "", ""});
        }
    }
    return faults;
}

// count codes: every other one known to the ECU (its own on the large ECU,
// generic ones on a small one), the rest held by no ECU.
std::string queryText(long ecu, int count, Type type) {
    std::vector<UnDefaut> list(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int known = ecu == kLargeEcu ? 1000 + i : i / 2 % kGenericCodes;
        const int n = i % 2 == 0 ? known : 60000 + i;
        (type == InfosDefauts::CODE_ECU ? list[static_cast<std::size_t>(i)].SetPCodeBrut(code("R", n))
                                        : list[static_cast<std::size_t>(i)].SetCodeMethode(code("M", n)));
    }
    const qeltdefauts::Pass& pass = qeltdefauts::passFor(type);
    return qeltdefauts::lookupQuery(std::to_string(ecu), qeltdefauts::codeList(list, pass), pass);
}

// The loops of the plan, outermost first.
std::vector<std::string> loops(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &stmt, nullptr), SQLITE_OK);
    std::vector<std::string> result;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const std::string detail = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3));
        if (detail.rfind("SCAN ", 0) == 0 || detail.rfind("SEARCH ", 0) == 0) {
            result.push_back(detail);
        }
    }
    sqlite3_finalize(stmt);
    return result;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) {
        text += "\n  " + l;
    }
    return text;
}

}  // namespace

TEST(QueryPlan, EachEcuStartsWhereItsLookupIsCheapest) {
    if (sqlite3_compileoption_used("ENABLE_STAT4") == 0) {
        GTEST_SKIP() << "this SQLite gathers no per-value statistics (built with QELT_SYSTEM_SQLITE)";
    }
    qelttest::TempDir dir;
    const std::string path = dir.file("skewed.db");
    qelttest::createFaultDb(path, skewedCatalogue());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_TRUE(qeltcli::gatherStatistics(db)) << sqlite3_errmsg(db);
    sqlite3_close(db);
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);

    const std::string byCodes = "SEARCH f USING INDEX ";
    const std::string byEcu = "SEARCH ecu USING PRIMARY KEY (ECUID=?)";
    const struct {
        long ecu;
        int count;
        const std::string& outer;
    } cases[] = {
        {kLargeEcu, 1, byCodes},    {kLargeEcu, 10, byCodes}, {kLargeEcu, 100, byCodes},
        {kLargeEcu, 1000, byCodes}, {kSmallEcu, 1, byEcu},    {kSmallEcu, 10, byEcu},
        {kSmallEcu, 100, byEcu},    {kSmallEcu, 1000, byEcu}, {kSmallEcu, 32767, byEcu},
    };
    for (const Type type : {InfosDefauts::CODE_METHODE, InfosDefauts::CODE_ECU}) {
        const std::string index = type == InfosDefauts::CODE_ECU ? "FAULT_CODEECU" : "FAULT_CODEMETHOD";
        for (const auto& c : cases) {
            const std::vector<std::string> plan = loops(db, queryText(c.ecu, c.count, type));
            const std::string where =
                index + ", ECU " + std::to_string(c.ecu) + ", " + std::to_string(c.count) + " codes:" + joined(plan);
            ASSERT_EQ(plan.size(), 2U) << where;
            // The inner loop is always one probe by key.
            EXPECT_EQ(plan[1].rfind("SEARCH ", 0), 0U) << where;
            if (&c.outer == &byCodes) {
                EXPECT_EQ(plan[0].rfind(byCodes + index, 0), 0U) << where;
                EXPECT_NE(plan[1].find("(ECUID=? AND FAUID=?)"), std::string::npos) << where;
            } else {
                EXPECT_EQ(plan[0], byEcu) << where;
                EXPECT_EQ(plan[1], "SEARCH f USING INTEGER PRIMARY KEY (rowid=?)") << where;
            }
        }
    }
    sqlite3_close(db);
}
