// Columns are found by name, ignoring case, the first of equal names winning,
// on every row and whatever buffer holds the name.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "CDataBase.h"
#include "CTable.h"
#include "Fixture.h"

TEST(ColumnNames, FoundByTextOnEveryRowAndFirstOfEqualNamesWins) {
    qelttest::TempDir dir;
    qelttest::execSql(dir.file("c.db"),
                      "CREATE TABLE t (a TEXT, b TEXT); INSERT INTO t VALUES ('a1', 'b1'), ('a2', 'b2');");
    CDataBase db(dir.file("c.db").c_str(), "", "STANDARD");
    ASSERT_TRUE(db.Connect("", "", nullptr));
    CTable table(db, "");
    ASSERT_TRUE(table.ExecQuery("SELECT a, b, a AS B, b AS A FROM t"));
    char name[8];
    char value[8];
    const char* expected[2][2] = {{"a1", "b1"}, {"a2", "b2"}};
    int row = 0;
    for (table.MoveFirst(); !table.IsEof(); table.MoveNext(), ++row) {
        // One buffer, its text changed between reads.
        for (const char* asked : {"A", "b", "a", "B", "nope"}) {
            std::strcpy(name, asked);
            std::memset(value, 0, sizeof value);
            table.GetStringValueAt(value, sizeof value, name);
            const std::string want = std::strcmp(asked, "nope") == 0        ? ""
                                     : (asked[0] == 'a' || asked[0] == 'A') ? expected[row][0]
                                                                            : expected[row][1];
            EXPECT_EQ(std::string(value), want) << "row " << row << ", column " << asked;
        }
    }
    EXPECT_EQ(row, 2);
}

// A few columns are scanned, many are indexed: both give the first column
// equal to the name ignoring case, wherever the equal names stand.
TEST(ColumnNames, FirstOfEqualNamesWinsInNarrowAndWideResults) {
    qelttest::TempDir dir;
    qelttest::execSql(dir.file("w.db"), "CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1);");
    CDataBase db(dir.file("w.db").c_str(), "", "STANDARD");
    ASSERT_TRUE(db.Connect("", "", nullptr));
    for (const int width : {3, 16, 17, 40}) {
        // Column i holds i; its name is c<i>, but the last two repeat the
        // first and the middle name in another case.
        std::string sql = "SELECT ";
        for (int i = 0; i < width; ++i) {
            const int named = i == width - 1 ? 0 : i == width - 2 ? width / 2 : i;
            sql +=
                (i > 0 ? ", " : "") + std::to_string(i) + (i >= width - 2 ? " AS C" : " AS c") + std::to_string(named);
        }
        CTable table(db, "");
        ASSERT_TRUE(table.ExecQuery(sql.c_str())) << sql;
        table.MoveFirst();
        const struct {
            std::string name;
            std::string value;
        } cases[] = {{"C0", "0"}, {"c" + std::to_string(width / 2), std::to_string(width / 2)}, {"c1", "1"}, {"c", ""}};
        for (const auto& c : cases) {
            char value[8] = {};
            table.GetStringValueAt(value, sizeof value - 1, c.name.c_str());
            EXPECT_EQ(std::string(value), c.value) << width << " columns, " << c.name;
        }
    }
}
