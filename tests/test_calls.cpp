// What the library asks of the database layer, checked against a recording
// stand-in: the connection states, the arguments passed, and the exact
// sequence of cursor calls and reads of a lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Connexion.h"
#include "FakeDb.h"
#include "InfosDefauts.h"
#include "UnDefaut.h"
#include "qelt.h"

using Calls = std::vector<std::string>;

namespace {

// Fixture for tests that share two process-wide states: the library's g_base and the recorder in
// fake. Both are put back before and after each test, so a test that ends early leaves no object
// for the next one to reuse.
class Recorded : public ::testing::Test {
protected:
    void SetUp() override {
        // The disconnect goes first because destroying a leftover object is itself recorded. The
        // reset then clears that record, and the test starts with no calls.
        QELT_Disconnect();
        fake::reset();
    }
    void TearDown() override {
        QELT_Disconnect();
        // These counts are read after the disconnect, when the library should hold nothing. They
        // also cover tests where the constructor throws or the connect fails, which must not leak
        // the object or its memory.
        EXPECT_EQ(fake::liveDatabases, 0);
        EXPECT_EQ(fake::liveAllocations, 0);
    }
    // Connects and forgets the calls that took.
    void connect() {
        // A connect records new, the constructor and Connect. Clearing the three lets a test
        // compare the whole call list with the calls of its lookup alone.
        ASSERT_TRUE(QELT_Connect("dir/", "f.db", "u", "p"));
        fake::calls.clear();
    }
};

// The raw code stays empty, so a list of such records gives the ECU-code pass nothing to ask and
// goes to the method pass. With the default empty label the record is open, meaning a matching row
// may fill it.
UnDefaut method(const std::string& code, const std::string& libelle = "") {
    UnDefaut d;
    d.SetCodeMethode(code);
    d.SetLibelle(libelle);
    return d;
}

// A row maps column names to texts; a GetShort read parses its text as a number. The default type
// 1 and status 2 differ, so a lookup that swapped the two would fail the tests.
fake::Row row(const std::string& code, const std::string& label, const std::string& type = "1",
              const std::string& status = "2", const std::string& help = "h", const std::string& pos = "p") {
    return {{"FAUCODEMETHOD", code}, {"FAULIB", label}, {"FAUTYPE", type},
            {"FAUSTAT", status},     {"FAUHELP", help}, {"FAUPOS", pos}};
}

// Reads for a row whose code matches a record with no type, status or label yet. The code is read
// first, since it decides whether the other columns are read at all. The number after a column
// name is the size of the read.
const Calls kMatchedMethodRow = {"GetString(FAUCODEMETHOD,65)", "GetShort(FAUTYPE)",      "GetShort(FAUSTAT)",
                                 "GetString(FAULIB,256)",       "GetString(FAUHELP,256)", "GetString(FAUPOS,66)"};

}  // namespace

TEST_F(Recorded, DisconnectWithoutObjectCallsNothing) {
    // Having nothing to disconnect counts as success, which is why the fixture can disconnect
    // without asking whether a test connected.
    EXPECT_TRUE(QELT_Disconnect());
    EXPECT_TRUE(fake::calls.empty());
}

TEST_F(Recorded, ConnectCreatesOneObjectWithFixedArguments) {
    EXPECT_TRUE(QELT_Connect("C:\\faults\\", "base.db", "user", "secret"));
    // Memory, constructor and Connect come in that order. Folder and file reach the constructor as
    // one path, user and password go to Connect, and the third argument of Connect is null.
    EXPECT_EQ(fake::calls, (Calls{"new", "CDataBase(C:\\faults\\base.db||STANDARD)", "Connect(user|secret|<null>)"}));
    EXPECT_NE(g_base, nullptr);

    // The second connect names another file and user, yet gives true and calls nothing: while an
    // object exists the new arguments are not used. Changing database needs a disconnect first.
    fake::calls.clear();
    EXPECT_TRUE(QELT_Connect("other/", "x.db", "a", "b"));
    EXPECT_TRUE(fake::calls.empty()) << "a second connect must reuse the object";

    // A false from the layer's Disconnect is passed on, but the object is destroyed and g_base
    // cleared all the same. A repeated disconnect therefore finds no object and gives true.
    fake::script.disconnectResult = false;
    EXPECT_FALSE(QELT_Disconnect());
    EXPECT_EQ(fake::calls, (Calls{"Disconnect", "~CDataBase", "delete"}));
    EXPECT_EQ(g_base, nullptr);

    fake::calls.clear();
    EXPECT_TRUE(QELT_Disconnect());
    EXPECT_TRUE(fake::calls.empty());
}

