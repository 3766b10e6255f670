#ifndef QELTCLI_REPORT_H
#define QELTCLI_REPORT_H

#include <ostream>
#include <string>
#include <vector>

#include "Lookup.h"

namespace qeltcli {

// The text with line breaks and other control characters escaped ("\n",
// "\x1b"), so that it stays on its line and never drives the terminal.
std::string printable(const std::string& text);

// A message as shown to a person: it may repeat arguments and names from
// outside (a stray URI with its password, a name holding a line break), so
// passwords are masked and the message stays on one line.
std::string shownMessage(const std::string& message);

// The start of a code, for a message.
std::string shortened(const std::string& code);

// The rows, the first a header, columns aligned, two blanks apart; no trailing blanks.
void printRows(std::ostream& out, const std::vector<std::vector<std::string>>& rows);

// One row per result under a header line, columns aligned. Line breaks and
// other control characters in the texts are shown escaped ("\n", "\x1b").
void printTable(std::ostream& out, const std::vector<LookupResult>& results);

// A text from the library as JSON holds it, in UTF-8: on Windows the library
// gives its texts in the ANSI code page.
std::string jsonText(const std::string& text);

// One JSON array of objects with the keys code, found, label, status, type,
// address and help; label, status and type are null when not found, address
// and help when the interface used does not return them.
void printJson(std::ostream& out, const std::vector<LookupResult>& results);

}  // namespace qeltcli

#endif
