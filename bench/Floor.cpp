/*
 * Runs fault lookups straight on SQLite through a read-only connection, copying or counting the
 * rows without building records from them. query makes the SQL text, which run, labelledRows and
 * plan can take; each call prepares it anew, steps it to the end and finalizes it. runPerCode
 * instead keeps one statement in the object and binds it once per code. SQLite failures while
 * preparing or stepping become exceptions.
 */
#include "Floor.h"

#include "qelt_sqlite3.h"

#include <cstring>
#include <stdexcept>

#include "LookupQuery.h"

namespace qeltbench {

namespace {

using Statement = std::unique_ptr<sqlite3_stmt, Floor::Finalizer>;

// A failed prepare leaves raw null, so there is nothing to finalize. The message is read at once
// because the next call on the connection may replace it.
Statement prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
    return Statement(raw);
}

void copyText(sqlite3_stmt* stmt, int column, char* buffer, std::size_t size) {
    // The text is fetched before its length: this call may convert the value, and
    // sqlite3_column_bytes then gives the converted size. NULL becomes an empty string. size must
    // be at least 1; a 1024-byte buffer keeps up to 1023 bytes.
    const unsigned char* text = sqlite3_column_text(stmt, column);
    const std::size_t length = static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
    const std::size_t count = text != nullptr ? std::min(length, size - 1) : 0;
    if (count > 0) {
        std::memcpy(buffer, text, count);
    }
    buffer[count] = '\0';
}

// Leaves the statement neither reset nor finalized; that is the caller's part. onRow must finish
// with a row's text before it returns, as the next step invalidates the pointers.
template <typename OnRow>
void stepPrepared(sqlite3* db, sqlite3_stmt* stmt, OnRow onRow) {
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        onRow(stmt);
    }
    if (rc != SQLITE_DONE) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
}

template <typename OnRow>
void stepAll(sqlite3* db, const std::string& sql, OnRow onRow) {
    // Owned here, so the statement is finalized even when a step throws.
    const Statement stmt = prepare(db, sql);
    stepPrepared(db, stmt.get(), onRow);
}

// The six columns of a row into buffers, kept observable so that no copy is
// optimised away; true when the row has a label.
bool copyRow(sqlite3_stmt* stmt) {
    char label[1024];
    char position[1024];
    char help[1024];
    char code[1024];
    // The column numbers follow the select list of perCodeQuery and must change with it.
    copyText(stmt, 0, label, sizeof label);
    const auto type = static_cast<short>(sqlite3_column_int(stmt, 1));
    const auto status = static_cast<short>(sqlite3_column_int(stmt, 2));
    copyText(stmt, 3, position, sizeof position);
    copyText(stmt, 4, help, sizeof help);
    copyText(stmt, 5, code, sizeof code);
    volatile char sink = static_cast<char>(label[0] ^ position[0] ^ help[0] ^ code[0] ^ type ^ status);
    (void)sink;
    // NULL and empty labels both count as no label, as copyText turns both into an empty string.
    return label[0] != '\0';
}

// The same six columns for one ECU and one method code, on the link table's key and the code's index.
std::string perCodeQuery() {
    using namespace qeltdefauts;
    return std::string("SELECT f.") + kLabelColumn + ", f." + kTypeColumn + ", f." + kStatusColumn + ", f." +
           kAddressColumn + ", f." + kHelpColumn + ", f." + kMethodePass.codeColumn +
           " FROM FAULT f JOIN I_ECUFAU ecu ON ecu.FAUID = f.FAUID WHERE ecu.ECUID = ?1 AND f." +
           kMethodePass.codeColumn + " = ?2";
}

}  // namespace

// sqlite3_close_v2 puts off the real close while a statement is still open, so m_perCode may be
// finalized after this runs.
void Floor::Closer::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }

void Floor::Finalizer::operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }

Floor::Floor(const std::string& path) {
    sqlite3* raw = nullptr;
    // Read-only, so a missing file is an error and is not created. Without SQLite's mutex, a Floor
    // must not be used by two threads at once.
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    // Taken over before the check: a failed open usually still gives a handle, which must be
    // closed.
    m_db.reset(raw);
    if (rc != SQLITE_OK) {
        throw std::runtime_error("cannot open " + path);
    }
}

