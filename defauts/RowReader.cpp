#include "RowReader.h"

#include <algorithm>
#include <cstring>

#include "CTable.h"
#ifdef _WIN32
#include "CodePage.h"
#endif

namespace qeltdefauts {

namespace {

// Text of a buffer up to its first NUL, never beyond its end.
std::string textOf(const char* buffer, std::size_t size) { return std::string(buffer, strnlen(buffer, size)); }

// Bytes read past a text's limit: enough to finish any UTF-8 character
// that the limit falls inside.
constexpr unsigned int kUtf8Lookahead = 3;

// The length of a UTF-8 character from its first byte; 0 for a byte that cannot start one.
std::size_t utf8Length(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    return lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
}

// Where to cut a text of size bytes at limit: before the character that the
// limit falls inside when the text is UTF-8 that far, at limit otherwise
// (a single-byte code page).
std::size_t cutAt(const char* text, std::size_t size, std::size_t limit) {
    if (size <= limit) {
        return size;
    }
    std::size_t i = 0;
    while (i < limit) {
        const std::size_t length = utf8Length(static_cast<unsigned char>(text[i]));
        if (length == 0 || i + length > size) {
            return limit;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return limit;
            }
        }
        if (i + length > limit) {
            return i;
        }
        i += length;
    }
    return limit;
}

// Reads a text column through a zeroed buffer one byte wider than the read,
// so that its last byte stays NUL. A text that fills the read may go on: a
// few bytes more show whether the limit cuts a UTF-8 character in two.
template <unsigned int Width>
std::string readStored(CTable& table, const char* column) {
    char buffer[Width + 1] = {};
    table.GetStringValueAt(buffer, static_cast<int>(Width), column);
    const std::size_t length = strnlen(buffer, sizeof buffer);
    if (length < Width) {
        return std::string(buffer, length);
    }
    char wider[Width + kUtf8Lookahead + 1] = {};
    table.GetStringValueAt(wider, static_cast<int>(Width + kUtf8Lookahead), column);
    return std::string(buffer, cutAt(wider, strnlen(wider, sizeof wider), Width));
}

#ifdef _WIN32
// Bytes of UTF-8 that one character of the ANSI code page may stand for.
constexpr unsigned int kUtf8MaxCharBytes = 4;
#endif

// A text as the caller reads it, cut to Width bytes. Windows callers read
// char text in their ANSI code page: stored UTF-8 is converted first and the
// cut falls on the converted text, read far enough for Width bytes of it.
// Stored text that is not UTF-8 goes out as it is, as it does elsewhere.
template <unsigned int Width>
std::string readText(CTable& table, const char* column) {
#ifdef _WIN32
    if (!qeltdb::ansiIsUtf8()) {
        std::string stored = readStored<Width>(table, column);
        // Shorter than a cut can leave it, the text is whole; otherwise it is
        // read again, as far as Width converted bytes can reach.
        if (stored.size() + kUtf8Lookahead >= Width) {
            stored = readStored<Width * kUtf8MaxCharBytes>(table, column);
        }
        if (!qeltdb::ansiFromUtf8(stored, Width)) {
            stored.resize(cutAt(stored.data(), stored.size(), Width));
        }
        return stored;
    }
#endif
    return readStored<Width>(table, column);
}

// Types and statuses share their values: 1 and 2 are kept, 0 is not set.
template <typename Value>
Value knownOrUnset(short value) {
    static_assert(UnDefaut::TYPE_1 == 1 && UnDefaut::TYPE_2 == 2 && UnDefaut::STATUT_1 == 1 && UnDefaut::STATUT_2 == 2,
                  "database values are the enumerators' own");
    return value == 1 || value == 2 ? static_cast<Value>(value) : static_cast<Value>(0);
}

}  // namespace

int readRow(CTable& table, const Pass& pass, std::vector<UnDefaut>& defauts, PassIndex* index) {
    // No pass reads a wider code, so the buffers live on the stack.
    const unsigned int width = std::min(pass.codeWidth, kWidestCode);
    // Exactly width bytes: a code that fills them with no NUL is taken whole.
    char codeBuffer[kWidestCode] = {};
    table.GetStringValueAt(codeBuffer, static_cast<int>(width), pass.codeColumn);
    const std::string code = textOf(codeBuffer, width);
    // No record of the list carries an empty code for a pass.
    if (code.empty()) {
        return -1;
    }
    // A code that fills the buffer may be cut: read it one byte wider, so that
    // the start of a longer code never passes for a record's shorter code.
    if (code.size() == width) {
        char wider[kWidestCode + 1] = {};
        table.GetStringValueAt(wider, static_cast<int>(width + 1), pass.codeColumn);
        if (strnlen(wider, width + 1) > width) {
            return -1;
        }
    }
    const int position = index != nullptr ? index->firstOpen(code) : firstOpenRecord(defauts, code, pass);
    if (position < 0 || static_cast<std::size_t>(position) >= defauts.size()) {
        return -1;
    }
    UnDefaut& defaut = defauts[static_cast<std::size_t>(position)];
    if (defaut.GetType() == UnDefaut::TYPE_AUCUN) {
        short value = 0;
        table.GetShortValueAt(value, kTypeColumn);
        defaut.SetType(typeFrom(value));
    }
    if (defaut.GetStatut() == UnDefaut::STATUT_AUCUN) {
        short value = 0;
        table.GetShortValueAt(value, kStatusColumn);
        defaut.SetStatut(statutFrom(value));
    }
    defaut.SetLibelle(readText<kLabelWidth>(table, kLabelColumn));
    defaut.SetHelpText(readText<kHelpWidth>(table, kHelpColumn));
    if (pass.readsAddress) {
        defaut.SetCodeAdresse(readText<kAddressWidth>(table, kAddressColumn));
    }
    return position;
}

int firstOpenRecord(const std::vector<UnDefaut>& defauts, const std::string& code, const Pass& pass) {
    for (std::size_t i = 0; i < defauts.size(); ++i) {
        const UnDefaut& defaut = defauts[i];
        if ((defaut.*pass.code)() == code && defaut.GetLibelle().empty()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

UnDefaut::E_TypeDefaut typeFrom(short value) { return knownOrUnset<UnDefaut::E_TypeDefaut>(value); }

UnDefaut::E_StatutDefaut statutFrom(short value) { return knownOrUnset<UnDefaut::E_StatutDefaut>(value); }

bool labelOk(const std::string& libelle) { return !libelle.empty() && libelle.compare(0, 2, "@T") != 0; }

}  // namespace qeltdefauts
