/*
 * Picks the engine that a fault import writes to. A name that isServerName accepts goes to the
 * PostgreSQL writer, if the build has one, and any other name is taken as the path of an SQLite
 * file. On the SQLite side both creating and writing run inside showingPath, with the real path
 * and its shown form. The credentials matter to the server branch alone.
 */
#include "Writers.h"

#include <optional>
#include <string>
#include <utility>

#include "DatabaseName.h"
#include "ServerEngine.h"
#include "SqliteWriter.h"
#ifdef QELT_WITH_POSTGRESQL
#include "PgWriter.h"
#endif

namespace qeltcli {

namespace {

// The SQLite writer, its failures showing the path as the engine does.
class ShownWriter final : public FaultWriter {
public:
    // The open itself runs inside showingPath, so a failure in SqliteWriter's constructor gets the
    // same treatment as one in a later call.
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
    void link(long ecu, std::size_t fault) override {
        showingPath(m_path, m_shown, [&] { m_writer->link(ecu, fault); });
    }
    std::optional<FaultRow> stored(std::size_t fault) override {
        std::optional<FaultRow> row;
        showingPath(m_path, m_shown, [&] { row = m_writer->stored(fault); });
        return row;
    }
    std::vector<FaultRow> alreadyStored() override {
        std::vector<FaultRow> twins;
        showingPath(m_path, m_shown, [&] { twins = m_writer->alreadyStored(); });
        return twins;
    }
    void commit() override {
        showingPath(m_path, m_shown, [&] { m_writer->commit(); });
    }

private:
    // Both texts must stay declared before m_writer: members are initialized in declaration order,
    // and m_writer's initializer already reads them.
    std::string m_path;
    std::string m_shown;
    std::unique_ptr<SqliteWriter> m_writer;
};

}  // namespace

void createDatabase(const Engine& engine, const Credentials& credentials) {
    if (!qeltdb::isServerName(engine.name())) {
        // No ShownWriter exists here, so the static create needs its own showingPath.
        showingPath(engine.name(), engine.shown(), [&] { SqliteWriter::create(engine.name()); });
        return;
    }
#ifdef QELT_WITH_POSTGRESQL
    PgWriter::create(engine.name(), credentials);
#else
    static_cast<void>(credentials);
    withoutServerSupport();
#endif
}

std::unique_ptr<FaultWriter> openWriter(const Engine& engine, const Credentials& credentials) {
    if (!qeltdb::isServerName(engine.name())) {
        return std::make_unique<ShownWriter>(engine.name(), engine.shown());
    }
#ifdef QELT_WITH_POSTGRESQL
    return std::make_unique<PgWriter>(engine.name(), credentials);
#else
    static_cast<void>(credentials);
    // Must not return: no writer is returned after it.
    withoutServerSupport();
#endif
}

}  // namespace qeltcli
