#include "Engine.h"

#include "DatabaseName.h"
#include "ServerEngine.h"
#include "SqliteFile.h"
#include "SqliteWriter.h"

namespace qeltcli {

namespace {

// An SQLite database file: its path is also the name messages show.
class SqliteEngine final : public Engine {
public:
    explicit SqliteEngine(const std::string& path) : Engine(path, path) {}

    void checkReachable(const Credentials& /*credentials*/) const override { checkSqliteFile(name()); }
    std::string cannotOpen() const override { return "cannot open " + name() + " as an SQLite database"; }

    void create(const Credentials& /*credentials*/) const override { SqliteWriter::create(name()); }
    std::unique_ptr<FaultWriter> openWriter(const Credentials& /*credentials*/) const override {
        return std::make_unique<SqliteWriter>(name());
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
