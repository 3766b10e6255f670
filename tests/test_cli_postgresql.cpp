// The qelt tool against the test server: init, import and lookup give what
// they give on SQLite files, and failures name the cause, never a password.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CDataBase.h"
#include "CTable.h"
#include "CsvReader.h"
#include "FaultCsv.h"
#include "PgFixture.h"
#include "SilentPort.h"
#include "ToolRun.h"

using qelttest::PgDatabase;
using qelttest::PgTest;
using qelttest::runTool;
using qelttest::ToolRun;

namespace {

std::map<long, std::vector<qeltcli::FaultRow>> sampleByEcu() {
    std::ifstream in(QELT_SAMPLE_CSV, std::ios::binary);
    qeltcli::CsvReader reader(in, "faults.csv");
    qeltcli::CsvRecord record;
    std::map<long, std::vector<qeltcli::FaultRow>> byEcu;
    if (reader.next(record)) {
        const qeltcli::FaultCsv columns(record, "faults.csv");
        while (reader.next(record)) {
            const qeltcli::FaultRow row = columns.row(record);
            byEcu[row.ecu].push_back(row);
        }
    }
    return byEcu;
}

// The column N of the first row of a query, or "?" when it fails.
std::string firstValue(const std::string& uri, const std::string& sql) {
    CDataBase db(uri.c_str(), "", "STANDARD");
    CTable table(db, "");
    if (!db.Connect("", "", nullptr) || !table.ExecQuery(sql.c_str())) {
        return "?";
    }
    table.MoveFirst();
    char value[256] = {};
    return table.GetStringValueAt(value, sizeof value - 1, "N");
}

long long faultCount(const std::string& uri) {
    const std::string count = firstValue(uri, "SELECT COUNT(*) AS N FROM FAULT");
    return count == "?" ? -1 : std::stoll(count);
}

std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) {
        text += arg + " ";
    }
    return text;
}

}  // namespace

TEST_F(PgTest, ToolOnTheServerPrintsWhatItPrintsOnTheSampleFile) {
    PgDatabase db;
    ToolRun run = runTool({"init", db.uri()});
    ASSERT_EQ(run.status, 0) << run.err;
    run = runTool({"import", db.uri(), QELT_SAMPLE_CSV});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find(password()), std::string::npos);
    // The import leaves statistics of both tables for the planner.
    EXPECT_EQ(db.value("SELECT count(DISTINCT tablename) FROM pg_stats WHERE tablename IN ('fault', 'i_ecufau')"), "2");
    db.exec("GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + user());

    const std::map<long, std::vector<qeltcli::FaultRow>> byEcu = sampleByEcu();
    ASSERT_GE(byEcu.size(), 3u);
    const std::vector<std::vector<std::string>> modes = {{}, {"--json"}, {"--classes"}, {"--raw"}, {"--raw", "--json"}};
    for (const auto& [ecu, rows] : byEcu) {
        for (const std::vector<std::string>& mode : modes) {
            const bool raw = !mode.empty() && mode.front() == "--raw";
            std::string codes;
            for (const qeltcli::FaultRow& row : rows) {
                codes += (raw ? row.rawCode : row.methodCode) + "\n";
            }
            codes += "NO-SUCH-CODE\n";
            std::vector<std::string> lookup = {"lookup", "--ecu", std::to_string(ecu)};
            lookup.insert(lookup.end(), mode.begin(), mode.end());
            std::vector<std::string> onFile = lookup;
            onFile.insert(onFile.end(), {"--db", QELT_SAMPLE_DB});
            std::vector<std::string> onServer = lookup;
            onServer.insert(onServer.end(), {"--db", db.uri(), "--user", user()});
            const ToolRun file = runTool(onFile, codes);
            const ToolRun server = runTool(onServer, codes, {"QELT_PASSWORD=" + password()});
            SCOPED_TRACE(joined(lookup));
            ASSERT_EQ(file.status, 0) << file.err;
            EXPECT_EQ(server.status, 0) << server.err;
            EXPECT_EQ(server.err, "");
            EXPECT_EQ(server.out, file.out);
        }
    }
}

