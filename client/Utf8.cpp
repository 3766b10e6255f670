/*
 * Walks the text one character at a time: the lead byte sets the length and the range allowed for
 * the second byte, which is where overlong forms and surrogates show. Empty text passes.
 */
#include "Utf8.h"

#include <cstddef>

namespace qeltcli {

bool isUtf8(const std::string& text) {
    const auto* c = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = c + text.size();
    while (c < end) {
        const unsigned char b = *c;
        std::size_t length = 1;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b < 0x80) {
            ++c;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            // E0 80 would be overlong, ED A0 would start the surrogate U+D800.
            low = b == 0xE0 ? 0xA0 : 0x80;
            high = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            low = b == 0xF0 ? 0x90 : 0x80;
            high = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // The length is tested first, so a character cut off at the end is refused before c[1] is
        // read.
        if (static_cast<std::size_t>(end - c) < length || c[1] < low || c[1] > high) {
            return false;
        }
        for (std::size_t k = 2; k < length; ++k) {
            if (c[k] < 0x80 || c[k] > 0xBF) {
                return false;
            }
        }
        c += length;
    }
    return true;
}

}  // namespace qeltcli
