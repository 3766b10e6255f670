#ifndef QELTDB_FAULTTABLES_H
#define QELTDB_FAULTTABLES_H

#include <string>

namespace qeltdb {

// The two tables of a fault database, as the lookup names them. The layer
// refuses a database in which either name is something other than a table:
// a view can be recursive and keep a query running for ever.
inline constexpr const char* kFaultTable = "FAULT";
inline constexpr const char* kLinkTable = "I_ECUFAU";

// What a database that opens but holds no fault tables is told, by the layer
// and the tool alike: "NAME is not a fault database: WHY".
inline std::string notFaultDatabase(const std::string& shown, const std::string& why) {
    return shown + " is not a fault database: " + why;
}
// Why, when a query of the two tables' columns fails.
inline constexpr const char* kNoFaultColumns = "no FAULT and I_ECUFAU tables with their columns";

}  // namespace qeltdb

#endif
