#include "PgConnect.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DatabaseName.h"

namespace qeltdb {

namespace {

// Defaults that the URI may override. A dead host or a silent network ends
// a connect after connect_timeout seconds and a running query after the
// keepalive probes or tcp_user_timeout milliseconds, instead of never.
struct Setting {
    const char* key;
    const char* value;
};
constexpr Setting kDefaults[] = {
    {"keepalives", "1"},       {"keepalives_idle", "10"},     {"keepalives_interval", "5"},
    {"keepalives_count", "3"}, {"tcp_user_timeout", "30000"},
};
constexpr const char* kConnectTimeout = "10";

void ignoreNotice(void* /*arg*/, const char* /*message*/) {}

struct OptionsFree {
    void operator()(PQconninfoOption* options) const noexcept { PQconninfoFree(options); }
};

struct Clearer {
    void operator()(PGresult* result) const noexcept { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, Clearer>;

// Waits for the socket to be ready for events and, when the server sent
// something, reads it; false when the connection breaks or nothing happens
// for limit milliseconds (0: no limit).
bool await(PGconn* conn, short events, int limit) {
    pollfd socket = {PQsocket(conn), events, 0};
    const int ready = ::poll(&socket, 1, limit > 0 ? limit : -1);
    if (ready < 0) {
        return errno == EINTR;
    }
    // A closed or broken connection is found out by reading it.
    return ready > 0 && ((socket.revents & (POLLIN | POLLHUP | POLLERR)) == 0 || PQconsumeInput(conn) != 0);
}

// Ends a COPY that a statement started, as PQexec does before the next
// statement: no data goes in, and what comes out is dropped.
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
        if (got == -2 || (got == 0 && !await(conn, POLLIN, limit))) {
            return false;
        }
    }
    return false;
}

// Sends what libpq holds for the server; false when it breaks or the server
// takes nothing for limit milliseconds.
bool flushAll(PGconn* conn, int limit) {
    for (;;) {
        const int left = PQflush(conn);
        if (left <= 0) {
            return left == 0;
        }
        // The server may answer while it reads: what it says is read, or it would stop reading.
        if (!await(conn, POLLIN | POLLOUT, limit)) {
            return false;
        }
    }
}

}  // namespace

pg_conn* pgConnect(const char* uri, const char* user, const char* password) {
    // Entries before dbname give way to the URI's own; user and password
    // after it override the URI's. Empty values leave libpq's defaults.
    std::vector<const char*> keys;
    std::vector<const char*> values;
    const auto add = [&](const char* key, const char* value) {
        if (value != nullptr && *value != '\0') {
            keys.push_back(key);
            values.push_back(value);
        }
    };
    for (const Setting& s : kDefaults) {
        add(s.key, s.value);
    }
    const char* timeout = std::getenv("PGCONNECT_TIMEOUT");
    if (timeout == nullptr || *timeout == '\0') {
        add("connect_timeout", kConnectTimeout);
    }
    // libpq reads only a lower-case scheme as a URI, and any other text as a
    // bare database name that its messages would quote, password and all.
    const std::string normalised = serverUri(uri != nullptr ? uri : "");
    add("dbname", normalised.c_str());
    add("user", user);
    add("password", password);
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 1);
    // The server's notices would otherwise be printed on standard error.
    if (conn != nullptr) {
        PQsetNoticeProcessor(conn, ignoreNotice, nullptr);
    }
    return conn;
}

int silenceLimit(pg_conn* conn) {
    const std::unique_ptr<PQconninfoOption, OptionsFree> options(PQconninfo(conn));
    for (const PQconninfoOption* o = options.get(); o != nullptr && o->keyword != nullptr; ++o) {
        if (std::strcmp(o->keyword, "tcp_user_timeout") == 0 && o->val != nullptr) {
            return static_cast<int>(std::strtol(o->val, nullptr, 10));
        }
    }
    return 0;
}

bool awaitResult(pg_conn* conn, int limit) {
    while (PQisBusy(conn) != 0) {
        if (!await(conn, POLLIN, limit)) {
            return false;
        }
    }
    return true;
}

pg_result* lastResult(pg_conn* conn, int limit) {
    Result last;
    bool copying = false;
    for (;;) {
        if (!awaitResult(conn, limit)) {
            return nullptr;
        }
        Result next(PQgetResult(conn));
        if (!next) {
            return last.release();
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
            return last.release();
        }
    }
}

bool putCopy(pg_conn* conn, const char* data, std::size_t size, int limit) {
    if (PQsetnonblocking(conn, 1) != 0) {
        return false;
    }
    // Pieces of a size an int holds, whatever the size of the data.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    for (std::size_t at = 0; at < size;) {
        const std::size_t piece = std::min(kPiece, size - at);
        const int put = PQputCopyData(conn, data + at, static_cast<int>(piece));
        if (put < 0 || (put == 0 && !flushAll(conn, limit))) {
            return false;
        }
        at += put == 1 ? piece : 0;
    }
    for (int ended = 0; ended == 0;) {
        ended = PQputCopyEnd(conn, nullptr);
        if (ended < 0 || !flushAll(conn, limit)) {
            return false;
        }
    }
    return PQsetnonblocking(conn, 0) == 0;
}

std::string oneLine(const char* message) {
    std::string line;
    for (const char* c = message != nullptr ? message : ""; *c != '\0'; ++c) {
        const bool space = *c == ' ' || *c == '\n' || *c == '\r' || *c == '\t';
        if (!space) {
            line += *c;
        } else if (!line.empty() && line.back() != ' ') {
            line += ' ';
        }
    }
    if (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return line;
}

std::string statementFailure(pg_conn* conn, const pg_result* result) {
    const char* primary = result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    return oneLine(primary != nullptr ? primary : PQerrorMessage(conn));
}

}  // namespace qeltdb
