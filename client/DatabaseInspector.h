#ifndef QELTCLI_DATABASEINSPECTOR_H
#define QELTCLI_DATABASEINSPECTOR_H

#include <memory>
#include <string>

#include "Credentials.h"

class CDataBase;

namespace qeltcli {

class Engine;

// Inspects a fault database through the public database layer, read-only, for
// what the lookup's true/false cannot tell: why a database is unusable.
class DatabaseInspector {
public:
    // Connects; a Failure names the cause when that is not possible.
    DatabaseInspector(const Engine& engine, const Credentials& credentials);
    ~DatabaseInspector();
    DatabaseInspector(const DatabaseInspector&) = delete;
    DatabaseInspector& operator=(const DatabaseInspector&) = delete;

    // A Failure when the fault tables or their columns are missing.
    void checkTables();

private:
    std::string m_shown;
    std::unique_ptr<CDataBase> m_database;
};

}  // namespace qeltcli

#endif
