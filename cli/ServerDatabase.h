#ifndef QELTCLI_SERVERDATABASE_H
#define QELTCLI_SERVERDATABASE_H

#include <memory>
#include <string>

#include "Credentials.h"
#include "FaultWriter.h"

namespace qeltcli {

// The database name as messages show it: a server URI without its password.
std::string shownName(const std::string& name);

// Throws a Failure that names the cause when the tool cannot connect to the
// server, which the library's true/false cannot tell.
void checkServer(const std::string& uri, const Credentials& credentials);

void createServerFaultDatabase(const std::string& uri, const Credentials& credentials);
std::unique_ptr<FaultWriter> openServerFaultWriter(const std::string& uri, const Credentials& credentials);

}  // namespace qeltcli

#endif
