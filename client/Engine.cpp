#include "Engine.h"

#include <memory>

#include "DatabaseName.h"
#include "ServerEngine.h"
#include "SqliteFile.h"

namespace qeltcli {

namespace {

// An SQLite database file, shown by its path less any password in it.
class SqliteEngine final : public Engine {
public:
    explicit SqliteEngine(const std::string& path) : Engine(path, qeltdb::shownName(path)) {}

    void checkReachable(const Credentials& /*credentials*/) const override {
        showingPath(name(), shown(), [&] { checkSqliteFile(name()); });
    }
    std::string cannotOpen() const override { return "cannot open " + shown() + " as an SQLite database"; }
    // The file's own checks name the cause; they open no connection.
    [[noreturn]] void connectFailed(const std::string& /*reason*/) const override {
        checkReachable(Credentials());
        throw Failure(kExitFailed, cannotOpen(), Cause::Unreachable);
    }
};

}  // namespace

std::unique_ptr<Engine> engineFor(const std::string& name) {
    if (qeltdb::isServerName(name)) {
        return serverEngine(name);
    }
    return std::make_unique<SqliteEngine>(name);
}

}  // namespace qeltcli
