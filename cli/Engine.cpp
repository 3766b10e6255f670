#include "Engine.h"

#include <optional>

#include <memory>
#include <utility>

#include "DatabaseName.h"
#include "Failure.h"
#include "ServerEngine.h"
#include "SqliteFile.h"
#include "SqliteWriter.h"

namespace qeltcli {

namespace {

// The checks and the writer name an SQLite file by its path as given, which
// may hold a password (a URI or a libpq string taken for a path): their
// messages show it as the engine does.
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

// The SQLite writer, its failures showing the path as the engine does.
class ShownWriter final : public FaultWriter {
public:
    ShownWriter(const std::string& path, std::string shown)
        : m_path(path),
          m_shown(std::move(shown)),
          m_writer(showingPath(m_path, m_shown, [&] { return std::make_unique<SqliteWriter>(path); })) {}

    void begin() override {
        showingPath(m_path, m_shown, [&] { m_writer->begin(); });
    }
    void add(const FaultRow& row) override {
        showingPath(m_path, m_shown, [&] { m_writer->add(row); });
    }
    std::optional<std::size_t> firstAlreadyStored() override {
        std::optional<std::size_t> first;
        showingPath(m_path, m_shown, [&] { first = m_writer->firstAlreadyStored(); });
        return first;
    }
    void commit() override {
        showingPath(m_path, m_shown, [&] { m_writer->commit(); });
    }

private:
    std::string m_path;
    std::string m_shown;
    std::unique_ptr<SqliteWriter> m_writer;
};

// An SQLite database file, shown by its path less any password in it.
class SqliteEngine final : public Engine {
public:
    explicit SqliteEngine(const std::string& path) : Engine(path, qeltdb::shownName(path)) {}

    void checkReachable(const Credentials& /*credentials*/) const override {
        showingPath(name(), shown(), [&] { checkSqliteFile(name()); });
    }
    std::string cannotOpen() const override { return "cannot open " + shown() + " as an SQLite database"; }

    void create(const Credentials& /*credentials*/) const override {
        showingPath(name(), shown(), [&] { SqliteWriter::create(name()); });
    }
    std::unique_ptr<FaultWriter> openWriter(const Credentials& /*credentials*/) const override {
        return std::make_unique<ShownWriter>(name(), shown());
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
