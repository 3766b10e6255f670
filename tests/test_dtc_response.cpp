// qelt lookup --uds-response / --obd-response: an ECU's bytes in, wording out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fixture.h"
#include "ToolRun.h"

using qelttest::runTool;
using qelttest::TempDir;
using qelttest::ToolRun;

namespace {

// Raw codes as the ODX import writes them: 6 hex digits for UDS, 4 for OBD.
std::string responseDb(const TempDir& dir) {
    std::string db = dir.file("faults.db");
    qelttest::createFaultDb(db, {{7, "P0A7D-01", "0A7D01", "Battery pack degraded"},
                                 {7, "P0171", "0171", "System too lean"},
                                 {7, "U0100-87", "C10087", "Lost communication with engine"},
                                 {8, "P0A7D-01", "0A7D01", "Other ECU"}});
    return db;
}

TEST(DtcResponse, AnswersEachDtcOfAResponse) {
    TempDir dir;
    const std::string db = responseDb(dir);
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"--uds-response", "59 02 FF 0A 7D 01 2F 12 34 56 08"},
         "CODE    DISPLAY   FOUND  LABEL                  DTC-STATUS  STATUS-BITS\n"
         "0A7D01  P0A7D-01  yes    Battery pack degraded  2F          "
         "testFailed,testFailedThisOperationCycle,pendingDTC,confirmedDTC,testFailedSinceLastClear\n"
         "123456  P1234-56  no                            08          confirmedDTC\n"},
        {{"--uds-response", "590F09C1008780"},
         "CODE    DISPLAY   FOUND  LABEL                           DTC-STATUS  STATUS-BITS\n"
         "C10087  U0100-87  yes    Lost communication with engine  80          warningIndicatorRequested\n"},
        {{"--uds-response", "59 0A FF"}, "no DTC in the response\n"},
        {{"--uds-response", "59 42 33 FF 1E 04 20 0A 7D 01 2F"},
         "CODE    DISPLAY   FOUND  LABEL                  DTC-STATUS  STATUS-BITS\n"
         "0A7D01  P0A7D-01  yes    Battery pack degraded  2F          "
         "testFailed,testFailedThisOperationCycle,pendingDTC,confirmedDTC,testFailedSinceLastClear\n"},
        // With the count byte (CAN), also padded to its frame, and without it, padded with 0000.
        {{"--obd-response", "43 02 01 71 C1 00"},
         "CODE  DISPLAY  FOUND  LABEL\n0171  P0171    yes    System too lean\nC100  U0100    no\n"},
        {{"--obd-response", "43 01 01 71 00 00 00"},
         "CODE  DISPLAY  FOUND  LABEL\n0171  P0171    yes    System too lean\n"},
        {{"--obd-response", "47 01 71 01 13 00 00"},
         "CODE  DISPLAY  FOUND  LABEL\n0171  P0171    yes    System too lean\n0113  P0113    no\n"},
        {{"--uds-response", "59 02 FF 0A 7D 01 00", "--json"},
         "[\n  {\n    \"code\": \"0A7D01\",\n    \"display\": \"P0A7D-01\",\n    \"found\": true,\n"
         "    \"label\": \"Battery pack degraded\",\n    \"help\": \"\",\n    \"dtc_status\": 0,\n"
         "    \"dtc_status_bits\": []\n  }\n]\n"},
        {{"--obd-response", "43 00", "--json"}, "[]\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"lookup", "--db", db, "--ecu", "7"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, 0) << c.args[1] << ": " << run.err;
        EXPECT_EQ(run.out, c.out) << c.args[1];
        EXPECT_EQ(run.err, "") << c.args[1];
    }
}

TEST(DtcResponse, AMalformedResponseIsAUsageErrorSayingWhere) {
    TempDir dir;
    const std::string db = responseDb(dir);
    struct Case {
        const char* option;
        const char* hex;
        const char* err;
    };
    const Case cases[] = {
        {"--uds-response", "7F 19 31", "byte 1 is 7F, not 59 (a positive ReadDTCInformation response)"},
        {"--uds-response", "59 02", "ends after byte 2: a response has a sub-function and an availability mask first"},
        {"--uds-response", "59 04 FF", "byte 2, sub-function 04, is not 02, 0A, 0F, 13, 15, 17 or 42"},
        {"--uds-response", "59 02 FF 0A 7D 01 2F 0A 7D",
         "the record at byte 8 is cut: 2 of its 4 bytes (3 DTC bytes, status)"},
        {"--uds-response", "59 02 FF 0A 7D 01 2", "byte 7 (at character 19) has one hex digit, not two"},
        {"--uds-response", "59 02 FF 0A 7D 01 2G", "character 20 is not a hex digit"},
        {"--uds-response", "59 02 F F", "byte 3 (at character 7) has one hex digit, not two"},
        {"--uds-response", "0x59", "character 2 is not a hex digit"},
        {"--uds-response", "  ", "no bytes"},
        {"--uds-response", "", "no bytes"},
        {"--obd-response", "", "no bytes"},
        {"--obd-response", "59 01 71", "byte 1 is 59, not 43, 47 or 4A (a mode 03, 07 or 0A response)"},
        {"--obd-response", "43 03 01 71", "byte 2 counts 3 DTCs, but 1 are there"},
        {"--obd-response", "43 01 01 71 01 72", "byte 2 counts 1 DTCs, but byte 5 after them is 01, not 00 padding"},
    };
    for (const Case& c : cases) {
        // Codes on standard input, which a response given with no bytes must not fall back to.
        const ToolRun run = runTool({"lookup", "--db", db, "--ecu", "7", c.option, c.hex}, "P0171\n");
        EXPECT_EQ(run.status, 2) << c.hex;
        EXPECT_EQ(run.out, "") << c.hex;
        EXPECT_EQ(run.err, std::string("qelt: ") + c.option + ": " + c.err + "\n") << c.hex;
    }
}

TEST(DtcResponse, TakesNoCodesAndNoOtherWayOfLookingUp) {
    TempDir dir;
    const std::string db = responseDb(dir);
    for (const std::vector<std::string>& extra :
         std::vector<std::vector<std::string>>{{"--raw"}, {"--classes"}, {"P0171"}, {"--obd-response", "43 01 71"}}) {
        std::vector<std::string> args = {"lookup", "--db", db, "--ecu", "7", "--uds-response", "59 02 FF 0A 7D 01 2F"};
        args.insert(args.end(), extra.begin(), extra.end());
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, 2) << extra[0];
        EXPECT_NE(run.err.find("excludes"), std::string::npos) << run.err;
    }
}

}  // namespace
