// QELT_LastError on the test server: the server's refusal and the engine's
// words for a missing table or column, never the password; the C functions'
// results stay what they were.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "PgFixture.h"
#include "qelt.h"

using qelttest::PgDatabase;
using qelttest::PgTest;

namespace {

std::string lastError() { return QELT_LastError(); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The first parameter follows "?", each later one "&": "a?b=1" with "c=2" gives "a?b=1&c=2". The
// text goes in as it is, so a value with reserved characters must already be percent-encoded.
std::string withParameter(const std::string& uri, const std::string& parameter) {
    return uri + (contains(uri, "?") ? "&" : "?") + parameter;
}

// Asks for one code, "M1" of ECU 1, in a zeroed slot. Only success or failure is passed on; the
// reason for a failure is left for lastError().
bool lookUp() {
    S_InfoDefaut s = {};
    std::strcpy(s.codeMethode, "M1");
    return QELT_GetInfosDefauts(1, 1, &s);
}

}  // namespace

TEST_F(PgTest, ARefusedPasswordIsTheServersWordsWithoutIt) {
    PgDatabase db({{1, "M1", {}, "first", 1, 2, {}, {}}});
    // Built from the real password, so it differs from it whatever that is.
    const std::string wrong = "not-" + password();
    const struct {
        const char* name;
        std::string uri;
        std::string user;
        std::string password;
    } cases[] = {
        {"as arguments", db.uri(), user(), wrong},
        {"in the URI", withParameter(db.uri(), "user=" + user() + "&password=" + wrong), "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(QELT_Connect("", c.uri.c_str(), c.user.c_str(), c.password.c_str()));
        const std::string message = lastError();
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(message.rfind("cannot connect to postgresql://", 0), 0u) << message;
        EXPECT_TRUE(contains(message, "password authentication failed")) << message;
        EXPECT_FALSE(contains(message, wrong)) << message;
        EXPECT_FALSE(contains(message, "\n")) << message;
        // The failed connect leaves nothing to query, and this lookup's own message replaces the
        // refusal. Disconnect still succeeds and empties the message, so the next case starts
        // clean.
        EXPECT_FALSE(lookUp());
        EXPECT_TRUE(contains(lastError(), "not connected to postgresql://")) << lastError();
        EXPECT_TRUE(QELT_Disconnect());
        EXPECT_EQ(lastError(), "");
    }
    // Earlier refusals must not linger: the message is empty after a good connect and stays so
    // after a good lookup.
    ASSERT_TRUE(QELT_Connect("", db.uri().c_str(), user().c_str(), password().c_str()));
    EXPECT_EQ(lastError(), "");
    EXPECT_TRUE(lookUp());
    EXPECT_EQ(lastError(), "");
    EXPECT_TRUE(QELT_Disconnect());
}

TEST_F(PgTest, AMissingTableOrColumnIsTheServersWords) {
    const struct {
        const char* name;
        const char* sql;
        // Lower case, because PostgreSQL folds unquoted names: FAULT is reported as "fault".
        const char* serverSays;
    } cases[] = {
        {"no FAULT table", "CREATE TABLE I_ECUFAU (ECUID INTEGER, FAUID INTEGER)", "relation \"fault\" does not exist"},
        {"no FAUHELP column",
         "CREATE TABLE FAULT (FAUID INTEGER PRIMARY KEY, FAULIB TEXT, FAUTYPE INTEGER, FAUSTAT INTEGER, "
         "FAUPOS TEXT, FAUCODEECU TEXT, FAUCODEMETHOD TEXT); CREATE TABLE I_ECUFAU (ECUID INTEGER, FAUID INTEGER)",
         "fauhelp does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PgDatabase db;
        db.exec(c.sql);
        // Connecting succeeds despite the incomplete schema; the gap shows only once the lookup's
        // query runs.
        ASSERT_TRUE(QELT_Connect("", db.uri().c_str(), "", ""));
        EXPECT_FALSE(lookUp());
        const std::string message = lastError();
        EXPECT_EQ(message.rfind("the query on postgresql://", 0), 0u) << message;
        EXPECT_TRUE(contains(message, c.serverSays)) << message;
        EXPECT_FALSE(contains(message, "\n")) << message;
        EXPECT_TRUE(QELT_Disconnect());
    }
}

TEST_F(PgTest, AForkedChildIsToldToConnectAfresh) {
    PgDatabase db({{1, "M1", {}, "first", 1, 2, {}, {}}});
    const auto connect = [&] { return QELT_Connect("", db.uri().c_str(), "", ""); };
    ASSERT_TRUE(connect());
    ASSERT_TRUE(lookUp());
    // The statement runs in a forked child that inherits the open connection. The lookup must come
    // before lastError(), which reports on it, and Disconnect before the new connect. _Exit
    // carries the verdict as exit code 0 or 1 without running exit handlers inherited from the
    // parent.
    EXPECT_EXIT(
        {
            const bool refused = !lookUp() && contains(lastError(), "forked from");
            const bool afresh = QELT_Disconnect() && lastError().empty() && connect() && lookUp();
            std::_Exit(refused && afresh ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The child's disconnect and reconnect must not have ended the session the parent still holds.
    EXPECT_TRUE(lookUp()) << "the parent's connection: " << lastError();
    EXPECT_TRUE(QELT_Disconnect());
}
