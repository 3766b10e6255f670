// The pipeline on a source of rows in memory: the rules no file format can
// reach today (a NUL byte: CSV and XML readers refuse it first), and the
// interruption flag, raised in the process itself.
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include "Engine.h"
#include "Failure.h"
#include "Fixture.h"
#include "FoldCases.h"
#include "ImportPipeline.h"
#include "Interruption.h"
#include "RowsInMemory.h"
#include "ToolRun.h"
#include "Writers.h"
#include "qelt_sqlite3.h"

using qeltcli::FaultRow;
using qelttest::TempDir;

namespace {

// What importing the rows into a new SQLite file says, and the faults it then holds.
std::string imported(const std::vector<FaultRow>& rows, long long& stored) {
    TempDir dir;
    const std::string db = dir.file("f.db");
    EXPECT_EQ(qelttest::runTool({"init", db}).status, 0);
    const std::unique_ptr<qeltcli::Engine> engine = qeltcli::engineFor(db);
    std::string said;
    {
        const std::unique_ptr<qeltcli::FaultWriter> writer = qeltcli::openWriter(*engine, qeltcli::Credentials{});
        qelttest::RowsInMemory source(rows);
        std::ostringstream progressOut;
        std::ostringstream warnings;
        qeltcli::Progress progress(qeltcli::ProgressStyle::Off, progressOut);
        try {
            qeltcli::importFaults(source, *writer, engine->shown(), {}, progress, warnings);
        } catch (const qeltcli::Failure& e) {
            said = e.what();
        }
    }
    stored = qelttest::countRows(db, "FAULT");
    return said;
}

FaultRow row(const std::string& method, const std::string& label = "label") {
    FaultRow out;
    out.ecu = 1;
    out.methodCode = method;
    out.label = label;
    return out;
}

TEST(ImportPipeline, RefusesANulByteInAnyText) {
    const std::string nul(1, '\0');
    std::vector<FaultRow> cases = {row("P" + nul + "1"), row("P1", "a" + nul), row("P1"), row("P1")};
    cases[2].position = nul;
    cases[3].help = "h" + nul;
    cases[3].rawCode = "R" + nul;
    const char* const expected[] = {
        "memory: row 2: field 1 holds a NUL byte", "memory: row 2: field 3 holds a NUL byte",
        "memory: row 2: field 6 holds a NUL byte", "memory: row 2: field 2 holds a NUL byte"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        long long stored = -1;
        const std::string said = imported({row("OK"), cases[i]}, stored);
        EXPECT_EQ(said.rfind(expected[i], 0), 0u) << said;
        EXPECT_EQ(stored, 0) << i;
    }
}

TEST(ImportPipeline, ASignalUnderTheGuardEndsItWithNothingWritten) {
    long long stored = -1;
    {
        const qeltcli::InterruptionGuard guard;
        std::raise(SIGTERM);
        EXPECT_EQ(imported({row("P1"), row("P2")}, stored), "interrupted: nothing was imported");
    }
    EXPECT_EQ(stored, 0);
    // The guard gone, the flag of a new one starts clear.
    const qeltcli::InterruptionGuard guard;
    EXPECT_EQ(imported({row("P1")}, stored), "");
    EXPECT_EQ(stored, 1);
}

// Faults that differ in any field keep rows of their own, whether their
// hashes differ or all collide; equal faults share one.
TEST(ImportPipeline, FoldsOnlyFaultsOfTheSameContentWhateverTheirHash) {
    for (const qeltcli::SharedFaults::Hash hash : {qeltcli::contentHash, qelttest::oneHashForAll}) {
        TempDir dir;
        const std::string db = dir.file("f.db");
        ASSERT_EQ(qelttest::runTool({"init", db}).status, 0);
        qelttest::checkFoldsExactly(db, hash, [&](const std::string& sql) {
            sqlite3* handle = nullptr;
            EXPECT_EQ(sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
            sqlite3_stmt* stmt = nullptr;
            EXPECT_EQ(sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
            const long long n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
            sqlite3_finalize(stmt);
            sqlite3_close(handle);
            return n;
        });
    }
}

}  // namespace
