// Output that cannot be written is a failure: every command, the help and the
// version, with standard output on a full disk or closed, exits 1 and says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fixture.h"
#include "ToolRun.h"

using qelttest::Output;
using qelttest::runTool;
using qelttest::TempDir;
using qelttest::ToolRun;

TEST(ToolOutput, AnOutputThatCannotBeWrittenFailsTheCommand) {
    TempDir dir;
    const std::string csv = dir.file("f.csv");
    qelttest::writeFile(csv, "ecu,method_code,raw_code,label,type,status,position,help\n7,X1,0001,one,1,1,,\n");
    const struct Case {
        std::vector<std::string> args;
        // With an output that takes nothing, or none written at all.
        int status;
        std::string says;
    } cases[] = {
        {{"--help"}, 1, "cannot write the output"},
        {{"--version"}, 1, "cannot write the output"},
        {{"lookup", "--help"}, 1, "cannot write the output"},
        {{"lookup", "--db", QELT_SAMPLE_DB, "--ecu", "101", "P0100"}, 1, "cannot write the output"},
        {{"lookup", "--db", QELT_SAMPLE_DB, "--ecu", "101", "--json", "P0100"}, 1, "cannot write the output"},
        {{"lookup", "--db", QELT_SAMPLE_DB, "--ecu", "101", "--uds-response", "59 02 FF 01 00 00 09"},
         1,
         "cannot write the output"},
        {{"import", "{db}", csv}, 1, "cannot write the output"},
#ifdef QELT_ODX_SAMPLES
        {{"odx", "list", QELT_ODX_SAMPLES "engine.odx-d"}, 1, "cannot write the output"},
#endif
        // Nothing goes to standard output: nothing fails.
        {{"init", "{new}"}, 0, ""},
        {{"optimize", "{db}"}, 0, ""},
        // A failure keeps its status and its message.
        {{"lookup", "--db", dir.file("none.db"), "--ecu", "1", "X"}, 1, "no such database file"},
        {{"lookup", "--ecu", "1"}, 2, "--db is required"},
    };
    const struct {
        Output output;
        const char* cause;
    } outputs[] = {{Output::Full, "No space left on device"}, {Output::Closed, "Bad file descriptor"}};
    int made = 0;
    for (const auto& output : outputs) {
        for (const Case& c : cases) {
            const std::string db = dir.file("f" + std::to_string(made) + ".db");
            const std::string fresh = dir.file("new" + std::to_string(made) + ".db");
            ++made;
            ASSERT_EQ(runTool({"init", db}).status, 0);
            std::vector<std::string> args = c.args;
            for (std::string& arg : args) {
                arg = arg == "{db}" ? db : arg == "{new}" ? fresh : arg;
            }
            SCOPED_TRACE(output.cause + std::string(": qelt ") + args[0] + " " + (args.size() > 1 ? args[1] : ""));
            const ToolRun run = runTool(args, "", {}, output.output);
            EXPECT_EQ(run.status, c.status) << run.err;
            if (c.says.empty()) {
                EXPECT_EQ(run.err, "");
            } else {
                EXPECT_NE(run.err.find("qelt: " + c.says), std::string::npos) << run.err;
            }
            if (c.says == "cannot write the output") {
                EXPECT_NE(run.err.find(std::string(": ") + output.cause + "\n"), std::string::npos) << run.err;
            }
        }
    }
    // Closed, the output never lands in a file the tool opened in its place.
    const ToolRun run = runTool({"import", dir.file("f0.db"), csv}, "", {}, Output::Closed);
    EXPECT_EQ(run.status, 1);
    const ToolRun lookup = runTool({"lookup", "--db", dir.file("f0.db"), "--ecu", "7", "--json", "X1"});
    EXPECT_EQ(lookup.status, 0) << lookup.err;
}
