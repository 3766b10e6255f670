#ifndef QELTCLI_SERVERENGINE_H
#define QELTCLI_SERVERENGINE_H

#include <memory>
#include <string>

#include "Engine.h"

namespace qeltcli {

// The engine for a database server URI; in a build without PostgreSQL, one
// whose every operation fails with a message that says so.
std::unique_ptr<Engine> serverEngine(const std::string& uri);

}  // namespace qeltcli

#endif
