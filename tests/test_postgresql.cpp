// The PostgreSQL backend against the test server: connecting, the read
// rules, the shared lookup cases, and connections that break.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "CDataBase.h"
#include "CTable.h"
#include "FoldCases.h"
#include "LookupCases.h"
#include "PgFixture.h"
#include "RowsInMemory.h"
#include "qelt.h"

using qelttest::PgDatabase;
using qelttest::PgTest;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Looks one method code up through the C interface; the label, or "?" when
// the lookup failed.
std::string lookUp(const char* method) {
    S_InfoDefaut slot = {};
    std::strncpy(slot.codeMethode, method, sizeof slot.codeMethode - 1);
    if (!QELT_GetInfosDefauts(1, 1, &slot)) {
        return "?";
    }
    return slot.libelle;
}

std::vector<qelttest::Fault> oneFault() { return {{1, "M1", {}, "Mass air flow", 1, 2, {}, {}}}; }

}  // namespace

TEST_F(PgTest, SharedLookupCases) {
    PgDatabase db(qelttest::lookupFaults());
    ASSERT_TRUE(QELT_Connect("", db.uri().c_str(), user().c_str(), password().c_str()));
    qelttest::runLookupCases();
    EXPECT_TRUE(QELT_Disconnect());
}

// As on a file: the faults several ECUs list word for word, imported
// through the pipeline, are stored once and answer as before.
TEST_F(PgTest, SharedLookupCasesOnFaultsStoredOnce) {
    PgDatabase db(std::vector<qelttest::Fault>{});
    const std::vector<qelttest::Fault> faults = qelttest::inheritedLookupFaults();
    qelttest::importThroughPipeline(db.uri(), faults);
    // A second import of the same faults adds no row: each equals one stored.
    qelttest::importThroughPipeline(db.uri(), {{15, "M1", "R1", "Mass air flow", 1, 2, "A1", "Check the sensor"}});
    EXPECT_EQ(db.value("SELECT count(*) FROM FAULT"), std::to_string(qelttest::distinctFaults(faults)));
    EXPECT_EQ(db.value("SELECT count(*) FROM I_ECUFAU"), std::to_string(faults.size() + 1));
    ASSERT_TRUE(QELT_Connect("", db.uri().c_str(), user().c_str(), password().c_str()));
    qelttest::runLookupCases();
    qelttest::runLookupCases(qelttest::casesOfEcu1AsEcu(11));
    EXPECT_TRUE(QELT_Disconnect());
}

// As on a file: faults that differ in any field keep rows of their own,
// whether their hashes differ or all collide.
TEST_F(PgTest, FoldsOnlyFaultsOfTheSameContentWhateverTheirHash) {
    for (const qeltcli::SharedFaults::Hash hash : {qeltcli::contentHash, qelttest::oneHashForAll}) {
        PgDatabase db(std::vector<qelttest::Fault>{});
        qelttest::checkFoldsExactly(db.uri(), hash, [&](const std::string& sql) { return std::stoll(db.value(sql)); });
    }
}

TEST_F(PgTest, RawCodeSlotCases) {
    PgDatabase db(qelttest::rawCodeFaults());
    ASSERT_TRUE(QELT_Connect("", db.uri().c_str(), user().c_str(), password().c_str()));
    qelttest::runRawCodeSlotCases();
    EXPECT_TRUE(QELT_Disconnect());
}

TEST_F(PgTest, UserAndPasswordGoToTheServerAsGiven) {
    PgDatabase db(oneFault());
    // No password from the environment or a password file may stand in.
    ::unsetenv("PGPASSWORD");
    ::setenv("PGPASSFILE", "/nonexistent/qelt-pgpass", 1);
    const std::string wrongInUri = db.uri() + "&user=" + user() + "&password=wrong";
    struct Case {
        std::string uri;
        std::string user;
        std::string password;
        bool connects;
    } cases[] = {
        {db.uri(), user(), password(), true},
        {db.uri(), user(), password() + "x", false},
        {db.uri(), user(), "", false},
        {db.uri(), "no_such_role", password(), false},
        {db.uri(), "", "", true},  // the URI's own user, who needs no password
        {wrongInUri, "", "", false},
        {wrongInUri, "", password(), true},  // the parameter wins over the URI
    };
    for (const Case& c : cases) {
        const std::string where = "user '" + c.user + "', " + (c.password == password() ? "right" : "other") +
                                  " password, URI " + (c.uri == wrongInUri ? "with" : "without") + " a password";
        testing::internal::CaptureStderr();
        CDataBase database(c.uri.c_str(), "", "STANDARD");
        const bool connected = database.Connect(c.user.c_str(), c.password.c_str(), nullptr);
        EXPECT_EQ(connected, c.connects) << where;
        CTable table(database, "");
        EXPECT_EQ(table.ExecQuery("SELECT FAULIB FROM FAULT"), c.connects) << where;
        EXPECT_TRUE(database.Disconnect()) << where;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << where;
    }
}

