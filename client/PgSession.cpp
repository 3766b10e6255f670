#include "PgSession.h"

#include <libpq-fe.h>

#include <algorithm>

#include "Failure.h"
#include "PgConnect.h"

namespace qeltcli {

namespace {

// libpq's messages end with a line break and may span lines: one line,
// with each run of white space as one space.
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

}  // namespace

Failure cannotConnect(const std::string& shown, const char* message) {
    return Failure(kExitFailed, "cannot connect to " + shown + ": " + oneLine(message), Cause::Unreachable);
}

void PgSession::Deleter::operator()(pg_conn* conn) const { PQfinish(conn); }

void PgSession::Deleter::operator()(pg_result* result) const { PQclear(result); }

PgSession::PgSession(const std::string& uri, const Credentials& credentials)
    : m_uri(uri), m_conn(qeltdb::pgConnect(uri.c_str(), credentials.user.c_str(), credentials.password.c_str())) {
    if (!m_conn) {
        throw Failure(kExitFailed, "cannot connect to " + shown() + ": out of memory", Cause::Unreachable);
    }
    if (PQstatus(m_conn.get()) != CONNECTION_OK) {
        // libpq never puts the password in its text: it stays whole.
        throw cannotConnect(shown(), PQerrorMessage(m_conn.get()));
    }
}

PgSession::~PgSession() = default;

PgSession::Result PgSession::check(Result result, const std::string& what) {
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        // The server's own sentence, without the statement it quotes.
        const char* primary = result ? PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        const char* message = primary != nullptr ? primary : PQerrorMessage(m_conn.get());
        throw Failure(kExitFailed, what + ": " + oneLine(message));
    }
    return result;
}

void PgSession::exec(const std::string& sql, const std::string& what) {
    check(Result(PQexec(m_conn.get(), sql.c_str())), what);
}

std::string PgSession::value(const std::string& sql, const std::string& what) {
    const Result result = check(Result(PQexec(m_conn.get(), sql.c_str())), what);
    if (PQntuples(result.get()) < 1 || PQnfields(result.get()) < 1 || PQgetisnull(result.get(), 0, 0) != 0) {
        return "";
    }
    return PQgetvalue(result.get(), 0, 0);
}

void PgSession::prepare(const char* name, const char* sql, int count, const std::string& what) {
    check(Result(PQprepare(m_conn.get(), name, sql, count, nullptr)), what);
}

void PgSession::run(const char* name, int count, const char* const* values, const std::string& what) {
    check(Result(PQexecPrepared(m_conn.get(), name, count, values, nullptr, nullptr, 0)), what);
}

void PgSession::copy(const std::string& sql, const std::string& data, const std::string& what) {
    pg_conn* conn = m_conn.get();
    Result start(PQexec(conn, sql.c_str()));
    if (!start || PQresultStatus(start.get()) != PGRES_COPY_IN) {
        check(std::move(start), what);
        throw Failure(kExitFailed, what + ": the server took no data for " + sql);
    }
    // Pieces of a size an int holds, whatever the size of a text.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    bool sent = true;
    for (std::size_t at = 0; sent && at < data.size(); at += kPiece) {
        const std::size_t size = std::min(kPiece, data.size() - at);
        sent = PQputCopyData(conn, data.data() + at, static_cast<int>(size)) == 1;
    }
    const bool ended = PQputCopyEnd(conn, sent ? nullptr : "the data could not be sent") == 1;
    // The statement's result holds the server's reason for a refusal; libpq
    // wants results fetched until there are none.
    Result result(PQgetResult(conn));
    for (Result rest(PQgetResult(conn)); rest;) {
        rest.reset(PQgetResult(conn));
    }
    if (result && PQresultStatus(result.get()) == PGRES_COMMAND_OK && (!ended || !sent)) {
        throw Failure(kExitFailed, what + ": " + oneLine(PQerrorMessage(conn)));
    }
    check(std::move(result), what);
}

}  // namespace qeltcli
