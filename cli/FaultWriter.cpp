#include "FaultWriter.h"

#include "DatabaseFile.h"
#include "Failure.h"
#include "SqliteWriter.h"

namespace qeltcli {

namespace {

void refuseServer(const std::string& name) {
    if (isServerUri(name)) {
        throw Failure(kExitFailed, "init and import work on SQLite database files only");
    }
}

}  // namespace

void createFaultDatabase(const std::string& name, const Credentials& /*credentials*/) {
    refuseServer(name);
    SqliteWriter::create(name);
}

std::unique_ptr<FaultWriter> openFaultWriter(const std::string& name, const Credentials& /*credentials*/) {
    refuseServer(name);
    return std::make_unique<SqliteWriter>(name);
}

}  // namespace qeltcli
