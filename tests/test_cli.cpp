// The qelt tool, run as a program on real database files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#endif

#include "CsvReader.h"
#include "FaultCsv.h"
#include "Fixture.h"
#include "ToolRun.h"
#include "qelt_sqlite3.h"

using nlohmann::json;
using qelttest::countRows;
using qelttest::runTool;
using qelttest::TempDir;
using qelttest::ToolRun;

namespace {

// The path is set when the tests are built. The database is shared by many tests, so a command
// that could change it belongs on a copy; the imports that name it here are ones that must fail.
const char* const kSample = QELT_SAMPLE_DB;

// Runs a lookup that must succeed and gives its parsed results. Standard error must be empty too,
// so a warning fails the test even when the exit status is 0. Text that is not JSON makes parse
// throw, which ends the test.
json lookupJson(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"lookup", "--json"});
    const ToolRun run = runTool(args, input);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return json::parse(run.out);
}

// Reads the bytes without changing line ends, so that two readings show whether a file was
// touched. A file that cannot be opened gives an empty text.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A database made by init, then loaded from csv by import.
std::string importedDb(const TempDir& dir, const std::string& csv) {
    // Both files stay in dir under fixed names: f.db is the result and f.csv its source, which a
    // test may import again.
    std::string db = dir.file("f.db");
    qelttest::writeFile(dir.file("f.csv"), csv);
    EXPECT_EQ(runTool({"init", db}).status, 0);
    const ToolRun run = runTool({"import", db, dir.file("f.csv")});
    EXPECT_EQ(run.status, 0) << run.err;
    return db;
}

const char* const kHeader = "ecu,method_code,raw_code,label,type,status,position,help\n";

std::string repeated(const std::string& text, std::size_t times) {
    std::string out;
    // The memory is reserved once, since some callers build texts of several megabytes.
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// The ASCII text in UTF-16 or UTF-32, in either byte order.
std::string wide(const std::string& text, std::size_t width, bool bigEndian) {
    std::string out;
    for (const char c : text) {
        std::string unit(width, '\0');
        // Each character fills one unit whose other bytes are zero. At width 2, "e" becomes 65 00
        // in little-endian order and 00 65 in big-endian order. No byte-order mark is added;
        // callers put one in front where the case needs it.
        unit[bigEndian ? width - 1 : 0] = c;
        out += unit;
    }
    return out;
}

// Only for naming a case in a failure message. Arguments are not quoted, so the text is not fit to
// be run by a shell.
std::string commandLine(const std::vector<std::string>& args) {
    std::string command = "qelt";
    for (const std::string& arg : args) {
        command += " " + arg;
    }
    return command;
}

}  // namespace

