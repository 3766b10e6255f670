// qelt optimize brings a fault file made elsewhere (fault-first link key, a
// rowid, no statistics, an index and a view of its own) to the fast layout,
// and every lookup gives what it gave before; qelt import stores the faults
// of a catalogue made by inheritance once, with the same answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "Fixture.h"
#include "ToolRun.h"
#include "qelt_sqlite3.h"

namespace {

// The first column of every row of a query, as text.
std::vector<std::string> column(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    std::vector<std::string> values;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        values.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return values;
}

// The layout another tool might make: links keyed fault first, with a
// rowid, an index and a view of its own, and no statistics.
void makeAsElsewhere(const std::string& path) {
    qelttest::execSql(path,
                      "BEGIN;"
                      "CREATE TABLE links_old (ECUID INTEGER NOT NULL, FAUID INTEGER NOT NULL, "
                      "PRIMARY KEY (FAUID, ECUID));"
                      "INSERT INTO links_old SELECT ECUID, FAUID FROM I_ECUFAU;"
                      "DROP TABLE I_ECUFAU;"
                      "ALTER TABLE links_old RENAME TO I_ECUFAU;"
                      "CREATE INDEX LINKS_BY_FAULT ON I_ECUFAU (FAUID);"
                      "CREATE VIEW ECU_SIZES AS SELECT ECUID, count(*) AS n FROM I_ECUFAU GROUP BY ECUID;"
                      "DROP TABLE IF EXISTS sqlite_stat1;"
                      "DROP TABLE IF EXISTS sqlite_stat4;"
                      "COMMIT;");
}

// Every ECU asked for every code of the file and one that no ECU has, by
// method code and by raw code.
std::vector<std::string> everyAnswer(const std::string& path) {
    std::vector<std::string> answers;
    const std::vector<std::string> ecus = column(path, "SELECT DISTINCT ECUID FROM I_ECUFAU ORDER BY ECUID");
    for (const bool raw : {false, true}) {
        std::vector<std::string> codes = column(path, raw ? "SELECT DISTINCT FAUCODEECU FROM FAULT ORDER BY 1"
                                                          : "SELECT DISTINCT FAUCODEMETHOD FROM FAULT ORDER BY 1");
        codes.emplace_back("ZZZZ-NONE");
        std::string input;
        for (const std::string& c : codes) {
            input += c + "\n";
        }
        for (const std::string& ecu : ecus) {
            std::vector<std::string> args = {"lookup", "--db", path, "--ecu", ecu, "--json"};
            if (raw) {
                args.emplace_back("--raw");
            }
            const qelttest::ToolRun run = qelttest::runTool(args, input);
            EXPECT_EQ(run.status, 0) << run.err;
            answers.push_back(run.out);
        }
    }
    return answers;
}

// Generic codes listed by every ECU with labels of their own, beside codes
// of each ECU alone; one ECU far larger than the others.
std::vector<qelttest::Fault> genericCatalogue() {
    std::vector<qelttest::Fault> faults;
    for (long ecu = 1; ecu <= 30; ++ecu) {
        for (int g = 0; g < 40; ++g) {
            const std::string code = "P0" + std::to_string(100 + g);
            faults.push_back({ecu, code, std::to_string(100 + g),
                              "generic " + std::to_string(g) + " of ECU " + std::to_string(ecu), 1, 2, "", ""});
        }
        for (int own = 0; own < (ecu == 5 ? 2000 : 10); ++own) {
            const std::string code = "B" + std::to_string(ecu * 10000 + own);
            faults.push_back({ecu, code, std::to_string(ecu * 10000 + own), "own", 2, 1, "X1", ""});
        }
    }
    return faults;
}

// A catalogue made by inheritance: every ECU lists the same base faults word
// for word, some one of them in other words (another help text), beside
// faults of its own; one ECU far larger than the others.
std::vector<qelttest::Fault> inheritedCatalogue() {
    std::vector<qelttest::Fault> faults;
    for (long ecu = 1; ecu <= 20; ++ecu) {
        for (int base = 0; base < 30; ++base) {
            const std::string code = "U0" + std::to_string(100 + base);
            // Every fifth ECU words the first one its own way.
            const bool reworded = base == 0 && ecu % 5 == 0;
            faults.push_back({ecu, code, std::to_string(100 + base), "base " + std::to_string(base), 1, 2,
                              base % 2 == 0 ? "" : "X" + std::to_string(base),
                              reworded ? "Check the bus and its plugs" : "Check the bus"});
        }
        for (int own = 0; own < (ecu == 7 ? 500 : 5); ++own) {
            const std::string code = "C" + std::to_string(ecu * 1000 + own);
            faults.push_back({ecu, code, std::to_string(ecu * 1000 + own), "own", 2, 1, "", ""});
        }
    }
    return faults;
}

// The faults as a CSV file for qelt import; an absent text is an empty field.
std::string csvOf(const std::vector<qelttest::Fault>& faults) {
    std::string csv = "ecu,method_code,raw_code,label,type,status,position,help\n";
    for (const qelttest::Fault& f : faults) {
        csv += std::to_string(f.ecu) + "," + f.method.value_or("") + "," + f.raw.value_or("") + "," +
               f.label.value_or("") + "," + std::to_string(f.type.value_or(0)) + "," +
               std::to_string(f.status.value_or(0)) + "," + f.position.value_or("") + "," + f.help.value_or("") + "\n";
    }
    return csv;
}

// Whether a file without write permission is read-only to this process:
// root writes whatever the permissions say.
bool permissionsHold() {
#ifdef _WIN32
    return false;
#else
    return geteuid() != 0;
#endif
}

}  // namespace

