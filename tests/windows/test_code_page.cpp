// Labels, help texts and positions as a Windows caller gets them: in its ANSI
// code page, on a real SQLite fault database. The program runs once per code
// page (Wine derives it from the locale; a manifest asks for UTF-8), and
// QELT_TEST_ACP names the one the run expects.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fixture.h"
#include "InfosDefauts.h"
#include "UnDefaut.h"
#include "qelt.h"

namespace {

constexpr UINT kWestern = 1252;
constexpr UINT kJapanese = 932;

enum class Column { Label, Help, Position };

struct TextCase {
    const char* name;
    Column column;
    std::string stored;
    // What the caller reads in each code page.
    std::string western;
    std::string japanese;
    std::string utf8;
};

std::string times(std::size_t count, const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

// Letters in UTF-8 and in code page 1252.
const std::string kE = "\xc3\xa9", kE1252 = "\xe9";                   // é
const std::string kGrave = "\xc3\xa8", kGrave1252 = "\xe8";           // è
const std::string kO = "\xc3\xb3", kO1252 = "\xf3";                   // ó
const std::string kL = "\xc5\x81";                                    // Ł, not in 1252
const std::string kZ = "\xc5\xba";                                    // ź, not in 1252
const std::string kMiddle = "\xe4\xb8\xad", kMiddle932 = "\x92\x86";  // 中
// A single-byte text (1252), and é in UTF-8 beside a single-byte è.
const std::string kSingleByte = std::string(1, '\xc9') + "chec " + std::string(300, '\xe9');
const std::string kMixed = "caf" + kE + " cr" + kGrave1252 + "me";

std::string french(const std::string& e) { return "Capteur de temp" + e + "rature d" + e + "faillant"; }

const std::vector<TextCase>& cases() {
    static const std::vector<TextCase> table = {
        {"French label", Column::Label, french(kE), french(kE1252), french("?"), french(kE)},
        // 1252 has the euro sign at 0x80, where Latin-1 has none.
        {"help text", Column::Help, "Co\xc3\xbbt estim" + kE + " : 20 \xe2\x82\xac",
         "Co\xfbt estim" + kE1252 + " : 20 \x80", "Co?t estim? : 20 ?",
         "Co\xc3\xbbt estim" + kE + " : 20 \xe2\x82\xac"},
        {"position", Column::Position, "Sous le si" + kGrave + "ge", "Sous le si" + kGrave1252 + "ge", "Sous le si?ge",
         "Sous le si" + kGrave + "ge"},
        // Without the no-best-fit rule these would read L, z (1252) and o (932).
        {"characters the code page lacks are ?", Column::Label, kL + kO + "d" + kZ, "?" + kO1252 + "d?", "??d?",
         kL + kO + "d" + kZ},
        {"CJK text", Column::Help, kMiddle + "x", "?x", kMiddle932 + "x", kMiddle + "x"},
        // A catalogue written in a single-byte code page: passed and cut as stored.
        {"text that is not UTF-8", Column::Label, kSingleByte, kSingleByte.substr(0, 256), kSingleByte.substr(0, 256),
         kSingleByte.substr(0, 256)},
        // One byte that is not UTF-8 anywhere in the text leaves all of it as stored.
        {"UTF-8 mixed with single-byte text", Column::Help, kMixed, kMixed, kMixed, kMixed},
        {"long ASCII label", Column::Label, std::string(300, 'x'), std::string(256, 'x'), std::string(256, 'x'),
         std::string(256, 'x')},
        // The limits apply to the converted text: 600 stored bytes give 256 of 1252.
        {"long label cut after conversion", Column::Label, times(300, kE), times(256, kE1252), std::string(256, '?'),
         times(128, kE)},
        {"long position cut after conversion", Column::Position, times(70, kGrave), times(66, kGrave1252),
         std::string(66, '?'), times(33, kGrave)},
        // In 932 the 128th character would straddle the limit: the cut comes before it.
        {"cut between double-byte characters", Column::Help, "a" + times(200, kMiddle), "a" + std::string(200, '?'),
         "a" + times(127, kMiddle932), "a" + times(85, kMiddle)},
    };
    return table;
}

const std::string& expected(const TextCase& c) {
    switch (GetACP()) {
    case kWestern:
        return c.western;
    case kJapanese:
        return c.japanese;
    default:
        return c.utf8;
    }
}

std::string methodCode(std::size_t i) { return "T" + std::to_string(i); }

std::string read(const UnDefaut& d, Column column) {
    switch (column) {
    case Column::Label:
        return d.GetLibelle();
    case Column::Help:
        return d.GetHelpText();
    case Column::Position:
        break;
    }
    return d.GetCodeAdresse();
}

class CodePage : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<qelttest::Fault> faults;
        for (std::size_t i = 0; i < cases().size(); ++i) {
            const TextCase& c = cases()[i];
            qelttest::Fault f{7, methodCode(i), {}, "label", 1, 1, {}, {}};
            (c.column == Column::Label ? f.label : c.column == Column::Help ? f.help : f.position) = c.stored;
            faults.push_back(f);
        }
        qelttest::createFaultDb(m_dir.file("faults.db"), faults);
        ASSERT_TRUE(QELT_Connect(m_dir.path().c_str(), "faults.db", "", ""));
    }
    void TearDown() override { EXPECT_TRUE(QELT_Disconnect()); }

private:
    qelttest::TempDir m_dir;
};

TEST(CodePageRun, RunsUnderTheCodePageItWasStartedFor) {
    const char* wanted = std::getenv("QELT_TEST_ACP");
    ASSERT_NE(wanted, nullptr) << "QELT_TEST_ACP is not set";
    EXPECT_EQ(std::to_string(GetACP()), wanted);
}

TEST_F(CodePage, TextsComeBackInTheCallersCodePage) {
    std::vector<UnDefaut> list(cases().size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i].SetCodeMethode(methodCode(i));
    }
    ASSERT_TRUE(InfosDefauts().GetInfosDefauts(7, list));
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(read(list[i], cases()[i].column), expected(cases()[i])) << cases()[i].name;
    }
}

TEST_F(CodePage, TheCFunctionGivesTheSameLabels) {
    std::vector<S_InfoDefaut> slots(cases().size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        std::memset(&slots[i], 0, sizeof slots[i]);
        std::strncpy(slots[i].codeMethode, methodCode(i).c_str(), sizeof slots[i].codeMethode - 1);
    }
    ASSERT_TRUE(QELT_GetInfosDefauts(7, static_cast<short>(slots.size()), slots.data()));
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const TextCase& c = cases()[i];
        EXPECT_EQ(slots[i].libelle, c.column == Column::Label ? expected(c) : "label") << c.name;
    }
}

}  // namespace
