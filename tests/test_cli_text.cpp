// Texts from a database or the command line reach the terminal as text: the
// characters a terminal would obey are shown escaped, in the table and in
// echoed codes, and table columns line up by the columns characters take. In
// UTF-8: on Windows the tool reads and shows texts in the ANSI code page.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Fixture.h"
#include "ToolRun.h"

using qelttest::runTool;
using qelttest::TempDir;
using qelttest::ToolRun;

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

TEST(ToolText, ControlCharactersOutsideAsciiAreShownEscaped) {
    TempDir dir;
    const struct Case {
        std::string label;
        std::string shown;
    } cases[] = {
        // C1 controls: U+009B is CSI, U+0085 a line break.
        {"a\xc2\x9b[2Jb", "a\\u009b[2Jb"},
        {"a\xc2\x85"
         "b",
         "a\\u0085b"},
        // Bidirectional overrides and isolates turn what follows around.
        {"x\xe2\x80\xaeyz", "x\\u202eyz"},
        {"\xe2\x80\xaa"
         "a\xe2\x80\xac",
         "\\u202aa\\u202c"},
        {"\xe2\x81\xa6iso\xe2\x81\xa9", "\\u2066iso\\u2069"},
        {"one\xe2\x80\xa8two", "one\\u2028two"},
        // Text that is not UTF-8: bytes 0x80 to 0x9F are C1 controls to a single-byte terminal.
        {"Rat\xe9 \x9b[2J\x85", "Rat\xe9 \\x9b[2J\\x85"},
        // Letters stay as they are.
        {"Rat\xc3\xa9 \xe6\x95\x85\xe9\x9a\x9c \xc2\xa0\xc2\xbf",
         "Rat\xc3\xa9 \xe6\x95\x85\xe9\x9a\x9c \xc2\xa0\xc2\xbf"},
    };
    std::vector<qelttest::Fault> faults;
    std::vector<std::string> args = {"lookup", "--db", dir.file("f.db"), "--ecu", "1"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string code = "C" + std::to_string(i);
        faults.push_back({1, code, code, cases[i].label, 1, 1, "", ""});
        args.push_back(code);
    }
    qelttest::createFaultDb(dir.file("f.db"), faults);
    const ToolRun run = runTool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), std::size(cases) + 1) << run.out;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string start = "C" + std::to_string(i) + "    yes    " + cases[i].shown + "  ";
        EXPECT_EQ(lines[i + 1].substr(0, start.size()), start) << i;
    }
}

TEST(ToolText, EchoedCodesAreShownEscaped) {
    TempDir dir;
    qelttest::createFaultDb(dir.file("f.db"), {{1, "P1", "01", "one", 1, 1, "", ""}});
    const std::string tooLong(70, 'P');
    const struct Case {
        std::string code;
        std::string shown;
    } cases[] = {
        {"P\xc2\x9b[2J" + tooLong, "\"P\\u009b[2J"},
        {"P\xe2\x80\xae" + tooLong, "\"P\\u202e"},
        {"P\x9b[2J\xe9" + tooLong, "\"P\\x9b[2J\xe9"},
        // Cut before a character, not inside it: the rest stays UTF-8 and readable.
        {std::string(39, 'P') + "\xc2\x9b" + tooLong, "\"" + std::string(39, 'P') + "...\""},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool({"lookup", "--db", dir.file("f.db"), "--ecu", "1", c.code});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("fault code " + c.shown), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("\xc2\x9b"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("\xe2\x80\xae"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\x9b'), std::string::npos) << run.err;
    }
}

TEST(ToolText, TableColumnsLineUpByTheColumnsCharactersTake) {
    TempDir dir;
    // A CJK character takes two columns, a combining accent none.
    const std::string wide = "\xe6\x95\x85\xe9\x9a\x9c";
    const std::string combined = "e\xcc\x81x";
    qelttest::createFaultDb(dir.file("f.db"), {{1, wide, "01", wide, 1, 1, "", ""},
                                               {1, combined, "02", combined, 2, 2, "", ""},
                                               {1, "ABCDE", "03", "plain", 1, 2, "", ""}});
    const ToolRun run = runTool({"lookup", "--db", dir.file("f.db"), "--ecu", "1", wide, combined, "ABCDE"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(linesOf(run.out), (std::vector<std::string>{
                                    "CODE   FOUND  LABEL  STATUS  TYPE",
                                    wide + "   yes    " + wide + "   1       1",
                                    combined + "     yes    " + combined + "     2       2",
                                    "ABCDE  yes    plain  2       1",
                                }));
}
