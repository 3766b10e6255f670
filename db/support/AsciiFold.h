#ifndef QELTDB_ASCIIFOLD_H
#define QELTDB_ASCIIFOLD_H

#include <cstddef>
#include <string_view>

namespace qeltdb {

// A byte with ASCII upper case folded to lower, as SQLite's NOCASE and its
// names compare: bytes past ASCII stay as they are.
inline unsigned char lowerAscii(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

// Two texts equal once ASCII case is folded.
inline bool sameFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace qeltdb

#endif
