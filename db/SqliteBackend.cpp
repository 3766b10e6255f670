#include "SqliteBackend.h"

#include "qelt_sqlite3.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "AsciiFold.h"
#include "DatabaseName.h"
#include "FaultTables.h"
#include "LockWait.h"
#include "ResultSet.h"
#include "SqlitePath.h"

namespace qeltdb {

namespace {

constexpr std::size_t kRowsReserved = 64;

// How many prepared statements a connection keeps, and the longest text it
// keeps one for: a statement grows with its text, and a long IN list, rarely
// run twice, costs far more to run than to prepare.
constexpr std::size_t kKeptStatements = 4;
constexpr std::size_t kLongestKeptText = 4096;

using Statement = std::unique_ptr<sqlite3_stmt, SqliteBackend::Finalizer>;

// Resets a statement when a query is done with it, whatever way it leaves:
// a statement left part-read would hold the file's shared lock.
struct Rewind {
    sqlite3_stmt* stmt;
    ~Rewind() { sqlite3_reset(stmt); }
};

bool onlySpace(const char* text) {
    for (; *text != '\0'; ++text) {
        const char c = *text;
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\v') {
            return false;
        }
    }
    return true;
}

// Why a text is not one statement to run.
constexpr const char* kNotOneStatement = "the text is not exactly one SQL statement";

Statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql, -1, &raw, &tail);
    Statement stmt(raw);
    // One statement only: a second one in the text is refused, not ignored.
    if (rc != SQLITE_OK || !stmt || (tail != nullptr && !onlySpace(tail))) {
        return nullptr;
    }
    return stmt;
}

// What went wrong with a statement on db: SQLite's words when it had any.
std::string statementFailure(sqlite3* db) {
    return sqlite3_errcode(db) != SQLITE_OK ? sqlite3_errmsg(db) : kNotOneStatement;
}

using Connection = std::unique_ptr<sqlite3, SqliteBackend::Closer>;

Connection open(const std::string& name, int flags) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
    Connection db(raw);
    if (rc != SQLITE_OK) {
        return nullptr;
    }
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), kLockWaitMs);
    return db;
}

// SQLITE_OK for a file that SQLite can read as a database holding at least
// one page (an empty file would otherwise pass as an empty database),
// kNoPage for one without, or the extended code of what went wrong. With
// held given, a read that worked leaves its statement there, unfinished: it
// keeps the file's shared lock, so that what the caller reads next takes none.
constexpr int kNoPage = -1;

int firstRead(sqlite3* db, Statement* held = nullptr) {
    Statement stmt = prepare(db, "PRAGMA page_count");
    if (stmt && sqlite3_step(stmt.get()) == SQLITE_ROW) {
        const int rc = sqlite3_column_int64(stmt.get(), 0) > 0 ? SQLITE_OK : kNoPage;
        if (held != nullptr) {
            *held = std::move(stmt);
        }
        return rc;
    }
    const int rc = sqlite3_extended_errcode(db);
    return rc != SQLITE_OK ? rc : SQLITE_ERROR;
}

// A write that was cut off (a killed import) leaves a journal that only a
// connection that may write can roll back. This one reads, which rolls the
// journal back, and writes nothing else. False when it cannot: no write
// access, or another connection still holds the file.
bool rollBack(const std::string& name) {
    const Connection db = open(name, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    return db && firstRead(db.get()) == SQLITE_OK;
}

// Why a file that SQLite opened cannot be read, from firstRead's code.
std::string readFailure(int rc, const std::string& shown) {
    if (rc == kNoPage) {
        return notSqlite(shown) + ": the file is empty";
    }
    if (rc == SQLITE_NOTADB) {
        return notSqlite(shown);
    }
    if ((rc & 0xff) == SQLITE_CORRUPT) {
        return damagedSqlite(shown, sqlite3_errstr(rc));
    }
    if ((rc & 0xff) == SQLITE_BUSY) {
        return lockedByWriter(shown);
    }
    if (rc == SQLITE_READONLY_ROLLBACK) {
        return journalToRollBack(shown);
    }
    return "cannot open " + shown + " as an SQLite database: " + sqlite3_errstr(rc);
}

// The text of a column that holds text, or nothing: a NULL, a number or a
// blob equals no name.
std::optional<std::string_view> textAt(sqlite3_stmt* stmt, int column) {
    if (sqlite3_column_type(stmt, column) != SQLITE_TEXT) {
        return std::nullopt;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return std::string_view(text != nullptr ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

// Whether no schema entry other than a table (an index, a view, a trigger)
// bears the fault or the link table's name, ignoring ASCII case as SQLite
// does. The entries are few, and read whole: a plain statement costs a new
// connection half what one that filters them would to prepare.
bool faultTablesAreTables(sqlite3* db) {
    constexpr int kType = 0;
    constexpr int kName = 1;
    Statement stmt = prepare(db, "SELECT type, name FROM sqlite_master");
    if (!stmt) {
        return false;
    }
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        const std::optional<std::string_view> name = textAt(stmt.get(), kName);
        const bool ours = name && (sameFolded(*name, kFaultTable) || sameFolded(*name, kLinkTable));
        // A type that is not text (a number, a blob) is no table either; one that is NULL is left out.
        const bool table =
            sqlite3_column_type(stmt.get(), kType) == SQLITE_NULL || textAt(stmt.get(), kType) == "table";
        if (ours && !table) {
            return false;
        }
    }
    return rc == SQLITE_DONE;
}

}  // namespace

void SqliteBackend::Closer::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }

void SqliteBackend::Finalizer::operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }

