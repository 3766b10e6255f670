#ifndef QELTCLI_SQLITEFILE_H
#define QELTCLI_SQLITEFILE_H

#include <string>

struct sqlite3;

namespace qeltcli {

// Throws a Failure that names the cause when path is not an existing, readable
// SQLite database file: missing, a folder, unreadable, empty or another format.
void checkSqliteFile(const std::string& path);

// SQLite opens a file it may not write read-only, without a word, and
// refuses only the first write: a Failure "what: the file is read-only
// (...)" names it before anything is done.
void checkWritable(sqlite3* db, const std::string& what);

}  // namespace qeltcli

#endif
