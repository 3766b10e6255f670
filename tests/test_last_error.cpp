// QELT_LastError on SQLite files: the reason for each false of the C
// functions, whose results stay what they were; empty after a true.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "DatabaseName.h"
#include "Fixture.h"
#include "InfosDefauts.h"
#include "UnDefaut.h"
#include "qelt.h"

using qelttest::TempDir;

namespace {

std::string lastError() { return QELT_LastError(); }

S_InfoDefaut slotFor(const char* code) {
    S_InfoDefaut s = {};
    std::strcpy(s.codeMethode, code);
    return s;
}

// A password that must never show in a message.
constexpr const char* kSecret = "hunter2";

class LastError : public ::testing::Test {
protected:
    void SetUp() override {
        qelttest::createFaultDb(dir.file("faults.db"), {{5, "M1", {}, "Mass air flow", 1, 2, {}, {}}});
    }
    void TearDown() override { QELT_Disconnect(); }

    bool connect(const std::string& file) { return QELT_Connect(dir.path().c_str(), file.c_str(), "", kSecret); }
    bool lookUp() {
        S_InfoDefaut s = slotFor("M1");
        return QELT_GetInfosDefauts(5, 1, &s);
    }

    TempDir dir;
};

// What stands at a file's place in the folder before the connect.
enum class Make { Nothing, Folder, Bytes, Sql, Fifo };

struct FileCase {
    const char* name;
    std::string file;
    Make make;
    // The file's bytes, or the SQL that makes it.
    std::string content;
    // The message, with DIR for the folder.
    const char* message;
};

void make(const TempDir& dir, const FileCase& c) {
    const std::string path = dir.file(c.file);
    switch (c.make) {
    case Make::Nothing:
        break;
    case Make::Folder:
        std::filesystem::create_directory(path);
        break;
    case Make::Bytes:
        qelttest::writeFile(path, c.content);
        break;
    case Make::Sql:
        qelttest::execSql(path, c.content);
        break;
    case Make::Fifo:
#ifndef _WIN32
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
#endif
        break;
    }
}

std::string withDir(const std::string& message, const TempDir& dir) {
    std::string out = message;
    const std::size_t at = out.find("DIR");
    if (at != std::string::npos) {
        out.replace(at, 3, dir.path());
    }
    return out;
}

}  // namespace

// A file that cannot be opened: QELT_Connect false with the reason; the object
// stays (a lookup then says it is not connected) until QELT_Disconnect.
TEST_F(LastError, EachFileThatCannotOpenSaysWhy) {
    const std::vector<FileCase> cases = {
        {"missing", "nope.db", Make::Nothing, "", "no such database file: DIRnope.db"},
        {"a folder", "sub", Make::Folder, "", "DIRsub is a folder, not a database file"},
        {"empty", "empty.db", Make::Bytes, "", "DIRempty.db is not an SQLite database: the file is empty"},
        {"not SQLite", "text.db", Make::Bytes, std::string(4096, 'x'), "DIRtext.db is not an SQLite database"},
        {"fault tables that are views", "views.db", Make::Sql, "CREATE VIEW FAULT AS SELECT 1 AS FAUID;",
         "DIRviews.db is not a fault database: its FAULT or I_ECUFAU is not a table"},
        {"a name holding a password", std::string("x password=") + kSecret + ".db", Make::Nothing, "",
         "no such database file: DIRx password=***"},
#ifndef _WIN32
        {"a FIFO", "fifo.db", Make::Fifo, "", "DIRfifo.db is not a regular file, so not a database file"},
#endif
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        make(dir, c);
        const std::string& file = c.file;
        EXPECT_FALSE(connect(file));
        EXPECT_EQ(lastError(), withDir(c.message, dir));
        EXPECT_EQ(lastError().find(kSecret), std::string::npos);
        // The object stays, unconnected: a second QELT_Connect is true as before.
        EXPECT_TRUE(connect(file));
        EXPECT_EQ(lastError(), "");
        EXPECT_FALSE(lookUp());
        EXPECT_EQ(lastError(), "not connected to " + qeltdb::shownName(dir.path() + file));
        EXPECT_TRUE(QELT_Disconnect());
        EXPECT_EQ(lastError(), "");
    }
}

