#ifndef QELTCLI_COMMANDS_H
#define QELTCLI_COMMANDS_H

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "OdxCommand.h"

namespace qeltcli {

// How to reach a database. The password is read from a file or the environment, never given here.
struct DatabaseOptions {
    std::string name;
    std::string user;
    std::string passwordFile;
};

struct LookupOptions {
    DatabaseOptions database;
    std::string ecu;
    bool raw = false;
    bool classes = false;
    bool json = false;
    // Read one per line from the input when empty.
    std::vector<std::string> codes;
    // An ECU's response in hex, whose DTCs are looked up by raw code instead of codes.
    // Given with no bytes, a usage error.
    std::optional<std::string> udsResponse;
    std::optional<std::string> obdResponse;
};

struct ImportOptions {
    DatabaseOptions database;
    // One CSV file, or ODX files and PDX archives read as one set.
    std::vector<std::string> files;
    OdxImportOptions odx;
    // Rows whose ECU, method code and raw code another row has are stored too.
    bool allowDuplicates = false;
    // A CSV file's separator (",", ";", "tab") and encoding; empty: from its header line, UTF-8.
    std::string delimiter;
    std::string encoding;
    // Progress as plain lines, or none.
    bool progress = false;
    bool quiet = false;
};

// The import's options other than the database, the file and the ODX ones.
void addImportOptions(CLI::App& command, ImportOptions& options);

// Each returns the exit status or throws a Failure.
int runLookup(const LookupOptions& options, std::istream& in, std::ostream& out);
int runInit(const DatabaseOptions& options);
int runImport(const ImportOptions& options, std::ostream& out);

}  // namespace qeltcli

#endif
