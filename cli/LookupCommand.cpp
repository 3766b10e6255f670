#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "Commands.h"
#include "Credentials.h"
#include "DatabaseInspector.h"
#include "DatabaseName.h"
#include "DtcResponse.h"
#include "Engine.h"
#include "Failure.h"
#include "Integer.h"
#include "Lookup.h"
#include "Report.h"
#include "qelt.h"

namespace qeltcli {

namespace {

std::string codeKind(Interface via) { return via == Interface::Raw ? "raw code (--raw)" : "method code"; }

std::string tooLong(Interface via) {
    return "longer than " + std::to_string(longestCode(via)) + " bytes, the longest " + codeKind(via) +
           " a lookup can match";
}

// The start of a code, for a message.
std::string shortened(const std::string& code) { return code.size() > 40 ? code.substr(0, 40) + "..." : code; }

// One code a line, ending with LF or CRLF; blank lines are skipped. A line is
// read only up to the longest code, so that no input fills memory.
std::vector<std::string> codesFromInput(std::istream& in, Interface via) {
    const std::string where = "standard input: line ";
    const std::size_t longest = longestCode(via);
    std::vector<std::string> codes;
    std::streambuf& input = *in.rdbuf();
    std::string line;
    long number = 1;
    for (;;) {
        const int c = input.sbumpc();
        if (c != '\n' && c != std::char_traits<char>::eof()) {
            if (c == '\0') {
                throw Failure(kExitUsage, where + std::to_string(number) + " holds a NUL byte, which no code holds");
            }
            if (!line.empty() && line.back() == '\r') {
                throw Failure(kExitUsage, where + std::to_string(number) +
                                              " holds a carriage return that no line feed follows (lines end "
                                              "with LF or CRLF)");
            }
            line += static_cast<char>(c);
            // Room for the CR of a CRLF line end.
            if (line.size() > longest + 1) {
                throw Failure(kExitUsage, where + std::to_string(number) + " is " + tooLong(via));
            }
            continue;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.size() > longest) {
            throw Failure(kExitUsage, where + std::to_string(number) + " is " + tooLong(via));
        }
        if (!line.empty()) {
            codes.push_back(line);
        }
        if (c != '\n') {
            return codes;
        }
        line.clear();
        ++number;
    }
}

std::vector<std::string> codesToLookUp(const LookupOptions& options, Interface via, std::istream& in) {
    if (options.codes.empty()) {
        std::vector<std::string> codes = codesFromInput(in, via);
        if (codes.empty()) {
            throw Failure(kExitUsage, "no fault codes: give them as arguments or one per line on standard input");
        }
        return codes;
    }
    // An argument never holds a NUL byte.
    for (const std::string& code : options.codes) {
        if (code.empty()) {
            throw Failure(kExitUsage, "a fault code is empty");
        }
        if (code.size() > longestCode(via)) {
            throw Failure(kExitUsage, "fault code \"" + shortened(code) + "\" is " + tooLong(via));
        }
    }
    return options.codes;
}

bool isUtf8(const std::string& text) {
    try {
        static_cast<void>(nlohmann::json(text).dump());
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

// Bytes outside ASCII as \xNN, for a code that is not UTF-8 text.
std::string hexEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        }
    }
    return out;
}

// Holds the library's process-wide connection for the lookup.
class Connection {
public:
    Connection(const Engine& engine, const Credentials& credentials) {
        if (!QELT_Connect("", engine.name().c_str(), credentials.user.c_str(), credentials.password.c_str())) {
            QELT_Disconnect();
            throw Failure(kExitFailed, "the library cannot connect to " + engine.shown());
        }
    }
    ~Connection() { QELT_Disconnect(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

// The library says only false: the tool's own checks name the cause. When
// none finds one, the library's failure stands.
[[noreturn]] void explain(const Engine& engine, const Credentials& credentials, const std::vector<std::string>& codes,
                          const Failure& failure) {
    engine.checkReachable(credentials);
    DatabaseInspector(engine, credentials).checkTables();
    // A server takes texts in its client encoding, UTF-8 unless the URI or the
    // server choose another, and refuses the whole query for one code that is
    // not. An SQLite file compares bytes, so there any code can be looked up.
    if (qeltdb::isServerName(engine.name())) {
        const auto bad =
            std::find_if(codes.begin(), codes.end(), [](const std::string& code) { return !isUtf8(code); });
        if (bad != codes.end()) {
            throw Failure(kExitUsage, "fault code \"" + hexEscaped(shortened(*bad)) +
                                          "\" is not UTF-8 text, which the database server refused");
        }
    }
    throw failure;
}

}  // namespace

int runLookup(const LookupOptions& options, std::istream& in, std::ostream& out) {
    const std::optional<long> ecu = parseInteger(options.ecu, 0, kMaxEcuId);
    if (!ecu) {
        throw Failure(kExitUsage, "--ecu " + options.ecu + " is not an ECU id (an integer from 0 to 2147483647)");
    }
    const std::optional<std::vector<ResponseDtc>> response = responseDtcs(options.udsResponse, options.obdResponse);
    const bool raw = options.raw || response;
    const Interface via = raw ? Interface::Raw : options.classes ? Interface::Classes : Interface::CApi;
    std::vector<std::string> codes;
    for (const ResponseDtc& dtc : response.value_or(std::vector<ResponseDtc>())) {
        codes.push_back(dtc.rawCode);
    }
    if (!response) {
        codes = codesToLookUp(options, via, in);
    } else if (codes.empty()) {
        // An ECU with no DTC stored answers with no record: nothing to look up.
        options.json ? printResponseJson(out, {}, {}) : printResponseTable(out, {}, {});
        return kExitOk;
    }
    const Credentials credentials = readCredentials(options.database.user, options.database.passwordFile);
    const std::unique_ptr<Engine> engine = engineFor(options.database.name);

    std::vector<LookupResult> results;
    // One connection on the way that works; the checks only when it fails.
    try {
        const Connection connection(*engine, credentials);
        results = lookUp(via, *ecu, codes);
    } catch (const Failure& failure) {
        explain(*engine, credentials, codes, failure);
    }
    // An empty label comes back both for an unknown code and for a row whose
    // label is empty: only the database tells which, on a connection of the
    // tool's own, since the library's is out of reach.
    const bool allFilled =
        std::all_of(results.begin(), results.end(), [](const LookupResult& result) { return result.filled; });
    const std::set<std::string> known =
        allFilled ? std::set<std::string>() : DatabaseInspector(*engine, credentials).codesWithEmptyLabel(*ecu, raw);
    for (LookupResult& result : results) {
        result.found = result.filled || known.count(result.code) > 0;
    }
    if (response) {
        options.json ? printResponseJson(out, *response, results) : printResponseTable(out, *response, results);
    } else if (options.json) {
        printJson(out, results);
    } else {
        printTable(out, results);
    }
    return kExitOk;
}

}  // namespace qeltcli
