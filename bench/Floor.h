#ifndef QELT_BENCH_FLOOR_H
#define QELT_BENCH_FLOOR_H

#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qeltbench {

// The lookup's own query run straight through the SQLite C API: what the
// database costs with no library around it.
class Floor {
public:
    // How the two tables are joined: as the lookup writes it, or with one
    // join order forced.
    enum class Join { AsWritten, FaultsFirst, LinksFirst };

    explicit Floor(const std::string& path);
    ~Floor();
    Floor(const Floor&) = delete;
    Floor& operator=(const Floor&) = delete;

    // The method-code query for these codes, in the lookup's exact text shape.
    static std::string query(long ecu, const std::vector<std::string>& codes, Join join);

    // Prepares and steps the query, copying the six columns of every row into
    // buffers; returns the number of rows.
    std::size_t run(const std::string& sql);
    // The integer in the first column of the query's first row.
    long long count(const std::string& sql);
    // Rows whose label is not empty, as a lookup with distinct codes fills them.
    std::size_t labelledRows(const std::string& sql);
    // One line per step of the plan SQLite picks for the text.
    std::vector<std::string> plan(const std::string& sql);

    // What a first lookup costs at the floor: a fresh connection, the query, closed again.
    static void openRunClose(const std::string& path, const std::string& sql);

    // The best plain plan for a few codes: one indexed query per code, its
    // statement prepared once on this connection, then bound and stepped for
    // each code, copying every row as run does. Returns the rows with a label.
    std::size_t runPerCode(long ecu, const std::vector<std::string>& codes);

    struct Finalizer {
        void operator()(sqlite3_stmt* stmt) const noexcept;
    };

private:
    struct Closer {
        void operator()(sqlite3* db) const noexcept;
    };
    std::unique_ptr<sqlite3, Closer> m_db;
    std::unique_ptr<sqlite3_stmt, Finalizer> m_perCode;
};

}  // namespace qeltbench

#endif
