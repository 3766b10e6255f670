// The SQLite database layer on real files: what opens, and the read rules.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "CDataBase.h"
#include "CTable.h"
#include "Fixture.h"

using qelttest::TempDir;

namespace {

// Uses EXPECT because a fatal ASSERT cannot stand in a function that returns a value: a failed
// connect is recorded as a failure, and the caller still gets the object, so its queries then fail
// too.
std::unique_ptr<CDataBase> connected(const std::string& path) {
    auto db = std::make_unique<CDataBase>(path.c_str(), "", "STANDARD");
    EXPECT_TRUE(db->Connect("", "", nullptr));
    return db;
}

// Runs one query on a scratch database and keeps the cursor on its first row.
class Reads : public ::testing::Test {
protected:
    // One row with a column of each kind the string reads must handle. The blob x'41004243' is the
    // four bytes A, zero, B, C, so a read that stopped at the first zero byte would show.
    void SetUp() override {
        qelttest::execSql(dir.file("r.db"),
                          "CREATE TABLE t (s TEXT, n INTEGER, x REAL, b BLOB);"
                          "INSERT INTO t VALUES ('hello', 12, 1.5, x'41004243');");
        db = connected(dir.file("r.db"));
        table = std::make_unique<CTable>(*db, "");
    }
    // The fatal assertions end only this function, not the calling test, which goes on with its
    // reads after a failed query.
    void run(const std::string& sql) {
        ASSERT_TRUE(table->ExecQuery(sql.c_str())) << sql;
        table->MoveFirst();
        ASSERT_FALSE(table->IsEof());
    }
    // Members are destroyed in reverse order: the cursor goes first, then the connection it was
    // built on, and the directory with the file last. Keep this order when adding members.
    TempDir dir;
    std::unique_ptr<CDataBase> db;
    std::unique_ptr<CTable> table;
};

}  // namespace

TEST(DatabaseLayer, ConnectOpensOnlyExistingSqliteDatabases) {
    TempDir dir;
    qelttest::createFaultDb(dir.file("good.db"), {});
    qelttest::writeFile(dir.file("empty.db"), "");
    qelttest::writeFile(dir.file("text.db"), std::string(4096, 'x'));
    // The literal has 15 characters; the count of 16 takes in its terminating zero as well, which
    // gives the full 16-byte signature of an SQLite file. With ten more bytes the file is 26 long,
    // well short of the 100-byte header.
    std::string header("SQLite format 3", 16);
    qelttest::writeFile(dir.file("truncated.db"), header + std::string(10, '\0'));
    struct Case {
        std::string name;
        bool opens;
    } cases[] = {
        {dir.file("good.db"), true},
        {dir.file("missing.db"), false},
        {dir.path(), false},
        {dir.file("empty.db"), false},
        {dir.file("text.db"), false},
        {dir.file("truncated.db"), false},
        {"", false},
    };
    for (const Case& c : cases) {
        CDataBase db(c.name.c_str(), "", "STANDARD");
        EXPECT_EQ(db.Connect("user", "secret", nullptr), c.opens) << c.name;
        // Disconnect must report success even where Connect has just failed and nothing is open.
        EXPECT_TRUE(db.Disconnect()) << c.name;
    }
    // Checked after the loop, once Connect has tried the path. SQLite creates a missing file by
    // default when it opens one.
    EXPECT_FALSE(qelttest::fileExists(dir.file("missing.db"))) << "a missing file must not be created";
}

TEST(DatabaseLayer, OnlyTheStandardModeConnects) {
    TempDir dir;
    qelttest::createFaultDb(dir.file("f.db"), {});
    // The file is a good database, so the mode text alone can be the reason for the refusal.
    CDataBase other(dir.file("f.db").c_str(), "", "EXCLUSIVE");
    EXPECT_FALSE(other.Connect("", "", nullptr));
}

TEST(DatabaseLayer, DatabaseIsReadOnly) {
    TempDir dir;
    qelttest::createFaultDb(dir.file("f.db"), {{1, "M1", {}, "label", 1, 1, {}, {}}});
    auto db = connected(dir.file("f.db"));
    CTable table(*db, "");
    EXPECT_FALSE(table.ExecQuery("DELETE FROM FAULT"));
    // The same cursor must still work after the refused statement, and the row it finds shows that
    // nothing was deleted.
    EXPECT_TRUE(table.ExecQuery("SELECT FAUID FROM FAULT"));
    table.MoveFirst();
    EXPECT_FALSE(table.IsEof());
}

