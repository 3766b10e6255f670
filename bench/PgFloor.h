#ifndef QELT_BENCH_PGFLOOR_H
#define QELT_BENCH_PGFLOOR_H

#include <memory>
#include <string>
#include <vector>

struct pg_conn;

namespace qeltbench {

// The lookup's own query sent straight through libpq on one connection:
// what the server costs with no library around it.
class PgFloor {
public:
    // The simple protocol (PQexec) or the extended one (PQexecParams, as the
    // library sends it); both answer in text and take one round trip.
    enum class Protocol { Simple, Extended };

    explicit PgFloor(const std::string& uri);
    ~PgFloor();
    PgFloor(const PgFloor&) = delete;
    PgFloor& operator=(const PgFloor&) = delete;

    // Runs a statement that returns no rows; throws with the server's message when it fails.
    void exec(const std::string& sql);
    // Sends the query and copies the six columns of every row into buffers,
    // the two integers parsed from their text; returns the number of rows.
    std::size_t run(const std::string& sql, Protocol protocol);
    // Rows whose label is not empty, as a lookup with distinct codes fills them.
    std::size_t labelledRows(const std::string& sql);
    // The plan the server picks for the text, one line per node, outermost first.
    std::vector<std::string> plan(const std::string& sql);
    // A name quoted as an SQL identifier.
    std::string identifier(const std::string& name);

private:
    struct Closer {
        void operator()(pg_conn* conn) const noexcept;
    };
    std::unique_ptr<pg_conn, Closer> m_conn;
};

// The same server as uri, on the database named name.
std::string withDatabase(const std::string& uri, const std::string& name);

}  // namespace qeltbench

#endif