TEST_F(PgTest, ToolFailuresOnTheServerNameTheCauseNeverThePassword) {
    PgDatabase faults(std::vector<qelttest::Fault>{});
    PgDatabase bare;
    const std::string secret = "Wr0ng-s3cret";
    const std::string reader = "QELT_PASSWORD=" + password();
    const std::string wrong = "QELT_PASSWORD=" + secret;
    const std::string inUri = faults.uri() + "&user=" + user() + "&password=" + secret;
    struct Case {
        std::vector<std::string> args;
        std::string environment;
        std::string cause;
    } cases[] = {
        {{"lookup", "--db", faults.uri(), "--user", user(), "--ecu", "1", "P0100"},
         wrong,
         "password authentication failed"},
        {{"lookup", "--db", inUri, "--ecu", "1", "P0100"}, "", "password authentication failed"},
        {{"lookup", "--db", inUri + "%41", "--ecu", "1", "P0100"}, "", "password authentication failed"},
        {{"lookup", "--db", qelttest::pgUri("qelt_no_such_db"), "--ecu", "1", "P0100"}, "", "does not exist"},
        {{"lookup", "--db", bare.uri(), "--ecu", "1", "P0100"}, "", "not a fault database"},
        {{"lookup", "--db", "postgresql://u:" + secret + "%zz@127.0.0.1/db", "--ecu", "1", "P0100"},
         "",
         "not a valid PostgreSQL connection URI"},
        {{"init", faults.uri()}, "", "already holds fault tables"},
        {{"init", inUri}, "", "password authentication failed"},
        {{"import", bare.uri(), QELT_SAMPLE_CSV}, "", "not a fault database"},
        {{"import", faults.uri(), "--user", user(), QELT_SAMPLE_CSV}, reader, "permission denied"},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(c.args, "", {c.environment});
        SCOPED_TRACE(joined(c.args));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_EQ(run.err.find(secret), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(password()), std::string::npos) << run.err;
    }
    EXPECT_EQ(faultCount(faults.uri()), 0);
}

// A site may import with a role that may write the tables but does not own
// them, and so may not gather their statistics: that is no failure.
TEST_F(PgTest, ToolImportsWithARoleThatDoesNotOwnTheTables) {
    PgDatabase db;
    ASSERT_EQ(runTool({"init", db.uri()}).status, 0);
    db.exec("GRANT SELECT, INSERT, UPDATE ON ALL TABLES IN SCHEMA public TO " + user());
    const ToolRun run =
        runTool({"import", db.uri(), "--user", user(), QELT_SAMPLE_CSV}, "", {"QELT_PASSWORD=" + password()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(db.value("SELECT count(*) FROM FAULT"), "0");
}

TEST_F(PgTest, ToolImportIntoTheServerIsAllOrNothing) {
    PgDatabase db(std::vector<qelttest::Fault>{});
    qelttest::TempDir dir;
    const std::string header = "ecu,method_code,raw_code,label,type,status,position,help\n";
    qelttest::writeFile(dir.file("good.csv"), header + "1,M1,R1,one,1,1,,\n1,M2,,two,2,2,p,h\n");
    qelttest::writeFile(dir.file("badtype.csv"), header + "1,M3,,three,1,1,,\n1,M4,,four,x,1,,\n");
    qelttest::writeFile(dir.file("nul.csv"), header + "1,M5,,five,1,1,,\n1,M6,,s" + std::string(1, '\0') + "x,1,1,,\n");
    qelttest::writeFile(dir.file("latin.csv"), header + "1,M7,,seven,1,1,,\n1,M8,,caf\xe9,1,1,,\n");
    // Each byte that COPY's text format escapes, and its end-of-data and NULL marks.
    const std::string escapes = "a\\b\tc\nd\re\n\\.\n\\N";
    qelttest::writeFile(dir.file("escapes.csv"), header + "1,M9,,\"" + escapes + "\",1,1,,\n");
    struct Case {
        const char* file;
        std::vector<std::string> flags;
        int status;
        const char* cause;
        long long count;
    } cases[] = {
        {"good.csv", {}, 0, "", 2},
        {"badtype.csv", {}, 1, "line 3", 2},
        {"nul.csv", {}, 1, "line 3", 2},
        {"latin.csv", {}, 1, "line 3, column 4: label is not UTF-8 text", 2},
        {"good.csv", {}, 1, "line 2: the same ECU, method code and raw code as a fault already in", 2},
        // Word for word the faults stored: more links, no more rows.
        {"good.csv", {"--allow-duplicates"}, 0, "", 2},
        {"escapes.csv", {}, 0, "", 3},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"import", db.uri(), dir.file(c.file)};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, c.status) << c.file << ": " << run.err;
        EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
        EXPECT_EQ(faultCount(db.uri()), c.count) << c.file;
    }
    const ToolRun lookup = runTool({"lookup", "--db", db.uri(), "--ecu", "1", "--json", "M1", "M2"});
    EXPECT_EQ(lookup.status, 0) << lookup.err;
    EXPECT_NE(lookup.out.find("\"two\""), std::string::npos) << lookup.out;
    EXPECT_EQ(firstValue(db.uri(), "SELECT FAULIB AS N FROM FAULT WHERE FAUCODEMETHOD = 'M9'"), escapes);
}