TEST_F(Recorded, FailedConnectKeepsTheObjectUntilDisconnect) {
    fake::script.connectResult = false;
    EXPECT_FALSE(QELT_Connect("d/", "f", "u", "p"));
    EXPECT_NE(g_base, nullptr);
    fake::calls.clear();
    // The script still makes Connect fail, so this true tells only that an object exists, not that
    // a connection was made. A real new attempt needs the disconnect below, after which all three
    // calls are made again.
    EXPECT_TRUE(QELT_Connect("d/", "f", "u", "p"));
    EXPECT_TRUE(fake::calls.empty()) << "no new attempt while the object exists";
    EXPECT_TRUE(QELT_Disconnect());
    EXPECT_EQ(fake::calls, (Calls{"Disconnect", "~CDataBase", "delete"}));

    fake::calls.clear();
    fake::script.connectResult = true;
    EXPECT_TRUE(QELT_Connect("d/", "f", "u", "p"));
    EXPECT_EQ(fake::calls, (Calls{"new", "CDataBase(d/f||STANDARD)", "Connect(u|p|<null>)"}));
}

TEST_F(Recorded, FolderAndFileAreJoinedAsTheyAre) {
    // The third text of each row is the path expected. No separator is put in: "a" and "b.db" give
    // "ab.db", so a caller must end the folder with its own slash. Empty texts are accepted,
    // unlike null ones.
    const char* cases[][3] = {{"a/", "b.db", "a/b.db"}, {"a", "b.db", "ab.db"}, {"", "b.db", "b.db"}, {"", "", ""}};
    for (const auto& c : cases) {
        fake::calls.clear();
        EXPECT_TRUE(QELT_Connect(c[0], c[1], "", ""));
        // Call 0 is the allocation and call 1 the constructor, whose text carries the joined path.
        EXPECT_EQ(fake::calls.at(1), std::string("CDataBase(") + c[2] + "||STANDARD)");
        // Without this the next round would reuse the object, record nothing, and at(1) would
        // throw.
        QELT_Disconnect();
    }
}

TEST_F(Recorded, NullTextsAreRefusedBeforeAnythingIsMade) {
    const char* t = "x";
    // Each row has its null in another of the four positions. The recorder must stay empty,
    // without even a "new", so all four arguments are checked before the allocation.
    const char* args[][4] = {{nullptr, t, t, t}, {t, nullptr, t, t}, {t, t, nullptr, t}, {t, t, t, nullptr}};
    for (const auto& a : args) {
        EXPECT_FALSE(QELT_Connect(a[0], a[1], a[2], a[3]));
        EXPECT_TRUE(fake::calls.empty());
        EXPECT_EQ(g_base, nullptr);
    }
}

TEST_F(Recorded, ThrowingConstructorGivesMemoryBackAndLeavesNoObject) {
    fake::script.throwInConstructor = true;
    EXPECT_FALSE(QELT_Connect("d/", "f", "u", "p"));
    // The delete without a ~CDataBase before it is what C++ does when a constructor throws inside
    // a new expression: the memory is freed, but no destructor runs for an object that was never
    // complete. The exception must end as a false result.
    EXPECT_EQ(fake::calls, (Calls{"new", "CDataBase(d/f||STANDARD)", "delete"}));
    EXPECT_EQ(g_base, nullptr);
}

TEST_F(Recorded, FailedAllocationLeavesNoObjectAndAttemptsNothing) {
    fake::script.failAllocation = true;
    EXPECT_FALSE(QELT_Connect("d/", "f", "u", "p"));
    // The allocation is recorded as attempted and then fails, so neither the constructor nor
    // Connect may follow.
    EXPECT_EQ(fake::calls, (Calls{"new"}));
    EXPECT_EQ(g_base, nullptr);
}

TEST_F(Recorded, ThrowingConnectLeavesTheObjectAsAFalseResultDoes) {
    fake::script.throwInConnect = true;
    EXPECT_FALSE(QELT_Connect("d/", "f", "u", "p"));
    // The object was fully constructed before Connect threw, so it is kept as after a plain false.
    // The next connect then gives true without a call, and the fixture's disconnect frees the
    // object.
    EXPECT_NE(g_base, nullptr);
    fake::calls.clear();
    EXPECT_TRUE(QELT_Connect("d/", "f", "u", "p"));
    EXPECT_TRUE(fake::calls.empty());
}