TEST_F(PgTest, ReadsFollowTheLayerRules) {
    PgDatabase db;
    CDataBase database(db.uri().c_str(), "", "STANDARD");
    ASSERT_TRUE(database.Connect("", "", nullptr));
    CTable table(database, "");
    ASSERT_TRUE(
        table.ExecQuery("SELECT 12::smallint AS n, -32768 AS low, 70000 AS big, 'hello' AS s, "
                        "NULL::text AS z, '' AS e, 1.5 AS r, ' 4' AS sp, true AS b"));
    table.MoveFirst();
    ASSERT_FALSE(table.IsEof());
    struct Case {
        const char* column;
        std::string text;  // the buffer after a string read, starting from all '#'
        short value;       // after a short read, starting from 99
    } cases[] = {
        {"N", std::string("12\0###", 6), 12},
        {"low", std::string("-32768", 6), -32768},
        {"BIG", std::string("70000\0", 6), 99},
        {"s", std::string("hello\0", 6), 99},
        {"z", "######", 99},
        {"e", std::string("\0#####", 6), 99},
        {"r", std::string("1.5\0##", 6), 99},
        {"sp", std::string(" 4\0###", 6), 99},
        {"b", std::string("t\0####", 6), 99},
        {"missing", "######", 99},
    };
    for (const Case& c : cases) {
        char buffer[6];
        std::memset(buffer, '#', sizeof buffer);
        table.GetStringValueAt(buffer, 6, c.column);
        EXPECT_EQ(std::string(buffer, sizeof buffer), c.text) << c.column;
        short value = 99;
        EXPECT_EQ(table.GetShortValueAt(value, c.column), c.value) << c.column;
    }
    EXPECT_FALSE(table.MoveNext());
}

TEST_F(PgTest, ExecQueryRunsExactlyOneReadingStatement) {
    PgDatabase db(oneFault());
    CDataBase database(db.uri().c_str(), "", "STANDARD");
    ASSERT_TRUE(database.Connect("", "", nullptr));
    CTable table(database, "");
    const char* bad[] = {
        "SELEC 1",
        "SELECT * FROM NO_SUCH_TABLE",
        "SELECT 1; SELECT 2",
        "SELECT FAULIB FROM FAULT; DELETE FROM FAULT",
        "",
        "DELETE FROM FAULT",
        "CREATE TABLE T (X INTEGER)",
        // A COPY is no reading statement, and leaves the connection usable.
        "COPY (SELECT 1) TO STDOUT",
        "COPY FAULT FROM STDIN",
        // Fails at the third row: a query that breaks half-way is not a result.
        "SELECT 6 / (x - 3) FROM generate_series(1, 5) AS x",
    };
    for (const char* sql : bad) {
        EXPECT_FALSE(table.ExecQuery(sql)) << sql;
        EXPECT_TRUE(table.IsEof()) << sql;
    }
    EXPECT_TRUE(table.ExecQuery("SELECT 1;  \r\n"));
    ASSERT_TRUE(table.ExecQuery("select faulib from fault"));
    table.MoveFirst();
    char label[32] = {};
    EXPECT_STREQ(table.GetStringValueAt(label, 31, "FAULIB"), "Mass air flow");
}

