#include "DatabaseName.h"

#include <algorithm>
#include <cstring>

namespace qeltdb {

namespace {

constexpr std::string_view kSchemes[] = {"postgresql://", "postgres://"};

// ASCII only: URI schemes are ASCII, and the locale must not change the rule.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The length of the server scheme that name starts with, in any case; 0 for none.
std::size_t schemeLength(std::string_view name) {
    for (const std::string_view scheme : kSchemes) {
        if (name.size() >= scheme.size() &&
            std::equal(scheme.begin(), scheme.end(), name.begin(), [](char s, char c) { return s == lower(c); })) {
            return scheme.size();
        }
    }
    return 0;
}

constexpr std::string_view kMask = "***";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// After the first "scheme:/", everything from the first ':' up to the last
// '@' may be password: an unencoded @ or / in it moves where a parser cuts it.
void maskUserInfo(std::string& text) {
    const std::size_t mark = text.find(":/");
    const std::size_t start = mark == std::string::npos ? mark : text.find_first_not_of('/', mark + 1);
    const std::size_t at = text.rfind('@');
    if (start == std::string::npos || at == std::string::npos || at < start) {
        return;
    }
    const std::size_t colon = text.find(':', start);
    if (colon < at) {
        text.replace(colon + 1, at - colon - 1, kMask);
    }
}

// Where a keyword/value value ends, as libpq reads it: a quoted one at its
// closing quote, any other at white space; in both a backslash escapes the
// next character ("ab\\ cd" is one value).
std::size_t valueEnd(const std::string& text, std::size_t start) {
    const bool quoted = text[start] == '\'';
    for (std::size_t i = quoted ? start + 1 : start; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (quoted ? text[i] == '\'' : isBlank(text[i])) {
            return quoted ? i + 1 : i;
        }
    }
    return text.size();
}

void maskPasswordValues(std::string& text) {
    static const std::string kKeyword = "password";
    std::string folded = text;
    std::transform(folded.begin(), folded.end(), folded.begin(), lower);
    for (std::size_t p = folded.find(kKeyword); p != std::string::npos; p = folded.find(kKeyword, p + 1)) {
        std::size_t start = p + kKeyword.size();
        while (start < text.size() && isBlank(text[start])) {
            ++start;
        }
        if (start >= text.size() || text[start] != '=') {
            continue;
        }
        ++start;
        while (start < text.size() && isBlank(text[start])) {
            ++start;
        }
        if (start < text.size()) {
            const std::size_t end = valueEnd(text, start);
            text.replace(start, end - start, kMask);
            folded.replace(start, end - start, kMask);
        }
    }
}

}  // namespace

bool isServerName(std::string_view name) { return schemeLength(name) > 0; }

std::string serverUri(std::string_view name) {
    std::string uri(name);
    std::transform(uri.begin(), uri.begin() + static_cast<std::ptrdiff_t>(schemeLength(name)), uri.begin(), lower);
    return uri;
}

bool cutsItsPassword(std::string_view uri) {
    const std::size_t scheme = uri.find("://");
    if (scheme == std::string_view::npos) {
        return false;
    }
    const std::size_t start = scheme + 3;
    const std::size_t slash = uri.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? uri.size() : std::min(uri.find('?', slash), uri.size());
    const std::size_t at = uri.find('@', start);
    return at < end && (slash < at || uri.find('@', at + 1) < end);
}

std::string shownName(std::string_view name) {
    std::string shown(name);
    maskUserInfo(shown);
    maskPasswordValues(shown);
    return shown;
}

}  // namespace qeltdb
