/*
 * Converts a name from the ANSI code page to UTF-8 by way of UTF-16, with one call to size each
 * buffer and a second to fill it.
 */
#include "AnsiPath.h"

// Built for Windows only; the guard keeps host-side tools that read every source quiet.
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <limits>

namespace qeltdb {

std::optional<std::string> utf8FromAnsi(const std::string& ansi) {
    // MultiByteToWideChar fails on a length of zero, so without this an empty name would count as
    // invalid.
    if (ansi.empty()) {
        return std::string();
    }
    // The Windows calls take lengths as int; a longer text could not be passed whole.
    if (ansi.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    const int ansiSize = static_cast<int>(ansi.size());
    const int wideSize = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), ansiSize, nullptr, 0);
    if (wideSize <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), ansiSize, wide.data(), wideSize);
    const int utf8Size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
    if (utf8Size <= 0) {
        return std::nullopt;
    }
    std::string utf8(static_cast<std::size_t>(utf8Size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, utf8.data(), utf8Size, nullptr, nullptr);
    return utf8;
}

}  // namespace qeltdb

#endif
