/*
 * Builds sibling files of one SQLite database that hold its rows under different keys, with and
 * without planner statistics. Each copy comes from VACUUM INTO on one source connection; rekey
 * then folds the faults and rebuilds the link table in the copy, and the finished file is
 * duplicated for its analyzed twin. ANALYZE runs last, over the layouts whose name carries
 * "+analyze", so the names steer the work as well as label it.
 */
#include "Layouts.h"

#include "qelt_sqlite3.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

#include "SqliteLayout.h"

namespace qeltbench {

namespace {

struct Closer {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

Connection openWritable(const std::string& path) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite usually hands out a handle even when opening fails, so it is owned before the result
    // is checked.
    Connection db(raw);
    if (rc != SQLITE_OK) {
        throw std::runtime_error("cannot open " + path);
    }
    return db;
}

void exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // The message is copied first because it belongs to SQLite and has to go back through
        // sqlite3_free before the throw.
        const std::string text = message != nullptr ? message : "failed";
        sqlite3_free(message);
        throw std::runtime_error(sql + ": " + text);
    }
}

// Makes an SQL string literal by doubling each single quote: it's becomes 'it''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c;
        if (c == '\'') {
            out += '\'';
        }
    }
    return out + "'";
}

// The shared layout: identical faults folded into one row each, whatever
// the import under test stored, and the link table rebuilt keyed (ECUID,
// FAUID), without statistics; with both keys, the fault-first one as an
// index beside it.
void rekey(sqlite3* db, bool bothKeys) {
    exec(db, "BEGIN");
    if (!qeltcli::foldIdenticalFaults(db, std::nullopt)) {
        throw std::runtime_error(std::string("cannot fold the faults: ") + sqlite3_errmsg(db));
    }
    exec(db,
         "CREATE TABLE I_ECUFAU_NEW (ECUID INTEGER NOT NULL, FAUID INTEGER NOT NULL REFERENCES FAULT (FAUID), "
         "PRIMARY KEY (ECUID, FAUID)) WITHOUT ROWID");
    // The primary key refuses a repeated pair, so this relies on the fold above leaving each ECU
    // and fault linked once. Inserting in key order fills the new table from front to back.
    exec(db, "INSERT INTO I_ECUFAU_NEW SELECT ECUID, FAUID FROM I_ECUFAU ORDER BY ECUID, FAUID");
    // Dropping the old table takes its indexes along and frees the name for the rename.
    exec(db, "DROP TABLE I_ECUFAU");
    exec(db, "ALTER TABLE I_ECUFAU_NEW RENAME TO I_ECUFAU");
    if (bothKeys) {
        exec(db, "CREATE INDEX I_ECUFAU_FAUID ON I_ECUFAU (FAUID, ECUID)");
    }
    exec(db, "COMMIT");
    exec(db, "DROP TABLE IF EXISTS sqlite_stat1");
    exec(db, "DROP TABLE IF EXISTS sqlite_stat4");
    // VACUUM cannot run inside a transaction, so it follows the COMMIT; it also packs out the
    // pages left by the dropped tables.
    exec(db, "VACUUM");
}

std::string copyOf(sqlite3* source, const std::string& path) {
    // VACUUM INTO refuses a target that already has content, such as the copy from an earlier run.
    std::filesystem::remove(path);
    exec(source, "VACUUM INTO " + quoted(path));
    return path;
}

}  // namespace

std::vector<Layout> makeLayouts(const std::string& database) {
    const Connection source = openWritable(database);
    std::vector<Layout> layouts = {{"ours", database}};
    // The path without its extension: data/cat.db gives data/cat, and the copies become
    // data/cat-ecukey.db and so on.
    const std::string stem =
        database.substr(0, database.size() - std::filesystem::path(database).extension().string().size());
    const struct {
        const char* name;
        const char* suffix;
        bool bothKeys;
    } kinds[] = {{kSharedLayout, "-ecukey", false}, {"both keys", "-bothkeys", true}};
    layouts.push_back({"ours+analyze", copyOf(source.get(), stem + "-ours-analyzed.db")});
    for (const auto& kind : kinds) {
        const std::string plain = copyOf(source.get(), stem + kind.suffix + ".db");
        // The temporary connection closes at the end of this statement, so the file is complete
        // before copy_file duplicates it below.
        rekey(openWritable(plain).get(), kind.bothKeys);
        layouts.push_back({kind.name, plain});
        const std::string analyzed = stem + kind.suffix + "-analyzed.db";
        std::filesystem::copy_file(plain, analyzed, std::filesystem::copy_options::overwrite_existing);
        layouts.push_back({std::string(kind.name) + "+analyze", analyzed});
    }
    for (const Layout& layout : layouts) {
        if (layout.name.find("+analyze") != std::string::npos) {
            exec(openWritable(layout.path).get(), "ANALYZE");
        }
    }
    return layouts;
}

// The result points into layouts, which must outlive it; an unknown name throws.
const Layout& layoutNamed(const std::vector<Layout>& layouts, const std::string& name) {
    const auto found =
        std::find_if(layouts.begin(), layouts.end(), [&](const Layout& layout) { return layout.name == name; });
    if (found == layouts.end()) {
        throw std::runtime_error("no layout " + name);
    }
    return *found;
}

}  // namespace qeltbench
