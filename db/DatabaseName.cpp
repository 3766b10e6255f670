#include "DatabaseName.h"

#include <algorithm>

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

}  // namespace

bool isServerName(std::string_view name) { return schemeLength(name) > 0; }

std::string serverUri(std::string_view name) {
    std::string uri(name);
    std::transform(uri.begin(), uri.begin() + static_cast<std::ptrdiff_t>(schemeLength(name)), uri.begin(), lower);
    return uri;
}

}  // namespace qeltdb
