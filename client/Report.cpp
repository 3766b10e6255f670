#include "Report.h"

#include <utf8proc.h>
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "DatabaseName.h"
#include "Utf8.h"
#ifdef _WIN32
#include "CodePage.h"
#endif

namespace qeltcli {

namespace {

// Whether texts are read as UTF-8: on Windows they are in the ANSI code page,
// where bytes 0x80 to 0x9F are letters or lead bytes, not controls.
bool textIsUtf8Encoded() {
#ifdef _WIN32
    return qeltdb::ansiIsUtf8();
#else
    return true;
#endif
}

// Characters that a terminal obeys rather than shows: C1 controls (U+009B
// starts an escape sequence, as ESC [ does), the bidirectional overrides and
// isolates, which turn the text after them around, and the line and
// paragraph separators.
bool isControlCodePoint(utf8proc_int32_t c) {
    return (c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 ||
           c == 0x2029;
}

// The code point at text[at] of a UTF-8 text, and its length in bytes; a
// byte that starts no valid sequence is one long.
std::size_t codePointAt(const std::string& text, std::size_t at, utf8proc_int32_t& c) {
    const utf8proc_ssize_t length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                                     static_cast<utf8proc_ssize_t>(text.size() - at), &c);
    return length > 0 ? static_cast<std::size_t>(length) : 1;
}

void appendEscaped(std::string& out, const char* format, unsigned value) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, format, value);
    out += escaped;
}

}  // namespace

std::string printable(const std::string& text) {
    // Text that is not UTF-8 is read a byte a character, as a single-byte
    // terminal shows it, where bytes 0x80 to 0x9F are the C1 controls.
    const bool utf8 = textIsUtf8Encoded();
    const bool decoded = utf8 && isUtf8(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7f || (!decoded && utf8 && byte >= 0x80 && byte <= 0x9F)) {
            appendEscaped(out, "\\x%02x", byte);
        } else if (!decoded || byte < 0x80) {
            out += c;
        } else {
            utf8proc_int32_t codePoint = 0;
            const std::size_t length = codePointAt(text, i, codePoint);
            if (isControlCodePoint(codePoint)) {
                appendEscaped(out, "\\u%04x", static_cast<unsigned>(codePoint));
            } else {
                out.append(text, i, length);
            }
            i += length - 1;
        }
    }
    return out;
}

std::string shownMessage(const std::string& message) { return printable(qeltdb::shownName(message)); }

std::string shortened(const std::string& code) {
    constexpr std::size_t kShown = 40;
    if (code.size() <= kShown) {
        return code;
    }
    // Cut before a character, not inside one, in a UTF-8 text.
    std::size_t cut = kShown;
    if (textIsUtf8Encoded() && isUtf8(code)) {
        while (cut > 0 && (static_cast<unsigned char>(code[cut]) & 0xC0) == 0x80) {
            --cut;
        }
    }
    return code.substr(0, cut) + "...";
}

namespace {

// Columns on screen: in UTF-8, as wide as each character shows (a CJK
// character two, a combining mark none); text that is not UTF-8, and texts in
// a Windows ANSI code page, a column a byte (a double-byte character two).
std::size_t widthOf(const std::string& text) {
    if (!textIsUtf8Encoded() || !isUtf8(text)) {
        return text.size();
    }
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        utf8proc_int32_t c = 0;
        i += codePointAt(text, i, c);
        width += static_cast<std::size_t>(std::max(0, utf8proc_charwidth(c)));
    }
    return width;
}

}  // namespace

void printRows(std::ostream& out, const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], widthOf(row[i]));
        }
    }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) {
                line.append(widths[i] - widthOf(row[i]) + 2, ' ');
            }
        }
        // No trailing blanks when the last cells are empty.
        line.erase(line.find_last_not_of(' ') + 1);
        out << line << '\n';
    }
}

void printTable(std::ostream& out, const std::vector<LookupResult>& results) {
    const bool withAddress = std::any_of(results.begin(), results.end(), [](const auto& r) { return r.address; });
    const bool withHelp = std::any_of(results.begin(), results.end(), [](const auto& r) { return r.help; });
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> header = {"CODE", "FOUND", "LABEL", "STATUS", "TYPE"};
    if (withAddress) {
        header.emplace_back("ADDRESS");
    }
    if (withHelp) {
        header.emplace_back("HELP");
    }
    rows.push_back(header);
    for (const LookupResult& r : results) {
        std::vector<std::string> row = {printable(r.code), r.found ? "yes" : "no"};
        row.push_back(r.found ? printable(r.label) : "");
        row.push_back(r.found ? std::to_string(r.status) : "");
        row.push_back(r.found ? std::to_string(r.type) : "");
        if (withAddress) {
            row.push_back(r.found ? printable(r.address.value_or("")) : "");
        }
        if (withHelp) {
            row.push_back(r.found ? printable(r.help.value_or("")) : "");
        }
        rows.push_back(row);
    }
    printRows(out, rows);
}

std::string jsonText(const std::string& text) {
#ifdef _WIN32
    // Text the code page cannot read (a single-byte catalogue's under UTF-8)
    // is kept: the writer replaces what is not UTF-8.
    return qeltdb::utf8FromAnsi(text).value_or(text);
#else
    return text;
#endif
}

void printJson(std::ostream& out, const std::vector<LookupResult>& results) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const LookupResult& r : results) {
        nlohmann::ordered_json item;
        item["code"] = r.code;
        item["found"] = r.found;
        item["label"] = r.found ? nlohmann::ordered_json(jsonText(r.label)) : nlohmann::ordered_json();
        item["status"] = r.found ? nlohmann::ordered_json(r.status) : nlohmann::ordered_json();
        item["type"] = r.found ? nlohmann::ordered_json(r.type) : nlohmann::ordered_json();
        item["address"] =
            r.found && r.address ? nlohmann::ordered_json(jsonText(*r.address)) : nlohmann::ordered_json();
        item["help"] = r.found && r.help ? nlohmann::ordered_json(jsonText(*r.help)) : nlohmann::ordered_json();
        array.push_back(item);
    }
    // Texts that are not valid UTF-8 are written with replacement characters.
    out << array.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

}  // namespace qeltcli
