#ifndef QELT_TEST_SILENTPORT_H
#define QELT_TEST_SILENTPORT_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qelttest {

// A loopback port whose connections the kernel accepts and nobody answers.
class SilentPort {
public:
    SilentPort() : m_fd(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(listen(m_fd, kBacklog), 0);
        EXPECT_EQ(getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
        m_port = ntohs(address.sin_port);
    }
    ~SilentPort() { close(m_fd); }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    int port() const { return m_port; }

    // The connections made to the port since the last call: the kernel keeps
    // them queued, closed or not, until they are accepted here.
    int accepted() {
        fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        int count = 0;
        for (int conn = accept(m_fd, nullptr, nullptr); conn >= 0; conn = accept(m_fd, nullptr, nullptr)) {
            close(conn);
            ++count;
        }
        return count;
    }

private:
    // More connections than any test makes.
    static constexpr int kBacklog = 8;

    int m_fd;
    int m_port = 0;
};

}  // namespace qelttest

#endif
