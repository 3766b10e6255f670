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
bool isRegularFile(const std::string& sqliteName);

}  // namespace qeltdb

#endif