TEST(Tool, TablePrintsOneAlignedRowPerCodeInOrder) {
    // A known code, an unknown one, then one code twice: the table must neither sort nor merge
    // them.
    const ToolRun run = runTool({"lookup", "--db", kSample, "--ecu", "101", "P0171", "P9999", "P0100", "P0100"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) {
        rows.push_back(line);
    }
    // The header and four codes make five lines.
    ASSERT_EQ(rows.size(), 5u) << run.out;
    // Finding the text at position 0 checks how the row begins and leaves the columns after the
    // label open. The next row is compared whole, so a code not found must also end without
    // trailing spaces.
    EXPECT_EQ(rows[1].find("P0171  yes    System too lean, bank 1 (fuel trim at its \"rich\" limit)"), 0u) << run.out;
    EXPECT_EQ(rows[2], "P9999  no");
    EXPECT_EQ(rows[3], rows[4]) << "a code given twice is answered twice";
    // The label column is taken from the header instead of a fixed number. Both labels must start
    // there, which shows that the columns line up.
    const std::size_t labelColumn = rows[0].find("LABEL");
    EXPECT_EQ(rows[3].find("Mass air flow sensor circuit fault"), labelColumn);
    EXPECT_EQ(rows[1].find("System too lean"), labelColumn);
}

TEST(Tool, JsonTellsUnknownCodesFromEmptyLabels) {
    // Each case looks up one code. P0199 carries the point: for ECU 102 it is found with an empty
    // label, for ECU 101 it is not found, and in a table the two would look alike. P0101 has a
    // different label for each of the two ECUs.
    struct Case {
        std::vector<std::string> args;
        std::string code;
        bool found;
        std::string label;
        int status;
        int type;
        // The three ways to look up differ in what they give: the plain one neither help nor
        // address, --classes both, --raw help only. A null says that the interface does not give
        // the field; an empty text says that the field is empty.
        json help;     // null when the interface gives no help text
        json address;  // null when the interface gives no address
    } cases[] = {
        {{"--ecu", "101"},
         "P0171",
         true,
         "System too lean, bank 1 (fuel trim at its \"rich\" limit)",
         2,
         1,
         nullptr,
         nullptr},
        {{"--ecu", "101"},
         "P0101",
         true,
         "Mass air flow sensor signal out of range or implausible",
         1,
         2,
         nullptr,
         nullptr},
        {{"--ecu", "102"},
         "P0101",
         true,
         "Air mass meter reading implausible against the boost pressure model",
         1,
         2,
         nullptr,
         nullptr},
        {{"--ecu", "102", "--classes"},
         "P0217",
         true,
         "Engine overheating",
         2,
         2,
         "Stop the engine.\nCheck the coolant level only once the engine has cooled down.",
         ""},
        {{"--ecu", "101", "--classes"},
         "P0301",
         true,
         "Misfire detected, cylinder 1",
         2,
         1,
         "Swap the coil with a neighbouring cylinder and see whether the fault follows.",
         "CYL1"},
        {{"--ecu", "101", "--raw"},
         "0171",
         true,
         "System too lean, bank 1 (fuel trim at its \"rich\" limit)",
         2,
         1,
         "Look for intake leaks, a weak fuel pump or a dirty air flow sensor.",
         nullptr},
        {{"--ecu", "101", "--raw"}, "P0171", false, "", 0, 0, nullptr, nullptr},
        {{"--ecu", "102"}, "P0199", true, "", 0, 0, nullptr, nullptr},
        {{"--ecu", "102", "--raw"}, "0199", true, "", 0, 0, "", nullptr},
        {{"--ecu", "101"}, "P0199", false, "", 0, 0, nullptr, nullptr},
        {{"--ecu", "201"}, "P0100", false, "", 0, 0, nullptr, nullptr},
        {{"--ecu", "999"}, "U0100", false, "", 0, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // The options of the case come first and the code last, where the tool takes its codes.
        args.insert(args.end(), {"--db", kSample, c.code});
        const json results = lookupJson(args);
        ASSERT_EQ(results.size(), 1u);
        const json& r = results[0];
        SCOPED_TRACE(c.args[1] + " " + c.code);
        EXPECT_EQ(r["code"], c.code);
        EXPECT_EQ(r["found"], c.found);
        if (c.found) {
            EXPECT_EQ(r["label"], c.label);
            EXPECT_EQ(r["status"], c.status);
            EXPECT_EQ(r["type"], c.type);
            EXPECT_EQ(r["help"], c.help);
            EXPECT_EQ(r["address"], c.address);
        } else {
            // For a code not found the keys remain and hold null, so a reader of the JSON can tell
            // "no answer" from an empty label or status 0.
            for (const char* key : {"label", "status", "type", "help", "address"}) {
                EXPECT_TRUE(r[key].is_null()) << key;
            }
        }
    }
}

TEST(Tool, SampleDatabaseGivesTheLabelsOfTheCsv) {
    // The CSV is read here with the tool's own reader and compared with what lookups in the sample
    // database give. A sample that no longer agrees with its CSV fails here.
    std::ifstream in(QELT_SAMPLE_CSV, std::ios::binary);
    qeltcli::CsvReader reader(in, "faults.csv");
    qeltcli::CsvRecord record;
    // The first record is the header; FaultCsv takes from it where each column stands.
    ASSERT_TRUE(reader.next(record));
    const qeltcli::FaultCsv columns(record, "faults.csv");
    // Rows are grouped by ECU because a lookup asks about one ECU at a time. Each group keeps the
    // order of the file.
    std::map<long, std::vector<qeltcli::FaultRow>> byEcu;
    while (reader.next(record)) {
        const qeltcli::FaultRow row = columns.row(record);
        byEcu[row.ecu].push_back(row);
    }
    // Guards against a test that passes because little or nothing was read.
    ASSERT_GE(byEcu.size(), 3u);
    for (const auto& [ecu, rows] : byEcu) {
        std::string codes;
        for (const qeltcli::FaultRow& row : rows) {
            // One code per line for standard input. A row without a method code would add a blank
            // line, which gives no result, and the sizes compared below would differ.
            codes += row.methodCode + "\n";
        }
        // --classes is used since it is the way by method code that gives help and address as
        // well.
        const json results = lookupJson({"--db", kSample, "--ecu", std::to_string(ecu), "--classes"}, codes);
        ASSERT_EQ(results.size(), rows.size());
        // Results come in the order of the codes, so result i belongs to row i.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(std::to_string(ecu) + " " + rows[i].methodCode);
            EXPECT_EQ(results[i]["found"], true);
            EXPECT_EQ(results[i]["label"], rows[i].label);
            EXPECT_EQ(results[i]["status"], rows[i].status);
            EXPECT_EQ(results[i]["type"], rows[i].type);
            EXPECT_EQ(results[i]["help"], rows[i].help);
            EXPECT_EQ(results[i]["address"], rows[i].position);
        }
    }
}

// The sample holds UDS faults as an ODX import stores them: the display form
// as the method code, the 3 bytes in hex as the raw code. A response that
// names each finds it, under its display form, and the README's example
// answers what the README shows.
TEST(Tool, SampleAnswersUdsResponses) {
    sqlite3* db = nullptr;
    // The expected values are read straight from the database with SQLite, not through the tool
    // under test.
    ASSERT_EQ(sqlite3_open_v2(kSample, &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT e.ECUID, f.FAUCODEECU, f.FAUCODEMETHOD, f.FAULIB FROM FAULT f JOIN I_ECUFAU e "
                                 "ON e.FAUID = f.FAUID WHERE length(f.FAUCODEECU) = 6 ORDER BY e.ECUID, f.FAUID",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    std::map<std::string, std::vector<std::vector<std::string>>> byEcu;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < 4; ++c) {
            // SQLite owns the text and may free it at the next step, so each value is copied into
            // the row at once.
            row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)));
        }
        byEcu[row[0]].push_back(row);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    ASSERT_FALSE(byEcu.empty());
    for (const auto& [ecu, rows] : byEcu) {
        // The response starts with service 59, sub-function 02 and the status mask FF. Each fault
        // then adds its three bytes and a status byte, so raw code 0A7D01 becomes " 0A7D01 08".
        // Here the three bytes are written as one group of digits.
        std::string response = "59 02 FF";
        for (const auto& row : rows) {
            response += " " + row[1] + " 08";
        }
        const json results = lookupJson({"--db", kSample, "--ecu", ecu, "--uds-response", response});
        ASSERT_EQ(results.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(ecu + " " + rows[i][1]);
            // The code is the raw code as the response gives it, while the display form has to
            // equal the method code stored for the same fault.
            EXPECT_EQ(results[i]["code"], rows[i][1]);
            EXPECT_EQ(results[i]["display"], rows[i][2]);
            EXPECT_EQ(results[i]["found"], true);
            EXPECT_EQ(results[i]["label"], rows[i][3]);
        }
    }
    // The bytes are written one by one here. After 59 02 FF come two records: 0A 7D 01 with status
    // 2F, and 12 34 56 with status 08.
    const ToolRun run =
        runTool({"lookup", "--db", kSample, "--ecu", "401", "--uds-response", "59 02 FF 0A 7D 01 2F 12 34 56 08"});
    EXPECT_EQ(run.status, 0) << run.err;
    // 2F is 0010 1111 in binary, so bits 0 to 3 and bit 5 are set and five names are printed; 08
    // is bit 3 alone. The second code is not in the database, yet its display form and status are
    // shown because they come from the response.
    EXPECT_EQ(run.out,
              "CODE    DISPLAY   FOUND  LABEL                  DTC-STATUS  STATUS-BITS\n"
              "0A7D01  P0A7D-01  yes    Battery pack degraded  2F          "
              "testFailed,testFailedThisOperationCycle,pendingDTC,confirmedDTC,testFailedSinceLastClear\n"
              "123456  P1234-56  no                            08          confirmedDTC\n");
}

TEST(Tool, ManyCodesKeepTheirOrderAcrossLibraryCalls) {
    TempDir dir;
    std::vector<qelttest::Fault> faults;
    // Code, label and help all carry the number i, so an answer placed on the wrong code shows at
    // once.
    for (int i = 0; i < 2500; ++i) {
        const std::string code = "C" + std::to_string(i);
        faults.push_back({1, code, "R" + std::to_string(i), "label " + code, 1, 2, {}, "help " + code});
    }
    qelttest::createFaultDb(dir.file("many.db"), faults);
    // Backwards, with an unknown code every 500: each batch of the lookup must land on its own codes.
    std::string input;
    for (int i = 2499; i >= 0; --i) {
        // For i = 2000, 1500, 1000, 500 and 0 the code begins with X and exists nowhere, which
        // makes five unknown codes. One answer lost or added at such a place would shift all those
        // after it.
        input += (i % 500 == 0 ? "X" : "C") + std::to_string(i) + "\n";
    }
    // The same input goes through both lookups by method code; the empty text stands for the plain
    // one, which takes no option.
    for (const char* via : {"", "--classes"}) {
        std::vector<std::string> args = {"--db", dir.file("many.db"), "--ecu", "1"};
        if (*via != '\0') {
            args.emplace_back(via);
        }
        const json results = lookupJson(args, input);
        ASSERT_EQ(results.size(), 2500u) << via;
        for (std::size_t n = 0; n < results.size(); ++n) {
            // The input ran backwards, so result 0 belongs to code 2499 and result 499 to number
            // 2000, the first unknown one.
            const int i = 2499 - static_cast<int>(n);
            if (i % 500 == 0) {
                EXPECT_EQ(results[n]["found"], false) << via << " " << i;
            } else {
                EXPECT_EQ(results[n]["label"], "label C" + std::to_string(i)) << via;
            }
        }
    }
}

