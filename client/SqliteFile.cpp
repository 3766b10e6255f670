/*
 * Checks an SQLite file before it is used and turns each problem found into a Failure with its own
 * message. checkSqliteFile goes from cheap to costly: the name, the kind of file, the first bytes,
 * and then SQLite itself through checkWithSqlite, which opens the file read-only. checkWritable
 * stands apart and works on a connection the caller has already opened.
 */
#include "SqliteFile.h"

#include "qelt_sqlite3.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>

#include "Failure.h"
#include "FaultTables.h"
#include "SqlitePath.h"

namespace qeltcli {

namespace {

struct Closer {
    void operator()(sqlite3* db) const noexcept { sqlite3_close(db); }
    void operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }
};

// The first of the fault tables that is something other than a table, if any.
std::optional<std::string> notATable(sqlite3* db) {
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT name, type FROM sqlite_master WHERE type <> 'table' AND "
                       "(name = ?1 COLLATE NOCASE OR name = ?2 COLLATE NOCASE) ORDER BY name",
                       -1, &raw, nullptr);
    const std::unique_ptr<sqlite3_stmt, Closer> stmt(raw);
    // A statement that fails to prepare, bind or step counts as no finding, just like a query
    // without rows.
    if (!stmt || sqlite3_bind_text(raw, 1, qeltdb::kFaultTable, -1, SQLITE_STATIC) != SQLITE_OK ||
        sqlite3_bind_text(raw, 2, qeltdb::kLinkTable, -1, SQLITE_STATIC) != SQLITE_OK ||
        sqlite3_step(raw) != SQLITE_ROW) {
        return std::nullopt;
    }
    // The column texts belong to the statement, so they are copied into the result before stmt
    // finalizes it.
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0))) + " is a " +
           reinterpret_cast<const char*>(sqlite3_column_text(raw, 1)) + ", not a table";
}

// What SQLite itself says of the file: a journal it may not roll back, a
// writer's lock, or fault tables that are views.
void checkWithSqlite(const std::string& path) {
    const std::optional<std::string> name = qeltdb::sqliteFileName(path);
    if (!name) {
        throw Failure(kExitFailed, qeltdb::notTextOfCodePage(path), Cause::Unreachable);
    }
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(name->c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // SQLite usually hands out a handle even when the open fails, so it is owned before the result
    // is looked at.
    const std::unique_ptr<sqlite3, Closer> db(raw);
    if (opened != SQLITE_OK) {
        return;
    }
    // Without extended codes a journal to roll back would arrive as plain SQLITE_READONLY, and the
    // test for SQLITE_READONLY_ROLLBACK would never match.
    sqlite3_extended_result_codes(raw, 1);
    // Opening does not read the database yet. This statement does, so a lock, a journal or damage
    // shows in its result.
    const int rc = sqlite3_exec(raw, "PRAGMA page_count", nullptr, nullptr, nullptr);
    // With write access the library and the writer roll the journal back themselves.
    const bool writable = static_cast<bool>(std::fstream(path, std::ios::in | std::ios::out | std::ios::binary));
    if (rc == SQLITE_READONLY_ROLLBACK && !writable) {
        throw Failure(kExitFailed, qeltdb::journalToRollBack(path), Cause::Unreachable);
    }
    if ((rc & 0xff) == SQLITE_CORRUPT || rc == SQLITE_NOTADB) {
        throw Failure(kExitFailed, qeltdb::damagedSqlite(path, sqlite3_errstr(rc)), Cause::NotFaultDatabase);
    }
    // The low byte of an extended code is its primary code: SQLITE_BUSY_RECOVERY is 261, and 261 &
    // 0xff is 5, SQLITE_BUSY.
    if ((rc & 0xff) == SQLITE_BUSY) {
        throw Failure(kExitFailed, qeltdb::lockedByWriter(path), Cause::Unreachable);
    }
    if (const std::optional<std::string> which = notATable(raw)) {
        throw Failure(kExitFailed, qeltdb::notFaultDatabase(path, *which), Cause::NotFaultDatabase);
    }
}

}  // namespace

void checkWritable(sqlite3* db, const std::string& what) {
    // The call returns 1 for read-only, 0 for writable and -1 when no database has that name; only
    // 1 is a failure here.
    if (sqlite3_db_readonly(db, "main") == 1) {
        throw Failure(kExitFailed,
                      what + ": the file is read-only (no write permission for this user, or a read-only file system)");
    }
}

void checkSqliteFile(const std::string& path) {
    const std::optional<std::string> name = qeltdb::sqliteFileName(path);
    if (!name) {
        throw Failure(kExitFailed, qeltdb::notTextOfCodePage(path), Cause::Unreachable);
    }
    // Reading a FIFO or a device would block or never end.
    if (const std::optional<std::string> problem = qeltdb::notAFile(*name, path)) {
        throw Failure(kExitFailed, *problem, Cause::Unreachable);
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Failure(kExitFailed, "cannot read " + path + ": " + std::strerror(errno), Cause::Unreachable);
    }
    // Every SQLite database file starts with these 16 bytes.
    static const char kMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    char header[sizeof kMagic] = {};
    in.read(header, sizeof header);
    // SQLite would take an empty file for a new, empty database, so it is refused here, before
    // SQLite sees it.
    if (in.gcount() == 0) {
        throw Failure(kExitFailed, qeltdb::notSqlite(path) + ": the file is empty", Cause::NotFaultDatabase);
    }
    // A file of 1 to 15 bytes already fails on the count, without a comparison.
    if (in.gcount() != sizeof header || std::memcmp(header, kMagic, sizeof kMagic) != 0) {
        throw Failure(kExitFailed, qeltdb::notSqlite(path), Cause::NotFaultDatabase);
    }
    checkWithSqlite(path);
}

}  // namespace qeltcli
