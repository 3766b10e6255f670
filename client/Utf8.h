#ifndef QELTCLI_UTF8_H
#define QELTCLI_UTF8_H

#include <string>

namespace qeltcli {

// Whether the text is UTF-8 as a PostgreSQL server checks it: no overlong
// forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(const std::string& text);

}  // namespace qeltcli

#endif
