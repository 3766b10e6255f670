#ifndef QELTDB_DATABASENAME_H
#define QELTDB_DATABASENAME_H

#include <string_view>

namespace qeltdb {

// The one rule for what a database name names, used by the layer and the
// tool alike: a PostgreSQL connection URI ("postgresql://..." or
// "postgres://...") names a server; any other name is an SQLite file path.
bool isServerName(std::string_view name);

}  // namespace qeltdb

#endif
