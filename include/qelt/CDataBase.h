#ifndef QELT_CDATABASE_H
#define QELT_CDATABASE_H

#include <cstddef>
#include <memory>
#include <string>

#include "qeltdb_export.h"

namespace qeltdb {
class Backend;
}

// A fault database and its connection.
//
// The name given to the constructor selects the backend: a PostgreSQL
// connection URI ("postgresql://..." or "postgres://...") or, for anything
// else, the path of an SQLite database file. SQLite files are opened
// read-only and never created.
//
// The second constructor text is reserved and ignored. The third is the
// access mode: "STANDARD" (shared, read-only lookups) is the only mode; any
// other makes Connect return false.
//
// Connect takes a user and a password. SQLite has no accounts and ignores
// both; the PostgreSQL backend hands them to the server as they are, and an
// empty text leaves the server's own defaults in place. The password is never
// kept, logged or shown. The third argument of Connect is reserved.
//
// No exception leaves CDataBase or CTable: a failure inside, out of memory
// included, is a false result. An exception cannot cross from one Windows
// DLL into another when each carries its own runtime.
class QELTDB_API CDataBase {
public:
    // The class takes and gives back its own memory, so that objects made
    // and destroyed across a library boundary use one allocator. Out of
    // memory gives a null pointer rather than an exception, and no object.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* object) noexcept;

    // Raises nothing: an object built short of memory never connects.
    CDataBase(const char* name, const char* reserved, const char* mode);
    ~CDataBase();

    CDataBase(const CDataBase&) = delete;
    CDataBase& operator=(const CDataBase&) = delete;

    // True when cursors on this object can run queries.
    bool Connect(const char* user, const char* password, const char* reserved);
    // Closes the connection; true also when none was open.
    bool Disconnect();

private:
    friend class CTable;

    std::unique_ptr<qeltdb::Backend> m_backend;
    bool m_modeOk;
};

namespace qeltdb {

// Why the last CDataBase::Connect on this thread returned false, in the
// engine's own words (a server's message, which may span lines and never
// holds the password), so that a caller can say why without connecting
// again. Empty after a Connect that worked, or when the engine said nothing.
QELTDB_API std::string lastConnectFailure();

// Why the last CDataBase::Connect, CDataBase::Disconnect or CTable::ExecQuery
// on this thread returned false, as one line for a person to read: the
// database named without its password, and what went wrong (no such file,
// not an SQLite database, the server's refusal, the engine's error for a
// query such as a missing table or column). Empty after one that worked.
QELTDB_API std::string lastFailure();

}  // namespace qeltdb

#endif
