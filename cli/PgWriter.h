#ifndef QELTCLI_PGWRITER_H
#define QELTCLI_PGWRITER_H

#include <string>

#include "FaultWriter.h"
#include "PgSession.h"

namespace qeltcli {

// Writes faults into the fault tables of a database on a PostgreSQL server.
class PgWriter : public FaultWriter {
public:
    // Creates the tables from the schema in the database that the URI names,
    // which must exist; a Failure if it holds fault tables already.
    static void create(const std::string& uri, const Credentials& credentials);

    // A Failure names what is wrong with the server or the database.
    PgWriter(const std::string& uri, const Credentials& credentials);
    ~PgWriter() override;

    void begin() override;
    void add(const FaultRow& row) override;
    std::optional<std::size_t> firstAlreadyStored() override;
    void commit() override;

private:
    // A Failure when another session holds the tables in a mode that keeps this one's lock out.
    void throwIfLocked();

    PgSession m_session;
    // The highest FAUID before begin, and the one given last.
    long long m_lastOldId = 0;
    long long m_lastId = 0;
    bool m_inTransaction = false;
};

}  // namespace qeltcli

#endif