// Faults equal to stored ones fold into them at the commit, and their rows
// go: the server checks the links' foreign key for each row removed, a probe
// of the index that init makes, a read of all links without it. A database
// made without the index (elsewhere, or by an older version) still imports
// in one pass: the rows stay, linked to no ECU, and the user is told how to
// add the index.
TEST_F(PgTest, ToolFoldsIntoStoredFaultsWithOrWithoutTheIndexOfLinksByFault) {
    qelttest::TempDir dir;
    const int shared = 50;
    const int ecus = 3;
    for (const int first : {1, 1 + ecus}) {
        std::string csv = "ecu,method_code,raw_code,label,type,status,position,help\n";
        for (int ecu = first; ecu < first + ecus; ++ecu) {
            for (int i = 0; i < shared; ++i) {
                csv += std::to_string(ecu) + ",M" + std::to_string(i) + ",R" + std::to_string(i) + ",shared " +
                       std::to_string(i) + ",1,1,,help\n";
            }
            csv += std::to_string(ecu) + ",OWN,,own of " + std::to_string(ecu) + ",1,1,,\n";
        }
        qelttest::writeFile(dir.file(std::to_string(first) + ".csv"), csv);
    }
    const long long distinct = shared + 2 * ecus;
    const std::string warning =
        "qelt: warning: 50 faults equal to stored ones were folded into them but kept in FAULT, linked to no ECU: ";
    // What the database lacks of what init makes; without the foreign key
    // too, removing the rows checks nothing.
    struct Case {
        std::string drop;
        bool warns;
        long long faults;
    } cases[] = {
        {"", false, distinct},
        {"DROP INDEX I_ECUFAU_FAUID", true, distinct + shared},
        {"ALTER TABLE I_ECUFAU DROP CONSTRAINT i_ecufau_fauid_fkey; DROP INDEX I_ECUFAU_FAUID", false, distinct},
    };
    for (const Case& c : cases) {
        PgDatabase db;
        ASSERT_EQ(runTool({"init", db.uri()}).status, 0);
        const std::string index =
            "SELECT count(*) FROM pg_indexes WHERE tablename = 'i_ecufau' AND indexdef LIKE '%(fauid)'";
        EXPECT_EQ(db.value(index), "1");
        if (!c.drop.empty()) {
            db.exec(c.drop);
        }
        EXPECT_EQ(runTool({"import", db.uri(), dir.file("1.csv")}).status, 0);
        const ToolRun run = runTool({"import", db.uri(), dir.file(std::to_string(1 + ecus) + ".csv")});
        EXPECT_EQ(run.status, 0) << run.err;
        if (!c.warns) {
            EXPECT_EQ(run.err, "") << c.drop;
        } else {
            EXPECT_EQ(run.err.substr(0, warning.size()), warning) << run.err;
            EXPECT_NE(run.err.find("CREATE INDEX I_ECUFAU_FAUID ON I_ECUFAU (FAUID);\n"), std::string::npos) << run.err;
        }
        EXPECT_EQ(faultCount(db.uri()), c.faults) << c.drop;
        EXPECT_EQ(db.value("SELECT count(*) FROM I_ECUFAU"), std::to_string(2 * ecus * (shared + 1)));
        EXPECT_EQ(db.value("SELECT count(DISTINCT FAUID) FROM I_ECUFAU"), std::to_string(distinct));
        const ToolRun lookup = runTool({"lookup", "--db", db.uri(), "--ecu", "5", "--json", "M7"});
        EXPECT_EQ(lookup.status, 0) << lookup.err;
        EXPECT_NE(lookup.out.find("\"shared 7\""), std::string::npos) << lookup.out;
    }
}

TEST_F(PgTest, TwoImportsAtOnceNumberTheirFaultsApart) {
    PgDatabase db(std::vector<qelttest::Fault>{});
    qelttest::TempDir dir;
    // Large enough that the second starts while the first still writes.
    for (const char* ecu : {"1", "2"}) {
        std::string csv = "ecu,method_code,raw_code,label,type,status,position,help\n";
        for (int i = 0; i < 20000; ++i) {
            csv += std::string(ecu) + ",M" + std::to_string(i) + ",,label " + ecu + ",1,1,,\n";
        }
        qelttest::writeFile(dir.file(std::string(ecu) + ".csv"), csv);
    }
    auto import = [&](const char* ecu) { return runTool({"import", db.uri(), dir.file(std::string(ecu) + ".csv")}); };
    std::future<ToolRun> first = std::async(std::launch::async, import, "1");
    std::future<ToolRun> second = std::async(std::launch::async, import, "2");
    const ToolRun one = first.get();
    const ToolRun two = second.get();
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(firstValue(db.uri(), "SELECT COUNT(DISTINCT FAUID) || ' ' || MAX(FAUID) AS N FROM FAULT"), "40000 40000");
    // Each link ties a fault to the ECU of the file that it came from.
    EXPECT_EQ(firstValue(db.uri(),
                         "SELECT COUNT(*) AS N FROM I_ECUFAU e JOIN FAULT f ON f.FAUID = e.FAUID "
                         "WHERE f.FAULIB = 'label ' || e.ECUID"),
              "40000");
}

