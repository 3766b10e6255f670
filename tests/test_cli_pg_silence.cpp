// The tool's own connection to a server (init, import) waits for a silent
// server at most the connection's tcp_user_timeout, as the library's does,
// and then fails naming the cause, instead of hanging.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "Fixture.h"
#include "PgFixture.h"
#include "ToolRun.h"

using qelttest::PgTest;
using qelttest::runTool;
using qelttest::ToolRun;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSilenceMs = 1500;
// What the tool may take beyond its silence limit: starting, connecting, the message.
constexpr auto kSlack = std::chrono::seconds(4);
// A stopped server process still lets the import fill the sockets' buffers,
// reading and sending rows until they are full, which takes a sanitizer
// build on a busy machine some seconds more; without the bound it waits for ever.
constexpr auto kStoppedSlack = std::chrono::seconds(20);

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void putInt32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

// One message of the server's protocol: its type, its length, its body.
std::string message(char type, const std::string& body) {
    std::string out(1, type);
    putInt32(out, static_cast<std::uint32_t>(body.size() + 4));
    return out + body;
}

// A server on a loopback port that logs every client in and then never
// answers: a server process that stopped after the login, seen from a
// client whose packets the host still acknowledges.
class MuteServer {
public:
    MuteServer() : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(::listen(m_fd, 8), 0);
        EXPECT_EQ(::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~MuteServer() {
        m_done = true;
        m_thread.join();
        for (const int client : m_clients) {
            ::close(client);
        }
        ::close(m_fd);
    }
    MuteServer(const MuteServer&) = delete;
    MuteServer& operator=(const MuteServer&) = delete;

    std::string uri() const {
        return "postgresql://writer@127.0.0.1:" + std::to_string(m_port) +
               "/faults?sslmode=disable&gssencmode=disable&tcp_user_timeout=" + std::to_string(kSilenceMs);
    }

private:
    bool readAll(int fd, char* data, std::size_t size) {
        for (std::size_t got = 0; got < size;) {
            pollfd ready = {fd, POLLIN, 0};
            if (m_done || ::poll(&ready, 1, 100) < 0) {
                return false;
            }
            if ((ready.revents & POLLIN) != 0) {
                const ssize_t n = ::read(fd, data + got, size - got);
                if (n <= 0) {
                    return false;
                }
                got += static_cast<std::size_t>(n);
            }
        }
        return true;
    }

    // Reads the startup packet and logs the client in; then reads nothing more.
    void logIn(int fd) {
        unsigned char length[4];
        if (!readAll(fd, reinterpret_cast<char*>(length), sizeof length)) {
            return;
        }
        std::uint32_t size = 0;
        for (const unsigned char byte : length) {
            size = (size << 8) | byte;
        }
        // A startup packet holds at least its length and the protocol version.
        if (size < 8) {
            return;
        }
        std::string body(size - 4, '\0');
        if (!readAll(fd, body.data(), body.size())) {
            return;
        }
        std::string reply = message('R', std::string(4, '\0'));
        for (const auto& [name, value] : {std::pair<const char*, const char*>{"server_version", "16.0"},
                                          {"server_encoding", "UTF8"},
                                          {"client_encoding", "UTF8"},
                                          {"standard_conforming_strings", "on"},
                                          {"integer_datetimes", "on"},
                                          {"DateStyle", "ISO, MDY"}}) {
            reply += message('S', std::string(name) + '\0' + value + '\0');
        }
        reply += message('K', std::string(8, '\1'));
        reply += message('Z', "I");
        EXPECT_EQ(::write(fd, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
    }

    void serve() {
        while (!m_done) {
            pollfd ready = {m_fd, POLLIN, 0};
            if (::poll(&ready, 1, 100) > 0) {
                const int client = ::accept(m_fd, nullptr, nullptr);
                if (client >= 0) {
                    m_clients.push_back(client);
                    logIn(client);
                }
            }
        }
    }

    int m_fd;
    int m_port = 0;
    std::atomic<bool> m_done{false};
    std::vector<int> m_clients;
    std::thread m_thread;
};

}  // namespace

TEST(ToolOnASilentServer, InitAndImportGiveUpAfterTheSilenceLimit) {
    qelttest::TempDir dir;
    const std::string csv = dir.file("f.csv");
    qelttest::writeFile(csv, "ecu,method_code,raw_code,label,type,status,position,help\n7,X1,0001,one,1,1,,\n");
    MuteServer server;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"init", server.uri()}, std::vector<std::string>{"import", server.uri(), csv}}) {
        SCOPED_TRACE(args[0]);
        const Clock::time_point start = Clock::now();
        const ToolRun run = runTool(args, "", {"PGPASSWORD="});
        const double took = secondsSince(start);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("the server did not answer for " + std::to_string(kSilenceMs) + " ms"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("127.0.0.1:"), std::string::npos) << run.err;
        EXPECT_GE(took, kSilenceMs / 1000.0);
        EXPECT_LT(took, kSilenceMs / 1000.0 + std::chrono::duration<double>(kSlack).count());
    }
}

// A real server whose process for the import stops in the middle of it: the
// import fails after the silence limit, and nothing of it is stored.
TEST_F(PgTest, ImportGivesUpOnAServerProcessThatStops) {
    qelttest::PgDatabase db;
    ASSERT_EQ(runTool({"init", db.uri()}).status, 0);
    qelttest::TempDir dir;
    const std::string csv = dir.file("many.csv");
    std::string rows = "ecu,method_code,raw_code,label,type,status,position,help\n";
    for (int i = 0; i < 400000; ++i) {
        const std::string n = std::to_string(i);
        rows.append("7,M").append(n).append(",R").append(n).append(",fault ").append(n).append(
            " of a catalogue large enough to take its time,1,1,,\n");
    }
    qelttest::writeFile(csv, rows);
    const std::string name = "qelt_stopped_import";
    const std::string uri = db.uri() + (db.uri().find('?') == std::string::npos ? "?" : "&") +
                            "tcp_user_timeout=" + std::to_string(kSilenceMs) + "&application_name=" + name;
    std::future<ToolRun> import = std::async(std::launch::async, [&] { return runTool({"import", uri, csv}); });
    // Stopped once it has sent faults: in a COPY, or between two.
    std::vector<std::vector<std::string>> backend;
    while (backend.empty() && import.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        backend = qelttest::pgRows(db.uri(), "SELECT pid FROM pg_stat_activity WHERE application_name = '" + name +
                                                 "' AND query LIKE 'COPY%'");
    }
    ASSERT_EQ(backend.size(), 1u) << "the import ended before it could be stopped";
    qelttest::Frozen frozen({std::stoi(backend[0][0])});
    const Clock::time_point start = Clock::now();
    const bool ended =
        import.wait_for(std::chrono::milliseconds(kSilenceMs) + kStoppedSlack) == std::future_status::ready;
    const double took = secondsSince(start);
    frozen.thaw();
    ASSERT_TRUE(ended) << "the import still waited after " << took << " s";
    const ToolRun run = import.get();
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("qelt: cannot write postgresql://"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the server did not answer for " + std::to_string(kSilenceMs) + " ms"), std::string::npos)
        << run.err;
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM FAULT"), "0");
    std::cout << "stopped server process: the import failed " << took << " s later: " << run.err;
}