TEST_F(Recorded, MethodPassCallSequenceAndReads) {
    connect();
    // The outer list holds one result per query and the inner one its rows. M1 matches the record;
    // ZZ matches nothing and shows what an unwanted row costs.
    fake::script.results = {{row("M1", "label one"), row("ZZ", "other")}};
    std::vector<UnDefaut> list = {method("M1")};
    InfosDefauts infos;
    EXPECT_TRUE(infos.GetInfosDefauts(42, list));

    Calls expected = {"CTable()", "ExecQuery", "MoveFirst", "IsEof"};
    expected.insert(expected.end(), kMatchedMethodRow.begin(), kMatchedMethodRow.end());
    // After M1's six reads the cursor moves on. Of the ZZ row only the code is read, since no
    // record wants it; the next IsEof ends the loop and the cursor is destroyed.
    expected.insert(expected.end(),
                    {"MoveNext", "IsEof", "GetString(FAUCODEMETHOD,65)", "MoveNext", "IsEof", "~CTable"});
    EXPECT_EQ(fake::calls, expected) << "the ECU-code pass has no codes and must not open a cursor";
    // The whole statement is compared, with its spaces and line breaks, so a change of layout
    // alone also fails here.
    EXPECT_EQ(fake::queries,
              (std::vector<std::string>{"SELECT DISTINCT f.FAULIB, f.FAUTYPE, f.FAUSTAT, f.FAUPOS, f.FAUHELP, "
                                        "f.FAUCODEMETHOD \r\nFROM FAULT f, I_ECUFAU ecu \r\nWHERE ecu.ECUID = 42 \r\n"
                                        "AND   ecu.FAUID = f.FAUID\r\nAND f.FAUCODEMETHOD IN('M1')"}));
    EXPECT_EQ(list[0].GetLibelle(), "label one");
    EXPECT_EQ(list[0].GetType(), UnDefaut::TYPE_1);
    EXPECT_EQ(list[0].GetStatut(), UnDefaut::STATUT_2);
    EXPECT_EQ(list[0].GetHelpText(), "h");
    EXPECT_EQ(list[0].GetCodeAdresse(), "p");
}

TEST_F(Recorded, RawCodesUseOnePassWhenItsQueryRuns) {
    connect();
    // This record has both codes, a type and an address, but no label, so it is open to be filled
    // while some of its fields are set already.
    UnDefaut raw;
    raw.SetPCodeBrut("R1");
    raw.SetCodeMethode("M1");
    raw.SetCodeAdresse("kept");
    raw.SetType(UnDefaut::TYPE_2);
    // The row gives a position that must not reach the record and leaves out type and help. The
    // expected calls show that help is asked for all the same, while the type is not.
    fake::script.results = {{{{"FAUCODEECU", "R1"}, {"FAULIB", "raw label"}, {"FAUSTAT", "1"}, {"FAUPOS", "x"}}}};
    std::vector<UnDefaut> list = {raw, method("M2")};
    InfosDefauts infos;
    EXPECT_TRUE(infos.GetInfosDefauts(-7, list));
    EXPECT_EQ(fake::calls,
              (Calls{"CTable()", "ExecQuery", "MoveFirst", "IsEof", "GetString(FAUCODEECU,32)", "GetShort(FAUSTAT)",
                     "GetString(FAULIB,256)", "GetString(FAUHELP,256)", "MoveNext", "IsEof", "~CTable"}))
        << "type already set: not read; ECU pass: no position read; no method pass";
    ASSERT_EQ(fake::queries.size(), 1U);
    // A negative ECU id goes into the statement as it is; at this level its range is not checked.
    EXPECT_NE(fake::queries[0].find("WHERE ecu.ECUID = -7 \r\n"), std::string::npos);
    EXPECT_NE(fake::queries[0].find("AND f.FAUCODEECU IN('R1')"), std::string::npos);
    EXPECT_EQ(list[0].GetLibelle(), "raw label");
    EXPECT_EQ(list[0].GetCodeAdresse(), "kept");
    EXPECT_EQ(list[0].GetType(), UnDefaut::TYPE_2);
    // M2 has only a method code. The ECU-code query ran, so no method pass follows and this record
    // stays empty although the lookup gives true.
    EXPECT_EQ(list[1].GetLibelle(), "");
}