TEST(Tool, CodesComeFromStandardInputWhenNoneAreGiven) {
    // The input mixes a CRLF line, a blank line, an LF line and a last line with no line end. The
    // blank one is skipped and the CR is not part of the code, which leaves three results.
    const json results = lookupJson({"--db", kSample, "--ecu", "301"}, "U0100\r\n\nU9999\nU0001");
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0]["label"], "Lost communication with the engine control unit");
    EXPECT_EQ(results[1]["found"], false);
    EXPECT_EQ(results[2]["label"], "High-speed CAN bus fault");
}

TEST(Tool, EverySubcommandHasHelpInUsersWords) {
    const std::vector<std::string> commands = {"lookup", "init", "import", "odx", "optimize"};
    // Names from inside the library and the tool mean nothing to a user.
    const std::vector<std::string> internal = {"InfosDefauts", "UnDefaut", "CDataBase",    "CTable",
                                               "PCodeBrut",    "QELT_Get", "QELT_Connect", "fast layout"};
    // The top level and the nested "odx list" are added by hand; the loop below adds the help of
    // each subcommand.
    std::vector<std::vector<std::string>> helps = {{"--help"}, {"odx", "list", "--help"}};
    for (const std::string& command : commands) {
        helps.push_back({command, "--help"});
    }
    for (const std::vector<std::string>& args : helps) {
        const ToolRun run = runTool(args);
        SCOPED_TRACE(commandLine(args));
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.out.find("Usage: qelt"), std::string::npos) << run.out;
        for (const std::string& name : internal) {
            EXPECT_EQ(run.out.find(name), std::string::npos) << run.out;
        }
    }
    const ToolRun top = runTool({"--help"});
    for (const std::string& command : commands) {
        // Two spaces before the name and one after match its entry in the list of commands, not a
        // mention of the word in a sentence.
        EXPECT_NE(top.out.find("  " + command + " "), std::string::npos) << top.out;
    }
}

TEST(Tool, FailuresPrintOneLineNamingTheCause) {
    TempDir dir;
    // Three files that fail in different ways: no bytes at all, text that is not a database, and a
    // real SQLite database whose FAULT table has the wrong columns. Each needs its own message.
    qelttest::writeFile(dir.file("empty.db"), "");
    qelttest::writeFile(dir.file("text.db"), "ecu,method_code\n1,P0100\n");
    qelttest::execSql(dir.file("other.db"), "CREATE TABLE FAULT (X INTEGER)");
    const std::string sample = kSample;
    // Status 2 stands for a command that is refused as given, status 1 for a file or database that
    // cannot be used. The numbers sit just past the limits: 2147483648 is one more than a 32-bit
    // signed integer holds, 65 and 32 bytes are one more than the longest method and raw code.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string cause;
    } cases[] = {
        {{}, 2, "subcommand"},
        {{"lookup", "--ecu", "1", "P0100"}, 2, "--db"},
        {{"lookup", "--db", sample, "--ecu", "abc", "P0100"}, 2, "--ecu abc is not an ECU id"},
        {{"lookup", "--db", sample, "--ecu", "-1", "P0100"}, 2, "--ecu -1 is not an ECU id"},
        {{"lookup", "--db", sample, "--ecu", "2147483648", "P0100"}, 2, "is not an ECU id"},
        {{"lookup", "--db", sample, "--ecu", "1", "--raw", "--classes", "P0100"}, 2, "--raw"},
        {{"lookup", "--db", sample, "--ecu", "1"}, 2, "no fault codes"},
        {{"lookup", "--db", sample, "--ecu", "1", ""}, 2, "empty"},
        {{"lookup", "--db", sample, "--ecu", "1", std::string(65, 'P')}, 2, "longer than 64 bytes"},
        {{"lookup", "--db", sample, "--ecu", "1", "--raw", std::string(32, 'R')}, 2, "longer than 31 bytes"},
        {{"lookup", "--db", dir.file("missing.db"), "--ecu", "1", "P0100"}, 1, "no such database file"},
        {{"lookup", "--db", dir.path(), "--ecu", "1", "P0100"}, 1, "is a folder"},
        {{"lookup", "--db", dir.file("empty.db"), "--ecu", "1", "P0100"},
         1,
         "not an SQLite database: the file is empty"},
        {{"lookup", "--db", dir.file("text.db"), "--ecu", "1", "P0100"}, 1, "not an SQLite database"},
        {{"lookup", "--db", dir.file("other.db"), "--ecu", "1", "P0100"}, 1, "not a fault database"},
        {{"lookup", "--db", sample, "--ecu", "1", "--password-file", dir.file("nopw"), "P0100"}, 2, "password file"},
        {{"init"}, 2, "DATABASE"},
        {{"init", dir.file("no/such/folder.db")}, 1, "cannot create"},
        {{"import", sample}, 2, "FILE"},
        {{"import", dir.file("missing.db"), QELT_SAMPLE_CSV}, 1, "no such database file"},
        {{"import", dir.file("other.db"), QELT_SAMPLE_CSV}, 1, "not a fault database"},
        {{"import", sample, dir.file("missing.csv")}, 1, "cannot read"},
        {{"import", sample, dir.path()}, 1, "is a folder"},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(c.args);
        SCOPED_TRACE(commandLine(c.args));
        EXPECT_EQ(run.status, c.status);
        // Nothing goes to standard output on a failure, so a script that reads it cannot take an
        // error for a result.
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
        // The first line break must be the last character, which means one line with an end and no
        // second line.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    }
}

