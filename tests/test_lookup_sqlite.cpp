// The lookup end to end on a real SQLite fault database.
#include <gtest/gtest.h>

#include "Fixture.h"
#include "LookupCases.h"
#include "RowsInMemory.h"
#include "SqliteWriter.h"
#include "qelt.h"

TEST(SqliteLookup, SharedCaseTable) {
    qelttest::TempDir dir;
    std::vector<qelttest::Fault> faults = qelttest::lookupFaults();
    // Texts in a single-byte code page, which only SQLite stores: not UTF-8,
    // so they are cut at the byte limit, whatever the bytes around it.
    const std::string latin = std::string(255, 'a') + "\xe9t\xe9";
    const std::string lead = std::string(255, 'a') + "\xc3";
    faults.push_back({1, "L1", {}, latin, 1, 1, {}, lead});
    qelttest::createFaultDb(dir.file("faults.db"), faults);
    ASSERT_TRUE(QELT_Connect(dir.path().c_str(), "faults.db", "", ""));
    qelttest::runLookupCases();
    qelttest::runLookupCases({{"single-byte texts are cut at the byte limit",
                               1,
                               {{"L1"}},
                               true,
                               {{latin.substr(0, 256), lead.substr(0, 256), "", 1, 1}}}});
    EXPECT_TRUE(QELT_Disconnect());
}

// Imported through the pipeline, the faults that several ECUs list word for
// word are stored once: every case answers as on a file of one row per ECU
// and fault, and an ECU that inherits ECU 1's faults as ECU 1 does.
TEST(SqliteLookup, SharedCaseTableOnFaultsStoredOnce) {
    qelttest::TempDir dir;
    const std::string path = dir.file("faults.db");
    qeltcli::SqliteWriter::create(path);
    const std::vector<qelttest::Fault> faults = qelttest::inheritedLookupFaults();
    qelttest::importThroughPipeline(path, faults);
    // A second import of a fault stored already adds a link, not a row.
    qelttest::importThroughPipeline(path, {{15, "M1", "R1", "Mass air flow", 1, 2, "A1", "Check the sensor"}});
    EXPECT_EQ(qelttest::countRows(path, "FAULT"), static_cast<long long>(qelttest::distinctFaults(faults)));
    EXPECT_EQ(qelttest::countRows(path, "I_ECUFAU"), static_cast<long long>(faults.size() + 1));
    ASSERT_TRUE(QELT_Connect(dir.path().c_str(), "faults.db", "", ""));
    qelttest::runLookupCases();
    qelttest::runLookupCases(qelttest::casesOfEcu1AsEcu(11));
    EXPECT_TRUE(QELT_Disconnect());
}
