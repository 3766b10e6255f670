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
