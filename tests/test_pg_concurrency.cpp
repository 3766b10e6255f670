// The library on the test server, called from many threads at once and from
// a forked child.
#include <gtest/gtest.h>

#include "Concurrency.h"
#include "PgFixture.h"

using qelttest::PgDatabase;
using qelttest::PgTest;

TEST_F(PgTest, ThreadsGetTheAnswersTheyGetAlone) {
    PgDatabase db(qelttest::concurrencyFaults());
    qelttest::lookUpFromThreads({db.uri(), user(), password()});
}

TEST_F(PgTest, ForkedChildNeverUsesTheParentsConnection) {
    PgDatabase db(qelttest::concurrencyFaults());
    qelttest::lookUpFromParentAndChild({db.uri(), user(), password()}, 4000);
}
