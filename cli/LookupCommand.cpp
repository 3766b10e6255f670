/*
 * Runs a lookup from options to printed report. The codes come from a diagnostic response, from
 * the arguments or, when both are absent, from standard input, and are gathered before the
 * database is opened, so a usage error in them costs no connection. One session then looks them
 * all up, and the output form follows from the kind of request.
 */
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Commands.h"
#include "Credentials.h"
#include "DtcResponse.h"
#include "Failure.h"
#include "Lookup.h"
#include "LookupSession.h"
#include "Report.h"

namespace qeltcli {

namespace {

// One code a line, ending with LF or CRLF; blank lines are skipped. A line is
// read only up to the longest code, so that no input fills memory.
std::vector<std::string> codesFromInput(std::istream& in, Interface via) {
    const std::string where = "standard input: line ";
    const std::size_t longest = longestCode(via);
    std::vector<std::string> codes;
    // Reading the buffer directly gives one byte at a time, so an overlong line is refused before
    // the rest of it is stored.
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
                throw Failure(kExitUsage, where + std::to_string(number) + " is " + tooLongToMatch(via));
            }
            continue;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // With a longest code of 5, six bytes get this far: "ABCDE" and a CR has shrunk to 5 and
        // passes, while "ABCDEF" fails here.
        if (line.size() > longest) {
            throw Failure(kExitUsage, where + std::to_string(number) + " is " + tooLongToMatch(via));
        }
        if (!line.empty()) {
            codes.push_back(line);
        }
        // Tested after the push, so a last line without a line feed still counts.
        if (c != '\n') {
            return codes;
        }
        line.clear();
        // Blank lines are counted too, which keeps the numbers in messages true to the input.
        ++number;
    }
}

// Standard input is read only when no code is given as an argument.
std::vector<std::string> codesToLookUp(const LookupOptions& options, Interface via, std::istream& in) {
    if (options.codes.empty()) {
        std::vector<std::string> codes = codesFromInput(in, via);
        if (codes.empty()) {
            throw Failure(kExitUsage, "no fault codes: give them as arguments or one per line on standard input");
        }
        return codes;
    }
    checkCodes(via, options.codes);
    return options.codes;
}

}  // namespace

int runLookup(const LookupOptions& options, std::istream& in, std::ostream& out) {
    const long ecu = ecuIdFrom("--ecu", options.ecu);
    const std::optional<std::vector<ResponseDtc>> response = responseDtcs(options.udsResponse, options.obdResponse);
    // A response carries raw codes, so it overrides the choice of interface.
    const bool raw = options.raw || response;
    const Interface via = raw ? Interface::Raw : options.classes ? Interface::Classes : Interface::CApi;
    std::vector<std::string> codes;
    for (const ResponseDtc& dtc : response.value_or(std::vector<ResponseDtc>())) {
        // Kept in response order with duplicates, since lookUp gives one result per code in that
        // order and the report takes both lists.
        codes.push_back(dtc.rawCode);
    }
    if (!response) {
        codes = codesToLookUp(options, via, in);
    } else if (codes.empty()) {
        // An ECU with no DTC stored answers with no record: nothing to look up.
        options.json ? printResponseJson(out, {}, {}) : printResponseTable(out, {}, {});
        return kExitOk;
    }
    // Declared outside the block so that the session closes its connection before anything is
    // printed.
    std::vector<LookupResult> results;
    {
        const LookupSession session(options.database.name,
                                    readCredentials(options.database.user, options.database.passwordFile));
        results = session.lookUp(via, ecu, codes);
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