// A database that opens but lacks what the lookup reads: the engine's words.
TEST_F(LastError, AMissingTableOrColumnIsNamed) {
    const struct {
        const char* name;
        const char* sql;
        const char* engineSays;
    } cases[] = {
        {"no FAULT table", "CREATE TABLE I_ECUFAU (ECUID INTEGER, FAUID INTEGER);", "no such table: FAULT"},
        {"no FAUHELP column",
         "CREATE TABLE FAULT (FAUID INTEGER PRIMARY KEY, FAULIB TEXT, FAUTYPE INTEGER, FAUSTAT INTEGER, "
         "FAUPOS TEXT, FAUCODEECU TEXT, FAUCODEMETHOD TEXT);"
         "CREATE TABLE I_ECUFAU (ECUID INTEGER, FAUID INTEGER);",
         "no such column: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.name) + ".db";
        qelttest::execSql(dir.file(file), c.sql);
        ASSERT_TRUE(connect(file));
        EXPECT_EQ(lastError(), "");
        EXPECT_FALSE(lookUp());
        const std::string expected = "the query on " + dir.file(file) + " failed: " + c.engineSays;
        EXPECT_EQ(lastError().substr(0, expected.size()), expected) << lastError();
        EXPECT_TRUE(QELT_Disconnect());
    }
}

TEST_F(LastError, EachRefusedArgumentIsNamed) {
    ASSERT_TRUE(connect("faults.db"));
    S_InfoDefaut s = slotFor("M1");
    S_InfoDefaut empty = slotFor("");
    const struct {
        const char* name;
        std::function<bool()> call;
        const char* message;
    } cases[] = {
        {"negative ECU id", [&] { return QELT_GetInfosDefauts(-1, 1, &s); },
         "QELT_GetInfosDefauts: -1 is not an ECU id (an integer from 0 to 2147483647)"},
        {"count 0", [&] { return QELT_GetInfosDefauts(5, 0, &s); },
         "QELT_GetInfosDefauts: a count of 0 slots is not one from 1 to 32767"},
        {"negative count", [&] { return QELT_GetInfosDefauts(5, -5, &s); },
         "QELT_GetInfosDefauts: a count of -5 slots is not one from 1 to 32767"},
        {"null array", [&] { return QELT_GetInfosDefauts(5, 1, nullptr); },
         "QELT_GetInfosDefauts: slots is a null pointer"},
        {"no method code", [&] { return QELT_GetInfosDefauts(5, 1, &empty); },
         "no fault code to look up: every raw code and method code is empty"},
        {"null found", [&] { return qeltlookup::getInfosDefauts(5, 1, &s, nullptr); },
         "qeltlookup::getInfosDefauts: found is a null pointer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(lookUp());
        EXPECT_EQ(lastError(), "");
        EXPECT_FALSE(c.call());
        EXPECT_EQ(lastError(), c.message);
    }
    EXPECT_TRUE(QELT_Disconnect());
}

// A null text is refused only where QELT_Connect reads its arguments: with a
// connection object in place it is true, as before, and says nothing.
TEST_F(LastError, EachNullConnectArgumentIsNamed) {
    const std::string folder = dir.path();
    const struct {
        const char* args[4];
        const char* message;
    } cases[] = {
        {{nullptr, "faults.db", "", ""}, "QELT_Connect: dbFolder is a null pointer"},
        {{folder.c_str(), nullptr, "", ""}, "QELT_Connect: dbFile is a null pointer"},
        {{folder.c_str(), "faults.db", nullptr, ""}, "QELT_Connect: user is a null pointer"},
        {{folder.c_str(), "faults.db", "", nullptr}, "QELT_Connect: password is a null pointer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_FALSE(QELT_Connect(c.args[0], c.args[1], c.args[2], c.args[3]));
        EXPECT_EQ(lastError(), c.message);
        ASSERT_TRUE(connect("faults.db"));
        EXPECT_TRUE(QELT_Connect(c.args[0], c.args[1], c.args[2], c.args[3]));
        EXPECT_EQ(lastError(), "");
        EXPECT_TRUE(QELT_Disconnect());
    }
}

TEST_F(LastError, ALookupWithoutAConnectionSaysSo) {
    EXPECT_FALSE(lookUp());
    EXPECT_EQ(lastError(), "no connection: call QELT_Connect first");
    // The classes' lookups keep their reason too.
    std::vector<UnDefaut> defauts(1);
    defauts[0].SetCodeMethode("M1");
    EXPECT_TRUE(QELT_Disconnect());
    EXPECT_EQ(lastError(), "");
    EXPECT_FALSE(InfosDefauts().GetInfosDefauts(5, defauts));
    EXPECT_EQ(lastError(), "no connection: call QELT_Connect first");
}

// Each thread has its own: a failure on one is not another's.
TEST_F(LastError, EachThreadHasItsOwn) {
    EXPECT_FALSE(lookUp());
    std::string seen = "not run";
    std::string ownFailure;
    std::thread([&] {
        seen = lastError();
        S_InfoDefaut s = slotFor("M1");
        QELT_GetInfosDefauts(-1, 1, &s);
        ownFailure = lastError();
    }).join();
    EXPECT_EQ(seen, "");
    EXPECT_EQ(ownFailure.rfind("QELT_GetInfosDefauts: -1", 0), 0u) << ownFailure;
    EXPECT_EQ(lastError(), "no connection: call QELT_Connect first");
}

// A message longer than the room kept for it is cut before a character, never inside one.
TEST_F(LastError, ALongMessageIsCutBeforeACharacter) {
    // A name of two-byte characters, far longer than any message is kept.
    std::string name;
    for (int i = 0; i < 3000; ++i) {
        name += "\xC3\xA9";
    }
    EXPECT_FALSE(connect(name + ".db"));
    const std::string said = lastError();
    ASSERT_FALSE(said.empty());
    EXPECT_LT(said.size(), 2 * name.size());
    std::size_t continuation = 0;
    for (std::size_t i = said.size(); i > 0 && (static_cast<unsigned char>(said[i - 1]) & 0xC0U) == 0x80U; --i) {
        ++continuation;
    }
    EXPECT_EQ(continuation % 2, 1u) << "the last character is whole: one continuation byte after its lead byte";
}

#ifndef _WIN32
// In a forked child the parent's connection is never used: the lookup says why.
TEST_F(LastError, AForkedChildIsToldToConnectAfresh) {
    ASSERT_TRUE(connect("faults.db"));
    ASSERT_TRUE(lookUp());
    EXPECT_EXIT(
        {
            const bool refused = !lookUp() && lastError() ==
                                                  "the connection was opened by the process this one was forked "
                                                  "from, and is that process's: call QELT_Disconnect, then "
                                                  "QELT_Connect";
            const bool afresh =
                QELT_Disconnect() && lastError().empty() && connect("faults.db") && lookUp() && lastError().empty();
            std::_Exit(refused && afresh ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(lookUp()) << "the parent's connection";
    EXPECT_EQ(lastError(), "");
}

// A host may call the library from its exit handlers, once the thread's own
// objects are destroyed: the reason is still kept, and nothing is freed twice.
TEST_F(LastError, ACallFromAnExitHandlerStillSaysWhy) {
    EXPECT_EXIT(
        {
            EXPECT_FALSE(connect("no-such-file-with-a-long-name.db"));
            std::atexit([] {
                S_InfoDefaut s = slotFor("M1");
                const bool refused = !QELT_GetInfosDefauts(-1, 1, &s) &&
                                     lastError().rfind("QELT_GetInfosDefauts: -1 is not an ECU id", 0) == 0;
                const bool closed = QELT_Disconnect() && lastError().empty();
                std::_Exit(refused && closed ? 0 : 1);
            });
            std::exit(2);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif
