#ifndef QELTDB_SQLITEBACKEND_H
#define QELTDB_SQLITEBACKEND_H

#include <memory>
#include <string>

#include "Backend.h"

struct sqlite3;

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

    explicit SqliteBackend(std::string path);

    bool connect(const char* user, const char* password) override;
    bool disconnect() override;
    bool connected() const override;
    bool query(const char* sql, ResultSet& out) override;

private:
    std::string m_path;
    std::unique_ptr<sqlite3, Closer> m_db;
};

}  // namespace qeltdb

#endif
