// The qelt tool never shows a password in a database name, whatever the
// name turns out to name, and never goes on without one from a password file
// that gives none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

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

TEST(ToolSecrets, APasswordFileThatGivesNoPasswordIsAnError) {
    TempDir dir;
    qelttest::writeFile(dir.file("empty"), "");
    qelttest::writeFile(dir.file("blank"), "\r\nsecond line\n");
    struct Case {
        std::string file;
        std::string cause;
    };
    std::vector<Case> cases = {
        {dir.path(), "it is a folder"},
        {dir.file("missing"), "No such file or directory"},
        {dir.file("empty"), "its first line is empty"},
        {dir.file("blank"), "its first line is empty"},
    };
#ifndef _WIN32
    // Root reads any file, so only another user can see this one refused.
    if (geteuid() != 0) {
        qelttest::writeFile(dir.file("unreadable"), "secret\n");
        chmod(dir.file("unreadable").c_str(), 0);
        cases.push_back({dir.file("unreadable"), "Permission denied"});
    }
#endif
    for (const Case& c : cases) {
        const ToolRun run =
            runTool({"lookup", "--db", QELT_SAMPLE_DB, "--ecu", "101", "--password-file", c.file, "P0100"});
        EXPECT_EQ(run.status, 2) << c.file;
        EXPECT_NE(run.err.find("password file " + c.file), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
    }
}

TEST(ToolSecrets, ArgumentsRepeatedInMessagesAreShownWithoutTheirPassword) {
    const std::string uri = "postgresql://reader:" + kSecret + "@127.0.0.1/db";
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"import", QELT_SAMPLE_DB, QELT_SAMPLE_CSV, uri}, 1},  // cannot read the "file"
        {{"lookup", "--db", QELT_SAMPLE_DB, "--ecu", uri, "P0100"}, 2},
        {{"init", "faults.db", "host=h password=" + kSecret}, 2},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err.find(kSecret), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("***"), std::string::npos) << run.err;
    }
}
