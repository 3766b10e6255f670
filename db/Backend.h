#ifndef QELTDB_BACKEND_H
#define QELTDB_BACKEND_H

#include <memory>
#include <string>
#include <utility>

namespace qeltdb {

class ResultSet;

// What each database engine provides to CDataBase and CTable.
class Backend {
public:
    // shown: the database's name as messages show it (qeltdb::shownName).
    explicit Backend(std::string shown) : m_shown(std::move(shown)) {}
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

    // Why the last connect, disconnect or query returned false, as a message
    // for the caller that names the database as shown, never its password.
    const std::string& failure() const { return m_failure; }
    const std::string& shown() const { return m_shown; }

protected:
    // The failure of a query, for why, in the engine's words.
    std::string queryFailed(const std::string& why) const { return "the query on " + m_shown + " failed: " + why; }
    // Keeps message as the failure; returns false, for the caller to return.
    bool fail(std::string message) {
        m_failure = std::move(message);
        return false;
    }

private:
    std::string m_shown;
    std::string m_failure;
};

// Picks the engine from the database name (isServerName).
std::unique_ptr<Backend> makeBackend(const char* name);

// The engine for a server URI: PostgreSQL, or in a build without it one
// that never connects (PgBackend.cpp or NoServerBackend.cpp).
std::unique_ptr<Backend> makeServerBackend(const char* uri);

}  // namespace qeltdb

#endif
