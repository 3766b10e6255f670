#ifndef QELTCLI_SQLITEWRITER_H
#define QELTCLI_SQLITEWRITER_H

#include <string>

#include "FaultWriter.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qeltcli {

// Writes faults into an SQLite fault database file with prepared statements.
class SqliteWriter : public FaultWriter {
public:
    // Creates the file and its tables; a Failure if the file exists already.
    static void create(const std::string& path);

    // Opens an existing fault database; a Failure names what is wrong with it.
    explicit SqliteWriter(std::string path);
    ~SqliteWriter() override;

    void begin() override;
    void add(const FaultRow& row) override;
    void commit() override;

private:
    [[noreturn]] void fail() const;
    void exec(const char* sql);
    sqlite3_stmt* prepare(const char* sql);
    void close() noexcept;

    std::string m_path;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_fault = nullptr;
    sqlite3_stmt* m_link = nullptr;
    bool m_inTransaction = false;
};

}  // namespace qeltcli

#endif
