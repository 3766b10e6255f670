#ifndef QELT_TEST_POOLER_H
#define QELT_TEST_POOLER_H

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "Fixture.h"

namespace qeltfleet {

// The host:port of a postgresql:// URI, and the URI with another one.
std::string authorityOf(const std::string& uri);
std::string withAuthority(const std::string& uri, const std::string& authority);

// A PgBouncer in transaction mode on a free loopback port, in front of the
// server at serverAuthority, passing every database name on as it is; the
// role logs in to it with its password. It runs as the system user
// "postgres" when the test runs as root, and stops with the object.
class Pooler {
public:
    // Debian's pgbouncer package installs it there.
    static constexpr const char* kProgram = "/usr/sbin/pgbouncer";
    // Server connections per database and role, fewer than the stations.
    static constexpr std::size_t kServerConnections = 20;

    static bool installed();

    Pooler(const std::string& serverAuthority, const std::string& user, const std::string& password);
    ~Pooler();
    Pooler(const Pooler&) = delete;
    Pooler& operator=(const Pooler&) = delete;

    std::string authority() const;

private:
    void stop() noexcept;

    qelttest::TempDir m_dir;
    int m_port = 0;
    pid_t m_pid = -1;
};

}  // namespace qeltfleet

#endif
