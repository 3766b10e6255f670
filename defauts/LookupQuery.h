#ifndef QELT_LOOKUPQUERY_H
#define QELT_LOOKUPQUERY_H

#include <string>
#include <vector>

#include "LookupPass.h"
#include "UnDefaut.h"

// The SQL text of a lookup pass. InfosDefauts forwards to these; the tests
// and the benchmark call them directly.
namespace qeltdefauts {

// The FROM clause as the query writes it, for tools that try other join orders.
inline constexpr const char* kFromClause = "FAULT f, I_ECUFAU ecu";

// Appends code to a code list as an SQL string literal (quotes inside
// doubled), after ", " unless the list is empty.
void appendCode(std::string& codes, const std::string& code);

// One literal for every record whose code for the pass is not empty, in list order.
std::string codeList(const std::vector<UnDefaut>& defauts, const Pass& pass);

// The query of a pass: its five lines, joined by CR LF. The ECU identifier
// text goes in as it is; so does the code list.
std::string lookupQuery(const std::string& ecuId, const std::string& codes, const Pass& pass);

}  // namespace qeltdefauts

#endif
