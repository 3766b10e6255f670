// The lookup end to end on a real SQLite fault database.
#include <gtest/gtest.h>

#include "Fixture.h"
#include "LookupCases.h"
#include "qelt.h"

TEST(SqliteLookup, SharedCaseTable) {
    qelttest::TempDir dir;
    qelttest::createFaultDb(dir.file("faults.db"), qelttest::lookupFaults());
    ASSERT_TRUE(QELT_Connect(dir.path().c_str(), "faults.db", "", ""));
    qelttest::runLookupCases();
    EXPECT_TRUE(QELT_Disconnect());
}
