#ifndef QELTCLI_INTEGER_H
#define QELTCLI_INTEGER_H

#include <charconv>
#include <optional>
#include <string>

namespace qeltcli {

// ECU ids are what the C interface takes: a non-negative 32-bit integer.
constexpr long kMaxEcuId = 2147483647L;

// The value of a decimal integer from min to max, written with an optional
// minus sign and digits only; nothing for any other text.
inline std::optional<long> parseInteger(const std::string& text, long min, long max) {
    long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

}  // namespace qeltcli

#endif
