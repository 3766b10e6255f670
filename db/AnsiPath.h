#ifndef QELTDB_ANSIPATH_H
#define QELTDB_ANSIPATH_H

#include <optional>
#include <string>

namespace qeltdb {

// Windows callers name files in the ANSI code page, SQLite opens UTF-8
// names. Nothing when the text is not valid in the ANSI code page.
std::optional<std::string> utf8FromAnsi(const std::string& ansi);

}  // namespace qeltdb

#endif