TEST_F(Recorded, FailedEcuQueryFallsBackToMethodPass) {
    connect();
    UnDefaut both = method("M1");
    both.SetPCodeBrut("R1");
    // The results are taken in order, one per ExecQuery: the raw-code query fails and the
    // method-code query runs. The one list of rows is read by the second.
    fake::script.execResults = {false, true};
    fake::script.results = {{row("M1", "by method")}};
    std::vector<UnDefaut> list = {both};
    InfosDefauts infos;
    EXPECT_TRUE(infos.GetInfosDefauts(1, list));
    const Calls prefix = {"CTable()", "ExecQuery", "~CTable", "CTable()", "ExecQuery"};
    ASSERT_GE(fake::calls.size(), prefix.size());
    // Only the first five calls are compared, as they show the fallback: the failed cursor is
    // destroyed before the next is made. The reads that follow are those of an ordinary method
    // pass.
    EXPECT_EQ(Calls(fake::calls.begin(), fake::calls.begin() + 5), prefix);
    EXPECT_EQ(list[0].GetLibelle(), "by method");

    fake::calls.clear();
    fake::script = fake::Script();
    fake::script.execResults = {false, false};
    std::vector<UnDefaut> again = {both};
    // With both queries refused the lookup gives false, each cursor is still destroyed, and the
    // record stays as it was.
    EXPECT_FALSE(infos.GetInfosDefauts(1, again));
    EXPECT_EQ(fake::calls, (Calls{"CTable()", "ExecQuery", "~CTable", "CTable()", "ExecQuery", "~CTable"}));
    EXPECT_EQ(again[0].GetLibelle(), "");
}

// The reason for a false is the layer's for the pass whose query failed, also
// when the other pass had no code; "no code" only when neither had one.
TEST_F(Recorded, AFailedQueryKeepsTheLayersReason) {
    fake::script.connectResult = false;
    EXPECT_FALSE(QELT_Connect("d/", "f", "u", "p"));
    EXPECT_STREQ(QELT_LastError(), fake::kLayerFailure);
    // A disconnect that succeeds clears the reason left by the failed connect, so a stale text is
    // not taken for a new failure.
    EXPECT_TRUE(QELT_Disconnect());
    EXPECT_STREQ(QELT_LastError(), "");
    fake::script = fake::Script();
    connect();
    UnDefaut raw;
    raw.SetPCodeBrut("R1");
    // With a raw code only, the ECU-code query fails and the method pass then has nothing to ask.
    // The second step must not replace the layer's reason with "no code". The last record has
    // neither code, so no query runs and that text is the right one.
    const struct {
        const char* name;
        UnDefaut defaut;
        const char* reason;
    } cases[] = {
        {"raw code only", raw, fake::kLayerFailure},
        {"method code only", method("M1"), fake::kLayerFailure},
        {"no code", UnDefaut(), "no fault code to look up: every raw code and method code is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake::script = fake::Script();
        fake::script.execResults = {false};
        std::vector<UnDefaut> list = {c.defaut};
        EXPECT_FALSE(InfosDefauts().GetInfosDefauts(1, list));
        EXPECT_STREQ(QELT_LastError(), c.reason);
    }
    // A lookup that succeeds clears the reason which the last failed case left behind.
    fake::script = fake::Script();
    std::vector<UnDefaut> list = {method("M1")};
    EXPECT_TRUE(InfosDefauts().GetInfosDefauts(1, list));
    EXPECT_STREQ(QELT_LastError(), "");
}

// There is no connect() here, so g_base is null. The class and the C function must both notice
// this before they make a cursor.
TEST_F(Recorded, NoConnectionObjectMeansFalseWithoutACursor) {
    std::vector<UnDefaut> list = {method("M1")};
    InfosDefauts infos;
    EXPECT_FALSE(infos.GetInfosDefauts(1, list));
    EXPECT_TRUE(fake::calls.empty());
    S_InfoDefaut slot{};
    std::strcpy(slot.codeMethode, "M1");
    EXPECT_FALSE(QELT_GetInfosDefauts(1, 1, &slot));
    EXPECT_TRUE(fake::calls.empty());
}

TEST_F(Recorded, RowsFillOpenRecordsInListAndCursorOrder) {
    connect();
    // A row goes to the first record in list order that has the same code and an empty label, and
    // fills that one alone. With records A, A and rows L1, L2, the first row closes record 0 and
    // the second goes to record 1.
    struct Case {
        const char* what;
        std::vector<UnDefaut> in;
        std::vector<fake::Row> rows;
        std::vector<std::string> labels;
    } cases[] = {
        {"two records, two rows", {method("A"), method("A")}, {row("A", "L1"), row("A", "L2")}, {"L1", "L2"}},
        {"two records, one row", {method("A"), method("A")}, {row("A", "L1")}, {"L1", ""}},
        {"one record, two rows", {method("A")}, {row("A", "L1"), row("A", "L2")}, {"L1"}},
        {"preset label is never written", {method("A", "mine"), method("A")}, {row("A", "L1")}, {"mine", "L1"}},
        {"case and trailing space differ", {method("a"), method("A ")}, {row("A", "L1")}, {"", ""}},
        {"empty row code fills nothing", {method("A")}, {row("", "L1")}, {""}},
    };
    for (const Case& c : cases) {
        fake::script = fake::Script();
        fake::script.results = {c.rows};
        std::vector<UnDefaut> list = c.in;
        InfosDefauts infos;
        // The result is true even where no label was filled: it tells that the query ran, not that
        // something was found.
        EXPECT_TRUE(infos.GetInfosDefauts(1, list)) << c.what;
        ASSERT_EQ(list.size(), c.labels.size()) << c.what;
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].GetLibelle(), c.labels[i]) << c.what << " #" << i;
            EXPECT_EQ(list[i].GetCodeMethode(), c.in[i].GetCodeMethode()) << c.what;
        }
    }
}

