// The qelt tool never shows a password in a database name, whatever the
// name turns out to name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fixture.h"
#include "ToolRun.h"

using qelttest::runTool;
using qelttest::TempDir;
using qelttest::ToolRun;

namespace {

const std::string kSecret = "S3cr3t-9K";

}  // namespace

TEST(ToolSecrets, DatabaseNamesAreShownWithoutTheirPassword) {
    TempDir dir;
    // A file path may look like a libpq string; the file works as any other.
    const std::string file = dir.file("password=" + kSecret + ".db");
    const std::string other = dir.file("other password=" + kSecret + ".db");
    qelttest::execSql(other, "CREATE TABLE t (x INTEGER)");
    const std::string url = "reader:" + kSecret + "@127.0.0.1";
    struct Case {
        std::string command;
        std::string name;
        int status;
        std::string cause;
    } cases[] = {
        {"lookup", "host=127.0.0.1 dbname=faults user=reader password=" + kSecret, 1,
         "no such database file: host=127.0.0.1 dbname=faults user=reader password=***"},
        {"lookup", " postgresql://" + url + "/db", 1, "reader:***@127.0.0.1"},
        {"lookup", "postgresql:/" + url + "/db", 1, "no such database file"},
        {"lookup", "PostgreSQL://" + url + ":1/db", 1, ""},
        {"lookup", other, 1, "not a fault database"},
        {"init", "pgsql://" + url + "/db", 1, "cannot create pgsql://reader:***@127.0.0.1/db"},
        {"init", file, 0, ""},
        {"import", file, 0, ""},
        {"import", other, 1, "not a fault database"},
        {"import", "pgsql://" + url + "/db", 1, "no such database file"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {c.command, c.name};
        if (c.command == "lookup") {
            args = {"lookup", "--db", c.name, "--ecu", "1", "P0100"};
        } else if (c.command == "import") {
            args.emplace_back(QELT_SAMPLE_CSV);
        }
        const ToolRun run = runTool(args);
        SCOPED_TRACE(c.command + " " + c.name);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(kSecret), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find(kSecret), std::string::npos) << run.out;
    }
}