TEST(Optimize, AFileMadeElsewhereGivesTheSameAnswersInTheFastLayout) {
    qelttest::TempDir dir;
    const std::string sample = dir.file("sample.db");
    ASSERT_EQ(qelttest::runTool({"init", sample}).status, 0);
    ASSERT_EQ(qelttest::runTool({"import", sample, QELT_SAMPLE_CSV}).status, 0);
    const std::string generic = dir.file("generic.db");
    qelttest::createFaultDb(generic, genericCatalogue());

    for (const std::string& path : {sample, generic}) {
        makeAsElsewhere(path);
        const std::vector<std::string> before = everyAnswer(path);
        // A second run finds the layout made and only gathers statistics again.
        for (int run = 0; run < 2; ++run) {
            const qelttest::ToolRun optimized = qelttest::runTool({"optimize", path});
            ASSERT_EQ(optimized.status, 0) << optimized.err;
        }
        EXPECT_EQ(everyAnswer(path), before) << path;
        EXPECT_EQ(column(path, "SELECT name FROM pragma_table_info('I_ECUFAU') WHERE pk > 0 ORDER BY pk"),
                  (std::vector<std::string>{"ECUID", "FAUID"}));
        EXPECT_EQ(
            column(path, "SELECT count(*) FROM sqlite_master WHERE name = 'I_ECUFAU' AND sql LIKE '%WITHOUT ROWID'"),
            std::vector<std::string>{"1"});
        EXPECT_EQ(column(path,
                         "SELECT name FROM sqlite_master WHERE name IN ('LINKS_BY_FAULT', 'ECU_SIZES', "
                         "'sqlite_stat1') ORDER BY name"),
                  (std::vector<std::string>{"ECU_SIZES", "LINKS_BY_FAULT", "sqlite_stat1"}));
        EXPECT_EQ(column(path, "SELECT sum(n) FROM ECU_SIZES"), column(path, "SELECT count(*) FROM I_ECUFAU"));
    }
}