TEST(Tool, PasswordIsNeverTakenFromArgumentsNorShown) {
    TempDir dir;
    qelttest::writeFile(dir.file("pw"), "from-file-7Q\n");
    // The database is missing on purpose: even a lookup whose password is accepted ends with an
    // error, and error messages are where a password could be repeated.
    const std::vector<std::string> lookup = {"lookup", "--db", dir.file("missing.db"), "--ecu", "1", "P0100"};
    // Status 2 means that the option itself is refused, with the password attached or apart.
    // Status 1 means that the password from the environment or the file was taken and the lookup
    // went on to the missing database.
    struct Case {
        std::vector<std::string> extra;
        std::vector<std::string> environment;
        int status;
        std::string secret;
    } cases[] = {
        {{"--password", "argument-3X"}, {}, 2, "argument-3X"},
        {{"--password=argument-3X"}, {}, 2, "argument-3X"},
        {{"--password"}, {}, 2, "argument-3X"},
        {{}, {"QELT_PASSWORD=environment-5Z"}, 1, "environment-5Z"},
        {{"--password-file", dir.file("pw")}, {}, 1, "from-file-7Q"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = lookup;
        // The extra arguments go in before the last one, so that the fault code stays at the end.
        args.insert(args.end() - 1, c.extra.begin(), c.extra.end());
        const ToolRun run = runTool(args, "", c.environment);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err.find(c.secret), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find(c.secret), std::string::npos) << run.out;
    }
    // SQLite has no accounts: a password changes nothing.
    const ToolRun run =
        runTool({"lookup", "--db", kSample, "--ecu", "101", "--user", "u", "--password-file", dir.file("pw"), "P0100"});
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST(Tool, InitMakesAnEmptyFaultDatabaseAndNeverReplacesAFile) {
    TempDir dir;
    const std::string db = dir.file("new.db");
    ASSERT_EQ(runTool({"init", db}).status, 0);
    EXPECT_EQ(countRows(db, "FAULT"), 0);
    EXPECT_EQ(countRows(db, "I_ECUFAU"), 0);
    // The new database can be looked up at once: the code is not found, but the tables are there
    // and the lookup does not fail.
    const json results = lookupJson({"--db", db, "--ecu", "1", "P0100"});
    EXPECT_EQ(results[0]["found"], false);

    // The second file is no database. Together with the one just made it shows that init refuses
    // an existing path whatever it holds.
    qelttest::writeFile(dir.file("taken.db"), "keep me");
    for (const std::string& existing : {db, dir.file("taken.db")}) {
        const std::string before = fileText(existing);
        const ToolRun again = runTool({"init", existing});
        EXPECT_EQ(again.status, 1);
        EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
        // Comparing the bytes catches what the exit status cannot, such as a file emptied before
        // the refusal.
        EXPECT_EQ(fileText(existing), before);
    }
}

TEST(Tool, ImportReadsQuotedFieldsInAnyColumnOrder) {
    TempDir dir;
    // A byte-order mark, CRLF line ends, columns out of order, quoted commas,
    // quotes and line breaks, empty type and status, spaces kept as written.
    const std::string csv =
        "\xEF\xBB\xBFhelp,label,status,type,position,raw_code,method_code,ecu\r\n"
        "\"line one\r\nline two\",\"Sensor \"\"A\"\", bank 1\",2,1,B1,0101,P0101,7\r\n"
        ",\"multi\nline\",,,,,P0102,7\r\n"
        "\r\n"
        ", spaced ,1,2,,,P0103,8";
    const std::string db = importedDb(dir, csv);
    // Four records follow the header, but the blank line is none, so three faults are stored. The
    // byte-order mark must not become part of the name "help", or that column would be unknown.
    EXPECT_EQ(countRows(db, "FAULT"), 3);
    const json seven = lookupJson({"--db", db, "--ecu", "7", "--classes", "P0101", "P0102"});
    EXPECT_EQ(seven[0]["label"], "Sensor \"A\", bank 1");
    // The line break inside the quotes keeps its CR and LF, though the same pair ends a record
    // outside them.
    EXPECT_EQ(seven[0]["help"], "line one\r\nline two");
    EXPECT_EQ(seven[0]["address"], "B1");
    EXPECT_EQ(seven[0]["status"], 2);
    EXPECT_EQ(seven[0]["type"], 1);
    EXPECT_EQ(seven[1]["label"], "multi\nline");
    // The status field was empty, which a lookup gives as 0.
    EXPECT_EQ(seven[1]["status"], 0);
    const json raw = lookupJson({"--db", db, "--ecu", "7", "--raw", "0101"});
    EXPECT_EQ(raw[0]["label"], "Sensor \"A\", bank 1");
    const json eight = lookupJson({"--db", db, "--ecu", "8", "P0103"});
    // The spaces around the label are kept. This row is also the last one and has no line end, so
    // it shows that the end of the file closes a record.
    EXPECT_EQ(eight[0]["label"], " spaced ");

    // The JSON above gives the real line break. The table writes it as a backslash and an n,
    // because a real one would split the row.
    const ToolRun table = runTool({"lookup", "--db", db, "--ecu", "7", "P0102"});
    EXPECT_NE(table.out.find("multi\\nline"), std::string::npos) << "line breaks are shown escaped: " << table.out;
}

TEST(Tool, ImportRefusesABadRowWithItsLineAndColumnAndWritesNothing) {
    // Each case is a file with one thing wrong and a part of the message it must give. Some have a
    // good row before the bad one; that row must not be stored either.
    struct Case {
        // The sizes separate the limits. Two bytes 600000 times make 1200000, over the 1048576 of
        // a field. Five fields of 1000000 bytes stay under that but pass 4 MiB (4194304) on one
        // line. Five quoted fields of 900000 bytes, in lines of 100, pass the record limit alone
        // with 4500000.
        std::string csv;
        std::string error;
    } cases[] = {
        {std::string(kHeader) + "1,P1,,a,1,1,,\n1,P2,,b,1,1,\n", "line 3: 7 fields where the header has 8"},
        {std::string(kHeader) + "x,P1,,a,1,1,,\n", "line 2, column 1: ecu \"x\" is not an integer"},
        {std::string(kHeader) + ",P1,,a,1,1,,\n", "line 2, column 1: ecu \"\" is not an integer"},
        {std::string(kHeader) + "-1,P1,,a,1,1,,\n", "line 2, column 1: ecu \"-1\" is not an integer from 0"},
        {std::string(kHeader) + "1,P1,,a,1.5,1,,\n", "line 2, column 5: type \"1.5\" is not an integer"},
        {std::string(kHeader) + "1,P1,,a,1,40000,,\n", "line 2, column 6: status \"40000\""},
        {std::string(kHeader) + "1,P1,,a, 1,1,,\n", "line 2, column 5: type \" 1\""},
        {std::string(kHeader) + "1,P1,,\"two\nlines\",1,1,,\n1,P2,,\"b\nc\",x,1,,\n", "line 5, column 5: type \"x\""},
        {std::string(kHeader) + "1,P1,,\"a\"b,1,1,,\n", "line 2, character 10: a quote inside an unquoted field"},
        {std::string(kHeader) + "1,P1,,a\"b,1,1,,\n", "line 2, character 8:"},
        {std::string(kHeader) + "1,P1,,\"never closed,1,1,,\n", "a quoted field is never closed"},
        {std::string(kHeader) + "1,P1,,a,1,1,,\n1,P2,,\"open,1,1,,\n1,P3,,c,1,1,,\n",
         "line 3: a quoted field is never closed"},
        {std::string(kHeader) + "1," + std::string(65, 'M') + ",,a,1,1,,\n", "line 2, column 2: method_code \"MMMM"},
        {std::string(kHeader) + "1,," + std::string(32, 'R') + ",a,1,1,,\n", "line 2, column 3: raw_code \"RRRR"},
        {std::string(kHeader) + "1,P1,,a,1,1,,\n1,,,b,1,1,,\n", "line 3: no method_code and no raw_code"},
        {std::string(kHeader) + "1,P1,,lab" + std::string(1, '\0') + "el,1,1,,\n", "line 2, column 4: a NUL byte"},
        {std::string(kHeader) + "1,P1,,\"a\nb" + std::string(1, '\0') + "\",1,1,,\n", "line 3, column 4: a NUL byte"},
        {std::string(kHeader) + "1,P1,,la\rbel,1,1,,\n", "line 2: a carriage return without a line feed"},
        {"ecu,method_code,raw_code,label,type,status,position,help\r1,P1,,a,1,1,,\r",
         "line 1: a carriage return without a line feed"},
        {"\xFF\xFE" + wide(kHeader, 2, false), "is UTF-16 text"},
        {"\xFE\xFF" + wide(kHeader, 2, true), "is UTF-16 text"},
        {std::string("\xFF\xFE\0\0", 4) + wide(kHeader, 4, false), "is UTF-32 text"},
        {wide(kHeader, 2, false), "is not UTF-8 text"},
        {std::string(kHeader) + "1,P1,," + std::string((1 << 20) + 1, 'x') + ",1,1,,\n",
         "line 2, column 4: a field longer than 1 MiB"},
        {std::string(kHeader) + "1,P1,,a,1,1,,\n1,P2,,\"" + repeated("x\n", 600000) + "\",1,1,,\n",
         "line 3, column 4: a field longer than 1 MiB"},
        {std::string(kHeader) + "1,P1,,a,1,1,,h" + repeated("," + std::string(1000000, 'x'), 5) + "\n",
         "line 2 is longer than 4 MiB"},
        {std::string(kHeader) + "1,P1,,a,1,1," +
             repeated("\"" + repeated(std::string(99, 'x') + "\n", 9000) + "\",", 5) + "h\n",
         "line 2: a record longer than 4 MiB"},
        {std::string(kHeader) + "1,P1,,a,1,1,,h" + std::string(2000, ',') + "\n",
         "line 2: a record of more than 1024 fields"},
        {"ecu,method_code,raw_code,label,type,status,position,help,colour\n", "line 1, column 9: unknown column"},
        {"ecu,method_code,raw_code,type,status,position,help\n", "line 1: the header has no column label"},
        {"label,method_code\n", "line 1: the header has no column ecu"},
        {"ecu,label,type\n", "line 1: the header has no column method_code and no column raw_code"},
        {"ecu,method_code,raw_code,label,type,status,position,help,ecu\n",
         "line 1, column 9: column ecu is named twice"},
        {"", "no header row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.csv);
        TempDir dir;
        // A database that holds one fault already: a failed import keeps exactly that.
        const std::string db = importedDb(dir, std::string(kHeader) + "5,P0500,,kept,1,1,,\n");
        // The bad file has its own name, so finding it in the message shows that the message names
        // the file imported now, not the earlier f.csv.
        qelttest::writeFile(dir.file("bad.csv"), c.csv);
        const ToolRun run = runTool({"import", db, dir.file("bad.csv")});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("bad.csv"), std::string::npos) << run.err;
        // Both tables are counted: a failed import must leave neither a fault nor a link from an
        // ECU to a fault.
        EXPECT_EQ(countRows(db, "FAULT"), 1);
        EXPECT_EQ(countRows(db, "I_ECUFAU"), 1);
    }
}

TEST(Tool, LookupTakesCodesUpToWhatTheLibraryMatchesAndRefusesOthers) {
    TempDir dir;
    // 64 and 31 bytes are the longest method and raw code a lookup takes. One row carries both, so
    // each can be looked up at its limit.
    const std::string method(64, 'M');
    const std::string raw(31, 'R');
    const std::string db = importedDb(dir, std::string(kHeader) + "1," + method + "," + raw + ",longest,1,1,,\n");
    EXPECT_EQ(lookupJson({"--db", db, "--ecu", "1", method})[0]["label"], "longest");
    // The line end does not count towards the length: 31 bytes followed by CR and LF are accepted,
    // while 32 bytes with the same line end are refused below.
    EXPECT_EQ(lookupJson({"--db", db, "--ecu", "1", "--raw"}, raw + "\r\n")[0]["label"], "longest");

    // Built with a length, since a literal turned into a string would end at the NUL.
    const std::string nul(1, '\0');
    // One bad code refuses the whole lookup, even after good ones. A code cut at its NUL byte
    // would be looked up as PNUL, a different code, so it is refused instead of shortened.
    const struct {
        std::vector<std::string> args;
        std::string input;
        std::string cause;
    } cases[] = {
        {{"P0100", std::string(256, 'P')}, "", "longer than 64 bytes, the longest method code"},
        {{"--classes", method + "M"}, "", "longer than 64 bytes"},
        {{"--raw", raw + "R"}, "", "longer than 31 bytes, the longest raw code"},
        {{}, "P0100\n" + method + "M\n", "standard input: line 2 is longer than 64 bytes"},
        {{"--raw"}, raw + "R\r\n", "standard input: line 1 is longer than 31 bytes"},
        {{}, "PNUL" + nul + "junk\nPNUL\n", "standard input: line 1 holds a NUL byte"},
        {{"--classes"}, "P0100\nPNUL" + nul + "\n", "standard input: line 2 holds a NUL byte"},
        {{}, "P0100\rP0171\r\n", "standard input: line 1 holds a carriage return that no line feed follows"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"lookup", "--db", db, "--ecu", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = runTool(args, c.input);
        // The input is cut to 20 characters to keep the name of the case readable.
        SCOPED_TRACE(commandLine(c.args) + " < " + c.input.substr(0, 20));
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
    }
}

TEST(Tool, AnEmptyLabelIsFoundForItsWholeCodeOnly) {
    TempDir dir;
    const std::string longest(64, 'L');
    // The first code is five bytes with a NUL in the middle, hence the explicit length. Both
    // labels are empty, so whether a code is found has to come from comparing the codes, not from
    // a label.
    qelttest::createFaultDb(dir.file("f.db"), {{1, std::string("AB\0CD", 5), {}, ""}, {1, longest, {}, ""}});
    const json results = lookupJson({"--db", dir.file("f.db"), "--ecu", "1", "AB", longest});
    EXPECT_EQ(results[0]["found"], false) << "AB is not the code AB\\0CD";
    EXPECT_EQ(results[1]["found"], true);
}

// Files as spreadsheets and other tools save them: another separator, only
// the columns needed, another encoding. Options for ODX files are refused.
TEST(Tool, ImportTakesCsvFilesAsPeopleHoldThem) {
    // E9 is an accented e in Latin-1. In UTF-8 it would begin a longer sequence, and the space
    // after it does not continue one, so the text is invalid until it is converted.
    const std::string latin1 = "ecu;label;method_code\n1;Rat\xE9 cylindre 2;P1\n";
    const std::string plain = "ecu,label,method_code\n1,x,P1\n";
    // Each case imports one file into a new database. If that succeeds, P1 on ECU 1 is looked up;
    // if not, the message is checked and nothing may have been stored.
    struct Case {
        const char* what;
        std::string csv;
        std::vector<std::string> flags;
        int status;
        // Part of what standard error says, {file} standing for the file; nothing when empty.
        std::string err;
        // The label and type a lookup of P1 on ECU 1 then gives.
        std::string label;
        // A case that leaves this out gets 0, which is also what a lookup gives for a missing type
        // and for type 3. In the warning case three values are out of range, but they belong to
        // two rows, so two faults are counted.
        int type;
    } cases[] = {
        {"semicolons", "ecu;label;method_code;type\n1;a,b;P1;2\n", {}, 0, "", "a,b", 2},
        {"tabs", "ecu\tlabel\tmethod_code\n1\tx;y\tP1\n", {}, 0, "", "x;y", 0},
        {"quoted names",
         "\"ecu\";\"label,x\";\"method_code\"\n",
         {},
         1,
         "line 1, column 2: unknown column \"label,x\"",
         ""},
        {"--delimiter over the header",
         "ecu;label;method_code\n1;x;P1\n",
         {"--delimiter", ","},
         1,
         "line 1, column 1: unknown column \"ecu;label;method_code\"",
         ""},
        {"--delimiter tab", "ecu\tlabel\tmethod_code\n1\tx,y;z\tP1\n", {"--delimiter", "tab"}, 0, "", "x,y;z", 0},
        {"a row counts once however many of its values lookups read as 0",
         "ecu,label,method_code,type,status\n1,x,P1,3,3\n1,y,P2,1,9\n",
         {},
         0,
         "qelt: warning: 2 faults have a type or status other than 1 and 2, the first at {file}: line 2, column 4: "
         "type 3; imported as given",
         "x",
         0},
        {"only the columns needed, in any order", "method_code,label,ecu\nP1,only,1\n", {}, 0, "", "only", 0},
        {"Latin-1 read as UTF-8",
         latin1,
         {},
         1,
         "line 2, column 2: label is not UTF-8 text; for a file in another encoding, name it with --encoding",
         ""},
        {"an unknown separator", plain, {"--delimiter", "|"}, 2, "--delimiter \"|\": the separator is", ""},
#ifndef _WIN32
        // The Windows build has no iconv, and no ODX import whose options a CSV could be given.
        {"Latin-1 converted", latin1, {"--encoding", "ISO-8859-1"}, 0, "", "Rat\xC3\xA9 cylindre 2", 0},
        {"UTF-16 converted",
         "\xFF\xFE" + wide("ecu,label,method_code\n1,wide,P1\n", 2, false),
         {"--encoding", "UTF-16"},
         0,
         "",
         "wide",
         0},
        {"UTF-16 read as UTF-8", "\xFF\xFE" + wide(plain, 2, false), {}, 1, "or read it with --encoding UTF-16", ""},
        {"bytes the encoding has not",
         "ecu,label,method_code\n1,ok,P0\n1,\xFF,P1\n",
         {"--encoding", "UTF-8"},
         1,
         "f.csv: line 3: bytes that are not UTF-8 text",
         ""},
        {"an encoding iconv does not know",
         latin1,
         {"--encoding", "NO-SUCH-CODE"},
         2,
         "--encoding NO-SUCH-CODE: not an encoding this system converts",
         ""},
        {"--ecu", plain, {"--ecu", "Layer=1"}, 2, "--ecu is for ODX and PDX files; ", ""},
        {"--ecu-map", plain, {"--ecu-map", "map.csv"}, 2, "--ecu-map is for ODX and PDX files", ""},
        {"--raw-format", plain, {"--raw-format", "hex"}, 2, "--raw-format is for ODX and PDX files", ""},
        {"--help-sdg", plain, {"--help-sdg", "Help"}, 2, "--help-sdg is for ODX and PDX files", ""},
        {"--position-sdg", plain, {"--position-sdg", "Where"}, 2, "--position-sdg is for ODX and PDX files", ""},
        {"--level-as", plain, {"--level-as", "type"}, 2, "--level-as is for ODX and PDX files", ""},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string db = dir.file("f.db");
        ASSERT_EQ(runTool({"init", db}).status, 0);
        qelttest::writeFile(dir.file("f.csv"), c.csv);
        std::vector<std::string> args = {"import", db, dir.file("f.csv")};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        // No expected text means complete silence, so a warning that nobody asked for fails the
        // case.
        if (c.err.empty()) {
            EXPECT_EQ(run.err, "");
        } else {
            std::string err = c.err;
            // The path lies in a temporary folder that exists only inside this loop, so the table
            // of cases cannot hold it.
            if (const std::size_t file = err.find("{file}"); file != std::string::npos) {
                err.replace(file, std::string("{file}").size(), dir.file("f.csv"));
            }
            EXPECT_NE(run.err.find(err), std::string::npos) << run.err;
        }
        // Also where a good row came before the bad one, as with P0 in the UTF-8 case, nothing is
        // stored. The lookup is skipped because there is no P1 to find.
        if (c.status != 0) {
            EXPECT_EQ(countRows(db, "FAULT"), 0);
            continue;
        }
        const json results = lookupJson({"--db", db, "--ecu", "1", "P1"});
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0]["label"], c.label);
        EXPECT_EQ(results[0]["type"], c.type);
    }
}