TEST_F(PgTest, ToolImportGivesUpOnTablesThatAnotherImportHolds) {
    PgDatabase db(std::vector<qelttest::Fault>{});
    qelttest::TempDir dir;
    qelttest::writeFile(dir.file("f.csv"),
                        "ecu,method_code,raw_code,label,type,status,position,help\n1,M1,,one,1,1,,\n");
    // Another import's lock, and a writer's that only the import's own lock waits for.
    for (const char* mode : {"SHARE ROW EXCLUSIVE", "ROW EXCLUSIVE"}) {
        db.exec("BEGIN");
        db.exec(std::string("LOCK TABLE I_ECUFAU IN ") + mode + " MODE");
        const auto start = std::chrono::steady_clock::now();
        const ToolRun locked = runTool({"import", db.uri(), dir.file("f.csv")});
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << mode;
        db.exec("ROLLBACK");
        EXPECT_EQ(locked.status, 1) << mode;
        EXPECT_NE(locked.err.find("is locked by another import; try again"), std::string::npos) << locked.err;
    }
    const ToolRun free = runTool({"import", db.uri(), dir.file("f.csv")});
    EXPECT_EQ(free.status, 0) << free.err;
}

TEST_F(PgTest, ToolNamesACodeThatIsNotUtf8) {
    PgDatabase db(std::vector<qelttest::Fault>{{1, "P0100", {}, "known"}});
    const std::string latin = std::string("P\xff\xfe") + "01";
    const ToolRun run = runTool({"lookup", "--db", db.uri(), "--ecu", "1", "P0100", latin});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("fault code \"P\\xff\\xfe01\" is not UTF-8"), std::string::npos) << run.err;
}

namespace {

// The role may hold only so many connections at once, until the end of the test.
class ConnectionLimit {
public:
    ConnectionLimit(PgDatabase& db, std::string role, int limit) : m_db(db), m_role(std::move(role)) {
        m_db.exec("ALTER ROLE " + m_role + " CONNECTION LIMIT " + std::to_string(limit));
    }
    ~ConnectionLimit() { m_db.exec("ALTER ROLE " + m_role + " CONNECTION LIMIT -1"); }
    ConnectionLimit(const ConnectionLimit&) = delete;
    ConnectionLimit& operator=(const ConnectionLimit&) = delete;

private:
    PgDatabase& m_db;
    std::string m_role;
};

// The FOUND column of each row of the tool's table, after its header.
std::vector<std::string> foundColumn(const std::string& table) {
    std::vector<std::string> found;
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string code;
        std::string word;
        words >> code >> word;
        found.push_back(word);
    }
    return found;
}

}  // namespace

TEST_F(PgTest, ToolTellsAnEmptyLabelFromAnUnknownCodeOnItsOneConnection) {
    PgDatabase faults({{1, "M1", "R1", "one"}, {1, "M2", "R2", ""}, {1, "M3", "R3", {}}});
    // A second connection while the lookup's is open would be refused.
    const ConnectionLimit limit(faults, user(), 1);
    const std::vector<std::string> expected = {"yes", "yes", "yes", "no"};
    for (const std::vector<std::string>& mode : {std::vector<std::string>{"M1", "M2", "M3", "NOPE"},
                                                 {"--classes", "M1", "M2", "M3", "NOPE"},
                                                 {"--raw", "R1", "R2", "R3", "NOPE"}}) {
        std::vector<std::string> args = {"lookup", "--db", faults.uri(), "--user", user(), "--ecu", "1"};
        args.insert(args.end(), mode.begin(), mode.end());
        const ToolRun run = runTool(args, "", {"QELT_PASSWORD=" + password()});
        SCOPED_TRACE(joined(mode));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(foundColumn(run.out), expected) << run.out;
    }
}

TEST(ToolServerReach, AServerThatDoesNotAnswerIsTriedOnce) {
    qelttest::SilentPort silent;
    const std::string shown = "postgresql://reader@127.0.0.1:" + std::to_string(silent.port()) + "/db";
    const auto start = std::chrono::steady_clock::now();
    const ToolRun run = runTool({"lookup", "--db", shown + "?connect_timeout=2", "--ecu", "1", "M1"});
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.status, 1);
    // libpq's own words, from the library's attempt.
    EXPECT_NE(run.err.find("cannot connect to " + shown + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("timeout expired"), std::string::npos) << run.err;
    EXPECT_EQ(silent.accepted(), 1);
    EXPECT_LT(took, 4) << "one connect timeout, not two";
}