TEST(DatabaseLayer, ExecQueryFailures) {
    TempDir dir;
    qelttest::createFaultDb(dir.file("f.db"), {});
    CDataBase unconnected(dir.file("f.db").c_str(), "", "STANDARD");
    CTable idle(unconnected, "");
    EXPECT_FALSE(idle.ExecQuery("SELECT 1"));
    EXPECT_TRUE(idle.IsEof());

    auto db = connected(dir.file("f.db"));
    CTable table(*db, "");
    // In the last query, abs() gets the smallest 64-bit integer, which has no positive
    // counterpart, so SQLite raises an overflow error while stepping. The rows for x = 1 and x = 2
    // come before it, so the text compiles and the error appears only if the rows are read to the
    // end.
    const char* bad[] = {
        "SELEC 1",
        "SELECT * FROM NO_SUCH_TABLE",
        "SELECT 1; SELECT 2",
        "",
        // Fails at the third row: a query that breaks half-way is not a result.
        ("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 5) "
         "SELECT CASE WHEN x = 3 THEN abs(-9223372036854775807 - 1) ELSE x END FROM n"),
    };
    for (const char* sql : bad) {
        EXPECT_FALSE(table.ExecQuery(sql)) << sql;
        EXPECT_TRUE(table.IsEof()) << sql;
    }
    EXPECT_FALSE(table.ExecQuery(nullptr));
    // Blanks and line ends after the semicolon are no second statement, unlike "SELECT 1; SELECT
    // 2" above. It also shows that the earlier failures left the cursor usable.
    EXPECT_TRUE(table.ExecQuery("SELECT 1;  \r\n"));

    EXPECT_TRUE(db->Disconnect());
    EXPECT_FALSE(table.ExecQuery("SELECT 1"));
}

TEST(DatabaseLayer, CursorWalksEveryRowOnce) {
    TempDir dir;
    qelttest::execSql(dir.file("w.db"), "CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1), (2), (3);");
    auto db = connected(dir.file("w.db"));
    CTable table(*db, "");
    EXPECT_TRUE(table.IsEof()) << "no query yet";
    ASSERT_TRUE(table.ExecQuery("SELECT v FROM t ORDER BY v"));
    std::string seen;
    for (table.MoveFirst(); !table.IsEof(); table.MoveNext()) {
        char buffer[8] = {};
        // The length passed is 7 of 8 zeroed bytes, because a value that fills the length gets no
        // terminator. The call returns the buffer, so its text can be appended directly.
        seen += table.GetStringValueAt(buffer, 7, "V");
    }
    EXPECT_EQ(seen, "123");
    EXPECT_FALSE(table.MoveNext());
    EXPECT_TRUE(table.IsEof());
    // MoveFirst goes back to the first row after the end was passed, with no new ExecQuery.
    table.MoveFirst();
    EXPECT_FALSE(table.IsEof());

    // A query without rows succeeds; only IsEof tells it from one with rows.
    ASSERT_TRUE(table.ExecQuery("SELECT v FROM t WHERE v > 10"));
    table.MoveFirst();
    EXPECT_TRUE(table.IsEof());
}

TEST_F(Reads, StringReadsNeverPassTheLength) {
    run("SELECT s, n, x, b, NULL AS z FROM t");
    // A terminator is written only when the value is shorter than the length: "hello" with length
    // 6 gets its zero, with 5 it fills the space and gets none, with 3 it is cut to "hel". Bytes
    // after that are not padded. NULL, an unknown column and a length of zero or less leave the
    // buffer alone.
    struct Case {
        const char* column;
        int length;
        std::string expected;  // the buffer's bytes after the read, starting from all '#'
    } cases[] = {
        {"s", 10, std::string("hello\0####", 10)},
        {"S", 6, std::string("hello\0####", 10)},
        {"s", 5, "hello#####"},
        {"s", 3, "hel#######"},
        {"n", 10, std::string("12\0#######", 10)},
        {"x", 10, std::string("1.5\0######", 10)},
        {"b", 10, std::string("A\0BC\0#####", 10)},
        {"z", 10, "##########"},
        {"missing", 10, "##########"},
        {"s", 0, "##########"},
        {"s", -1, "##########"},
    };
    for (const Case& c : cases) {
        char buffer[10];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(table->GetStringValueAt(buffer, c.length, c.column), buffer);
        // Both sides are compared as ten counted bytes, since the expected texts contain zeros and
        // a C string comparison would stop at the first one.
        EXPECT_EQ(std::string(buffer, sizeof buffer), c.expected) << c.column << " " << c.length;
    }
}

