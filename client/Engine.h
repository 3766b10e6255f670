#ifndef QELTCLI_ENGINE_H
#define QELTCLI_ENGINE_H

#include <memory>
#include <string>
#include <utility>

#include "Credentials.h"
#include "Failure.h"

namespace qeltcli {

// What a lookup does differently on an SQLite file and on a database server.
// engineFor tells the two apart once; the session asks the object it returns.
// What an import writes is the import library's (Writers.h).
class Engine {
public:
    virtual ~Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The database name as given, which the database layer opens.
    const std::string& name() const { return m_name; }
    // The name as messages show it: never a password.
    const std::string& shown() const { return m_shown; }

    // Throws a Failure that names why the database cannot be opened (no such
    // file, not SQLite, the server refuses), which the layer's false cannot tell.
    virtual void checkReachable(const Credentials& credentials) const = 0;
    // The message for a database that the layer cannot open.
    virtual std::string cannotOpen() const = 0;
    // Throws the Failure for a database the layer could not connect to, from
    // reason, what it said of that attempt (qeltdb::lastConnectFailure, maybe
    // empty), and for a file the tool's own checks: a server is never tried again.
    [[noreturn]] virtual void connectFailed(const std::string& reason) const = 0;

protected:
    Engine(std::string name, std::string shown) : m_name(std::move(name)), m_shown(std::move(shown)) {}

private:
    std::string m_name;
    std::string m_shown;
};

// The server engine for a server URI (qeltdb::isServerName), otherwise the SQLite file engine.
std::unique_ptr<Engine> engineFor(const std::string& name);

// Runs call; a Failure it throws names an SQLite file by path, as given, which
// may hold a password (a URI or a libpq string taken for a path): it is
// thrown again with the path as shown.
template <typename Call>
auto showingPath(const std::string& path, const std::string& shown, Call call) -> decltype(call()) {
    try {
        return call();
    } catch (const Failure& failure) {
        if (path == shown) {
            throw;
        }
        std::string message = failure.what();
        for (std::size_t p = message.find(path); p != std::string::npos; p = message.find(path, p + shown.size())) {
            message.replace(p, path.size(), shown);
        }
        throw Failure(failure.status(), message, failure.cause());
    }
}

}  // namespace qeltcli

#endif
