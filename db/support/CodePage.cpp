#include "CodePage.h"

// Built for Windows only; the guard keeps host-side tools that read every source quiet.
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace qeltdb {

namespace {

// Bytes that one UTF-16 unit may need in any code page: 3 in UTF-8, 2 at
// most in the ANSI ones. Each conversion then runs once, into a buffer sized
// for the worst case, instead of once to measure and once to write.
constexpr std::size_t kMaxBytesPerUnit = 3;

constexpr unsigned char kFirstNonAscii = 0x80;

// UTF-16 of text in codePage; nothing when a byte sequence is not valid there.
// No code page needs more UTF-16 units than bytes.
std::optional<std::wstring> wideFrom(UINT codePage, const std::string& text) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    std::wstring wide(text.size(), L'\0');
    const int size = static_cast<int>(text.size());
    const int wideSize = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), size);
    if (wideSize <= 0) {
        return std::nullopt;
    }
    wide.resize(static_cast<std::size_t>(wideSize));
    return wide;
}

// UTF-16 text in codePage, flags as WideCharToMultiByte takes them; nothing
// when the conversion fails.
std::optional<std::string> narrowTo(UINT codePage, DWORD flags, const std::wstring& wide) {
    if (wide.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) / kMaxBytesPerUnit) {
        return std::nullopt;
    }
    std::string text(wide.size() * kMaxBytesPerUnit, '\0');
    const int size = WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), text.data(),
                                         static_cast<int>(text.size()), nullptr, nullptr);
    if (size <= 0) {
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(size));
    return text;
}

// Bytes of ANSI text that fit in limit without splitting a double-byte
// character; in a single-byte code page no byte leads one.
std::size_t ansiCutAt(const std::string& ansi, std::size_t limit) {
    if (ansi.size() <= limit) {
        return ansi.size();
    }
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

bool ansiFromUtf8(std::string& text, std::size_t limit) {
    // ASCII reads the same in every ANSI code page, a byte a character: most
    // texts need no conversion.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < kFirstNonAscii; })) {
        text.resize(std::min(text.size(), limit));
        return true;
    }
    const std::optional<std::wstring> wide = wideFrom(CP_UTF8, text);
    if (!wide) {
        return false;
    }
    // No best fit: a character the code page lacks becomes its default
    // character ('?'), never a look-alike letter that reads as another word.
    std::optional<std::string> ansi = narrowTo(CP_ACP, WC_NO_BEST_FIT_CHARS, *wide);
    if (!ansi) {
        return false;
    }
    text = std::move(*ansi);
    text.resize(ansiCutAt(text, limit));
    return true;
}

}  // namespace qeltdb

#endif
