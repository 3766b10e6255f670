#ifndef QELTCLI_SERVERENGINE_H
#define QELTCLI_SERVERENGINE_H

#include <memory>
#include <string>

#include "Engine.h"

namespace qeltcli {

// The engine for a database server URI, or a Failure when the URI cannot be
// read (ServerUri); in a build without PostgreSQL, an engine whose every
// operation fails with a message that says so.
std::unique_ptr<Engine> serverEngine(const std::string& uri);

// The Failure of a build without PostgreSQL for anything done on a server.
[[noreturn]] void withoutServerSupport();

}  // namespace qeltcli

#endif