Floor::~Floor() = default;

std::string Floor::query(long ecu, const std::vector<std::string>& codes, Join join) {
    std::string list;
    for (const std::string& code : codes) {
        qeltdefauts::appendCode(list, code);
    }
    std::string sql = qeltdefauts::lookupQuery(std::to_string(ecu), list, qeltdefauts::kMethodePass);
    if (join != Join::AsWritten) {
        // In SQLite, CROSS JOIN fixes the order: the left table is the outer loop. As written, the
        // planner chooses.
        const std::string from =
            join == Join::FaultsFirst ? "FAULT f CROSS JOIN I_ECUFAU ecu" : "I_ECUFAU ecu CROSS JOIN FAULT f";
        // The clause must occur in the query word for word; otherwise find gives npos and replace
        // throws std::out_of_range.
        sql.replace(sql.find(qeltdefauts::kFromClause), std::strlen(qeltdefauts::kFromClause), from);
    }
    return sql;
}

// Counts all rows, whereas runPerCode counts only the labelled ones.
std::size_t Floor::run(const std::string& sql) {
    std::size_t rows = 0;
    stepAll(m_db.get(), sql, [&](sqlite3_stmt* stmt) {
        copyRow(stmt);
        ++rows;
    });
    return rows;
}

std::size_t Floor::runPerCode(long ecu, const std::vector<std::string>& codes) {
    if (!m_perCode) {
        m_perCode = prepare(m_db.get(), perCodeQuery());
    }
    sqlite3_stmt* const stmt = m_perCode.get();
    std::size_t labelled = 0;
    for (const std::string& code : codes) {
        // Parameters cannot be bound while a statement is under way, so it is reset first, also
        // after an earlier call that threw midway.
        sqlite3_reset(stmt);
        sqlite3_bind_int64(stmt, 1, ecu);
        // SQLITE_STATIC makes no copy: the string must stay unchanged while the statement is
        // stepped, which holds as codes outlives the loop.
        sqlite3_bind_text(stmt, 2, code.data(), static_cast<int>(code.size()), SQLITE_STATIC);
        stepPrepared(m_db.get(), stmt, [&](sqlite3_stmt* row) { labelled += copyRow(row) ? 1 : 0; });
    }
    sqlite3_reset(stmt);
    return labelled;
}

long long Floor::count(const std::string& sql) {
    long long value = 0;
    bool first = true;
    stepAll(m_db.get(), sql, [&](sqlite3_stmt* stmt) {
        // Keeps the first column of the first row and steps through any others; no row gives 0.
        if (first) {
            value = sqlite3_column_int64(stmt, 0);
            first = false;
        }
    });
    return value;
}

std::size_t Floor::labelledRows(const std::string& sql) {
    std::size_t rows = 0;
    stepAll(m_db.get(), sql, [&](sqlite3_stmt* stmt) {
        // The label must be column 0. NULL has a length of 0, so it is skipped like an empty
        // label.
        if (sqlite3_column_bytes(stmt, 0) > 0) {
            ++rows;
        }
    });
    return rows;
}

void Floor::openRunClose(const std::string& path, const std::string& sql) {
    // A new connection starts with an empty page cache and reads the schema again, so each call
    // includes that work.
    Floor floor(path);
    floor.run(sql);
}

std::vector<std::string> Floor::plan(const std::string& sql) {
    std::vector<std::string> lines;
    stepAll(m_db.get(), "EXPLAIN QUERY PLAN " + sql, [&](sqlite3_stmt* stmt) {
        // Column 3 holds the description of a plan step. The parent column is not read, so the
        // lines keep their order but lose their nesting.
        const unsigned char* detail = sqlite3_column_text(stmt, 3);
        lines.emplace_back(detail != nullptr ? reinterpret_cast<const char*>(detail) : "");
    });
    return lines;
}

}  // namespace qeltbench
