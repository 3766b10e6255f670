/*
 * Reorganises an SQLite fault file in place: identical faults are folded, then the tables are
 * brought to the fast layout. Names and files that cannot be worked on are turned away first,
 * before runOptimize opens a connection of its own for the changes. Refusals and errors leave as a
 * Failure with an exit code, so a return always means success.
 */
#include "OptimizeCommand.h"

#include "qelt_sqlite3.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>

#include "DatabaseInspector.h"
#include "DatabaseName.h"
#include "Engine.h"
#include "Failure.h"
#include "LockWait.h"
#include "SqliteFile.h"
#include "SqliteLayout.h"
#include "SqlitePath.h"

namespace qeltcli {

namespace {

// Lets a unique_ptr own the connection, so that a Failure thrown on the way still closes it.
struct Closer {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};

}  // namespace

void setUpOptimize(CLI::App& command, std::string& database, std::string& refusedPassword) {
    command.add_option("DATABASE", database, "SQLite fault file to reorganise for fast lookups")->required();
    // Taken with or without a value; the empty group keeps it out of the help.
    command.add_option("--password", refusedPassword)->expected(0, 1)->group("");
}

int runOptimize(const std::string& database) {
    if (qeltdb::isServerName(database)) {
        throw Failure(kExitUsage, "optimize works on SQLite files; PostgreSQL keeps its own statistics");
    }
    checkSqliteFile(database);
    // Without the fault tables there is nothing to lay out.
    DatabaseInspector(*engineFor(database), Credentials{}).checkTables();
    const std::optional<std::string> name = qeltdb::sqliteFileName(database);
    if (!name) {
        throw Failure(kExitFailed, "cannot open " + database + ": not text of the ANSI code page");
    }
    sqlite3* raw = nullptr;
    // Without SQLITE_OPEN_CREATE, a file gone since the checks is an error, not a new empty
    // database.
    const int rc = sqlite3_open_v2(name->c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    // Owned before rc is looked at: a failed open usually still yields a handle, which holds the
    // error text and must be closed. It is null only when memory ran out.
    const std::unique_ptr<sqlite3, Closer> db(raw);
    if (rc != SQLITE_OK) {
        throw Failure(kExitFailed,
                      "cannot open " + database + ": " + (db ? sqlite3_errmsg(db.get()) : "out of memory"));
    }
    const std::string what = "cannot optimize " + database;
    checkWritable(db.get(), what);
    // Set before BEGIN IMMEDIATE, which takes the write lock at once and would otherwise fail
    // immediately while another writer holds it.
    sqlite3_busy_timeout(db.get(), qeltdb::kLockWaitMs);
    // The rebuilt table and its statistics touch every link page more than once.
    sqlite3_exec(db.get(), "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    // Identical faults folded first, so that the rebuilt links and the statistics are those of the result.
    const bool done = sqlite3_exec(db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK &&
                      foldIdenticalFaults(db.get(), std::nullopt) && bringToFastLayout(db.get()) &&
                      sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!done) {
        // Copied before ROLLBACK, which replaces the connection's error text.
        const std::string message = sqlite3_errmsg(db.get());
        // If BEGIN itself failed there is nothing to roll back; the error this gives is ignored.
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw Failure(kExitFailed, what + ": " + message + "; the file is as it was");
    }
    return kExitOk;
}

}  // namespace qeltcli