TEST(Tool, ImportRefusesAFaultTheFileOrTheDatabaseHasAlready) {
    TempDir dir;
    // The same method code with other raw codes, or for another ECU, is another fault.
    const std::string db = importedDb(dir, std::string(kHeader) +
                                               "1,P1,R1,a,1,1,,\n1,P1,R2,b,1,1,,\n2,P1,R1,c,1,1,,\n"
                                               "1,P2,,d,1,1,,\n1,,R9,e,1,1,,\n");
    // The cases share one database and run in order, so each count builds on the one before: 5
    // while imports are refused, then 8 after three new faults.
    const struct {
        std::string rows;
        std::vector<std::string> flags;
        int status;
        std::string said;
        // The last case imports two rows but adds one fault. The row labelled x equals a stored
        // fault and gets a link to it, the row labelled y is new, and 8 becomes 9.
        long long count;
    } cases[] = {
        {"1,P3,,x,1,1,,\n1,P4,,y,1,1,,\n1,P3,,z,1,1,,\n",
         {},
         1,
         "line 4: the same ECU, method code and raw code as line 2",
         5},
        {"5,P9,,new,1,1,,\n1,P1,R1,again,1,1,,\n",
         {},
         1,
         "line 3: the same ECU, method code and raw code as a fault already in",
         5},
        {"1,P2,,again,1,1,,\n", {}, 1, "line 2: the same ECU, method code and raw code as a fault already in", 5},
        {"1,,R9,again,1,1,,\n", {}, 1, "line 2: the same ECU, method code and raw code as a fault already in", 5},
        {"3,P1,R1,x,1,1,,\n1,P1,R3,y,1,1,,\n1,P1,,z,1,1,,\n", {}, 0, "3 faults imported", 8},
        // x is word for word the fault of ECU 3 already stored: one more link, no new fault.
        {"1,P1,R1,x,1,1,,\n1,P1,R1,y,1,1,,\n", {"--allow-duplicates"}, 0, "2 faults imported", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        qelttest::writeFile(dir.file("more.csv"), kHeader + c.rows);
        std::vector<std::string> args = {"import", db, dir.file("more.csv")};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        // Success is told on standard output and a refusal on standard error, so the two are
        // searched together.
        EXPECT_NE((run.out + run.err).find(c.said), std::string::npos) << run.out << run.err;
        EXPECT_EQ(countRows(db, "FAULT"), c.count);
    }
}

TEST(Tool, DamagedAndBusyDatabasesAreNamed) {
    TempDir dir;
    std::string csv = std::string(kHeader) + "1,P1,,label,1,1,,\n";
    // Labels of 200 bytes in 2000 rows make the file much larger than a few pages, so that cutting
    // it loses pages the tables need.
    for (int i = 0; i < 2000; ++i) {
        csv += "2,C" + std::to_string(i) + ",," + std::string(200, 'x') + ",1,1,,\n";
    }
    const std::string db = importedDb(dir, csv);
    std::filesystem::copy_file(db, dir.file("cut.db"));
    // The first half keeps the SQLite header. The file is therefore still taken for a database and
    // has to be reported as damaged, not as some other kind of file.
    std::filesystem::resize_file(dir.file("cut.db"), std::filesystem::file_size(db) / 2);
    // Reading and writing reach the damage by different paths, and both have to name it. f.csv is
    // the file importedDb left in the folder.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"lookup", "--db", dir.file("cut.db"), "--ecu", "1", "P1"},
          std::vector<std::string>{"import", dir.file("cut.db"), dir.file("f.csv")}}) {
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, 1) << commandLine(args);
        EXPECT_NE(run.err.find("cut.db is a damaged SQLite database"), std::string::npos) << run.err;
    }

    // Another import holds the write lock.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
    // IMMEDIATE takes the write lock at once, without a write. A plain BEGIN would take no lock
    // yet, and the import would go through.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    qelttest::writeFile(dir.file("more.csv"), std::string(kHeader) + "3,P3,,more,1,1,,\n");
    const ToolRun run = runTool({"import", db, dir.file("more.csv")});
    // The lock is held until the tool has answered. The connection is closed before the checks and
    // before the folder is removed.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("f.db is locked by another import; try again"), std::string::npos) << run.err;
}

