#ifndef QELT_BENCH_PGRUN_H
#define QELT_BENCH_PGRUN_H

#include <string>
#include <vector>

#include "Catalogue.h"
#include "Measure.h"

namespace qeltbench {

// Where and how a server run goes: the server, the catalogue, the sizes.
struct ServerRun {
    // A role that may create databases: the run makes a fresh one beside the URI's.
    std::string adminUri;
    // The qelt program that makes the database with init and import.
    std::string tool;
    // The folder for the catalogue's CSV file.
    std::string folder;
    Catalogue::Shape shape;
    std::vector<long> sizes;
    // Seconds spent on each size by a SQLite shape; the server run spends more.
    double minTime = 0;
};

// Loads the catalogue with qelt init and import into a fresh database on the
// server and measures the lookup (A) against its own SQL sent through libpq
// (B), on the large ECU and on a small one asked for generic codes.
Figures runOnServer(const ServerRun& run);

}  // namespace qeltbench

#endif
