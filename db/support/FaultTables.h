#ifndef QELTDB_FAULTTABLES_H
#define QELTDB_FAULTTABLES_H

namespace qeltdb {

// The two tables of a fault database, as the lookup names them. The layer
// refuses a database in which either name is something other than a table:
// a view can be recursive and keep a query running for ever.
inline constexpr const char* kFaultTable = "FAULT";
inline constexpr const char* kLinkTable = "I_ECUFAU";

}  // namespace qeltdb

#endif
