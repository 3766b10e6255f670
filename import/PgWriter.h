#ifndef QELTCLI_PGWRITER_H
#define QELTCLI_PGWRITER_H

#include <cstddef>
#include <string>
#include <vector>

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
    void link(long ecu, std::size_t fault) override;
    std::optional<FaultRow> stored(std::size_t fault) override;
    std::vector<FaultRow> alreadyStored() override;
    void commit() override;
    std::vector<std::string> warnings() const override { return m_warnings; }

private:
    // A Failure when another session holds the tables in a mode that keeps this one's lock out.
    void throwIfLocked();
    // Copies the faults added since the last flush into the tables.
    void flush();
    // Queues the link; a full batch is sent.
    void appendLink(long ecu, long long fault);
    // Sends what is queued, keeping a failure for the end, unless one came before.
    void send();
    // The FAUID of the fault added as number fault.
    long long idOf(std::size_t fault) const;
    // Flushes, and throws the failure of any flush before.
    void finish();
    // Folds the faults added that equal stored ones into those.
    void fold();
    // Whether each foreign key into FAULT (schema.sql's: I_ECUFAU.FAUID) leads
    // an index, so that the server's check of it for a FAULT row removed
    // probes that index.
    bool faultKeysIndexed();

    PgSession m_session;
    // What the server checks each text against: nothing, or UTF-8.
    bool m_utf8 = false;
    // The faults not yet sent, in COPY's text format, and how many.
    std::string m_faults;
    std::string m_links;
    std::size_t m_pending = 0;
    std::size_t m_added = 0;
    // A flush's failure, thrown at the end, where no CSV line is claimed for it.
    std::string m_failure;
    // The highest FAUID before begin, and the one given last.
    long long m_lastOldId = 0;
    long long m_lastId = 0;
    bool m_hadFaults = false;
    bool m_inTransaction = false;
    std::vector<std::string> m_warnings;
};

}  // namespace qeltcli

#endif
