/*
 * Stores one query's result as flat arrays: column names joined in one string, cells row after row
 * in one vector, and text bytes in one shared buffer. Columns have to be declared before cells,
 * because the column count is what turns the flat cell sequence into rows. Cells are then appended
 * left to right, and a reader finds a column by name, fetches its cell and resolves text through
 * the offset stored there.
 */
#include "ResultSet.h"

#include <algorithm>
#include <cstring>

#include "AsciiFold.h"

namespace qeltdb {

bool ResultSet::FoldedLess::operator()(std::string_view a, std::string_view b) const {
    // Compares folded bytes as unsigned values, and a name that is a prefix of another sorts
    // first: "id" before "ID2".
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return lowerAscii(a[i]) < lowerAscii(b[i]);
        }
    }
    return a.size() < b.size();
}

template <typename Less>
int ResultSet::NameIndex<Less>::insert(std::string_view name, int index) {
    const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), name,
                                     [](const auto& entry, std::string_view n) { return Less()(entry.first, n); });
    // The search stops at the first entry not less than name; if name is not less than it either,
    // the two are equal and the earlier index stays.
    if (at != m_entries.end() && !Less()(name, at->first)) {
        return at->second;
    }
    if (m_entries.empty()) {
        // A result has a few columns: room for them at once.
        constexpr std::size_t kTypicalColumns = 8;
        m_entries.reserve(kTypicalColumns);
        m_entries.emplace_back(std::string(name), index);
        return index;
    }
    m_entries.emplace(at, std::string(name), index);
    return index;
}

template <typename Less>
int ResultSet::NameIndex<Less>::find(std::string_view name) const {
    const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), name,
                                     [](const auto& entry, std::string_view n) { return Less()(entry.first, n); });
    return at != m_entries.end() && !Less()(name, at->first) ? at->second : -1;
}

void ResultSet::addColumn(std::string_view name) {
    // A new column may answer a name that found none before.
    m_recent = {};
    m_names.append(name);
    m_nameEnds.push_back(m_names.size());
    ++m_columnCount;
    // Column 17 triggers the index and enters all 17 names, left to right, so the leftmost
    // duplicate wins as it does in the scan.
    if (m_columnCount == kScannedColumns + 1) {
        for (std::size_t i = 0; i < m_columnCount; ++i) {
            m_byFoldedName.insert(columnName(i), static_cast<int>(i));
        }
    } else if (m_columnCount > kScannedColumns) {
        m_byFoldedName.insert(name, static_cast<int>(m_columnCount - 1));
    }
}

std::string_view ResultSet::columnName(std::size_t column) const {
    // For "id" and "name" the ends are 2 and 6, so column 1 spans bytes 2 to 6.
    const std::size_t begin = column == 0 ? 0 : m_nameEnds[column - 1];
    return std::string_view(m_names).substr(begin, m_nameEnds[column] - begin);
}

int ResultSet::firstColumnNamed(std::string_view name) const {
    if (m_columnCount > kScannedColumns) {
        return m_byFoldedName.find(name);
    }
    for (std::size_t i = 0; i < m_columnCount; ++i) {
        if (sameFolded(columnName(i), name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int ResultSet::findColumn(const char* name) const {
    if (name == nullptr) {
        return -1;
    }
    for (const Recent& recent : m_recent) {
        // Unused slots hold a null pointer and cannot match; strcmp catches a caller's buffer
        // reused for another name. Misses are remembered too, as -1.
        if (recent.pointer == name && std::strcmp(recent.name, name) == 0) {
            return recent.index;
        }
    }
    const std::string_view text(name);
    const int index = firstColumnNamed(text);
    Recent& slot = m_recent[m_nextRecent];
    // Names up to 31 bytes fit with their terminator; longer ones are looked up every time.
    if (text.size() < sizeof slot.name) {
        slot.pointer = name;
        std::memcpy(slot.name, text.data(), text.size() + 1);
        slot.index = index;
        m_nextRecent = (m_nextRecent + 1) % kRecentNames;
    }
    return index;
}

// A partly filled last row is not counted.
std::size_t ResultSet::rowCount() const { return m_columnCount == 0 ? 0 : m_cells.size() / m_columnCount; }

void ResultSet::reserveRows(std::size_t rows) {
    // Reserves nothing until columns exist.
    m_cells.reserve(rows * m_columnCount);
    // A typical cell of text: a label or a help text.
    constexpr std::size_t kTypicalTextBytes = 24;
    m_texts.reserve(rows * m_columnCount * kTypicalTextBytes);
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
    // An empty value may come with a null pointer; it stays a Text cell, distinct from Null.
    if (length > 0) {
        m_texts.append(data, length);
    }
    m_cells.push_back(c);
}

const ResultSet::Cell& ResultSet::cell(std::size_t row, std::size_t column) const {
    // With 3 columns, row 2, column 1 is cell 7. Nothing checks the range.
    return m_cells[row * m_columnCount + column];
}

std::string_view ResultSet::text(const Cell& cell) const {
    // The view points into m_texts, so a later addText may invalidate it.
    return std::string_view(m_texts).substr(cell.offset, cell.length);
}

}  // namespace qeltdb
