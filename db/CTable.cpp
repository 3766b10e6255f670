/*
 * Runs a query into a ResultSet held in memory and walks it with m_row. Without a successful
 * ExecQuery there is no result, and IsEof, which the moves and getters rely on, is true. The
 * getters find a column by name in the current row and leave the caller's value as it was when
 * there is nothing to give.
 */
#include "CTable.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "Backend.h"
#include "CDataBase.h"
#include "Failed.h"
#include "ResultSet.h"

namespace {

using Cell = qeltdb::ResultSet::Cell;

// Strict decimal integer: an optional sign and digits, nothing else.
bool parseShort(std::string_view text, short& value) {
    // value is written only on success, which GetShortValueAt relies on.
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) {
        return false;
    }
    long magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return false;
        }
        magnitude = magnitude * 10 + (c - '0');
        // Testing after each digit keeps a long run of digits from overflowing. 32768 itself must
        // pass here, since "-32768" is valid; "32768" is refused by the SHRT_MAX test after the
        // loop.
        if (magnitude > 32768) {
            return false;
        }
    }
    const long result = negative ? -magnitude : magnitude;
    if (result > SHRT_MAX) {
        return false;
    }
    value = static_cast<short>(result);
    return true;
}

}  // namespace

CTable::CTable(CDataBase& database, const char* /*reserved*/) : m_database(database), m_row(0) {}

CTable::~CTable() = default;

bool CTable::ExecQuery(const char* sql) {
    // The old rows go first, so after a failed query IsEof is true and no stale row can be read.
    m_result.reset();
    m_row = 0;
    qeltdb::Backend* backend = m_database.m_backend.get();
    if (backend == nullptr) {
        return qeltdb::failed(qeltdb::kOutOfMemory);
    }
    if (sql == nullptr) {
        return qeltdb::failed("no query to run on " + backend->shown());
    }
    if (!backend->connected()) {
        return qeltdb::failed("not connected to " + backend->shown());
    }
    try {
        auto result = std::make_unique<qeltdb::ResultSet>();
        if (!backend->query(sql, *result)) {
            return qeltdb::failed(backend->failure());
        }
        m_result = std::move(result);
        return qeltdb::succeeded();
    } catch (...) {
        return qeltdb::failed(qeltdb::kOutOfMemory);
    }
}

bool CTable::MoveFirst() {
    m_row = 0;
    return !IsEof();
}

bool CTable::MoveNext() {
    // The row stops at the row count, so further calls at the end keep returning false.
    if (!IsEof()) {
        ++m_row;
    }
    return !IsEof();
}

bool CTable::IsEof() { return !m_result || static_cast<std::size_t>(m_row) >= m_result->rowCount(); }

char* CTable::GetStringValueAt(char* buffer, int length, const char* column) {
    if (buffer == nullptr || length <= 0 || IsEof()) {
        return buffer;
    }
    const int index = m_result->findColumn(column);
    if (index < 0) {
        return buffer;
    }
    const Cell& cell = m_result->cell(static_cast<std::size_t>(m_row), static_cast<std::size_t>(index));
    // The longest value, -9223372036854775808, takes 20 characters and a terminator.
    char digits[24];
    std::string_view text;
    switch (cell.kind) {
    case Cell::Kind::Null:
        return buffer;
    case Cell::Kind::Integer: {
        const int n = std::snprintf(digits, sizeof digits, "%lld", cell.integer);
        text = std::string_view(digits, static_cast<std::size_t>(n));
        break;
    }
    case Cell::Kind::Text:
        text = m_result->text(cell);
        break;
    }
    const std::size_t room = static_cast<std::size_t>(length);
    // Text longer than the buffer is cut to length bytes. The terminator is added only when a byte
    // is left: "ABC" with length 5 gets one, with length 3 it fills the buffer alone.
    const std::size_t count = std::min(text.size(), room);
    if (count > 0) {
        std::memcpy(buffer, text.data(), count);
    }
    if (count < room) {
        buffer[count] = '\0';
    }
    return buffer;
}

short CTable::GetShortValueAt(short& value, const char* column) {
    if (IsEof()) {
        return value;
    }
    const int index = m_result->findColumn(column);
    if (index < 0) {
        return value;
    }
    const Cell& cell = m_result->cell(static_cast<std::size_t>(m_row), static_cast<std::size_t>(index));
    if (cell.kind == Cell::Kind::Integer) {
        // A number outside the range of short is not narrowed: 40000 leaves value unchanged.
        if (cell.integer >= SHRT_MIN && cell.integer <= SHRT_MAX) {
            value = static_cast<short>(cell.integer);
        }
    } else if (cell.kind == Cell::Kind::Text) {
        // The result can be ignored, because text that is not a short leaves value alone.
        parseShort(m_result->text(cell), value);
    }
    return value;
}
