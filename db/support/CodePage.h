#ifndef QELTDB_CODEPAGE_H
#define QELTDB_CODEPAGE_H

#include <cstddef>
#include <optional>
#include <string>

// Windows callers exchange char text in their ANSI code page, while SQLite
// and the fault database hold UTF-8: the one home of the conversions both
// ways. Windows builds only.
namespace qeltdb {

// Windows callers name files in the ANSI code page, SQLite opens UTF-8
// names. Nothing when the text is not valid in the ANSI code page.
std::optional<std::string> utf8FromAnsi(const std::string& ansi);

// True when the ANSI code page is UTF-8 (an application manifest can ask for
// it): stored UTF-8 text is then already the caller's.
bool ansiIsUtf8();

// Converts stored UTF-8 text to the ANSI code page, '?' for each character
// that the code page cannot hold, and cuts it to at most limit bytes before a
// character that would not fit whole. False, the text untouched, when it is
// not valid UTF-8. Not for a UTF-8 ANSI code page (ansiIsUtf8).
bool ansiFromUtf8(std::string& text, std::size_t limit);

}  // namespace qeltdb

#endif
