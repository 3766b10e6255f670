#ifndef QELTDB_PGBACKEND_H
#define QELTDB_PGBACKEND_H

#include <memory>
#include <string>
#include <utility>

#include "Backend.h"

struct pg_conn;

namespace qeltdb {

// A PostgreSQL server reached through a libpq connection URI. The session is
// read-only, and string literals never treat a backslash as an escape.
class PgBackend final : public Backend {
public:
    explicit PgBackend(std::string uri);

    bool connect(const char* user, const char* password) override;
    bool disconnect() override;
    bool connected() const override;
    std::string connectFailure() const override { return m_connectFailure; }
    bool query(const char* sql, ResultSet& out) override;

private:
    struct Closer {
        void operator()(pg_conn* conn) const noexcept;
    };

    // Keeps why, libpq's words, as the connect failure, and the message with them.
    bool cannotConnect(std::string why);

    std::string m_uri;
    std::unique_ptr<pg_conn, Closer> m_conn;
    // Milliseconds a query waits for the server to send anything; 0: no limit.
    int m_silenceLimit = 0;
    // libpq's message for the last connect that failed.
    std::string m_connectFailure;
};

}  // namespace qeltdb

#endif
