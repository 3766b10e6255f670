#ifndef QELTDB_BACKEND_H
#define QELTDB_BACKEND_H

#include <memory>
#include <string>

namespace qeltdb {

class ResultSet;

// What each database engine provides to CDataBase and CTable.
class Backend {
public:
    Backend() = default;
    virtual ~Backend() = default;
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    // The password is used for this call only and never kept.
    virtual bool connect(const char* user, const char* password) = 0;
    virtual bool disconnect() = 0;
    virtual bool connected() const = 0;
    // Why the last connect returned false, in the engine's words; empty when it gave none.
    virtual std::string connectFailure() const { return std::string(); }
    // Runs one statement and reads all of its rows into out.
    virtual bool query(const char* sql, ResultSet& out) = 0;
};

// Picks the engine from the database name (isServerName).
std::unique_ptr<Backend> makeBackend(const char* name);

// The engine for a server URI: PostgreSQL, or in a build without it one
// that never connects (PgBackend.cpp or NoServerBackend.cpp).
std::unique_ptr<Backend> makeServerBackend(const char* uri);

}  // namespace qeltdb

#endif
