#include "CodePage.h"

// Built for Windows only; the guard keeps host-side tools that read every source quiet.
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <limits>

namespace qeltdb {

namespace {

// UTF-16 of text in codePage; nothing when a byte sequence is not valid there.
std::optional<std::wstring> wideFrom(UINT codePage, const std::string& text) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    const int size = static_cast<int>(text.size());
    const int wideSize = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (wideSize <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), wideSize);
    return wide;
}

// UTF-16 text in codePage, flags as WideCharToMultiByte takes them; nothing
// when the conversion fails.
std::optional<std::string> narrowTo(UINT codePage, DWORD flags, const std::wstring& wide) {
    const int wideSize = static_cast<int>(wide.size());
    const int size = WideCharToMultiByte(codePage, flags, wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(codePage, flags, wide.data(), wideSize, text.data(), size, nullptr, nullptr);
    return text;
}

// Bytes of ANSI text that fit in limit without splitting a double-byte
// character; in a single-byte code page no byte leads one.
std::size_t ansiCutAt(const std::string& ansi, std::size_t limit) {
    std::size_t i = 0;
    while (i < ansi.size()) {
        const std::size_t length = IsDBCSLeadByte(static_cast<BYTE>(ansi[i])) != 0 ? 2 : 1;
        if (i + length > limit) {
            break;
        }
        i += length;
    }
    return i;
}

}  // namespace

std::optional<std::string> utf8FromAnsi(const std::string& ansi) {
    if (ansi.empty()) {
        return std::string();
    }
    const std::optional<std::wstring> wide = wideFrom(CP_ACP, ansi);
    return wide ? narrowTo(CP_UTF8, 0, *wide) : std::nullopt;
}

bool ansiIsUtf8() { return GetACP() == CP_UTF8; }

std::optional<std::string> ansiFromUtf8(const std::string& utf8, std::size_t limit) {
    if (utf8.empty()) {
        return std::string();
    }
    const std::optional<std::wstring> wide = wideFrom(CP_UTF8, utf8);
    if (!wide) {
        return std::nullopt;
    }
    // No best fit: a character the code page lacks becomes its default
    // character ('?'), never a look-alike letter that reads as another word.
    std::optional<std::string> ansi = narrowTo(CP_ACP, WC_NO_BEST_FIT_CHARS, *wide);
    if (ansi && ansi->size() > limit) {
        ansi->resize(ansiCutAt(*ansi, limit));
    }
    return ansi;
}

}  // namespace qeltdb

#endif
