/*
 * Runs a PgBouncer process for as long as a Pooler object lives, and swaps the host and port in
 * URIs so that clients reach it instead of the server. The constructor picks a port, writes the
 * configuration and user list, forks and executes the program, then polls the port until it
 * accepts. The destructor ends the process and reaps it.
 */
#include "Pooler.h"

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <utility>

namespace qeltfleet {

namespace {

constexpr const char* kListen = "127.0.0.1";
constexpr std::size_t kMostClients = 300;
constexpr auto kStartWithin = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(20);
// The server refuses to run as root, and so does the pooler.
constexpr const char* kServerUser = "postgres";

// Where the host:port of a URI starts and ends: after the scheme and the
// user, before the path or the parameters.
std::pair<std::size_t, std::size_t> authoritySpan(const std::string& uri) {
    const std::size_t scheme = uri.find("://");
    if (scheme == std::string::npos) {
        throw std::runtime_error("not a URI: " + uri);
    }
    std::size_t begin = scheme + 3;
    // Without a path or parameters find_first_of gives npos, and the end becomes the string's
    // length.
    const std::size_t end = std::min(uri.find_first_of("/?", begin), uri.size());
    const std::size_t at = uri.rfind('@', end);
    if (at != std::string::npos && at >= begin) {
        begin = at + 1;
    }
    return {begin, end};
}

sockaddr_in loopback(int port) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// A port the kernel found free; one taken meanwhile fails the start, which
// the test reports.
int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the kernel choose, and getsockname then reads the choice back. The socket is
    // closed before returning, as the pooler has to bind the port itself.
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    const bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    if (fd >= 0) {
        close(fd);
    }
    if (!ok) {
        throw std::runtime_error("no free port for the pooler");
    }
    return ntohs(address.sin_port);
}

// A completed TCP connect shows that something listens on the port; no PostgreSQL message is
// exchanged.
bool accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(port);
    const bool ok = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return ok;
}

}  // namespace

std::string authorityOf(const std::string& uri) {
    const auto [begin, end] = authoritySpan(uri);
    return uri.substr(begin, end - begin);
}

// Keeps the scheme, user, path and parameters as they are.
std::string withAuthority(const std::string& uri, const std::string& authority) {
    const auto [begin, end] = authoritySpan(uri);
    return uri.substr(0, begin) + authority + uri.substr(end);
}

bool Pooler::installed() { return access(kProgram, X_OK) == 0; }

Pooler::Pooler(const std::string& serverAuthority, const std::string& user, const std::string& password)
    : m_port(freePort()) {
    // Splits at the last colon, so serverAuthority must name a port.
    const std::size_t colon = serverAuthority.rfind(':');
    const std::string config = m_dir.file("pgbouncer.ini");
    const std::string users = m_dir.file("userlist.txt");
    const std::string log = m_dir.file("pgbouncer.log");
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // pooler starts.
    std::ofstream(config) << "[databases]\n* = host=" << serverAuthority.substr(0, colon)
                          << " port=" << serverAuthority.substr(colon + 1) << "\n[pgbouncer]\nlisten_addr = " << kListen
                          << "\nlisten_port = " << m_port << "\nunix_socket_dir =\nauth_type = scram-sha-256\n"
                          << "auth_file = " << users << "\npool_mode = transaction\nmax_client_conn = " << kMostClients
                          << "\ndefault_pool_size = " << kServerConnections << "\nlogfile = " << log << "\n";
    // With the password in plain text, PgBouncer can both check a client's SCRAM login and log in
    // to the server itself.
    std::ofstream(users) << '"' << user << "\" \"" << password << "\"\n";
    const passwd* account = getuid() == 0 ? getpwnam(kServerUser) : nullptr;
    if (getuid() == 0 && account == nullptr) {
        throw std::runtime_error("running as root, the pooler needs the system user postgres");
    }
    if (account != nullptr) {
        // The pooler gives up root before it reads these files, and it creates its log in the
        // directory, so it must own all three.
        for (const std::string& path : {m_dir.path(), config, users}) {
            if (chown(path.c_str(), account->pw_uid, account->pw_gid) != 0) {
                throw std::runtime_error("cannot hand " + path + " to postgres");
            }
        }
    }
    m_pid = fork();
    if (m_pid < 0) {
        throw std::runtime_error("cannot start the pooler");
    }
    if (m_pid == 0) {
        // The order matters: once setuid has dropped root, the groups can no longer be changed.
        if (account != nullptr &&
            (setgroups(0, nullptr) != 0 || setgid(account->pw_gid) != 0 || setuid(account->pw_uid) != 0)) {
            _exit(EXIT_FAILURE);
        }
        // Quiet: it logs to its file only.
        execl(kProgram, kProgram, "-q", config.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl failed; the parent's waitpid then sees the exit.
        _exit(EXIT_FAILURE);
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartWithin;
    int status = 0;
    while (!accepts(m_port)) {
        // An exit of the child ends the wait early, so a bad configuration does not cost the full
        // ten seconds.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid || std::chrono::steady_clock::now() > deadline) {
            // A constructor that throws gets no destructor call, so the process is ended here. The
            // log is read afterwards, when nothing more is added to it.
            stop();
            std::ifstream in(log);
            const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            throw std::runtime_error("the pooler did not start: " + said);
        }
        std::this_thread::sleep_for(kPoll);
    }
}

Pooler::~Pooler() { stop(); }

// Blocks until the process has ended. A wait interrupted by a signal is taken up again; any other
// failure ends the loop.
void Pooler::stop() noexcept {
    // Killing one that has exited already leaves its zombie for waitpid.
    kill(m_pid, SIGTERM);
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
}

std::string Pooler::authority() const { return std::string(kListen) + ":" + std::to_string(m_port); }

}  // namespace qeltfleet
