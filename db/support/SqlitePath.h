#ifndef QELTDB_SQLITEPATH_H
#define QELTDB_SQLITEPATH_H

#include <optional>
#include <string>

namespace qeltdb {

// The name to give SQLite for a database file path, shared by the layer and
// the tool: the path in UTF-8 (on Windows converted from the ANSI code
// page), never read as an SQLite URI whatever the process-wide setting
// (a relative "file:..." gets "./" before it). Nothing when the path cannot
// be converted.
std::optional<std::string> sqliteFileName(const std::string& path);

// What an SQLite database file must be: a regular file (links followed).
// A FIFO or a device would block SQLite's first read, or never end it.
// Nothing for one; otherwise why not, with the file named as shown: missing,
// a folder, another kind of file, or a path that cannot be followed.
std::optional<std::string> notAFile(const std::string& sqliteName, const std::string& shown);

// The words for a file that SQLite cannot read as a fault database, shared
// by the layer and the tool, with the file named as shown.
std::string notTextOfCodePage(const std::string& shown);
std::string notSqlite(const std::string& shown);
std::string damagedSqlite(const std::string& shown, const char* detail);
std::string lockedByWriter(const std::string& shown);
std::string journalToRollBack(const std::string& shown);

}  // namespace qeltdb

#endif
