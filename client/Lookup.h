#ifndef QELTCLI_LOOKUP_H
#define QELTCLI_LOOKUP_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qeltcli {

// Which public interface of the library answers the lookup.
enum class Interface {
    CApi,     // QELT_GetInfosDefauts by method code: label, status and type
    Classes,  // InfosDefauts by method code: also help text and address code
    Raw,      // InfosDefauts by raw ECU code (PCodeBrut): also help text
};

// What the database says of one code.
struct LookupResult {
    std::string code;
    // The database has a row for the code, whether or not its label is empty.
    bool found = false;
    std::string label;
    int status = 0;
    int type = 0;
    // Absent when the interface used does not return them.
    std::optional<std::string> address;
    std::optional<std::string> help;
};

// The longest code the library can match through the interface, in bytes: it
// reads the database's codes only up to that length, so a longer one never matches.
std::size_t longestCode(Interface via);

// Why a code cannot match, for a message: "longer than 64 bytes, the longest
// method code a lookup can match".
std::string tooLongToMatch(Interface via);

// A usage Failure that names the first code no lookup through the interface
// could match: an empty one, one longer than longestCode, one holding a NUL.
void checkCodes(Interface via, const std::vector<std::string>& codes);

// The ECU id that text names, or a usage Failure that names the text with
// where it came from: "--ecu 12a is not an ECU id (an integer from 0 to 2147483647)".
long ecuIdFrom(const std::string& where, const std::string& text);

// Looks the codes up for the ECU on the library's open connection, one result
// per code in the order given. A Failure when the library's query fails.
std::vector<LookupResult> lookUp(Interface via, long ecuId, const std::vector<std::string>& codes);

}  // namespace qeltcli

#endif
