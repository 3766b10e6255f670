/*
 * Gives PostgreSQL tests throwaway databases through libpq, and decides from environment variables
 * whether such a test skips, fails or runs. A database object connects to the server's own URI to
 * create its database, then keeps one session on the new one, which its SQL calls share, so it
 * must be closed before the drop. Failed connections and failed SQL surface as std::runtime_error
 * through open and check, except at the drop, whose result is not looked at. The last two classes
 * stop or freeze server processes and undo that in their destructors.
 */
#include "PgFixture.h"

#include <libpq-fe.h>

#include <signal.h>
#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace qelttest {

namespace {

struct Finisher {
    void operator()(PGconn* conn) const { PQfinish(conn); }
};
struct Clearer {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Connection = std::unique_ptr<PGconn, Finisher>;
using Result = std::unique_ptr<PGresult, Clearer>;

Connection open(const std::string& uri) {
    Connection conn(PQconnectdb(uri.c_str()));
    // PQconnectdb hands back a connection object even when it fails, and that object holds the
    // error text. The owner frees it once the exception has copied the message.
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        throw std::runtime_error("cannot reach the test server: " + std::string(PQerrorMessage(conn.get())));
    }
    return conn;
}

void check(PGconn* conn, const Result& result, const std::string& what) {
    // A null result reads as PGRES_FATAL_ERROR, so it is caught here too. Commands end in
    // COMMAND_OK and queries in TUPLES_OK, even with no rows.
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw std::runtime_error(PQerrorMessage(conn) + (" in: " + what));
    }
}

void run(PGconn* conn, const std::string& sql) { check(conn, Result(PQexec(conn, sql.c_str())), sql); }

// SQL parameters can stand for values only, so database and role names have to be quoted into the
// statement's text.
std::string identifier(PGconn* conn, const std::string& name) {
    std::unique_ptr<char, decltype(&PQfreemem)> quoted(PQescapeIdentifier(conn, name.data(), name.size()), &PQfreemem);
    if (!quoted) {
        throw std::runtime_error("cannot quote " + name);
    }
    return quoted.get();
}

std::optional<std::string> number(const std::optional<long long>& value) {
    return value ? std::optional<std::string>(std::to_string(*value)) : std::nullopt;
}

// Writes one fault row and one link to its ECU. Two entries with the same texts still become two
// faults, because each call brings its own id.
void insert(PGconn* conn, long long id, const Fault& f) {
    const std::optional<std::string> values[] = {std::to_string(id), f.label, number(f.type), number(f.status),
                                                 f.position,         f.help,  f.raw,          f.method};
    const char* params[8];
    for (int i = 0; i < 8; ++i) {
        // The pointers lead into values, which must outlive the call. An absent field becomes a
        // null pointer, hence SQL NULL, while a type of 0 is sent as "0".
        params[i] = values[i] ? values[i]->c_str() : nullptr;
    }
    const char* fault =
        "INSERT INTO FAULT (FAUID, FAULIB, FAUTYPE, FAUSTAT, FAUPOS, FAUHELP, FAUCODEECU, FAUCODEMETHOD) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8)";
    check(conn, Result(PQexecParams(conn, fault, 8, nullptr, params, nullptr, nullptr, 0)), fault);
    const std::string ecu = std::to_string(f.ecu);
    // The link reuses the id text of the row above, so both rows carry the same FAUID.
    const char* link[] = {ecu.c_str(), values[0]->c_str()};
    const char* sql = "INSERT INTO I_ECUFAU (ECUID, FAUID) VALUES ($1, $2)";
    check(conn, Result(PQexecParams(conn, sql, 2, nullptr, link, nullptr, nullptr, 0)), sql);
}

// Records that a PostgreSQL test reached the server, for the stage's count.
void recordRun() {
    const std::string file = env("QELT_TEST_PG_RAN");
    if (file.empty()) {
        return;
    }
    // The current test is null outside a running test, so this may be called only from a test or
    // its SetUp.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::error_code ignored;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", ignored).string();
    // Appending lets several test programs add their lines to one file.
    std::ofstream(file, std::ios::app) << program << ' ' << test->test_suite_name() << '.' << test->name() << '\n';
}

PgServer defaultServer() { return {env("QELT_TEST_PG_URI")}; }

}  // namespace

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool underCi() { return env("CI") == "true"; }

std::string pgUri(const PgServer& server, const std::string& database) {
    // A URI that already has parameters gets "&dbname=x", one without gets "?dbname=x". The name
    // goes in as it stands, so it must need no percent-encoding.
    return server.uri + (server.uri.find('?') == std::string::npos ? "?" : "&") + "dbname=" + database;
}

std::string pgUri(const std::string& database) { return pgUri(defaultServer(), database); }

std::vector<std::vector<std::string>> pgRows(const std::string& uri, const std::string& sql) {
    // The query has a connection of its own, closed on return, so it does not see what a
    // PgDatabase session has yet to commit.
    Connection conn = open(uri);
    const Result result(PQexec(conn.get(), sql.c_str()));
    check(conn.get(), result, sql);
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        std::vector<std::string>& row = rows.emplace_back();
        for (int c = 0; c < PQnfields(result.get()); ++c) {
            row.emplace_back(PQgetvalue(result.get(), r, c));
        }
    }
    return rows;
}

PgDatabase::PgDatabase() : PgDatabase(defaultServer()) {}

