/*
 * Chooses between server and SQLite by the form of the name, using the same test for creating and
 * for opening, so both calls treat one name alike.
 */
#include "FaultWriter.h"

#include "DatabaseFile.h"
#include "ServerDatabase.h"
#include "SqliteWriter.h"

namespace qeltcli {

void createFaultDatabase(const std::string& name, const Credentials& credentials) {
    if (isServerUri(name)) {
        createServerFaultDatabase(name, credentials);
    } else {
        // The credentials go unused for a file.
        SqliteWriter::create(name);
    }
}

std::unique_ptr<FaultWriter> openFaultWriter(const std::string& name, const Credentials& credentials) {
    if (isServerUri(name)) {
        return openServerFaultWriter(name, credentials);
    }
    return std::make_unique<SqliteWriter>(name);
}

}  // namespace qeltcli
