#include "SqliteWriter.h"

#include "qelt_sqlite3.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "Failure.h"
#include "LockWait.h"
#include "Schema.h"
#include "SqliteFile.h"
#include "SqliteLayout.h"
#include "SqlitePath.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#endif

namespace qeltcli {

namespace {

// An empty text is stored as NULL.
void bindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    if (text.empty()) {
        sqlite3_bind_null(stmt, index);
    } else {
        sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
}

// A text column, NULL as empty.
std::string columnText(sqlite3_stmt* stmt, int column) {
    const unsigned char* text = sqlite3_column_text(stmt, column);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text),
                                         static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                           : std::string();
}

// Creates the file only when no file of that name exists; errno says why not.
bool createNew(const std::string& path) {
#ifdef _WIN32
    // The Windows C library has no exclusive mode for fopen.
    const int fd = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        return false;
    }
    _close(fd);
#else
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
#endif
    return true;
}

// The name SQLite opens: a path, never a URI, in UTF-8.
std::string sqliteName(const std::string& path) {
    std::optional<std::string> name = qeltdb::sqliteFileName(path);
    if (!name) {
        throw Failure(kExitFailed, "cannot open " + path + ": not text of the ANSI code page");
    }
    return *name;
}

}  // namespace

void SqliteWriter::create(const std::string& path) {
    const std::string name = sqliteName(path);
    // Exclusive creation: an existing file, even one made a moment ago, is never touched.
    if (!createNew(path)) {
        const int error = errno;
        if (error == EEXIST) {
            throw Failure(kExitFailed, path + " already exists; init never replaces a file");
        }
        throw Failure(kExitFailed, "cannot create " + path + ": " + std::strerror(error));
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    char* message = nullptr;
    if (rc == SQLITE_OK) {
        const std::string sql = std::string("BEGIN;\n") + schemaSql() + "\nCOMMIT;";
        rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    }
    const std::string reason = message != nullptr ? message : (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_free(message);
    if (sqlite3_close(db) != SQLITE_OK && rc == SQLITE_OK) {
        rc = SQLITE_ERROR;
    }
    if (rc != SQLITE_OK) {
        std::remove(path.c_str());
        throw Failure(kExitFailed, "cannot create the tables in " + path + ": " + reason);
    }
}

void SqliteWriter::Deleter::operator()(sqlite3* db) const noexcept { sqlite3_close(db); }

void SqliteWriter::Deleter::operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }

SqliteWriter::SqliteWriter(std::string path) : m_path(std::move(path)) {
    checkSqliteFile(m_path);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(sqliteName(m_path).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // SQLite hands back a handle to close even when the open fails.
    m_db.reset(db);
    if (rc != SQLITE_OK) {
        throw Failure(kExitFailed,
                      "cannot open " + m_path + ": " + (m_db ? sqlite3_errmsg(m_db.get()) : "out of memory"));
    }
    // The file is named before any row is read.
    checkWritable(m_db.get(), "cannot write " + m_path);
    sqlite3_busy_timeout(m_db.get(), qeltdb::kLockWaitMs);
    // A large import inserts into its indexes all over the file: with
    // SQLite's default 2 MiB page cache most pages go out and come back.
    sqlite3_exec(m_db.get(), "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    // Pages stay in memory until the commit: a spill to the file would take
    // the exclusive lock and keep lookups out for the rest of the import.
    sqlite3_exec(m_db.get(), "PRAGMA cache_spill = OFF", nullptr, nullptr, nullptr);
    m_fault = prepare(
        "INSERT INTO FAULT (FAULIB, FAUTYPE, FAUSTAT, FAUPOS, FAUHELP, FAUCODEECU, FAUCODEMETHOD) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    m_link = prepare("INSERT INTO I_ECUFAU (ECUID, FAUID) VALUES (?, ?)");
    m_read = prepare(
        "SELECT FAUCODEMETHOD, FAUCODEECU, FAULIB, FAUTYPE, FAUSTAT, FAUPOS, FAUHELP FROM FAULT WHERE FAUID = ?");
    if (!m_fault || !m_link || !m_read) {
        throw Failure(kExitFailed,
                      m_path + " is not a fault database: no FAULT and I_ECUFAU tables with their columns");
    }
}

SqliteWriter::~SqliteWriter() {
    if (m_inTransaction) {
        sqlite3_exec(m_db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void SqliteWriter::fail() const {
    if (sqlite3_extended_errcode(m_db.get()) == SQLITE_READONLY_DIRECTORY) {
        throw Failure(kExitFailed, "cannot write " + m_path +
                                       ": its folder may not be written, and SQLite keeps a journal there while it "
                                       "writes");
    }
    throw Failure(kExitFailed, "cannot write " + m_path + ": " + sqlite3_errmsg(m_db.get()));
}

long long SqliteWriter::number(const char* sql) {
    const Statement stmt = prepare(sql);
    if (!stmt || sqlite3_step(stmt.get()) != SQLITE_ROW) {
        fail();
    }
    return sqlite3_column_int64(stmt.get(), 0);
}

void SqliteWriter::exec(const char* sql) {
    if (sqlite3_exec(m_db.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail();
    }
}

SqliteWriter::Statement SqliteWriter::prepare(const char* sql) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(m_db.get(), sql, -1, &raw, nullptr);
    Statement stmt(raw);
    if (rc != SQLITE_OK) {
        stmt.reset();
    }
    return stmt;
}

void SqliteWriter::begin() {
    // IMMEDIATE takes the write lock now, so that a busy file fails before any row.
    if (sqlite3_exec(m_db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        if (sqlite3_errcode(m_db.get()) == SQLITE_BUSY) {
            throw Failure(kExitFailed, m_path + " is locked by another import; try again");
        }
        fail();
    }
    m_inTransaction = true;
    // A write that changes nothing makes SQLite create its journal beside
    // the file now, so that a folder it may not write in fails before any row.
    exec(("PRAGMA user_version = " + std::to_string(number("PRAGMA user_version"))).c_str());
    m_lastOldId = number("SELECT COALESCE(MAX(FAUID), 0) FROM FAULT");
    m_hadFaults = number("SELECT EXISTS (SELECT 1 FROM FAULT)") != 0;
}

void SqliteWriter::add(const FaultRow& row) {
    sqlite3_stmt* fault = m_fault.get();
    bindText(fault, 1, row.label);
    sqlite3_bind_int64(fault, 2, row.type);
    sqlite3_bind_int64(fault, 3, row.status);
    bindText(fault, 4, row.position);
    bindText(fault, 5, row.help);
    bindText(fault, 6, row.rawCode);
    bindText(fault, 7, row.methodCode);
    if (sqlite3_step(fault) != SQLITE_DONE) {
        fail();
    }
    sqlite3_reset(fault);
    insertLink(row.ecu, sqlite3_last_insert_rowid(m_db.get()));
}

void SqliteWriter::link(long ecu, std::size_t fault) { insertLink(ecu, idOf(fault)); }

long long SqliteWriter::idOf(std::size_t fault) const {
    // The lock held since begin numbers the new faults on from the last old one.
    return m_lastOldId + 1 + static_cast<long long>(fault);
}

std::optional<FaultRow> SqliteWriter::stored(std::size_t fault) {
    sqlite3_stmt* read = m_read.get();
    sqlite3_bind_int64(read, 1, idOf(fault));
    if (sqlite3_step(read) != SQLITE_ROW) {
        fail();
    }
    FaultRow row;
    row.methodCode = columnText(read, 0);
    row.rawCode = columnText(read, 1);
    row.label = columnText(read, 2);
    row.type = static_cast<long>(sqlite3_column_int64(read, 3));
    row.status = static_cast<long>(sqlite3_column_int64(read, 4));
    row.position = columnText(read, 5);
    row.help = columnText(read, 6);
    sqlite3_reset(read);
    return row;
}

void SqliteWriter::insertLink(long ecu, long long fault) {
    sqlite3_stmt* link = m_link.get();
    sqlite3_bind_int64(link, 1, ecu);
    sqlite3_bind_int64(link, 2, fault);
    if (sqlite3_step(link) != SQLITE_DONE) {
        fail();
    }
    sqlite3_reset(link);
}

SqliteWriter::Statement SqliteWriter::stepAfterOld(const char* sql, int expected) {
    Statement stmt = prepare(sql);
    if (!stmt || sqlite3_bind_int64(stmt.get(), 1, m_lastOldId) != SQLITE_OK || sqlite3_step(stmt.get()) != expected) {
        fail();
    }
    return stmt;
}

std::vector<FaultRow> SqliteWriter::alreadyStored() {
    // Statistics of the file before the import (a small one, say) led the
    // planner to a scan of the faults per new fault: the layout and its
    // statistics are made first, with the new rows in. The keys of the old
    // faults of the ECUs concerned go into a temporary table keyed by them.
    // The unary plus keeps the range off the link key: SQLite 3.40 seeking
    // an ECU of the IN list by the key and the range, per-value statistics
    // at hand, returned a link of that ECU past the range.
    layOut();
    exec(
        "CREATE TEMP TABLE qelt_old_keys (ECUID INTEGER, METHOD TEXT, RAW TEXT, "
        "PRIMARY KEY (ECUID, METHOD, RAW)) WITHOUT ROWID");
    stepAfterOld(
        "INSERT OR IGNORE INTO temp.qelt_old_keys "
        "SELECT oe.ECUID, COALESCE(o.FAUCODEMETHOD, ''), COALESCE(o.FAUCODEECU, '') "
        "FROM I_ECUFAU oe JOIN FAULT o ON o.FAUID = oe.FAUID "
        "WHERE +oe.FAUID <= ?1 AND oe.ECUID IN (SELECT DISTINCT ECUID FROM I_ECUFAU WHERE FAUID > ?1)",
        SQLITE_DONE);
    std::vector<FaultRow> twins;
    {
        // A table that a statement still reads cannot be dropped.
        const Statement twin = prepare(
            "SELECT ne.ECUID, k.METHOD, k.RAW FROM I_ECUFAU ne JOIN FAULT n ON n.FAUID = ne.FAUID "
            "JOIN temp.qelt_old_keys k ON k.ECUID = ne.ECUID AND k.METHOD = COALESCE(n.FAUCODEMETHOD, '') "
            "AND k.RAW = COALESCE(n.FAUCODEECU, '') WHERE ne.FAUID > ?1");
        if (!twin || sqlite3_bind_int64(twin.get(), 1, m_lastOldId) != SQLITE_OK) {
            fail();
        }
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(twin.get())) == SQLITE_ROW) {
            FaultRow key;
            key.ecu = static_cast<long>(sqlite3_column_int64(twin.get(), 0));
            key.methodCode = reinterpret_cast<const char*>(sqlite3_column_text(twin.get(), 1));
            key.rawCode = reinterpret_cast<const char*>(sqlite3_column_text(twin.get(), 2));
            twins.push_back(std::move(key));
        }
        if (rc != SQLITE_DONE) {
            fail();
        }
    }
    exec("DROP TABLE temp.qelt_old_keys");
    return twins;
}

void SqliteWriter::layOut() {
    // Links packed in key order and statistics of the whole file, in the same transaction: all or none.
    if (!m_laidOut && !bringToFastLayout(m_db.get())) {
        fail();
    }
    m_laidOut = true;
}

void SqliteWriter::commit() {
    long long folded = 0;
    // Into an empty file no fault can equal an old one.
    if (m_hadFaults && !foldIdenticalFaults(m_db.get(), m_lastOldId, &folded)) {
        fail();
    }
    // The links moved: a layout made before the fold is made again.
    m_laidOut = m_laidOut && folded == 0;
    layOut();
    exec("COMMIT");
    m_inTransaction = false;
}

}  // namespace qeltcli
