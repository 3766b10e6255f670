#include "PgBackend.h"

#include <libpq-fe.h>

#include <cstring>
#include <string>
#include <utility>

#include "DatabaseName.h"
#include "LockWait.h"
#include "PgConnect.h"
#include "ResultSet.h"

namespace qeltdb {

namespace {

struct Clearer {
    void operator()(PGresult* result) const noexcept { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, Clearer>;

bool isOn(const PGresult* result, int column) {
    return PQgetisnull(result, 0, column) == 0 && std::strcmp(PQgetvalue(result, 0, column), "on") == 0;
}

// Codes reach the server as quoted literals, which are safe only while a
// backslash is an ordinary character in them.
bool conformingStrings(const PGconn* conn) {
    const char* value = PQparameterStatus(conn, "standard_conforming_strings");
    return value != nullptr && std::strcmp(value, "on") == 0;
}

// Runs one statement as PQexecParams does (the extended protocol runs
// exactly one, and refuses a text with more), waiting for the server at most
// limit milliseconds at a time: the last result, or none.
Result execBounded(PGconn* conn, const char* sql, int limit) {
    if (PQsendQueryParams(conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) == 0) {
        return nullptr;
    }
    return Result(lastResult(conn, limit));
}

// Read-only like an SQLite file opened by the layer, and, as there, a lookup
// waits for a writer's lock as long as kLockWaitMs says unless the server or
// the URI sets a lock timeout of its own.
bool prepareSession(PGconn* conn, int limit) {
    const std::string sql =
        "SELECT set_config('standard_conforming_strings', 'on', false), "
        "set_config('default_transaction_read_only', 'on', false), " +
        pgLockWaitDefault();
    const Result result(execBounded(conn, sql.c_str(), limit));
    return result && PQresultStatus(result.get()) == PGRES_TUPLES_OK && PQntuples(result.get()) == 1 &&
           isOn(result.get(), 0) && isOn(result.get(), 1) && conformingStrings(conn);
}

}  // namespace

void PgBackend::Closer::operator()(pg_conn* conn) const noexcept { PQfinish(conn); }

PgBackend::PgBackend(std::string uri) : Backend(shownName(uri)), m_uri(std::move(uri)) {}

bool PgBackend::cannotConnect(std::string why) {
    m_connectFailure = std::move(why);
    return fail("cannot connect to " + shown() + ": " + oneLine(m_connectFailure.c_str()));
}

bool PgBackend::connect(const char* user, const char* password) {
    if (m_conn) {
        return true;
    }
    m_connectFailure.clear();
    if (cutsItsPassword(m_uri)) {
        // libpq would quote the rest of the password in its message: the layer says why in its own words.
        return fail("cannot connect to " + shown() +
                    ": the URI has an @ other than the one before the host (percent-encode @ as %40 and / as %2F)");
    }
    std::unique_ptr<PGconn, Closer> conn(pgConnect(m_uri.c_str(), user, password));
    if (!conn) {
        return cannotConnect("out of memory");
    }
    // libpq never puts the password in its messages.
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        return cannotConnect(PQerrorMessage(conn.get()));
    }
    const int limit = silenceLimit(conn.get());
    if (!prepareSession(conn.get(), limit)) {
        return cannotConnect(PQerrorMessage(conn.get()));
    }
    m_silenceLimit = limit;
    m_conn = std::move(conn);
    return true;
}

bool PgBackend::disconnect() {
    m_conn.reset();
    return true;
}

bool PgBackend::connected() const { return static_cast<bool>(m_conn); }

bool PgBackend::query(const char* sql, ResultSet& out) {
    PGconn* conn = m_conn.get();
    if (conn == nullptr || sql == nullptr) {
        return fail("no query to run on " + shown());
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        return fail(queryFailed("the connection is broken: " + oneLine(PQerrorMessage(conn))));
    }
    if (!conformingStrings(conn)) {
        return fail(queryFailed("the session no longer has standard_conforming_strings on"));
    }
    // Results come back as text.
    const Result result = execBounded(conn, sql, m_silenceLimit);
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        // Still waiting on a connection that is up: the server stayed silent.
        if (!result && PQstatus(conn) == CONNECTION_OK && PQisBusy(conn) != 0) {
            return fail(queryFailed("the server did not answer for " + std::to_string(m_silenceLimit) +
                                    " ms (the connection's tcp_user_timeout)"));
        }
        return fail(queryFailed(statementFailure(conn, result.get())));
    }
    const int columns = PQnfields(result.get());
    const int rows = PQntuples(result.get());
    for (int c = 0; c < columns; ++c) {
        const char* name = PQfname(result.get(), c);
        out.addColumn(name != nullptr ? name : "");
    }
    // The whole result is here already: its cells fill without growing.
    out.reserveRows(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(result.get(), r, c) != 0) {
                out.addNull();
            } else {
                out.addText(PQgetvalue(result.get(), r, c), static_cast<std::size_t>(PQgetlength(result.get(), r, c)));
            }
        }
    }
    return true;
}

std::unique_ptr<Backend> makeServerBackend(const char* uri) { return std::make_unique<PgBackend>(uri); }

}  // namespace qeltdb
