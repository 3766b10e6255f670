#include "SqliteLayout.h"

#include "qelt_sqlite3.h"

#include <string>
#include <vector>

#include "FaultFolding.h"

namespace qeltcli {

namespace {

// A value is kept as a sample when the planner's choice may turn on it:
// at least four times the average number of rows per value of its index
// (a large ECU), and for a code at least a quarter of the links of an average
// ECU (a generic code, whose faults outnumber those of the ECU). Kept once:
// samples of one leading value share their count of rows before it, and
// the planner reads only that value's count from them. Each sample costs
// every new connection a read.
constexpr const char* kPruneSamples =
    "DELETE FROM sqlite_stat4 WHERE CAST(neq AS INTEGER) < max("
    "4 * (SELECT CAST(substr(s.stat, instr(s.stat, ' ') + 1) AS INTEGER) FROM sqlite_stat1 s "
    "WHERE s.tbl = sqlite_stat4.tbl AND s.idx = sqlite_stat4.idx), "
    "CASE WHEN tbl = 'FAULT' COLLATE NOCASE THEN (SELECT max(CAST(substr(s.stat, instr(s.stat, ' ') + 1) AS "
    "INTEGER)) FROM sqlite_stat1 s WHERE s.tbl = 'I_ECUFAU' COLLATE NOCASE) / 4 ELSE 0 END) "
    "OR rowid NOT IN (SELECT min(rowid) FROM sqlite_stat4 GROUP BY tbl, idx, CAST(nlt AS INTEGER))";

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// The first column of every row, as text; false when the query fails.
bool column(sqlite3* db, const char* sql, std::vector<std::string>& values) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        return false;
    }
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        values.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

// Rebuilt whether keyed so already or not: written in key order, an ECU's
// links fill whole pages one after the other, where links added in any
// order leave pages part-empty and spread over the file. The links wait in a
// temporary table while the old one is dropped, so that the new one fills
// the pages the old one frees rather than growing the file by its size.
bool rebuildLinks(sqlite3* db) {
    // The link table's own indexes and triggers go with it: made again after.
    std::vector<std::string> dependents;
    if (!column(db,
                "SELECT sql FROM sqlite_master WHERE tbl_name = 'I_ECUFAU' COLLATE NOCASE "
                "AND type IN ('index', 'trigger') AND sql IS NOT NULL",
                dependents)) {
        return false;
    }
    // Views that name the table are left as they are: the new one takes its name.
    const bool done =
        exec(db, "DROP TABLE IF EXISTS temp.qelt_links_kept") &&
        exec(db,
             "CREATE TEMP TABLE qelt_links_kept AS SELECT ECUID, FAUID FROM main.I_ECUFAU "
             "WHERE ECUID IS NOT NULL AND FAUID IS NOT NULL") &&
        exec(db, "DROP TABLE main.I_ECUFAU") &&
        exec(db,
             "CREATE TABLE main.I_ECUFAU (ECUID INTEGER NOT NULL, FAUID INTEGER NOT NULL REFERENCES FAULT "
             "(FAUID), PRIMARY KEY (ECUID, FAUID)) WITHOUT ROWID") &&
        exec(db,
             "INSERT OR IGNORE INTO main.I_ECUFAU SELECT ECUID, FAUID FROM temp.qelt_links_kept "
             "ORDER BY ECUID, FAUID") &&
        exec(db, "DROP TABLE temp.qelt_links_kept");
    if (!done) {
        return false;
    }
    for (const std::string& sql : dependents) {
        if (!exec(db, sql.c_str())) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool gatherStatistics(sqlite3* db) {
    if (!exec(db, "ANALYZE")) {
        return false;
    }
    // An SQLite built without per-value statistics writes none.
    std::vector<std::string> samples;
    if (!column(db, "SELECT name FROM sqlite_master WHERE name = 'sqlite_stat4'", samples)) {
        return false;
    }
    if (samples.empty()) {
        return true;
    }
    // A table of samples costs every new connection its reading even when
    // empty: where no value stands out, there is none.
    std::vector<std::string> left;
    return exec(db, kPruneSamples) && column(db, "SELECT count(*) FROM sqlite_stat4", left) &&
           (left.at(0) != "0" || exec(db, "DROP TABLE sqlite_stat4"));
}

bool bringToFastLayout(sqlite3* db) {
    return rebuildLinks(db) && exec(db, "CREATE INDEX IF NOT EXISTS FAULT_CODEECU ON FAULT (FAUCODEECU)") &&
           exec(db, "CREATE INDEX IF NOT EXISTS FAULT_CODEMETHOD ON FAULT (FAUCODEMETHOD)") && gatherStatistics(db);
}

bool foldIdenticalFaults(sqlite3* db, std::optional<long long> after, long long* folded) {
    const FoldStatements fold = foldStatements(after);
    std::vector<std::string> count;
    if (!exec(db, fold.mark.c_str()) ||
        !column(db, (std::string("SELECT count(*) FROM ") + kFoldTable).c_str(), count)) {
        return false;
    }
    for (const std::string& sql : fold.relink) {
        if (!exec(db, sql.c_str())) {
            return false;
        }
    }
    if (!exec(db, fold.removeFaults.c_str()) || !exec(db, fold.dropMarks.c_str())) {
        return false;
    }
    if (folded != nullptr) {
        *folded = std::stoll(count.at(0));
    }
    return true;
}

}  // namespace qeltcli
