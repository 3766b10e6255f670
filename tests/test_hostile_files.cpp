// Names and files that must not lead the layer astray: a name is a file path
// and nothing else, only a regular file with real fault tables opens, and a
// write that was cut off does not lock lookups out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "CDataBase.h"
#include "CTable.h"
#include "Fixture.h"
#include "InfosDefauts.h"
#include "qelt.h"

using qelttest::TempDir;

namespace {

// The label of method code M for ECU 1, or "" when the lookup finds none.
std::string labelIn(const std::string& name) {
    std::string label;
    if (QELT_Connect("", name.c_str(), "", "")) {
        std::vector<UnDefaut> list(1);
        list[0].SetCodeMethode("M");
        if (InfosDefauts().GetInfosDefauts(1, list)) {
            label = list[0].GetLibelle();
        }
    }
    QELT_Disconnect();
    return label;
}

class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& path) : m_before(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~WorkingFolder() { std::filesystem::current_path(m_before); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path m_before;
};

}  // namespace

TEST(HostileFiles, EveryNameIsAFilePathAndOnlyRealFaultDatabasesOpen) {
    TempDir dir;
    const WorkingFolder here(dir.path());
    qelttest::createFaultDb("plain.db", {{1, "M", {}, "plain", 1, 1, {}, {}}});
    // Files whose names SQLite would read as URIs naming plain.db.
    qelttest::createFaultDb("./file:plain.db", {{1, "M", {}, "the file named file:plain.db", 1, 1, {}, {}}});
    ASSERT_EQ(mkfifo("fifo.db", 0600), 0);
    qelttest::createFaultDb("view.db", {});
    qelttest::execSql("view.db",
                      "DROP TABLE FAULT; CREATE VIEW FAULT AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL "
                      "SELECT x + 1 FROM n) SELECT x AS FAUID, 'M' AS FAUCODEMETHOD, 'loop' AS FAULIB, "
                      "1 AS FAUTYPE, 1 AS FAUSTAT, '' AS FAUPOS, '' AS FAUHELP, '' AS FAUCODEECU FROM n");
    qelttest::createFaultDb("linkview.db", {{1, "M", {}, "label", 1, 1, {}, {}}});
    qelttest::execSql("linkview.db",
                      "CREATE TABLE links AS SELECT * FROM I_ECUFAU; DROP TABLE I_ECUFAU; "
                      "CREATE VIEW i_ecufau AS SELECT * FROM links");
    const struct {
        const char* name;
        bool opens;
        const char* label;
    } cases[] = {
        {"plain.db", true, "plain"},
        {"file:plain.db", true, "the file named file:plain.db"},
        {"file:plain.db?mode=ro", false, ""},
        {"file:missing.db?vfs=unix", false, ""},
        {"fifo.db", false, ""},
        {"view.db", false, ""},
        {"linkview.db", false, ""},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        CDataBase db(c.name, "", "STANDARD");
        EXPECT_EQ(db.Connect("", "", nullptr), c.opens) << c.name;
        EXPECT_EQ(labelIn(c.name), c.label) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.name << " answers at once";
    }
    EXPECT_FALSE(qelttest::fileExists("missing.db"));
}

// What the schema says an entry is decides, not what SQLite made of it: an
// entry other than a table under either name, in any ASCII case, refuses the file.
TEST(HostileFiles, OnlyTablesBearTheFaultTablesNames) {
    TempDir dir;
    const struct {
        const char* name;
        const char* sql;
        bool opens;
    } cases[] = {
        {"trigger named as the table", "CREATE TRIGGER fault AFTER INSERT ON FAULT BEGIN SELECT 1; END", false},
        {"trigger with a longer name", "CREATE TRIGGER faults AFTER INSERT ON FAULT BEGIN SELECT 1; END", true},
        {"index renamed to the link table",
         "CREATE INDEX extra ON FAULT(FAULIB); PRAGMA writable_schema = ON; "
         "UPDATE sqlite_master SET name = 'i_EcuFau' WHERE name = 'extra'",
         false},
        {"table typed in upper case",
         "PRAGMA writable_schema = ON; UPDATE sqlite_master SET type = 'TABLE' WHERE name = 'FAULT'", false},
        {"table typed by a number",
         "PRAGMA writable_schema = ON; UPDATE sqlite_master SET type = 7 WHERE name = 'I_ECUFAU'", false},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(std::string(c.name) + ".db");
        qelttest::createFaultDb(path, {{1, "M", {}, "label", 1, 1, {}, {}}});
        qelttest::execSql(path, c.sql);
        CDataBase db(path.c_str(), "", "STANDARD");
        EXPECT_EQ(db.Connect("", "", nullptr), c.opens) << c.name;
        EXPECT_EQ(labelIn(path), c.opens ? "label" : "") << c.name;
    }
}

TEST(HostileFiles, AWriteCutOffHalfWayIsRolledBackAndLookupsGoOn) {
    TempDir dir;
    const std::string path = dir.file("f.db");
    qelttest::createFaultDb(path, {{1, "M", {}, "before", 1, 1, {}, {}}});
    const std::string before = qelttest::readFile(path);
    qelttest::leaveInterruptedWrite(
        path,
        "UPDATE FAULT SET FAULIB = 'half-way'; WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
        "WHERE x < 3000) INSERT INTO FAULT (FAUID, FAULIB, FAUCODEMETHOD) SELECT x + 1, printf('%0200d', x), "
        "'X' || x FROM n");
    ASSERT_TRUE(qelttest::fileExists(path + "-journal"));
    ASSERT_NE(qelttest::readFile(path), before) << "the writer's pages reached the file";

    EXPECT_EQ(labelIn(path), "before");
    EXPECT_EQ(qelttest::readFile(path), before) << "rolled back to what it was, and nothing else written";
    EXPECT_FALSE(qelttest::fileExists(path + "-journal"));
}
