// The import's rules, one table run on every kind of source: each case's
// rows are written as a CSV file, an ODX document and a PDX archive holding
// it, and each must give the same outcome, naming the row's place.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Fixture.h"
#include "ToolRun.h"

using qelttest::countRows;
using qelttest::runTool;
using qelttest::TempDir;
using qelttest::ToolRun;

namespace {

// One row as every source can say it. raw is hex digits, which ODX writes as
// a TROUBLE-CODE of four bits a digit: leading zeros stand for a wide DTC-DOP.
struct Row {
    long ecu;
    std::string method;
    std::string raw;
    long type = 0;
};

// A written source: its path, the options it needs, and where each row is.
struct Written {
    std::string path;
    std::vector<std::string> options;
    std::vector<std::string> places;
};

Written writeCsv(const std::string& path, const std::vector<Row>& rows) {
    std::string text = "ecu,method_code,raw_code,label,type\n";
    Written written{path, {}, {}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        text +=
            std::to_string(row.ecu) + "," + row.method + "," + row.raw + ",label," + std::to_string(row.type) + "\n";
        written.places.push_back(path + ": line " + std::to_string(i + 2));
    }
    qelttest::writeFile(path, text);
    return written;
}

// One layer per ECU, one DTC-DOP per row (each its own width), a line per DTC.
std::string odxDocument(const std::vector<Row>& rows, std::vector<std::string>& places, const std::string& prefix) {
    std::map<long, std::vector<std::size_t>> byEcu;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        byEcu[rows[i].ecu].push_back(i);
    }
    places.assign(rows.size(), "");
    std::string text =
        "<ODX VERSION=\"2.2.0\">\n<DIAG-LAYER-CONTAINER ID=\"C\"><SHORT-NAME>C</SHORT-NAME><BASE-VARIANTS>\n";
    int line = 3;
    for (const auto& [ecu, indexes] : byEcu) {
        const std::string layer = "L" + std::to_string(ecu);
        text += "<BASE-VARIANT ID=\"" + layer + "\"><SHORT-NAME>" + layer + "</SHORT-NAME><DTC-DOPS>\n";
        ++line;
        for (const std::size_t i : indexes) {
            const Row& row = rows[i];
            const std::string n = std::to_string(i);
            const std::uint64_t value = row.raw.empty() ? 0 : std::stoull(row.raw, nullptr, 16);
            text += "<DTC-DOP ID=\"P" + n + "\"><SHORT-NAME>P" + n + "</SHORT-NAME>" +
                    (row.raw.empty() ? ""
                                     : "<DIAG-CODED-TYPE><BIT-LENGTH>" + std::to_string(row.raw.size() * 4) +
                                           "</BIT-LENGTH></DIAG-CODED-TYPE>") +
                    "<DTCS>\n";
            text += "<DTC ID=\"D" + n + "\"><SHORT-NAME>D" + n + "</SHORT-NAME>" +
                    (row.raw.empty() ? "" : "<TROUBLE-CODE>" + std::to_string(value) + "</TROUBLE-CODE>") +
                    (row.method.empty() ? "" : "<DISPLAY-TROUBLE-CODE>" + row.method + "</DISPLAY-TROUBLE-CODE>") +
                    "<TEXT>label</TEXT><LEVEL>" + std::to_string(row.type) + "</LEVEL></DTC>\n";
            places[i] = prefix + "line " + std::to_string(line + 1) + ", layer " + layer + ", DTC D" + n;
            text += "</DTCS></DTC-DOP>\n";
            line += 3;
        }
        text += "</DTC-DOPS></BASE-VARIANT>\n";
        ++line;
    }
    return text + "</BASE-VARIANTS></DIAG-LAYER-CONTAINER></ODX>\n";
}

std::vector<std::string> odxOptions(const std::vector<Row>& rows) {
    std::vector<std::string> options = {"--level-as", "type"};
    std::map<long, bool> ecus;
    for (const Row& row : rows) {
        if (!ecus[row.ecu]) {
            ecus[row.ecu] = true;
            options.insert(options.end(), {"--ecu", "L" + std::to_string(row.ecu) + "=" + std::to_string(row.ecu)});
        }
    }
    return options;
}

Written writeOdx(const std::string& path, const std::vector<Row>& rows) {
    Written written{path, odxOptions(rows), {}};
    const std::string text = odxDocument(rows, written.places, "");
    qelttest::writeFile(path, text);
    for (std::string& place : written.places) {
        place = path + ": " + place;
    }
    return written;
}

Written writePdx(const std::string& path, const std::vector<Row>& rows) {
    Written written{path, odxOptions(rows), {}};
    const std::string text = odxDocument(rows, written.places, "faults.odx-d, ");
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
    EXPECT_GE(zip_file_add(archive, "faults.odx-d", source, ZIP_FL_ENC_UTF_8), 0);
    EXPECT_EQ(zip_close(archive), 0);
    for (std::string& place : written.places) {
        place = path + ": " + place;
    }
    return written;
}

