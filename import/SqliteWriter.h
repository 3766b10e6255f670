#ifndef QELTCLI_SQLITEWRITER_H
#define QELTCLI_SQLITEWRITER_H

#include <memory>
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
    void link(long ecu, std::size_t fault) override;
    std::optional<FaultRow> stored(std::size_t fault) override;
    std::vector<FaultRow> alreadyStored() override;
    void commit() override;

private:
    struct Deleter {
        void operator()(sqlite3* db) const noexcept;
        void operator()(sqlite3_stmt* stmt) const noexcept;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, Deleter>;

    [[noreturn]] void fail() const;
    void insertLink(long ecu, long long fault);
    // The FAUID of the fault added as number fault.
    long long idOf(std::size_t fault) const;
    void exec(const char* sql);
    // The fast layout and its statistics, once per transaction.
    void layOut();
    // The first column of the first row, as an integer.
    long long number(const char* sql);
    Statement prepare(const char* sql);
    // Prepares sql, binds ?1 to the highest FAUID before the import and
    // steps it once; a Failure unless the step gives expected.
    Statement stepAfterOld(const char* sql, int expected);

    std::string m_path;
    // Declared before the statements, so that they are finalized before it closes.
    std::unique_ptr<sqlite3, Deleter> m_db;
    Statement m_fault;
    Statement m_link;
    Statement m_read;
    bool m_inTransaction = false;
    // The highest FAUID before begin: SQLite numbers the new faults on from it.
    long long m_lastOldId = 0;
    // Whether FAULT had rows before begin: only then can a new fault equal an old one.
    bool m_hadFaults = false;
    // Whether this transaction has made the fast layout and its statistics yet.
    bool m_laidOut = false;
};

}  // namespace qeltcli

#endif
