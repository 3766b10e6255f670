#ifndef QELT_TEST_PGFIXTURE_H
#define QELT_TEST_PGFIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Fixture.h"

struct pg_conn;

namespace qelttest {

// A test server, named by the URI of a superuser who needs no password.
struct PgServer {
    std::string uri;
};

// A database of its own on the test server, dropped at the end of the test.
class PgDatabase {
public:
    // With no tables, on the server QELT_TEST_PG_URI names.
    PgDatabase();
    // With no tables, on the server whose superuser's URI (no password) is given.
    explicit PgDatabase(const PgServer& server);
    // A fault database made from the schema file, readable by the test role.
    explicit PgDatabase(const std::vector<Fault>& faults);
    ~PgDatabase();
    PgDatabase(const PgDatabase&) = delete;
    PgDatabase& operator=(const PgDatabase&) = delete;

    const std::string& name() const { return m_name; }
    // The URI of this database, logging in as the superuser.
    const std::string& uri() const { return m_uri; }
    // Runs SQL in this database as the superuser, on one connection kept
    // open, so that a transaction can span calls.
    void exec(const std::string& sql);
    // The first column of the first row that sql gives, on the same connection.
    std::string value(const std::string& sql);

private:
    struct Finisher {
        void operator()(pg_conn* conn) const;
    };

    PgServer m_server;
    std::string m_name;
    std::string m_uri;
    std::unique_ptr<pg_conn, Finisher> m_session;
};

// Base of the PostgreSQL tests. The server comes from the environment that
// tools/stages/05-postgres.sh exports: QELT_TEST_PG_URI (the superuser's URI),
// QELT_TEST_PG_USER and QELT_TEST_PG_PASSWORD (a role that logs in with a
// password), QELT_TEST_PG_CTL (stops and starts the server, for a
// ServerControl). Without it the tests skip, or fail under CI; a named
// server that cannot be reached fails.
class PgTest : public ::testing::Test {
protected:
    void SetUp() override;

    static std::string user();
    static std::string password();
};

// For a test's SetUp: the servers that the URI variables name must answer
// and the other variables must be set; the test's run is recorded. With the
// first URI variable unset the test skips, or fails under CI.
void requireServers(const std::vector<const char*>& uriVariables, const std::vector<const char*>& others);

// Stops and starts a test server through its control command (stop, start),
// and starts it again at the end of a test that failed while it was stopped.
class ServerControl {
public:
    explicit ServerControl(std::string command) : m_command(std::move(command)) {}
    ~ServerControl();
    ServerControl(const ServerControl&) = delete;
    ServerControl& operator=(const ServerControl&) = delete;

    void stop();
    void start();

private:
    std::string m_command;
    bool m_stopped = false;
};

// Stops processes with SIGSTOP (a server process that hangs while its host
// still acknowledges every packet), and lets them run again at the latest
// when it goes out of scope.
class Frozen {
public:
    explicit Frozen(std::vector<int> pids);
    ~Frozen() { thaw(); }
    Frozen(const Frozen&) = delete;
    Frozen& operator=(const Frozen&) = delete;

    void thaw();

private:
    std::vector<int> m_pids;
};

// The value of an environment variable, or an empty text.
std::string env(const char* name);
// The URI of the test server's superuser, with the database name replaced.
std::string pgUri(const std::string& database);
std::string pgUri(const PgServer& server, const std::string& database);
// Every row of a query run as the superuser, each column as text (NULL as
// an empty text); throws when the query fails.
std::vector<std::vector<std::string>> pgRows(const std::string& uri, const std::string& sql);

// True under CI, which runs every test: what a test needs and lacks fails it
// there, where elsewhere it skips.
bool underCi();

}  // namespace qelttest

#endif
