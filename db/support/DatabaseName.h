#ifndef QELTDB_DATABASENAME_H
#define QELTDB_DATABASENAME_H

#include <string>
#include <string_view>

namespace qeltdb {

// The one rule for what a database name names, used by the layer and the
// tool alike: a PostgreSQL connection URI ("postgresql://..." or
// "postgres://...", the scheme in any letter case) names a server; any other
// name is an SQLite file path.
bool isServerName(std::string_view name);

// A server name with its scheme in lower case, the only case libpq reads as
// a URI; any other name as it is.
std::string serverUri(std::string_view name);

// True for a server URI with an @ other than the one before the host: an
// unencoded @ or / in the password (or user or database name). libpq would
// read the rest of the password as the host or the port, send it to the name
// service and quote it in its messages; the layer and the tool refuse it.
bool cutsItsPassword(std::string_view uri);

// A name as messages may show it, whatever it names: "***" in place of the
// value of each password keyword (password=..., in any case, quoted or not)
// and of the password in a "user:password@" after a URI-like "scheme:/", up
// to the last @. The rest stays as given.
std::string shownName(std::string_view name);

}  // namespace qeltdb

#endif
