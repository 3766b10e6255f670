#ifndef QELTCLI_DATABASEFILE_H
#define QELTCLI_DATABASEFILE_H

#include <string>

namespace qeltcli {

// True for a database server URI ("postgresql://...", "postgres://..."), which
// names no file; any other database name is an SQLite file path.
bool isServerUri(const std::string& name);

// Throws a Failure that names the cause when path is not an existing, readable
// SQLite database file: missing, a folder, unreadable, empty or another format.
void checkSqliteFile(const std::string& path);

}  // namespace qeltcli

#endif
