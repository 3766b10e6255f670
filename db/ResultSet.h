#ifndef QELTDB_RESULTSET_H
#define QELTDB_RESULTSET_H

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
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
    // Orders names by their ASCII-folded text.
    struct FoldedLess {
        bool operator()(std::string_view a, std::string_view b) const;
    };

    // Names to column indexes in one sorted vector: a node per name would
    // cost an allocation each.
    template <typename Less>
    class NameIndex {
    public:
        // Keeps the index a name already has; returns the one it keeps.
        int insert(std::string_view name, int index);
        // The name's index, or -1.
        int find(std::string_view name) const;

    private:
        std::vector<std::pair<std::string, int>> m_entries;
    };

    std::string_view columnName(std::size_t column) const;
    // The first column equal to the name ignoring case, or -1: a scan of a
    // few columns, the folded index of many.
    int firstColumnNamed(std::string_view name) const;

    // The column names end to end, and where each ends: a lookup's result
    // has a few columns, and a scan of them costs less than building an
    // index. Past kScannedColumns every name also goes into m_byFoldedName,
    // for the index of the first column equal to it ignoring case.
    static constexpr std::size_t kScannedColumns = 16;
    std::string m_names;
    std::vector<std::size_t> m_nameEnds;
    NameIndex<FoldedLess> m_byFoldedName;
    // The last names asked for and their answers: a reader asks for the same
    // few names on every row. A hit needs the same text, not only the same pointer.
    // Kept without allocating, so that a read never fails for want of memory.
    struct Recent {
        const char* pointer = nullptr;
        char name[32] = {};
        int index = -1;
    };
    static constexpr std::size_t kRecentNames = 8;
    mutable std::array<Recent, kRecentNames> m_recent{};
    mutable std::size_t m_nextRecent = 0;
    std::size_t m_columnCount = 0;
    std::vector<Cell> m_cells;
    std::string m_texts;
};

}  // namespace qeltdb

#endif
