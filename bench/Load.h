#ifndef QELT_BENCH_LOAD_H
#define QELT_BENCH_LOAD_H

#include <string>
#include <vector>

namespace qeltbench {

// Gathers SQLite's statistics on the database (ANALYZE).
void analyze(const std::string& database);

// Removes the per-value samples (sqlite_stat4) from the database, keeping sqlite_stat1.
void dropSamples(const std::string& database);

// Runs a program with these arguments, without a shell; true when it exits with 0.
bool runProgram(const std::vector<std::string>& arguments);

}  // namespace qeltbench

#endif