PgDatabase::PgDatabase(const PgServer& server) : m_server(server) {
    static std::atomic<int> counter{0};
    // The process id keeps test programs running side by side apart, and the counter keeps
    // databases within one program apart: process 4711 makes qelt_test_4711_1, then
    // qelt_test_4711_2.
    m_name = "qelt_test_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    Connection admin = open(m_server.uri);
    run(admin.get(), "CREATE DATABASE " + identifier(admin.get(), m_name));
    m_uri = pgUri(m_server, m_name);
    // The two owners have different deleter types, so the connection is handed over by release and
    // reset.
    m_session.reset(open(m_uri).release());
}

// Once the delegated constructor has returned, the object counts as constructed: if the schema or
// an insert throws below, the destructor still runs and drops the database.
PgDatabase::PgDatabase(const std::vector<Fault>& faults) : PgDatabase() {
    PGconn* conn = m_session.get();
    run(conn, serverSchemaText());
    // One transaction spares a commit for each insert. Ids follow the order of the list, starting
    // at 1.
    run(conn, "BEGIN");
    long long id = 0;
    for (const Fault& f : faults) {
        insert(conn, ++id, f);
    }
    run(conn, "COMMIT");
    // The grant covers only tables that exist at this moment, so it has to come after the schema.
    // A table made later through exec needs its own grant.
    run(conn, "GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + identifier(conn, env("QELT_TEST_PG_USER")));
}

void PgDatabase::Finisher::operator()(pg_conn* conn) const { PQfinish(conn); }

PgDatabase::~PgDatabase() {
    // PostgreSQL does not drop a database from a connection to that same database, hence the fresh
    // connection to the server's URI below.
    m_session.reset();
    // A server stopped by a failed test leaves nothing to drop.
    Connection admin(PQconnectdb(m_server.uri.c_str()));
    if (PQstatus(admin.get()) == CONNECTION_OK) {
        // FORCE ends sessions that the code under test may have left open, which would otherwise
        // block the drop.
        Result(PQexec(admin.get(),
                      ("DROP DATABASE IF EXISTS " + identifier(admin.get(), m_name) + " WITH (FORCE)").c_str()));
    }
}

void PgDatabase::exec(const std::string& sql) { run(m_session.get(), sql); }

std::string PgDatabase::value(const std::string& sql) {
    PGconn* conn = m_session.get();
    const Result result(PQexec(conn, sql.c_str()));
    check(conn, result, sql);
    // Having no row is an error, but a NULL in the first column passes and comes back as an empty
    // text.
    if (PQntuples(result.get()) < 1 || PQnfields(result.get()) < 1) {
        throw std::runtime_error("no value from: " + sql);
    }
    return PQgetvalue(result.get(), 0, 0);
}

// The skip and the fatal assertions return from this function only, so a SetUp that does more
// after the call must check for them itself. The URI list must not be empty, as its first entry
// decides between skipping and running.
void requireServers(const std::vector<const char*>& uriVariables, const std::vector<const char*>& others) {
    const char* first = uriVariables.front();
    if (env(first).empty()) {
        if (underCi()) {
            FAIL() << "CI runs the PostgreSQL tests: " << first << " names no server";
        }
        GTEST_SKIP() << "no PostgreSQL server: set " << first << " (tools/test-all starts one)";
    }
    for (const std::vector<const char*>* names : {&uriVariables, &others}) {
        for (const char* name : *names) {
            ASSERT_NE(env(name), "") << first << " names a server, but " << name << " is not set";
        }
    }
    for (const char* name : uriVariables) {
        ASSERT_NO_THROW(open(env(name))) << "the server that " << name << " names must answer";
    }
    // Reached only when each server has answered, so skipped and failed setups are not counted.
    recordRun();
}

void PgTest::SetUp() {
    requireServers({"QELT_TEST_PG_URI"}, {"QELT_TEST_PG_USER", "QELT_TEST_PG_PASSWORD", "QELT_TEST_PG_CTL"});
}

std::string PgTest::user() { return env("QELT_TEST_PG_USER"); }

std::string PgTest::password() { return env("QELT_TEST_PG_PASSWORD"); }

ServerControl::~ServerControl() {
    if (m_stopped) {
        start();
    }
}

void ServerControl::stop() {
    // Set before the command runs, so that a stop which fails halfway still leads to a restart in
    // the destructor.
    m_stopped = true;
    ASSERT_EQ(std::system((m_command + " stop").c_str()), 0) << m_command << " stop";
}

void ServerControl::start() {
    ASSERT_EQ(std::system((m_command + " start").c_str()), 0) << m_command << " start";
    // A failed assertion returns before this line, and the destructor then tries the start once
    // more.
    m_stopped = false;
}

Frozen::Frozen(std::vector<int> pids) : m_pids(std::move(pids)) {
    for (const int pid : m_pids) {
        // A fatal assertion cannot be used in a constructor. This one also goes on to the
        // remaining processes after a failure.
        EXPECT_EQ(::kill(pid, SIGSTOP), 0) << pid;
    }
}

void Frozen::thaw() {
    for (const int pid : m_pids) {
        ::kill(pid, SIGCONT);
    }
    // With the list emptied, the destructor's call after an explicit thaw sends nothing, not even
    // to a process that has since taken over an old id.
    m_pids.clear();
}

}  // namespace qelttest
