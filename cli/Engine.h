#ifndef QELTCLI_ENGINE_H
#define QELTCLI_ENGINE_H

#include <memory>
#include <string>
#include <utility>

#include "Credentials.h"
#include "FaultWriter.h"

namespace qeltcli {

// What the tool does differently on an SQLite file and on a database server.
// engineFor tells the two apart once; the commands ask the object it returns.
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

    // Makes a new, empty fault database from the schema; never replaces one.
    virtual void create(const Credentials& credentials) const = 0;
    // Opens a fault database made by create to add faults to it.
    virtual std::unique_ptr<FaultWriter> openWriter(const Credentials& credentials) const = 0;

protected:
    Engine(std::string name, std::string shown) : m_name(std::move(name)), m_shown(std::move(shown)) {}

private:
    std::string m_name;
    std::string m_shown;
};

// The server engine for a server URI (qeltdb::isServerName), otherwise the SQLite file engine.
std::unique_ptr<Engine> engineFor(const std::string& name);

}  // namespace qeltcli

#endif
