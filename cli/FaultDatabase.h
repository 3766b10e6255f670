#ifndef QELTCLI_FAULTDATABASE_H
#define QELTCLI_FAULTDATABASE_H

#include <memory>
#include <set>
#include <string>

#include "Credentials.h"

class CDataBase;

namespace qeltcli {

class Engine;

// A read-only look at a fault database through the public database layer, for
// what the lookup's true/false cannot tell: why a database is unusable, and
// which codes the database knows with an empty label.
class FaultDatabase {
public:
    // Connects; a Failure names the cause when that is not possible.
    FaultDatabase(const Engine& engine, const Credentials& credentials);
    ~FaultDatabase();
    FaultDatabase(const FaultDatabase&) = delete;
    FaultDatabase& operator=(const FaultDatabase&) = delete;

    // A Failure when the fault tables or their columns are missing.
    void checkTables();

    // Codes of the ECU, raw or method codes, whose label is empty or NULL.
    std::set<std::string> codesWithEmptyLabel(long ecuId, bool raw);

private:
    std::string m_name;
    std::unique_ptr<CDataBase> m_database;
};

}  // namespace qeltcli

#endif
