#ifndef QELTDB_RESULTSET_H
#define QELTDB_RESULTSET_H

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qeltdb {

// The rows of one query, read whole. Texts share one buffer so that a row
// costs no allocation of its own.
class ResultSet {
public:
    struct Cell {
        enum class Kind : unsigned char { Null, Integer, Text };
        Kind kind = Kind::Null;
        long long integer = 0;
        std::size_t offset = 0;
        std::size_t length = 0;
    };

    void addColumn(std::string_view name);
    // Index of the first column with this name, ignoring ASCII case; -1 if none.
    int findColumn(const char* name) const;
    std::size_t columnCount() const { return m_columnCount; }
    std::size_t rowCount() const;

    // Room for this many rows before the first one is added.
    void reserveRows(std::size_t rows);
    void addNull();
    void addInteger(long long value);
    void addText(const char* data, std::size_t length);

    const Cell& cell(std::size_t row, std::size_t column) const;
    std::string_view text(const Cell& cell) const;

private:
    // Orders names by their ASCII-folded text, and finds a C string without copying it.
    struct FoldedLess {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };

    // The index of each name's first column, built as the columns are added.
    std::map<std::string, int, FoldedLess> m_byName;
    std::size_t m_columnCount = 0;
    std::vector<Cell> m_cells;
    std::string m_texts;
};

}  // namespace qeltdb

#endif