TEST_F(Reads, ShortReadsStoreOnlyValuesThatFit) {
    run("SELECT 1 AS one, -32768 AS low, 32767 AS high, 32768 AS over, 65537 AS wrap, -32769 AS under, "
        "'42' AS t, '-7' AS tn, ' 4' AS sp, '4x' AS junk, '' AS empty, 1.5 AS r, NULL AS z");
    // The 99 stands for "not stored". A number must fit 16 bits: 65537 would become 1 if it were
    // simply narrowed. Text counts only if all of it is an integer, so '42' and '-7' are read, but
    // ' 4', '4x' and the empty text are not, nor is the real 1.5.
    struct Case {
        const char* column;
        short expected;
    } cases[] = {
        {"one", 1},   {"ONE", 1},    {"low", -32768}, {"high", 32767}, {"over", 99},
        {"wrap", 99}, {"under", 99}, {"t", 42},       {"tn", -7},      {"sp", 99},
        {"junk", 99}, {"empty", 99}, {"r", 99},       {"z", 99},       {"missing", 99},
    };
    for (const Case& c : cases) {
        short value = 99;
        // The result comes back twice, as the return value and in the variable; when nothing is
        // stored, both are the caller's old value.
        EXPECT_EQ(table->GetShortValueAt(value, c.column), c.expected) << c.column;
        EXPECT_EQ(value, c.expected) << c.column;
    }
}

TEST_F(Reads, NoCurrentRowWritesNothing) {
    ASSERT_TRUE(table->ExecQuery("SELECT s, n FROM t WHERE 0"));
    table->MoveFirst();
    char buffer[4] = {'#', '#', '#', '#'};
    short value = 5;
    table->GetStringValueAt(buffer, 4, "s");
    table->GetShortValueAt(value, "n");
    EXPECT_EQ(std::string(buffer, 4), "####");
    EXPECT_EQ(value, 5);
}

// The same text run again answers from the file as it is then, whatever
// another connection changed in between, and holds no lock once it is done.
TEST(DatabaseLayer, AQueryRunAgainSeesWhatChangedBetween) {
    // For the added column, the first read finds no column w and leaves the zeroed buffer empty;
    // the second must see it, so the columns of "SELECT *" may not be remembered from the first
    // run. The new index changes the schema but not the answer.
    struct Case {
        const char* change;
        const char* sql;
        const char* column;
        const char* before;
        const char* after;
    } cases[] = {
        {"INSERT INTO t VALUES ('b')", "SELECT count(*) AS c FROM t", "c", "1", "2"},
        {"ALTER TABLE t ADD COLUMN w TEXT DEFAULT 'new'", "SELECT * FROM t", "w", "", "new"},
        {"DROP TABLE t; CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('c')", "SELECT v FROM t", "v", "a", "c"},
        {"CREATE INDEX t_v ON t (v)", "SELECT v FROM t WHERE v = 'a'", "v", "a", "a"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string file = dir.file("c.db");
        qelttest::execSql(file, "CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('a');");
        auto db = connected(file);
        CTable table(*db, "");
        // Both calls go through the same cursor and the same open connection, so the second is a
        // true repeat of the text and not a fresh start.
        const auto firstValue = [&] {
            char buffer[16] = {};
            EXPECT_TRUE(table.ExecQuery(c.sql)) << c.sql;
            table.MoveFirst();
            return std::string(table.GetStringValueAt(buffer, sizeof buffer - 1, c.column));
        };
        EXPECT_EQ(firstValue(), c.before) << c.sql;
        // A write needs every reader's lock gone: it fails at once if one is left.
        qelttest::execSql(file, c.change);
        EXPECT_EQ(firstValue(), c.after) << c.change;
    }
}

TEST(DatabaseLayer, AQueryThatFailsAgainLeavesNoLock) {
    TempDir dir;
    const std::string file = dir.file("l.db");
    qelttest::execSql(file, "CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1), (2), (3);");
    auto db = connected(file);
    CTable table(*db, "");
    // Fails at the second row, after the first one was read.
    const char* sql = "SELECT CASE WHEN v = 2 THEN abs(-9223372036854775807 - 1) ELSE v END FROM t ORDER BY v";
    // The second round repeats the text after it has failed once, so the lock must be released on
    // a first run and on a repeated one.
    for (int run = 0; run < 2; ++run) {
        EXPECT_FALSE(table.ExecQuery(sql));
        EXPECT_NO_THROW(qelttest::execSql(file, "INSERT INTO t VALUES (4)")) << "run " << run;
    }
    qelttest::execSql(file, "DROP TABLE t");
    EXPECT_FALSE(table.ExecQuery(sql)) << "a kept statement whose table is gone";
}
