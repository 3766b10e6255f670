#ifndef QELTDB_LOCKWAIT_H
#define QELTDB_LOCKWAIT_H

#include <string>

namespace qeltdb {

// How long a lookup, an import or an optimize waits for another
// connection's lock before it fails, on both engines: long enough for an
// import's commit, short enough that a stuck writer is reported.
inline constexpr int kLockWaitMs = 3000;

// A PostgreSQL expression that sets the session's lock_timeout to
// kLockWaitMs unless the server or the URI set one of their own.
std::string pgLockWaitDefault();

}  // namespace qeltdb

#endif