SqliteBackend::SqliteBackend(std::string path) : Backend(shownName(path)), m_path(std::move(path)) {}

bool SqliteBackend::connect(const char* /*user*/, const char* /*password*/) {
    if (m_db) {
        return true;
    }
    // An empty name would open a private temporary database.
    if (m_path.empty()) {
        return fail("no database named: the name is empty");
    }
    const std::optional<std::string> file = sqliteFileName(m_path);
    if (!file) {
        return fail(notTextOfCodePage(shown()));
    }
    if (const std::optional<std::string> problem = notAFile(*file, shown())) {
        return fail(*problem);
    }
    // One caller at a time uses a connection, so SQLite need not lock it on every call.
    constexpr int kFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
    Connection db = open(*file, kFlags);
    // The first read and the check of the tables share one shared lock; it
    // goes when this statement does, before the connection is kept.
    Statement reading;
    int rc = db ? firstRead(db.get(), &reading) : SQLITE_CANTOPEN;
    if (rc == SQLITE_READONLY_ROLLBACK && rollBack(*file)) {
        db = open(*file, kFlags);
        rc = db ? firstRead(db.get(), &reading) : SQLITE_CANTOPEN;
    }
    if (rc != SQLITE_OK) {
        return fail(readFailure(rc, shown()));
    }
    if (!faultTablesAreTables(db.get())) {
        return fail(
            notFaultDatabase(shown(), std::string("its ") + kFaultTable + " or " + kLinkTable + " is not a table"));
    }
    reading.reset();
    m_db = std::move(db);
    return true;
}

bool SqliteBackend::disconnect() {
    if (!m_db) {
        return true;
    }
    m_recent.clear();
    sqlite3* db = m_db.release();
    const int rc = sqlite3_close_v2(db);
    return rc == SQLITE_OK || fail("cannot close " + shown() + ": " + sqlite3_errstr(rc));
}

bool SqliteBackend::connected() const { return static_cast<bool>(m_db); }

sqlite3_stmt* SqliteBackend::statementFor(const char* sql, Statement& once) {
    const std::string_view text(sql);
    for (auto kept = m_recent.begin(); kept != m_recent.end(); ++kept) {
        if (kept->sql == text) {
            std::rotate(m_recent.begin(), kept, kept + 1);
            return m_recent.front().stmt.get();
        }
    }
    if (text.size() > kLongestKeptText) {
        once = prepare(m_db.get(), sql);
        return once.get();
    }
    Prepared fresh{std::string(text), prepare(m_db.get(), sql)};
    if (!fresh.stmt) {
        return nullptr;
    }
    if (m_recent.size() == kKeptStatements) {
        m_recent.pop_back();
    }
    m_recent.insert(m_recent.begin(), std::move(fresh));
    return m_recent.front().stmt.get();
}

bool SqliteBackend::query(const char* sql, ResultSet& out) {
    if (!m_db || sql == nullptr) {
        return fail("no query to run on " + shown());
    }
    Statement once;
    sqlite3_stmt* const stmt = statementFor(sql, once);
    if (stmt == nullptr) {
        return fail(queryFailed(statementFailure(m_db.get())));
    }
    const Rewind rewind{stmt};
    // The columns are read after the first step: a kept statement whose
    // tables changed since is prepared again there, and may have others.
    int rc = sqlite3_step(stmt);
    const int columns = sqlite3_column_count(stmt);
    for (int i = 0; i < columns; ++i) {
        const char* name = sqlite3_column_name(stmt, i);
        out.addColumn(name != nullptr ? name : "");
    }
    // Most lookups return a few dozen rows: they fill without growing.
    out.reserveRows(kRowsReserved);
    for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) {
        for (int i = 0; i < columns; ++i) {
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_NULL:
                out.addNull();
                break;
            case SQLITE_INTEGER:
                out.addInteger(sqlite3_column_int64(stmt, i));
                break;
            case SQLITE_BLOB: {
                const void* data = sqlite3_column_blob(stmt, i);
                const int size = sqlite3_column_bytes(stmt, i);
                out.addText(static_cast<const char*>(data), data != nullptr ? static_cast<std::size_t>(size) : 0);
                break;
            }
            default: {
                const unsigned char* data = sqlite3_column_text(stmt, i);
                const int size = sqlite3_column_bytes(stmt, i);
                if (data == nullptr) {
                    // Out of memory while converting: a half-read row is a failure.
                    return fail(queryFailed("out of memory"));
                }
                out.addText(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
                break;
            }
            }
        }
    }
    return rc == SQLITE_DONE || fail(queryFailed(sqlite3_errmsg(m_db.get())));
}

}  // namespace qeltdb
