#include "ResultSet.h"

namespace qeltdb {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Exact text first: callers name columns as the query does.
bool equalsIgnoringCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    while (i < a.size() && a[i] == b[i]) {
        ++i;
    }
    if (i == a.size() && b[i] == '\0') {
        return true;
    }
    for (; i < a.size(); ++i) {
        if (b[i] == '\0' || lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return b[i] == '\0';
}

}  // namespace

void ResultSet::addColumn(std::string_view name) {
    const std::string added(name);
    for (const std::string& c : m_columns) {
        m_namesUnique = m_namesUnique && !equalsIgnoringCase(c, added.c_str());
    }
    m_columns.push_back(added);
}

int ResultSet::findColumn(const char* name) const {
    if (name == nullptr) {
        return -1;
    }
    // A name text seen before is checked against its column alone; while
    // names are unique, a match there is the first match.
    for (const Recent& r : m_recent) {
        if (r.name == name && m_namesUnique && equalsIgnoringCase(m_columns[static_cast<std::size_t>(r.index)], name)) {
            return r.index;
        }
    }
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (equalsIgnoringCase(m_columns[i], name)) {
            m_recent[m_nextRecent] = {name, static_cast<int>(i)};
            m_nextRecent = (m_nextRecent + 1) % m_recent.size();
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::size_t ResultSet::rowCount() const { return m_columns.empty() ? 0 : m_cells.size() / m_columns.size(); }

void ResultSet::reserveRows(std::size_t rows) {
    m_cells.reserve(rows * m_columns.size());
    // A typical cell of text: a label or a help text.
    m_texts.reserve(rows * m_columns.size() * 24);
}

void ResultSet::addNull() { m_cells.emplace_back(); }

void ResultSet::addInteger(long long value) {
    Cell c;
    c.kind = Cell::Kind::Integer;
    c.integer = value;
    m_cells.push_back(c);
}

void ResultSet::addText(const char* data, std::size_t length) {
    Cell c;
    c.kind = Cell::Kind::Text;
    c.offset = m_texts.size();
    c.length = length;
    if (length > 0) {
        m_texts.append(data, length);
    }
    m_cells.push_back(c);
}

const ResultSet::Cell& ResultSet::cell(std::size_t row, std::size_t column) const {
    return m_cells[row * m_columns.size() + column];
}

std::string_view ResultSet::text(const Cell& cell) const {
    return std::string_view(m_texts).substr(cell.offset, cell.length);
}

}  // namespace qeltdb
