/*
 * Sends SQL over one libpq connection and reads the answers back as text, giving the benchmark a
 * baseline for the library's lookup. Statements and queries pass through send, which checks the
 * result's status and throws the server's message on a mismatch. The run method copies each row as
 * a lookup would, while labelledRows and plan serve to check and explain what was timed.
 */
#include "PgFloor.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "PgConnect.h"

namespace qeltbench {

namespace {

struct Clearer {
    void operator()(PGresult* result) const noexcept { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, Clearer>;

// libpq's message for the last failure, without its closing line break.
std::string messageOf(const PGconn* conn) {
    std::string message = PQerrorMessage(conn);
    // For an empty message the search gives npos, and npos + 1 is 0, so the erase is still valid.
    message.erase(message.find_last_not_of('\n') + 1);
    return message;
}

// The expected status tells statements from queries: PGRES_COMMAND_OK where no rows come back,
// PGRES_TUPLES_OK where they may, even if there are none. The result is owned before the check, so
// a failed one is cleared too. It is null when libpq could not make one, for instance for lack of
// memory.
Result send(PGconn* conn, const std::string& sql, PgFloor::Protocol protocol, ExecStatusType expected) {
    Result result(protocol == PgFloor::Protocol::Simple
                      ? PQexec(conn, sql.c_str())
                      : PQexecParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
    if (!result || PQresultStatus(result.get()) != expected) {
        throw std::runtime_error(messageOf(conn));
    }
    return result;
}

void copyText(const PGresult* result, int row, int column, char* buffer, std::size_t size) {
    const std::size_t length = static_cast<std::size_t>(PQgetlength(result, row, column));
    // Room is kept for the closing zero: a text of 2000 bytes in a buffer of 1024 is cut to 1023.
    // The size must be at least 1, or the subtraction wraps around.
    const std::size_t count = std::min(length, size - 1);
    if (count > 0) {
        std::memcpy(buffer, PQgetvalue(result, row, column), count);
    }
    buffer[count] = '\0';
}

short shortOf(const PGresult* result, int row, int column) {
    constexpr int kDecimal = 10;
    // An SQL NULL reads as an empty string in libpq, which strtol turns into 0.
    return static_cast<short>(std::strtol(PQgetvalue(result, row, column), nullptr, kDecimal));
}

}  // namespace

void PgFloor::Closer::operator()(pg_conn* conn) const noexcept { PQfinish(conn); }

// The same connection parameters as the library's, so that both pay the same.
PgFloor::PgFloor(const std::string& uri) : m_conn(qeltdb::pgConnect(uri.c_str(), "", "")) {
    // When this throws, the destructor does not run, but m_conn is already built and still closes
    // the connection.
    if (PQstatus(m_conn.get()) != CONNECTION_OK) {
        throw std::runtime_error("cannot connect to the server: " + messageOf(m_conn.get()));
    }
}

PgFloor::~PgFloor() = default;

void PgFloor::exec(const std::string& sql) { send(m_conn.get(), sql, Protocol::Simple, PGRES_COMMAND_OK); }

std::size_t PgFloor::run(const std::string& sql, Protocol protocol) {
    const Result result = send(m_conn.get(), sql, protocol, PGRES_TUPLES_OK);
    // The lookup's columns: label, type, status, address, help text, code.
    constexpr int kTexts[] = {0, 3, 4, 5};
    constexpr int kShorts[] = {1, 2};
    constexpr std::size_t kTextBytes = 1024;
    // The buffers are reused from row to row, so the copying costs no allocation and only the last
    // row remains.
    char texts[std::size(kTexts)][kTextBytes] = {};
    short shorts[std::size(kShorts)] = {};
    const int rows = PQntuples(result.get());
    for (int r = 0; r < rows; ++r) {
        for (std::size_t k = 0; k < std::size(kTexts); ++k) {
            copyText(result.get(), r, kTexts[k], texts[k], kTextBytes);
        }
        for (std::size_t k = 0; k < std::size(kShorts); ++k) {
            shorts[k] = shortOf(result.get(), r, kShorts[k]);
        }
    }
    // Keep the copies observable so that none is optimised away.
    volatile char sink =
        static_cast<char>(texts[0][0] ^ texts[1][0] ^ texts[2][0] ^ texts[3][0] ^ shorts[0] ^ shorts[1]);
    (void)sink;
    return static_cast<std::size_t>(rows);
}

std::size_t PgFloor::labelledRows(const std::string& sql) {
    const Result result = send(m_conn.get(), sql, Protocol::Extended, PGRES_TUPLES_OK);
    std::size_t labelled = 0;
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        // A NULL label has length 0 and so counts as empty.
        labelled += PQgetlength(result.get(), r, 0) > 0 ? 1 : 0;
    }
    return labelled;
}

std::vector<std::string> PgFloor::plan(const std::string& sql) {
    // EXPLAIN only plans the query without running it, and answers with one text column, a row per
    // line.
    const Result result = send(m_conn.get(), "EXPLAIN (COSTS OFF) " + sql, Protocol::Simple, PGRES_TUPLES_OK);
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(PQntuples(result.get())));
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        lines.emplace_back(PQgetvalue(result.get(), r, 0));
    }
    return lines;
}

std::string PgFloor::identifier(const std::string& name) {
    // The quoting follows the connection's encoding and adds the surrounding double quotes. The
    // text is libpq's own memory, so it is released by PQfreemem once the returned string has been
    // copied from it.
    std::unique_ptr<char, decltype(&PQfreemem)> quoted(PQescapeIdentifier(m_conn.get(), name.data(), name.size()),
                                                       &PQfreemem);
    if (!quoted) {
        throw std::runtime_error(messageOf(m_conn.get()));
    }
    return quoted.get();
}

// A URI without parameters gains ?dbname=qelt_bench, one that has some gains &dbname=qelt_bench.
// The name goes in unescaped, so it must hold no character with a meaning in a URI.
std::string withDatabase(const std::string& uri, const std::string& name) {
    // A dbname parameter wins over the URI's path, whatever that names.
    return uri + (uri.find('?') == std::string::npos ? "?" : "&") + "dbname=" + name;
}

}  // namespace qeltbench
