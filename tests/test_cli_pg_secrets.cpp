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
    EXPECT_EQ(uri.rfind(given, 0), 0u) << uri;
    return scheme + uri.substr(given.size());
}

}  // namespace

TEST_F(PgTest, ToolTakesTheServerSchemesInAnyCase) {
    PgDatabase faults({{1, "M1", "R1", "one"}});
    ToolRun run = runTool({"lookup", "--db", withScheme(faults.uri(), "PostgreSQL://"), "--ecu", "1", "M1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("one"), std::string::npos) << run.out;

    PgDatabase bare;
    run = runTool({"init", withScheme(bare.uri(), "POSTGRES://")});
    EXPECT_EQ(run.status, 0) << run.err;
    run = runTool({"lookup", "--db", bare.uri(), "--ecu", "1", "M1"});
    EXPECT_EQ(run.status, 0) << "init made the tables: " << run.err;
}
