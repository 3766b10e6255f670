// The lookup end to end on a real SQLite fault database.
#include <gtest/gtest.h>

#include "Fixture.h"
#include "LookupCases.h"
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