TEST(Import, ACatalogueMadeByInheritanceStoresEachFaultOnceAndAnswersAsBefore) {
    qelttest::TempDir dir;
    const std::vector<qelttest::Fault> faults = inheritedCatalogue();
    // One row per ECU and fault, as the import stored them before.
    const std::string old = dir.file("old.db");
    qelttest::createFaultDb(old, faults);
    const std::string imported = dir.file("imported.db");
    qelttest::writeFile(dir.file("faults.csv"), csvOf(faults));
    ASSERT_EQ(qelttest::runTool({"init", imported}).status, 0);
    const qelttest::ToolRun run = qelttest::runTool({"import", imported, dir.file("faults.csv")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(everyAnswer(imported), everyAnswer(old));
    // The base faults once, the one in other words once, and each ECU's own.
    EXPECT_EQ(qelttest::countRows(imported, "FAULT"), 30 + 1 + 500 + 19 * 5);
    EXPECT_EQ(qelttest::countRows(imported, "I_ECUFAU"), static_cast<long long>(faults.size()));
}

// Each ECU lists the same base faults word for word and faults of its own,
// the number given for each ECU: enough links that their pages count in the file.
std::vector<qelttest::Fault> baseAndOwn(const std::vector<int>& ownPerEcu, int baseFaults) {
    std::vector<qelttest::Fault> faults;
    for (std::size_t e = 0; e < ownPerEcu.size(); ++e) {
        const long ecu = static_cast<long>(e) + 1;
        for (int base = 0; base < baseFaults; ++base) {
            faults.push_back({ecu, "U" + std::to_string(1000 + base), std::to_string(base), "base", 1, 2, "", ""});
        }
        for (int own = 0; own < ownPerEcu[e]; ++own) {
            const std::string code = std::to_string(ecu * 100000 + own);
            faults.push_back({ecu, "C" + code, code, "own", 2, 1, "", ""});
        }
    }
    return faults;
}

// The catalogue imported into a new file, as qelt import makes it.
std::string imported(const qelttest::TempDir& dir, const std::vector<qelttest::Fault>& faults) {
    const std::string path = dir.file("faults.db");
    qelttest::writeFile(dir.file("faults.csv"), csvOf(faults));
    EXPECT_EQ(qelttest::runTool({"init", path}).status, 0);
    const qelttest::ToolRun run = qelttest::runTool({"import", path, dir.file("faults.csv")});
    EXPECT_EQ(run.status, 0) << run.err;
    return path;
}

// 400 ECUs inheriting 100 faults and two of their own, one of them 2,000.
std::vector<qelttest::Fault> oneLargeEcu() {
    std::vector<int> own(400, 2);
    own[7] = 2000;
    return baseAndOwn(own, 100);
}

TEST(Import, TheLinksRewrittenInKeyOrderTakeThePagesTheFirstOnesLeave) {
    qelttest::TempDir dir;
    const std::string path = imported(dir, oneLargeEcu());
    const long long free = std::stoll(column(path, "PRAGMA freelist_count").at(0));
    const long long pages = std::stoll(column(path, "PRAGMA page_count").at(0));
    EXPECT_LT(free * 5, pages) << free << " of " << pages << " pages free";
}

TEST(Import, KeepsATableOfSamplesOnlyWhereAValueStandsOut) {
    if (sqlite3_compileoption_used("ENABLE_STAT4") == 0) {
        GTEST_SKIP() << "this SQLite gathers no per-value statistics (built with QELT_SYSTEM_SQLITE)";
    }
    const struct {
        const char* name;
        std::vector<qelttest::Fault> faults;
        const char* samples;
    } cases[] = {
        // The large ECU is a value the planner must know.
        {"one large ECU", oneLargeEcu(), "1"},
        // Nothing stands out: no table of samples for a connection to read.
        {"every ECU alike", baseAndOwn(std::vector<int>(60, 20), 100), "0"},
    };
    for (const auto& c : cases) {
        qelttest::TempDir dir;
        const std::string path = imported(dir, c.faults);
        EXPECT_EQ(column(path, "SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_stat4'"),
                  std::vector<std::string>{c.samples})
            << c.name;
        EXPECT_EQ(column(path, "SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_stat1'"),
                  std::vector<std::string>{"1"})
            << c.name;
    }
}

TEST(Optimize, FoldsTheIdenticalFaultsOfAFileIntoOneRowEach) {
    qelttest::TempDir dir;
    const std::string path = dir.file("old.db");
    // One row per ECU and fault, as the import stored them before.
    qelttest::createFaultDb(path, inheritedCatalogue());
    // A link that the fold makes twice, and a fault no ECU lists.
    qelttest::execSql(path,
                      "INSERT INTO I_ECUFAU SELECT 1, FAUID FROM FAULT f WHERE FAUCODEMETHOD = 'U0101' "
                      "AND NOT EXISTS (SELECT 1 FROM I_ECUFAU WHERE FAUID = f.FAUID AND ECUID = 1) LIMIT 1;"
                      "INSERT INTO FAULT (FAULIB, FAUCODEMETHOD) VALUES ('listed by none', 'Z1')");
    const std::vector<std::string> before = everyAnswer(path);
    const qelttest::ToolRun run = qelttest::runTool({"optimize", path});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(everyAnswer(path), before);
    // As the import stores the catalogue, and the fault that no ECU lists kept.
    EXPECT_EQ(qelttest::countRows(path, "FAULT"), 30 + 1 + 500 + 19 * 5 + 1);
    EXPECT_EQ(qelttest::countRows(path, "I_ECUFAU"), static_cast<long long>(inheritedCatalogue().size()));
    EXPECT_EQ(column(path,
                     "SELECT count(*) FROM I_ECUFAU l LEFT JOIN FAULT f ON f.FAUID = l.FAUID "
                     "WHERE f.FAUID IS NULL"),
              std::vector<std::string>{"0"});
}

TEST(Optimize, RefusesWhatIsNoWritableSqliteFaultFileAndNamesTheCause) {
    qelttest::TempDir dir;
    const std::string other = dir.file("other.db");
    qelttest::execSql(other, "CREATE TABLE x (a INTEGER)");
    const std::string readOnly = dir.file("ro.db");
    qelttest::createFaultDb(readOnly, genericCatalogue());
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read);
    // An index of the links on a column of their own, which the rebuilt
    // table has not: SQLite's own reason is the message.
    const std::string taken = dir.file("taken.db");
    qelttest::createFaultDb(taken, genericCatalogue());
    qelttest::execSql(taken, "ALTER TABLE I_ECUFAU ADD COLUMN NOTE TEXT; CREATE INDEX LINKS_NOTE ON I_ECUFAU (NOTE)");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string says;
        bool needsPermissions = false;
    } cases[] = {
        {{"optimize", dir.file("missing.db")}, 1, "no such database file"},
        {{"optimize", "postgresql://localhost/faults"}, 2, "optimize works on SQLite files"},
        {{"optimize", other}, 1, other + " is not a fault database: no FAULT and I_ECUFAU tables"},
        {{"optimize", readOnly}, 1, "cannot optimize " + readOnly + ": the file is read-only", true},
        {{"optimize", taken}, 1, "cannot optimize " + taken + ": no such column: NOTE; the file is as it was"},
    };
    for (const auto& c : cases) {
        if (c.needsPermissions && !permissionsHold()) {
            continue;
        }
        const qelttest::ToolRun run = qelttest::runTool(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[1] << ": " << run.err;
        EXPECT_NE(run.err.find("qelt: " + c.says), std::string::npos) << c.args[1] << ": " << run.err;
        EXPECT_EQ(run.err.find("not an error"), std::string::npos) << run.err;
    }
}