TEST_F(Recorded, EmptyLabelRowLeavesRecordOpenForTheNextRow) {
    connect();
    // The first row has no label, so it sets status 2 and its texts but leaves the record open.
    // The second finds type 0 and sets 1, keeps status 2 although it offers 1, and overwrites help
    // and position with empty texts.
    fake::script.results = {{row("A", "", "0", "2", "first help", "first pos"), row("A", "L2", "1", "1", "", "")}};
    std::vector<UnDefaut> list = {method("A")};
    InfosDefauts infos;
    ASSERT_TRUE(infos.GetInfosDefauts(1, list));
    EXPECT_EQ(list[0].GetLibelle(), "L2");
    EXPECT_EQ(list[0].GetHelpText(), "") << "replaced by the second row";
    EXPECT_EQ(list[0].GetCodeAdresse(), "");
    EXPECT_EQ(list[0].GetType(), UnDefaut::TYPE_1) << "still 0 after the first row";
    EXPECT_EQ(list[0].GetStatut(), UnDefaut::STATUT_2) << "set by the first row";
    // The log ends with five reads, MoveNext, IsEof and ~CTable, eight calls in all; leaving off
    // the last two keeps the second row. GetShort(FAUSTAT) is absent because the status is set
    // already.
    const Calls secondRow(fake::calls.end() - 8, fake::calls.end() - 2);
    EXPECT_EQ(secondRow, (Calls{"GetString(FAUCODEMETHOD,65)", "GetShort(FAUTYPE)", "GetString(FAULIB,256)",
                                "GetString(FAUHELP,256)", "GetString(FAUPOS,66)", "MoveNext"}));
}

TEST_F(Recorded, TypeAndStatusMapOnlyOneAndTwo) {
    connect();
    const struct {
        // Each value serves as both type and status. Other numbers than 1 and 2 become 0 and do
        // not make the lookup fail.
        const char* value;
        int mapped;
    } cases[] = {{"1", 1}, {"2", 2}, {"0", 0}, {"3", 0}, {"-1", 0}};
    for (const auto& c : cases) {
        fake::script = fake::Script();
        fake::script.results = {{row("A", "L", c.value, c.value)}};
        std::vector<UnDefaut> list = {method("A")};
        InfosDefauts infos;
        ASSERT_TRUE(infos.GetInfosDefauts(1, list));
        EXPECT_EQ(static_cast<int>(list[0].GetType()), c.mapped) << c.value;
        EXPECT_EQ(static_cast<int>(list[0].GetStatut()), c.mapped) << c.value;
    }
}

