#ifndef QELTDB_PGCONNECT_H
#define QELTDB_PGCONNECT_H

#include <cstddef>
#include <string>

struct pg_conn;
struct pg_result;

namespace qeltdb {

// Opens a libpq connection from a connection URI (its scheme in any case),
// with the user and the password as separate parameters that win over the
// URI's (an empty one leaves libpq's defaults), a 10-second connect timeout
// unless the URI or PGCONNECT_TIMEOUT sets one, and TCP keepalives that the
// URI may override. The server's notices are discarded.
// Returns the connection in whatever state libpq left it (null only when out
// of memory); the caller checks PQstatus and finishes it.
pg_conn* pgConnect(const char* uri, const char* user, const char* password);

// How long a statement waits for the server to send anything: the
// connection's tcp_user_timeout in milliseconds, 0 for ever. The kernel's
// timeout sees only a peer that stops acknowledging; this one also a server
// process that stopped while its host still acknowledges every packet.
int silenceLimit(pg_conn* conn);

// Waits until the next result of the statement sent can be read without
// blocking; false when the connection breaks or the server sends nothing for
// limit milliseconds (0: no limit). A connection given up on stays busy, so
// that every later statement fails at once until the caller connects again.
bool awaitResult(pg_conn* conn, int limit);

// The results of the statements just sent, as PQexec gives them (the last
// one, or null), but waiting for the server at most limit milliseconds at a
// time. A COPY that a statement starts is ended: no data goes in, and what
// comes out is dropped.
pg_result* lastResult(pg_conn* conn, int limit);

// Sends the data of a COPY FROM STDIN and its end, waiting for the server to
// take each piece at most limit milliseconds; false when it breaks or stays
// silent, and the connection is left non-blocking, so that closing it never
// waits for a server that takes nothing.
bool putCopy(pg_conn* conn, const char* data, std::size_t size, int limit);

// libpq's messages end with a line break and may span lines: one line,
// with each run of white space as one space.
std::string oneLine(const char* message);

// Why a statement failed, in one line: the server's own sentence, without
// the statement it quotes, when result holds one; else the connection's.
std::string statementFailure(pg_conn* conn, const pg_result* result);

}  // namespace qeltdb

#endif
