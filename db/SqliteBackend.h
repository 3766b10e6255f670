#ifndef QELTDB_SQLITEBACKEND_H
#define QELTDB_SQLITEBACKEND_H

#include <memory>
#include <string>
#include <vector>

#include "Backend.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qeltdb {

// An SQLite database file, opened read-only and never created. Only a
// regular file opens, and only while its fault tables, where present, are
// tables; a journal left by a cut-off write is rolled back first when the
// file may be written.
class SqliteBackend final : public Backend {
public:
    struct Closer {
        void operator()(sqlite3* db) const noexcept;
    };
    struct Finalizer {
        void operator()(sqlite3_stmt* stmt) const noexcept;
    };

    explicit SqliteBackend(std::string path);

    bool connect(const char* user, const char* password) override;
    bool disconnect() override;
    bool connected() const override;
    bool query(const char* sql, ResultSet& out) override;

private:
    using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;
    struct Prepared {
        std::string sql;
        Statement stmt;
    };

    // The statement for sql, taken from m_recent or prepared (into once when
    // its text is too long to keep); null when the text does not prepare as
    // one statement.
    sqlite3_stmt* statementFor(const char* sql, Statement& once);

    std::string m_path;
    std::unique_ptr<sqlite3, Closer> m_db;
    // The statements of the last texts run, most recent first, each reset:
    // a caller runs the same lookups again and again, and preparing a
    // lookup's text costs more than running it. Finalized before m_db closes.
    std::vector<Prepared> m_recent;
};

}  // namespace qeltdb

#endif
