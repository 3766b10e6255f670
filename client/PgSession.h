#ifndef QELTCLI_PGSESSION_H
#define QELTCLI_PGSESSION_H

#include <memory>
#include <string>
#include <vector>

#include "Credentials.h"
#include "Failure.h"
#include "ServerUri.h"

struct pg_conn;
struct pg_result;

namespace qeltcli {

// The Failure for a server that could not be reached or refused the
// connection, in libpq's words, which never hold the password.
Failure cannotConnect(const std::string& shown, const char* message);

// The tool's own connection to a PostgreSQL server, with the parameters the
// library uses, and as there every statement waits for a silent server at
// most the connection's silence limit. Every error is a Failure that names
// the cause, never a password.
class PgSession {
public:
    PgSession(const std::string& uri, const Credentials& credentials);
    ~PgSession();
    PgSession(const PgSession&) = delete;
    PgSession& operator=(const PgSession&) = delete;

    // The URI as messages show it.
    const std::string& shown() const { return m_uri.shown(); }

    // Runs SQL that returns no rows, or a text that holds several statements.
    void exec(const std::string& sql, const std::string& what);
    // The first column of the first row of a query, as text.
    std::string value(const std::string& sql, const std::string& what);
    // Every row of a query, each field as text (NULL as empty).
    std::vector<std::vector<std::string>> rows(const std::string& sql, const std::string& what);
    void prepare(const char* name, const char* sql, int count, const std::string& what);
    // Runs a prepared statement; null values are null pointers.
    void run(const char* name, int count, const char* const* values, const std::string& what);
    // Runs a COPY ... FROM STDIN statement with the data in its text format.
    void copy(const std::string& sql, const std::string& data, const std::string& what);

private:
    struct Deleter {
        void operator()(pg_conn* conn) const;
        void operator()(pg_result* result) const;
    };
    using Result = std::unique_ptr<pg_result, Deleter>;

    // Fails at once on a connection given up on.
    void checkUsable(const std::string& what) const;
    // Gives the connection up on a silent server, and fails.
    [[noreturn]] void giveUp(const std::string& what);
    // The last result of what was sent, if sent; a Failure for none or an error.
    Result finish(bool sent, const std::string& what);
    Result check(Result result, const std::string& what);

    ServerUri m_uri;
    std::unique_ptr<pg_conn, Deleter> m_conn;
    // Milliseconds a statement waits for the server to send anything; 0: no limit.
    int m_silenceLimit = 0;
    // Why the connection was given up on, once it was.
    std::string m_givenUp;
};

}  // namespace qeltcli

#endif
