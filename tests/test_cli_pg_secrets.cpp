// The qelt tool on server names: which names reach the server, and what its
// messages show of them and of the password.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PgFixture.h"
#include "ToolRun.h"

using qelttest::PgDatabase;
using qelttest::PgTest;
using qelttest::runTool;
using qelttest::ToolRun;

namespace {

// The URI with its "postgresql://" scheme written as scheme.
std::string withScheme(const std::string& uri, const std::string& scheme) {
    const std::string given = "postgresql://";
    // Searching from position 0 matches only a prefix. The check does not stop the test, so the 13
    // characters of the scheme are cut off even when it fails.
    EXPECT_EQ(uri.rfind(given, 0), 0u) << uri;
    return scheme + uri.substr(given.size());
}

}  // namespace

TEST_F(PgTest, ToolTakesTheServerSchemesInAnyCase) {
    PgDatabase faults({{1, "M1", "R1", "one"}});
    ToolRun run = runTool({"lookup", "--db", withScheme(faults.uri(), "PostgreSQL://"), "--ecu", "1", "M1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("one"), std::string::npos) << run.out;

    // No faults are loaded here, so the lookup through the unchanged URI exits 0 only if init
    // reached this same server under the upper-case scheme.
    PgDatabase bare;
    run = runTool({"init", withScheme(bare.uri(), "POSTGRES://")});
    EXPECT_EQ(run.status, 0) << run.err;
    run = runTool({"lookup", "--db", bare.uri(), "--ecu", "1", "M1"});
    EXPECT_EQ(run.status, 0) << "init made the tables: " << run.err;
}

TEST_F(PgTest, ToolKeepsTheServersMessageWholeWhateverThePassword) {
    PgDatabase faults(std::vector<qelttest::Fault>{});
    // Passwords that are words of the message: the user name, a letter.
    for (const std::string& wrong : {user(), std::string("e")}) {
        const ToolRun run = runTool({"lookup", "--db", faults.uri(), "--user", user(), "--ecu", "1", "M1"}, "",
                                    {"QELT_PASSWORD=" + wrong});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("connection to server at \"127.0.0.1\""), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("password authentication failed for user \"" + user() + "\""), std::string::npos)
            << run.err;
    }
}

TEST(ToolServerNames, AnUnencodedAtOrSlashInThePasswordIsRefusedUnshown) {
    const std::string secret = "S3cr3t-9K";
    struct Case {
        std::string password;
        std::string cause;
    } cases[] = {
        {"p@" + secret, "percent-encode @ as %40"},
        {secret + "/x", "percent-encode @ as %40 (and / as %2F)"},
        {"p%40" + secret, "cannot connect to postgresql://reader@127.0.0.1:1/db"},
    };
    for (const Case& c : cases) {
        const std::string uri = "postgresql://reader:" + c.password + "@127.0.0.1:1/db";
        const ToolRun run = runTool({"lookup", "--db", uri, "--ecu", "1", "M1"});
        SCOPED_TRACE(uri);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
        // Looking for the secret alone, not the whole password, also catches a message that shows
        // just the piece after the @ or before the slash.
        EXPECT_EQ(run.err.find(secret), std::string::npos) << run.err;
    }
}