#ifndef _WIN32
TEST(Tool, NamesAreFilePathsAndFilesThatAreNoDatabaseAreNamedAtOnce) {
    TempDir dir;
    // The names under test are relative ones such as file:app.db, so the test works inside its own
    // folder. The current folder belongs to the whole process and is put back at the end.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // An unrelated database that a name read as an SQLite URI would reach.
    qelttest::execSql("app.db", "CREATE TABLE notes (x TEXT)");
    const std::string app = qelttest::readFile("app.db");
    qelttest::writeFile("f.csv", std::string(kHeader) + "1,M1,,the literal file,1,1,,\n");
    // Opening a FIFO for reading waits until someone writes to it. The tool has to notice the kind
    // of file before it opens it, or the case would run into the time limit below.
    ASSERT_EQ(mkfifo("fifo.db", 0600), 0);
    qelttest::createFaultDb("view.db", {});
    // The view has the name and the columns that a lookup needs, so only a check of what kind of
    // object it is can refuse it.
    qelttest::execSql("view.db", "DROP TABLE I_ECUFAU; CREATE VIEW I_ECUFAU AS SELECT 1 AS ECUID, 1 AS FAUID");
    // The order matters: init makes a file literally named file:app.db, the import fills it and
    // the lookup reads it. In the last case the line break and the escape character of the name
    // must be printed as text, not sent to the terminal.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string said;
    } cases[] = {
        {{"init", "file:app.db"}, 0, ""},
        {{"import", "file:app.db", "f.csv"}, 0, "1 faults imported into file:app.db"},
        {{"lookup", "--db", "file:app.db", "--ecu", "1", "M1"}, 0, "the literal file"},
        {{"init", "file:app.db?mode=rwc"}, 0, ""},
        {{"lookup", "--db", "fifo.db", "--ecu", "1", "M1"}, 1, "fifo.db is not a regular file"},
        {{"import", "fifo.db", "f.csv"}, 1, "fifo.db is not a regular file"},
        {{"lookup", "--db", "view.db", "--ecu", "1", "M1"}, 1, "view.db is not a fault database: I_ECUFAU is a view"},
        {{"import", "view.db", "f.csv"}, 1, "view.db is not a fault database: I_ECUFAU is a view"},
        {{"lookup", "--db", "new\nline\x1b[2J.db", "--ecu", "1", "M1"}, 1, "new\\nline\\x1b[2J.db"},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const ToolRun run = runTool(c.args);
        SCOPED_TRACE(commandLine(c.args));
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE((run.out + run.err).find(c.said), std::string::npos) << run.out << run.err;
        // Successful commands print no line on standard error and failing ones a single line, even
        // when the name holds a line break.
        EXPECT_LE(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "answers at once";
    }
    EXPECT_EQ(qelttest::readFile("app.db"), app) << "the unrelated database is untouched";
    // The part after the question mark is part of the file name too, not a setting for opening the
    // database.
    EXPECT_TRUE(qelttest::fileExists("file:app.db?mode=rwc"));
    std::filesystem::current_path(before);
}

