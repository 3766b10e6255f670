// The lookup end to end on a real SQLite fault database.
#include <gtest/gtest.h>

#include "Fixture.h"
#include "LookupCases.h"
#include "qelt.h"

TEST(SqliteLookup, SharedCaseTable) {
    qelt_test::TempDir dir;
    qelt_test::createFaultDb(dir.file("faults.db"), qelt_test::lookupFaults());
    ASSERT_TRUE(QELT_Connect(dir.path().c_str(), "faults.db", "", ""));
    qelt_test::runLookupCases();
    EXPECT_TRUE(QELT_Disconnect());
}
