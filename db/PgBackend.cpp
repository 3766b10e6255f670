#include "PgBackend.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

struct OptionsFree {
    void operator()(PQconninfoOption* options) const noexcept { PQconninfoFree(options); }
};

// How long a query waits for the server to send anything: the connection's
// tcp_user_timeout (see PgConnect.cpp), 0 for ever. The kernel's timeout sees
// only a peer that stops acknowledging; this one also a server process that
// stopped while its host still acknowledges every packet.
int silenceLimit(PGconn* conn) {
    const std::unique_ptr<PQconninfoOption, OptionsFree> options(PQconninfo(conn));
    for (const PQconninfoOption* o = options.get(); o != nullptr && o->keyword != nullptr; ++o) {
        if (std::strcmp(o->keyword, "tcp_user_timeout") == 0 && o->val != nullptr) {
            return static_cast<int>(std::strtol(o->val, nullptr, 10));
        }
    }
    return 0;
}

// Waits for the server to send something and reads it; false when the
// connection breaks or the server sends nothing for limit milliseconds (0:
// no limit).
bool awaitInput(PGconn* conn, int limit) {
    pollfd socket = {PQsocket(conn), POLLIN, 0};
    const int ready = ::poll(&socket, 1, limit > 0 ? limit : -1);
    return (ready > 0 || (ready < 0 && errno == EINTR)) && PQconsumeInput(conn) != 0;
}

// Ends a COPY that the statement started, as PQexecParams does before the
// next statement: no data goes in, and what comes out is dropped.
bool endCopy(PGconn* conn, ExecStatusType status, int limit) {
    if (status == PGRES_COPY_IN) {
        return PQputCopyEnd(conn, "not a reading statement") == 1;
    }
    while (status == PGRES_COPY_OUT) {
        char* row = nullptr;
        const int got = PQgetCopyData(conn, &row, 1);
        PQfreemem(row);
        if (got == -1) {
            return true;
        }
        if (got == -2 || (got == 0 && !awaitInput(conn, limit))) {
            return false;
        }
    }
    return false;
}

// Runs one statement as PQexecParams does, but waits for the server at most
// limit milliseconds at a time: the last result, or none. A connection given
// up on is left busy, so that every later query fails at once until the
// caller connects again.
Result execBounded(PGconn* conn, const char* sql, int limit) {
    if (PQsendQueryParams(conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) == 0) {
        return nullptr;
    }
    Result last;
    bool copying = false;
    for (;;) {
        while (PQisBusy(conn) != 0) {
            if (!awaitInput(conn, limit)) {
                return nullptr;
            }
        }
        Result next(PQgetResult(conn));
        if (!next) {
            return last;
        }
        const ExecStatusType status = PQresultStatus(next.get());
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
            // The COPY's own result is the statement's; the one that ends it is dropped.
            if (!endCopy(conn, status, limit)) {
                return nullptr;
            }
            copying = true;
        } else if (copying) {
            continue;
        }
        last = std::move(next);
        if (PQstatus(conn) == CONNECTION_BAD) {
            return last;
        }
    }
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

PgBackend::PgBackend(std::string uri) : m_uri(std::move(uri)) {}

bool PgBackend::connect(const char* user, const char* password) {
    if (m_conn) {
        return true;
    }
    if (cutsItsPassword(m_uri)) {
        return false;
    }
    std::unique_ptr<PGconn, Closer> conn(pgConnect(m_uri.c_str(), user, password));
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK) {
        return false;
    }
    const int limit = silenceLimit(conn.get());
    if (!prepareSession(conn.get(), limit)) {
        return false;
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
    if (conn == nullptr || sql == nullptr || PQstatus(conn) != CONNECTION_OK || !conformingStrings(conn)) {
        return false;
    }
    // The extended protocol runs exactly one statement and refuses a text
    // with more; results come back as text.
    const Result result = execBounded(conn, sql, m_silenceLimit);
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        return false;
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