TEST_F(Recorded, CodeThatFillsTheReadBufferIsTakenWhole) {
    connect();
    const std::string exact(65, 'c');
    const std::string longer(66, 'd');
    fake::script.results = {{row(exact, "fits"), row(longer, "cut")}};
    // The third record is the longer code cut to 65 characters, just what a cut read would leave.
    // It must stay empty, or a fault would get the label of a different code.
    std::vector<UnDefaut> list = {method(exact), method(longer), method(longer.substr(0, 65))};
    InfosDefauts infos;
    ASSERT_TRUE(infos.GetInfosDefauts(1, list));
    EXPECT_EQ(list[0].GetLibelle(), "fits");
    EXPECT_EQ(list[1].GetLibelle(), "") << "a 66-character code cannot come back through a 65-byte read";
    EXPECT_EQ(list[2].GetLibelle(), "") << "nor does its first 65 characters fill a shorter code";
}

TEST_F(Recorded, FailureInsideAPassLeavesListAndSlotsUntouched) {
    connect();
    // A type that the stand-in cannot parse makes its read throw; the lookup
    // gives false, since no exception may cross the library's boundary.
    fake::script.results = {{row("A", "L", "not a number")}, {row("A", "L", "not a number")}};
    std::vector<UnDefaut> list = {method("A")};
    InfosDefauts infos;
    EXPECT_FALSE(infos.GetInfosDefauts(1, list));
    // The cursor is destroyed although the read threw, so a failed pass leaves none open.
    EXPECT_EQ(fake::calls.back(), "~CTable");
    EXPECT_EQ(list[0].GetLibelle(), "");

    S_InfoDefaut slot;
    // The pattern makes a stray write to any field visible to the byte comparison. Label, status
    // and type are then emptied so that the row matches an open record and the lookup gets as far
    // as the failing read.
    std::memset(&slot, 0x5a, sizeof slot);
    std::strcpy(slot.codeMethode, "A");
    slot.libelle[0] = '\0';
    slot.statut = 0;
    slot.type = 0;
    const S_InfoDefaut before = slot;
    EXPECT_FALSE(QELT_GetInfosDefauts(1, 1, &slot));
    EXPECT_EQ(std::memcmp(&slot, &before, sizeof slot), 0);
}

TEST_F(Recorded, FoundFlagsCostNoCallOfTheirOwn) {
    connect();
    // A label, an empty label, a row for a code nobody asked, a code with no row.
    const std::vector<fake::Row> rows = {row("M1", "label one"), row("M2", ""), row("ZZ", "other")};
    const std::vector<std::string> codes = {"M1", "M2", "M3"};
    const std::vector<bool> expected = {true, true, false};
    // Every run needs the same start: empty logs and a fresh script, since a lookup uses up its
    // scripted results.
    const auto rerun = [&rows] {
        fake::calls.clear();
        fake::queries.clear();
        fake::script = fake::Script();
        fake::script.results = {rows};
    };

    rerun();
    std::vector<UnDefaut> plain = {method("M1"), method("M2"), method("M3")};
    ASSERT_TRUE(InfosDefauts().GetInfosDefauts(42, plain));
    // Copied, because the next rerun clears the recorder's own lists. The two runs with flags are
    // then compared with this plain run.
    const Calls calls = fake::calls;
    const std::vector<std::string> queries = fake::queries;

    rerun();
    std::vector<UnDefaut> list = {method("M1"), method("M2"), method("M3")};
    std::vector<bool> found;
    ASSERT_TRUE(qeltlookup::getInfosDefauts(42, list, found));
    EXPECT_EQ(fake::calls, calls);
    EXPECT_EQ(fake::queries, queries);
    // M2 counts as found though its label is empty, and M3 had no row. The label alone could not
    // tell the two apart.
    EXPECT_EQ(found, expected);

    rerun();
    std::vector<S_InfoDefaut> slots(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        std::strcpy(slots[i].codeMethode, codes[i].c_str());
    }
    // A vector<bool> has no bool array to point to, so a plain array is passed. The trailing
    // parentheses start every flag at false.
    const std::unique_ptr<bool[]> flags(new bool[codes.size()]());
    ASSERT_TRUE(qeltlookup::getInfosDefauts(42, static_cast<short>(slots.size()), slots.data(), flags.get()));
    EXPECT_EQ(fake::calls, calls);
    EXPECT_EQ(fake::queries, queries);
    EXPECT_EQ(std::vector<bool>(flags.get(), flags.get() + codes.size()), expected);
}
