// ODX and PDX samples imported into the test server answer as they answer
// from an SQLite file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fixture.h"
#include "PgFixture.h"
#include "ToolRun.h"

using qelttest::PgDatabase;
using qelttest::PgTest;
using qelttest::runTool;
using qelttest::TempDir;
using qelttest::ToolRun;

// Each sample goes through the same init and import twice, once into an SQLite file and once into
// a server database. Each lookup then runs against both, with the file's output as the reference
// the server must match exactly.
TEST_F(PgTest, OdxImportOnTheServerAnswersAsOnAFile) {
    struct Case {
        std::string sample;
        std::vector<std::string> options;
        // Lookup arguments after --ecu, each run on both databases.
        std::vector<std::vector<std::string>> lookups;
    };
    // The number after the equals sign in an import option is the one its lookups start with:
    // EngineBase=1 is asked as "1", BodyBase=5 as "5". Change them together.
    const Case cases[] = {
        {"engine.odx-d",
         {"--ecu", "EngineBase=1", "--ecu", "Engine2=2", "--help-sdg", "Help", "--position-sdg", "where", "--level-as",
          "type"},
         {{"1", "--raw", "0A7D01", "FFFFFF", "0171", "C10087", "030000"},
          {"2", "--classes", "P0A7D-01", "P0300-00", "U0100-87", "P0171"},
          {"2", "--json", "P0A7D-01", "P0300-00"},
          {"1", "--uds-response", "59 02 FF 0A 7D 01 2F FF FF FF 08"}}},
        {"body.pdx",
         {"--ecu", "BodyBase=5"},
         {{"5", "--uds-response", "59 02 FF 92 34 F0 09 C1 00 87 01"}, {"5", "--raw", "--json", "9234F0", "C10087"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        TempDir dir;
        const std::string file = dir.file("faults.db");
        PgDatabase server;
        // Both databases get identical arguments apart from their address, and a failed step ends
        // the test, since lookups on a half-filled database would compare nothing useful.
        for (const std::string& db : {file, server.uri()}) {
            ASSERT_EQ(runTool({"init", db}).status, 0);
            std::vector<std::string> args = {"import", db, QELT_ODX_SAMPLES + c.sample};
            args.insert(args.end(), c.options.begin(), c.options.end());
            const ToolRun run = runTool(args);
            ASSERT_EQ(run.status, 0) << run.err;
        }
        for (const std::vector<std::string>& lookup : c.lookups) {
            // Item 0 is the ECU, so item 1, such as "--raw", labels a failure; a lookup needs at
            // least two items.
            SCOPED_TRACE(lookup.at(1));
            // "--ecu" stays last so that the lookup's first item becomes its value.
            std::vector<std::string> onFile = {"lookup", "--db", file, "--ecu"};
            onFile.insert(onFile.end(), lookup.begin(), lookup.end());
            std::vector<std::string> onServer = onFile;
            // Index 2 is the value after "--db"; it moves if arguments are put before it.
            onServer[2] = server.uri();
            const ToolRun fromFile = runTool(onFile);
            const ToolRun fromServer = runTool(onServer);
            ASSERT_EQ(fromFile.status, 0) << fromFile.err;
            EXPECT_EQ(fromServer.status, 0) << fromServer.err;
            EXPECT_EQ(fromServer.out, fromFile.out);
            // Equal answers that find nothing would prove nothing.
            EXPECT_TRUE(fromFile.out.find(" yes ") != std::string::npos ||
                        fromFile.out.find("\"found\": true") != std::string::npos)
                << fromFile.out;
        }
    }
}