struct Format {
    const char* name;
    const char* extension;
    Written (*write)(const std::string& path, const std::vector<Row>& rows);
};

constexpr Format kFormats[] = {
    {"CSV", ".csv", writeCsv},
    {"ODX", ".odx-d", writeOdx},
    {"PDX", ".pdx", writePdx},
};

struct Case {
    const char* what;
    // Imported first, in the same format.
    std::vector<Row> before;
    std::vector<Row> rows;
    std::vector<std::string> flags;
    int status;
    // What standard error says, after the place of row named (when not -1).
    std::string said;
    int named;
    // The faults stored in the end, and their links to ECUs.
    long long stored;
    long long links;
    // Rows an ODX file cannot hold (its codes have at most 32 bits).
    bool csvOnly = false;
};

const std::string kLongMethod(65, 'M');
// 200 bits: 50 digits, past the 31 a raw code lookup matches.
const std::string kWideRaw = std::string(49, '0') + "1";

const Case kCases[] = {
    {"rows that meet every rule",
     {},
     {{1, "P1", "0A7D01"}, {1, "P1", "0A7D02"}, {2, "P1", "0A7D01"}},
     {},
     0,
     "",
     -1,
     2,
     3},
    {"a method code longer than a lookup matches",
     {},
     {{1, "P1", "01"}, {1, kLongMethod, "02"}},
     {},
     1,
     " \"" + kLongMethod.substr(0, 40) + "...\" is 65 bytes long, longer than the 64 bytes a lookup matches",
     1,
     0,
     0},
    {"a raw code longer than a lookup matches",
     {},
     {{1, "P1", "01"}, {1, "P2", kWideRaw}},
     {},
     1,
     " is 50 bytes long, longer than the 31 bytes a lookup matches",
     1,
     0,
     0,
     true},
    {"a row with neither code",
     {},
     {{1, "P1", "01"}, {1, "", ""}},
     {},
     1,
     ", so no lookup could find the fault",
     1,
     0,
     0},
    {"the same fault twice in the input",
     {},
     {{1, "P1", "01"}, {1, "P2", "02"}, {1, "P1", "01"}},
     {},
     1,
     ": the same ECU, method code and raw code as ",
     2,
     0,
     0},
    {"a fault the database has",
     {{1, "P1", "01"}},
     {{2, "P1", "01"}, {1, "P1", "01"}},
     {},
     1,
     ": the same ECU, method code and raw code as a fault already in",
     1,
     1,
     1},
    // The same fault three times for one ECU is one fault and one link, which lookups cannot tell apart.
    {"duplicates allowed",
     {{1, "P1", "01"}},
     {{1, "P1", "01"}, {1, "P1", "01"}},
     {"--allow-duplicates"},
     0,
     "",
     -1,
     1,
     1},
    {"a fault the database has, listed by another ECU",
     {{1, "P1", "01"}, {1, "P2", "02"}},
     {{2, "P1", "01"}, {3, "P1", "01"}, {2, "P3", "03"}},
     {},
     0,
     "",
     -1,
     3,
     5},
    {"a type lookups read as 0",
     {},
     {{1, "P1", "01", 1}, {1, "P2", "02", 3}, {1, "P3", "03", 200}},
     {},
     0,
     "qelt: warning: 2 faults have a type or status other than 1 and 2, the first at ",
     1,
     3,
     3},
};

TEST(ImportRules, EverySourceMeetsTheSameRules) {
    for (const Format& format : kFormats) {
        for (const Case& c : kCases) {
            if (c.csvOnly && format.write != writeCsv) {
                continue;
            }
            SCOPED_TRACE(std::string(format.name) + ": " + c.what);
            TempDir dir;
            const std::string db = dir.file("faults.db");
            ASSERT_EQ(runTool({"init", db}).status, 0);
            if (!c.before.empty()) {
                const Written before = format.write(dir.file(std::string("before") + format.extension), c.before);
                std::vector<std::string> args = {"import", db, before.path};
                args.insert(args.end(), before.options.begin(), before.options.end());
                ASSERT_EQ(runTool(args).status, 0);
            }
            const Written written = format.write(dir.file(std::string("faults") + format.extension), c.rows);
            std::vector<std::string> args = {"import", db, written.path};
            args.insert(args.end(), written.options.begin(), written.options.end());
            args.insert(args.end(), c.flags.begin(), c.flags.end());
            const ToolRun run = runTool(args);
            EXPECT_EQ(run.status, c.status) << run.err;
            if (c.named >= 0) {
                const std::string& place = written.places[static_cast<std::size_t>(c.named)];
                EXPECT_NE(run.err.find(place), std::string::npos) << place << "\n" << run.err;
                EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
            } else {
                EXPECT_EQ(run.err, "");
            }
            EXPECT_EQ(countRows(db, "FAULT"), c.stored);
            EXPECT_EQ(countRows(db, "I_ECUFAU"), c.links);
        }
    }
}

}  // namespace
