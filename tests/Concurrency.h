#ifndef QELT_TEST_CONCURRENCY_H
#define QELT_TEST_CONCURRENCY_H

#include <string>
#include <vector>

#include "Fixture.h"

// Lookups made at once, by threads of one process and by a parent and its
// forked child, against the answers of the same lookups made one at a time;
// shared by the SQLite and PostgreSQL suites.
namespace qelttest {

// Several ECUs, each with its own label for every code, so that an answer
// meant for another lookup shows as a wrong label.
const std::vector<Fault>& concurrencyFaults();

// How the library connects to a database holding concurrencyFaults().
struct Database {
    std::string name;
    std::string user;
    std::string password;
};

// 8 and 32 threads look codes up at once, through the C function and the
// classes in turn, each lookup checked against the answer it gets alone;
// then 16 threads while one more disconnects and connects again: a lookup
// may then fail, but never give a wrong answer. Leaves the library
// disconnected.
void lookUpFromThreads(const Database& db);

// The parent connects and forks; parent and child look up at once. The
// child's inherited connection answers nothing, is released without a word
// to the database by QELT_Disconnect, and the child's own connection then
// answers right; the parent's answers are right throughout, its connection
// alive after. Leaves the library disconnected.
void lookUpFromParentAndChild(const Database& db, int lookups);

}  // namespace qelttest

#endif
