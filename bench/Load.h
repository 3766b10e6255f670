#ifndef QELT_BENCH_LOAD_H
#define QELT_BENCH_LOAD_H

#include <string>
#include <vector>

#include "Catalogue.h"

namespace qelt_bench {

// Makes the fault database as a user does: the schema file, then the rows in
// one transaction through prepared statements. Returns the seconds the rows took.
double loadDirect(const std::string& database, const std::string& schemaFile, const std::vector<FaultRow>& rows);

// Runs a program with these arguments, without a shell; true when it exits with 0.
bool runProgram(const std::vector<std::string>& arguments);

}  // namespace qelt_bench

#endif