// Backslashes are plain characters in the lookup's literals only while
// standard_conforming_strings is on: Connect turns it on whatever the server
// or the URI asks, and no query runs once it is off again.
TEST_F(PgTest, StandardConformingStringsStayOn) {
    PgDatabase db({{1, "a\\", {}, "backslash", 1, 1, {}, {}}, {1, "b", {}, "other", 1, 1, {}, {}}});
    db.exec("ALTER DATABASE " + db.name() + " SET standard_conforming_strings = off");
    const std::string uri = db.uri() + "&options=-c%20standard_conforming_strings%3Doff";
    ASSERT_TRUE(QELT_Connect("", uri.c_str(), "", ""));
    EXPECT_EQ(lookUp("a\\"), "backslash");

    CDataBase database(uri.c_str(), "", "STANDARD");
    ASSERT_TRUE(database.Connect("", "", nullptr));
    CTable table(database, "");
    ASSERT_TRUE(table.ExecQuery("SHOW standard_conforming_strings"));
    char value[8] = {};
    table.MoveFirst();
    EXPECT_STREQ(table.GetStringValueAt(value, 7, "standard_conforming_strings"), "on");
    EXPECT_TRUE(table.ExecQuery("SET standard_conforming_strings = off"));
    EXPECT_FALSE(table.ExecQuery("SELECT 1"));
    EXPECT_TRUE(QELT_Disconnect());
}

TEST_F(PgTest, ServerNoticesAreNotPrinted) {
    PgDatabase db;
    CDataBase database(db.uri().c_str(), "", "STANDARD");
    ASSERT_TRUE(database.Connect("", "", nullptr));
    CTable table(database, "");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(table.ExecQuery("DO $$ BEGIN RAISE NOTICE 'a notice'; RAISE WARNING 'a warning'; END $$"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A restart breaks the connection: the next lookup fails at once, and
// reconnecting through the C interface brings lookups back.
TEST_F(PgTest, LookupAfterServerRestartFailsUntilReconnected) {
    PgDatabase db(oneFault());
    ASSERT_TRUE(QELT_Connect("", db.uri().c_str(), user().c_str(), password().c_str()));
    EXPECT_EQ(lookUp("M1"), "Mass air flow");

    qelttest::ServerControl server(qelttest::env("QELT_TEST_PG_CTL"));
    server.stop();
    Clock::time_point start = Clock::now();
    EXPECT_EQ(lookUp("M1"), "?") << "server stopped";
    EXPECT_TRUE(QELT_Disconnect());
    EXPECT_FALSE(QELT_Connect("", db.uri().c_str(), user().c_str(), password().c_str())) << "server stopped";
    EXPECT_TRUE(QELT_Disconnect());
    EXPECT_LT(secondsSince(start), 2.0);
    server.start();
    ASSERT_TRUE(QELT_Connect("", db.uri().c_str(), user().c_str(), password().c_str()));
    EXPECT_EQ(lookUp("M1"), "Mass air flow");

    server.stop();
    server.start();
    start = Clock::now();
    EXPECT_EQ(lookUp("M1"), "?") << "first lookup after the restart";
    EXPECT_LT(secondsSince(start), 2.0);
    EXPECT_EQ(lookUp("M1"), "?") << "no reconnection behind the caller's back";
    EXPECT_TRUE(QELT_Disconnect());
    ASSERT_TRUE(QELT_Connect("", db.uri().c_str(), user().c_str(), password().c_str()));
    EXPECT_EQ(lookUp("M1"), "Mass air flow");
    EXPECT_TRUE(QELT_Disconnect());
}

// As with SQLite, a lookup waits a few seconds for a writer's lock, not forever.
TEST_F(PgTest, LookupWaitsForALockOnlyAFewSeconds) {
    PgDatabase db(oneFault());
    ASSERT_TRUE(QELT_Connect("", db.uri().c_str(), user().c_str(), password().c_str()));
    db.exec("BEGIN");
    db.exec("LOCK TABLE FAULT IN ACCESS EXCLUSIVE MODE");
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(lookUp("M1"), "?");
    const double took = secondsSince(start);
    EXPECT_GE(took, 2.5);
    EXPECT_LT(took, 6.0);
    db.exec("ROLLBACK");
    EXPECT_EQ(lookUp("M1"), "Mass air flow") << "a lock timeout leaves the connection usable";
    EXPECT_TRUE(QELT_Disconnect());
}
