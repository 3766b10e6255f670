#ifndef QELTCLI_WRITERS_H
#define QELTCLI_WRITERS_H

#include <memory>

#include "Credentials.h"
#include "Engine.h"
#include "FaultWriter.h"

namespace qeltcli {

// Makes a new, empty fault database from the schema; never replaces one.
void createDatabase(const Engine& engine, const Credentials& credentials);

// Opens a fault database made by createDatabase to add faults to it.
std::unique_ptr<FaultWriter> openWriter(const Engine& engine, const Credentials& credentials);

}  // namespace qeltcli

#endif
