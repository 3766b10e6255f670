#ifndef QELTCLI_SQLITEFILE_H
#define QELTCLI_SQLITEFILE_H

#include <string>

namespace qeltcli {

// Throws a Failure that names the cause when path is not an existing, readable
// SQLite database file: missing, a folder, unreadable, empty or another format.
void checkSqliteFile(const std::string& path);

}  // namespace qeltcli

#endif
