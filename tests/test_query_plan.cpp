// The schema must lead SQLite to the fast plan for the lookup's query on a
// skewed catalogue: through the code index, then one link probe per fault,
// never a walk through all links of an ECU for a few codes. Checked with and
// without gathered statistics, for both passes and both kinds of ECU.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Fixture.h"
#include "InfosDefauts.h"
#include "LookupQuery.h"
#include "UnDefaut.h"

using Type = InfosDefauts::E_TypeCodeDefaut;

namespace {

constexpr long kLargeEcu = 7;
constexpr long kSmallEcu = 12;

std::string code(const char* prefix, int n) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%05d", prefix, n);
    return text;
}

// One ECU with 8,000 faults, forty with 50 each; every small ECU shares
// half of its codes with the large one.
std::vector<qelttest::Fault> skewedCatalogue() {
    std::vector<qelttest::Fault> faults;
    for (int i = 0; i < 8000; ++i) {
        faults.push_back({kLargeEcu, code("M", i), code("R", i), "label", 1, 1, "", ""});
    }
    for (long ecu = 10; ecu < 50; ++ecu) {
        for (int i = 0; i < 50; ++i) {
            const int n = i % 2 == 0 ? static_cast<int>(ecu) * 50 + i : 20000 + static_cast<int>(ecu) * 50 + i;
            faults.push_back({ecu, code("M", n), code("R", n), "label", 1, 1, "", ""});
        }
    }
    return faults;
}

std::string queryText(long ecu, int count, Type type) {
    std::vector<UnDefaut> list(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Every other code is one the database does not hold.
        const int n = i % 2 == 0 ? i : 40000 + i;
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

TEST(QueryPlan, CodesLeadAtEveryCountAndEcuSize) {
    qelttest::TempDir dir;
    const std::string path = dir.file("skewed.db");
    qelttest::createFaultDb(path, skewedCatalogue());
    for (const bool analyzed : {false, true}) {
        if (analyzed) {
            qelttest::execSql(path, "ANALYZE");
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        for (const Type type : {InfosDefauts::CODE_METHODE, InfosDefauts::CODE_ECU}) {
            const std::string index = type == InfosDefauts::CODE_ECU ? "FAULT_CODEECU" : "FAULT_CODEMETHOD";
            for (const long ecu : {kLargeEcu, kSmallEcu}) {
                for (const int count : {1, 10, 100, 1000, 32767}) {
                    const std::vector<std::string> plan = loops(db, queryText(ecu, count, type));
                    const std::string where = (analyzed ? "analyzed, " : "no statistics, ") + index + ", ECU " +
                                              std::to_string(ecu) + ", " + std::to_string(count) +
                                              " codes:" + joined(plan);
                    ASSERT_EQ(plan.size(), 2U) << where;
                    // However many codes: no loop inside another walks a table.
                    EXPECT_EQ(plan[1].rfind("SEARCH ", 0), 0U) << where;
                    if (count <= 1000) {
                        EXPECT_EQ(plan[0].rfind("SEARCH f USING INDEX " + index, 0), 0U) << where;
                        EXPECT_NE(plan[1].find("FAUID=?"), std::string::npos) << where;
                    }
                }
            }
        }
        sqlite3_close(db);
    }
}
