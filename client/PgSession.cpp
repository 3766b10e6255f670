/*
 * Runs SQL on one PostgreSQL connection through libpq's asynchronous send calls, so that waiting
 * for a silent server can end. Each statement method calls checkUsable first, then sends; check
 * turns a missing or failed result into a Failure, reached through finish except in copy, which
 * works in two phases. Once a wait ends in silence, giveUp records the reason in m_givenUp, and
 * later statements fail with it before anything is sent.
 */
#include "PgSession.h"

#include <libpq-fe.h>

#include <string>
#include <utility>

#include "Failure.h"
#include "PgConnect.h"

namespace qeltcli {

Failure cannotConnect(const std::string& shown, const char* message) {
    return Failure(kExitFailed, "cannot connect to " + shown + ": " + qeltdb::oneLine(message), Cause::Unreachable);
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
    // Read only once the connection is up; the waits of all later statements use this value.
    m_silenceLimit = qeltdb::silenceLimit(m_conn.get());
}

PgSession::~PgSession() = default;

void PgSession::checkUsable(const std::string& what) const {
    if (!m_givenUp.empty()) {
        throw Failure(kExitFailed, what + ": " + m_givenUp);
    }
}

void PgSession::giveUp(const std::string& what) {
    // Stored without the statement's own words, so that checkUsable can put those of each later
    // statement in front: with a limit of 5000, "did not answer for 5000 ms" follows each of them.
    m_givenUp = "the server did not answer for " + std::to_string(m_silenceLimit) +
                " ms (the connection's tcp_user_timeout); it may be stopped or overloaded";
    throw Failure(kExitFailed, what + ": " + m_givenUp);
}

PgSession::Result PgSession::finish(bool sent, const std::string& what) {
    // A statement that could not be sent becomes a null result without any wait.
    Result result(sent ? qeltdb::lastResult(m_conn.get(), m_silenceLimit) : nullptr);
    return check(std::move(result), what);
}

PgSession::Result PgSession::check(Result result, const std::string& what) {
    pg_conn* conn = m_conn.get();
    // Still waiting on a connection that is up: the server stayed silent.
    if (!result && PQstatus(conn) == CONNECTION_OK && PQisBusy(conn) != 0) {
        giveUp(what);
    }
    // A null result that is not silence, as after a failed send or a lost connection, takes the
    // same path as an error from the server.
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw Failure(kExitFailed, what + ": " + qeltdb::statementFailure(conn, result.get()));
    }
    return result;
}

void PgSession::exec(const std::string& sql, const std::string& what) {
    checkUsable(what);
    finish(PQsendQuery(m_conn.get(), sql.c_str()) == 1, what);
}

std::string PgSession::value(const std::string& sql, const std::string& what) {
    checkUsable(what);
    const Result result = finish(PQsendQuery(m_conn.get(), sql.c_str()) == 1, what);
    // The counts come first, as PQgetisnull needs row 0 and field 0 to exist. No row, a NULL and
    // an empty text all give "".
    if (PQntuples(result.get()) < 1 || PQnfields(result.get()) < 1 || PQgetisnull(result.get(), 0, 0) != 0) {
        return "";
    }
    return PQgetvalue(result.get(), 0, 0);
}

std::vector<std::vector<std::string>> PgSession::rows(const std::string& sql, const std::string& what) {
    checkUsable(what);
    const Result result = finish(PQsendQuery(m_conn.get(), sql.c_str()) == 1, what);
    // A statement that returns no rows passes check too; its tuple count is 0, so the outcome is
    // an empty vector.
    std::vector<std::vector<std::string>> out(static_cast<std::size_t>(PQntuples(result.get())));
    for (std::size_t row = 0; row < out.size(); ++row) {
        for (int field = 0; field < PQnfields(result.get()); ++field) {
            out[row].emplace_back(PQgetvalue(result.get(), static_cast<int>(row), field));
        }
    }
    return out;
}

void PgSession::prepare(const char* name, const char* sql, int count, const std::string& what) {
    checkUsable(what);
    // With no parameter types given, the server infers them from the SQL.
    finish(PQsendPrepare(m_conn.get(), name, sql, count, nullptr) == 1, what);
}

void PgSession::run(const char* name, int count, const char* const* values, const std::string& what) {
    checkUsable(what);
    // Null lengths and formats make each value NUL-terminated text.
    finish(PQsendQueryPrepared(m_conn.get(), name, count, values, nullptr, nullptr, 0) == 1, what);
}

void PgSession::copy(const std::string& sql, const std::string& data, const std::string& what) {
    checkUsable(what);
    pg_conn* conn = m_conn.get();
    Result start;
    if (PQsendQuery(conn, sql.c_str()) == 1 && qeltdb::awaitResult(conn, m_silenceLimit)) {
        // Just one result is taken: libpq returns PGRES_COPY_IN again and again until the data is
        // ended, so reading up to a null would never finish.
        start.reset(PQgetResult(conn));
    }
    if (!start || PQresultStatus(start.get()) != PGRES_COPY_IN) {
        // Throws for silence or an error; it returns only when the statement succeeded without
        // asking for data, as a SELECT would, which the next line refuses.
        check(std::move(start), what);
        throw Failure(kExitFailed, what + ": the server took no data for " + sql);
    }
    const bool sent = qeltdb::putCopy(conn, data.data(), data.size(), m_silenceLimit);
    if (!sent && PQstatus(conn) == CONNECTION_OK) {
        giveUp(what);
    }
    // The statement's result holds the server's reason for a refusal.
    check(Result(sent ? qeltdb::lastResult(conn, m_silenceLimit) : nullptr), what);
}

}  // namespace qeltcli
