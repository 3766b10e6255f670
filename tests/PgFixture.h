#ifndef QELT_TEST_PGFIXTURE_H
#define QELT_TEST_PGFIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Fixture.h"

struct pg_conn;

namespace qelttest {

// A database of its own on the test server, dropped at the end of the test.
class PgDatabase {
public:
    // With no tables.
    PgDatabase();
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

    std::string m_name;
    std::string m_uri;
    std::unique_ptr<pg_conn, Finisher> m_session;
};

// Base of the PostgreSQL tests. The server comes from the environment that
// tools/stages/05-postgres.sh exports: QELT_TEST_PG_URI (the superuser's URI),
// QELT_TEST_PG_USER and QELT_TEST_PG_PASSWORD (a role that logs in with a
// password), QELT_TEST_PG_CTL (stops and starts the server). Without it the
// tests skip, or fail under CI; a named server that cannot be reached fails.
class PgTest : public ::testing::Test {
protected:
    void SetUp() override;

    static std::string user();
    static std::string password();
    // Runs the server control command with "stop" or "start".
    static void control(const char* action);
};

// The URI of the test server's superuser, with the database name replaced.
std::string pgUri(const std::string& database);

// True under CI, which runs every test: what a test needs and lacks fails it
// there, where elsewhere it skips.
bool underCi();

}  // namespace qelttest

#endif