TEST(Tool, LookupsGoOnWhileAnImportRuns) {
    TempDir dir;
    // KEEP is committed before the long import starts, so a lookup during the import has something
    // it must find.
    const std::string db = importedDb(dir, std::string(kHeader) + "1,KEEP,,kept,1,1,,\n");
    // The import reads its rows from a FIFO, so that it waits, transaction
    // open, at a point the test chooses: after more new pages than the
    // writer's page cache holds, which a writer that spilled them to the file
    // would hold under an exclusive lock until its commit.
    const std::string fifo = dir.file("rows.csv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    constexpr int kRows = 200000;
    // Declared before the thread that writes to it, and read only after the join, so the two
    // threads do not touch it at the same time.
    ToolRun import;
    std::thread writer([&] { import = runTool({"import", db, fifo}); });
    {
        // Opening the FIFO waits until the import opens its other end. Leaving this block closes
        // the stream, which is the end of file the import waits for, so it has to happen before
        // the join.
        std::ofstream rows(fifo, std::ios::binary);
        rows << kHeader;
        const std::string help(400, 'h');
        for (int i = 0; i < kRows; ++i) {
            // The ECU is i modulo 50, so M1 belongs to ECU 1, the one the lookup asks about. If
            // rows not yet committed could be seen, M1 would be found.
            rows << i % 50 << ",M" << i << ",R" << i << ",label " << i << ",1,2,P" << i << "," << help << '\n';
        }
        rows.flush();
        // The writer has taken all but what the pipe holds, and waits for more.
        const auto start = std::chrono::steady_clock::now();
        const ToolRun lookup = runTool({"lookup", "--db", db, "--ecu", "1", "KEEP", "M1"});
        // These are EXPECT and not ASSERT checks: an early return would destroy the thread before
        // it is joined, and that ends the whole program.
        EXPECT_EQ(lookup.status, 0) << lookup.err;
        EXPECT_NE(lookup.out.find("kept"), std::string::npos) << lookup.out;
        EXPECT_NE(lookup.out.find("M1    no"), std::string::npos) << "the old catalogue, not a mix: " << lookup.out;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "no wait for a lock";
    }
    writer.join();
    EXPECT_EQ(import.status, 0) << import.err;
    // The import was not harmed by the lookup beside it: all its rows are there, and the one from
    // before.
    EXPECT_EQ(countRows(db, "FAULT"), kRows + 1);
}

TEST(Tool, UnreachableAndReadOnlyDatabasesAreNamed) {
    TempDir dir;
    const std::string db = importedDb(dir, std::string(kHeader) + "1,P1,,a,1,1,,\n");
    qelttest::writeFile(dir.file("one.csv"), std::string(kHeader) + "1,P2,,b,1,1,,\n");
    // A header with no rows. The import has nothing to write, yet must still say that the database
    // cannot be written.
    qelttest::writeFile(dir.file("none.csv"), kHeader);
    // A link that points to itself, so following it ends in an error from the system instead of at
    // a missing file.
    ASSERT_EQ(symlink("loop.db", dir.file("loop.db").c_str()), 0);
    std::filesystem::create_directory(dir.file("closed"));
    std::filesystem::copy_file(db, dir.file("closed/f.db"));
    std::filesystem::copy_file(db, dir.file("ro.db"));
    std::filesystem::create_directory(dir.file("fixed"));
    // The copies are made before any permission is taken away, since nothing can be added to the
    // folders afterwards.
    std::filesystem::copy_file(db, dir.file("fixed/f.db"));
    // 0555 lets the folder be listed and entered but no file be made in it, while the database
    // inside stays writable. SQLite needs to create its journal beside the database, so the folder
    // matters too.
    chmod(dir.file("fixed").c_str(), 0555);
    chmod(dir.file("closed").c_str(), 0);
    chmod(dir.file("ro.db").c_str(), 0444);
    const struct {
        std::vector<std::string> args;
        std::string cause;
        // Root searches and writes whatever the permissions say.
        bool asRootToo;
    } cases[] = {
        {{"lookup", "--db", dir.file("loop.db"), "--ecu", "1", "P1"},
         "loop.db: Too many levels of symbolic links",
         true},
        {{"import", dir.file("loop.db"), dir.file("one.csv")}, "loop.db: Too many levels of symbolic links", true},
        {{"lookup", "--db", dir.file("closed/f.db"), "--ecu", "1", "P1"}, "f.db: Permission denied", false},
        {{"import", dir.file("ro.db"), dir.file("one.csv")},
         "cannot write " + dir.file("ro.db") + ": the file is read-only",
         false},
        {{"import", dir.file("ro.db"), dir.file("none.csv")},
         "cannot write " + dir.file("ro.db") + ": the file is read-only",
         false},
        {{"import", dir.file("fixed/f.db"), dir.file("none.csv")}, "its folder may not be written", false},
    };
    for (const auto& c : cases) {
        // Permissions do not hold root back, so those cases would succeed for it. The link that
        // loops fails for every user and is run for root as well.
        if (geteuid() == 0 && !c.asRootToo) {
            continue;
        }
        const ToolRun run = runTool(c.args);
        SCOPED_TRACE(commandLine(c.args));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
    }
    // The folders get their permissions back so that their contents can be removed when the test
    // ends.
    chmod(dir.file("closed").c_str(), 0700);
    chmod(dir.file("fixed").c_str(), 0700);
}

TEST(Tool, EndlessInputEndsAtOnce) {
    TempDir dir;
    const std::string db = importedDb(dir, std::string(kHeader) + "1,P1,,a,1,1,,\n");
    const std::string tool = QELT_TOOL;
    // The commands are lines for a shell because the input has no end and comes from a device or a
    // pipe. Removing the line breaks from the output of yes makes one line that never ends;
    // /dev/zero gives NUL bytes without end.
    const struct {
        std::string command;
        int status;
        std::string cause;
    } cases[] = {
        {tool + " import " + db + " /dev/zero", 1, "/dev/zero is not UTF-8 text"},
        {"yes x | tr -d '\\n' | " + tool + " import " + db + " /dev/stdin", 1,
         "line 1, column 1: a field longer than 1 MiB"},
        {tool + " lookup --db " + db + " --ecu 1 < /dev/zero", 2, "standard input: line 1 holds a NUL byte"},
        {"yes P | tr -d '\\n' | " + tool + " lookup --db " + db + " --ecu 1", 2, "line 1 is longer than 64 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Without the limits the tool would read until memory runs out.
        const int status = std::system(("timeout 10 sh -c \"" + c.command + "\" 2>" + dir.file("err")).c_str());
        // In a pipe the shell gives the status of its last command, which is the tool. If timeout
        // has to stop it, the status is 124, which is neither of the statuses expected here.
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_NE(qelttest::readFile(dir.file("err")).find(c.cause), std::string::npos)
            << qelttest::readFile(dir.file("err"));
    }
}
#endif

TEST(Tool, AnImportIntoASmallCatalogueStaysLinear) {
    // The statistics of a one-fault file describe tables of one row: a plan
    // made from them scanned every fault for each new one.
    TempDir dir;
    // The database starts with one fault, the state in which a query plan for the import could be
    // chosen as if the tables stayed that small.
    const std::string db = importedDb(dir, std::string(kHeader) + "1,KEEP,,kept,1,1,,\n");
    std::ostringstream csv;
    csv << kHeader;
    for (int i = 0; i < 20000; ++i) {
        // Every row has its own method code and raw code, so none is refused as a duplicate and
        // each has to be checked against what is stored already.
        csv << i % 50 << ",M" << i << ",R" << i << ",label " << i << ",1,2,,\n";
    }
    qelttest::writeFile(dir.file("more.csv"), csv.str());
    const auto start = std::chrono::steady_clock::now();
    const ToolRun run = runTool({"import", db, dir.file("more.csv")});
    EXPECT_EQ(run.status, 0) << run.err;
    // Scanning all earlier faults for each new one would visit about 20000 times 10000, or 200
    // million rows. The limit is wide enough for a slow machine when each check uses an index.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(countRows(db, "FAULT"), 20001);
}
