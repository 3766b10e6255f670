#ifndef QELT_TEST_FAKEDB_H
#define QELT_TEST_FAKEDB_H

#include <map>
#include <string>
#include <vector>

// A recording stand-in for CDataBase and CTable: it logs every call the
// system makes and serves scripted results, so that call sequences and the
// exact arguments can be checked.
namespace fake {

// Column name to text. A column that is absent makes a read write nothing.
using Row = std::map<std::string, std::string>;

struct Script {
    bool connectResult = true;
    bool disconnectResult = true;
    bool throwInConstructor = false;
    bool throwInConnect = false;
    bool failAllocation = false;
    // Result of each ExecQuery, in call order; true once the list is used up.
    std::vector<bool> execResults;
    // Rows of each successful ExecQuery, in call order; none once used up.
    std::vector<std::vector<Row>> results;
    // How much of the script was used; a new script starts from nothing.
    std::size_t execCalls = 0;
    std::size_t resultsUsed = 0;
};

extern Script script;
extern std::vector<std::string> calls;
extern std::vector<std::string> queries;
extern int liveDatabases;
extern int liveAllocations;

void reset();

// What qeltdb::lastFailure says after any call of the stand-in.
inline constexpr const char* kLayerFailure = "the recording layer's failure";

}  // namespace fake

#endif
