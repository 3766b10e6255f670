#ifndef QELTDB_PGCONNECT_H
#define QELTDB_PGCONNECT_H

struct pg_conn;

namespace qeltdb {

// Opens a libpq connection from a connection URI (its scheme in any case),
// with the user and the password as separate parameters that win over the
// URI's (an empty one leaves libpq's defaults), a 10-second connect timeout
// unless the URI or PGCONNECT_TIMEOUT sets one, and TCP keepalives that the
// URI may override. The server's notices are discarded.
// Returns the connection in whatever state libpq left it (null only when out
// of memory); the caller checks PQstatus and finishes it.
pg_conn* pgConnect(const char* uri, const char* user, const char* password);

}  // namespace qeltdb

#endif
