// A PostgreSQL connect to a host that accepts the connection and then says
// nothing ends after the connect timeout instead of hanging.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "CDataBase.h"

namespace {

// A loopback port whose connections the kernel accepts and nobody answers.
class SilentPort {
public:
    SilentPort() : m_fd(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(listen(m_fd, 8), 0);
        EXPECT_EQ(getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
        m_port = ntohs(address.sin_port);
    }
    ~SilentPort() { close(m_fd); }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    int port() const { return m_port; }

private:
    int m_fd;
    int m_port = 0;
};

}  // namespace

TEST(PgConnectTimeout, SilentServerEndsTheConnectInTime) {
    SilentPort silent;
    const std::string uri = "postgresql://user@127.0.0.1:" + std::to_string(silent.port()) + "/faults";
    struct Case {
        std::string uri;
        const char* environment;  // PGCONNECT_TIMEOUT, or null for none
        double seconds;
    } cases[] = {
        {uri, nullptr, 10},
        {uri + "?connect_timeout=2", nullptr, 2},
        {uri, "3", 3},
    };
    for (const Case& c : cases) {
        if (c.environment != nullptr) {
            ::setenv("PGCONNECT_TIMEOUT", c.environment, 1);
        } else {
            ::unsetenv("PGCONNECT_TIMEOUT");
        }
        CDataBase db(c.uri.c_str(), "", "STANDARD");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(db.Connect("", "", nullptr)) << c.uri;
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(took, c.seconds - 0.5) << c.uri;
        EXPECT_LT(took, c.seconds + 2) << c.uri;
    }
    ::unsetenv("PGCONNECT_TIMEOUT");
}
