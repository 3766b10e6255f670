// The library on an SQLite file, called from many threads at once and from
// a forked child.
#include <gtest/gtest.h>

#include "Concurrency.h"
#include "Fixture.h"

TEST(SqliteConcurrency, ThreadsGetTheAnswersTheyGetAlone) {
    qelttest::TempDir dir;
    qelttest::createFaultDb(dir.file("faults.db"), qelttest::concurrencyFaults());
    qelttest::lookUpFromThreads({dir.file("faults.db"), "", ""});
}

TEST(SqliteConcurrency, ForkedChildNeverUsesTheParentsConnection) {
    qelttest::TempDir dir;
    qelttest::createFaultDb(dir.file("faults.db"), qelttest::concurrencyFaults());
    qelttest::lookUpFromParentAndChild({dir.file("faults.db"), "", ""}, 4000);
}
