#include "Report.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "DatabaseName.h"
#ifdef _WIN32
#include "CodePage.h"
#endif

namespace qeltcli {

std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

std::string shownMessage(const std::string& message) { return printable(qeltdb::shownName(message)); }

std::string shortened(const std::string& code) {
    constexpr std::size_t kShown = 40;
    return code.size() > kShown ? code.substr(0, kShown) + "..." : code;
}

namespace {

// Characters on screen: UTF-8 continuation bytes take no column. Texts in a
// Windows ANSI code page take a column a byte (a double-byte character two).
std::size_t widthOf(const std::string& text) {
#ifdef _WIN32
    if (!qeltdb::ansiIsUtf8()) {
        return text.size();
    }
#endif
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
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
