#include "PgWriter.h"

#include "Failure.h"
#include "Schema.h"

namespace qeltcli {

namespace {

// An empty text is stored as NULL. PostgreSQL texts cannot hold a NUL byte,
// which libpq would silently take for the end of the text.
const char* textOrNull(const std::string& text) {
    if (text.find('\0') != std::string::npos) {
        throw Failure(kExitFailed, "a text holds a NUL byte, which a PostgreSQL database cannot store");
    }
    return text.empty() ? nullptr : text.c_str();
}

}  // namespace

void PgWriter::create(const std::string& uri, const Credentials& credentials) {
    PgSession session(uri, credentials);
    const std::string what = "cannot create the tables in " + session.shown();
    if (session.value("SELECT to_regclass('fault') IS NOT NULL OR to_regclass('i_ecufau') IS NOT NULL", what) == "t") {
        throw Failure(kExitFailed, session.shown() + " already holds fault tables; init never replaces them");
    }
    // One transaction: the tables are all made or none.
    session.exec(std::string("BEGIN;\n") + serverSchemaSql() + "\nCOMMIT;", what);
}

PgWriter::PgWriter(const std::string& uri, const Credentials& credentials) : m_session(uri, credentials) {
    // As by the SQLite writer and by lookups, another writer's lock is waited
    // for 3 seconds, unless the URI or the server set a time of their own.
    // Preparing the insert already waits for it.
    m_session.exec(
        "SELECT CASE current_setting('lock_timeout') WHEN '0' THEN set_config('lock_timeout', '3s', false) END",
        "cannot write " + m_session.shown());
    const std::string notFaults =
        m_session.shown() + " is not a fault database: no FAULT and I_ECUFAU tables with their columns";
    // The fault and its link in one statement: one round trip per row.
    try {
        m_session.prepare("fault",
                          "WITH f AS (INSERT INTO FAULT (FAUID, FAULIB, FAUTYPE, FAUSTAT, FAUPOS, FAUHELP, FAUCODEECU, "
                          "FAUCODEMETHOD) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) RETURNING FAUID) "
                          "INSERT INTO I_ECUFAU (ECUID, FAUID) SELECT $9::integer, FAUID FROM f",
                          9, notFaults);
    } catch (const Failure&) {
        throwIfLocked();
        throw;
    }
}

PgWriter::~PgWriter() {
    if (m_inTransaction) {
        try {
            m_session.exec("ROLLBACK", "rollback");
        } catch (const Failure&) {
            // Closing the connection rolls back all the same.
        }
    }
}

void PgWriter::begin() {
    const std::string what = "cannot write " + m_session.shown();
    m_session.exec("BEGIN", what);
    m_inTransaction = true;
    // New faults take the ids after the highest one; the lock keeps a second
    // import from taking the same ones meanwhile, and lets lookups run.
    try {
        m_session.exec("LOCK TABLE FAULT, I_ECUFAU IN SHARE ROW EXCLUSIVE MODE", what);
    } catch (const Failure&) {
        // The failed statement ended the transaction's use.
        m_session.exec("ROLLBACK", what);
        m_inTransaction = false;
        throwIfLocked();
        throw;
    }
    m_lastOldId = std::stoll(m_session.value("SELECT COALESCE(MAX(FAUID), 0) FROM FAULT", what));
    m_lastId = m_lastOldId;
}

// The server's reason for a statement that gave up is a sentence in its own
// language; the locks that other sessions hold are facts.
void PgWriter::throwIfLocked() {
    const std::string held = m_session.value(
        "SELECT EXISTS (SELECT 1 FROM pg_locks WHERE granted AND pid <> pg_backend_pid() "
        "AND database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
        "AND relation IN (to_regclass('fault'), to_regclass('i_ecufau')) "
        "AND mode IN ('RowExclusiveLock', 'ShareUpdateExclusiveLock', 'ShareLock', 'ShareRowExclusiveLock', "
        "'ExclusiveLock', 'AccessExclusiveLock'))",
        "cannot write " + m_session.shown());
    if (held == "t") {
        throw Failure(kExitFailed, m_session.shown() + " is locked by another import; try again");
    }
}

void PgWriter::add(const FaultRow& row) {
    const std::string what = "cannot write " + m_session.shown();
    const std::string id = std::to_string(++m_lastId);
    const std::string type = std::to_string(row.type);
    const std::string status = std::to_string(row.status);
    const std::string ecu = std::to_string(row.ecu);
    const char* values[] = {id.c_str(),
                            textOrNull(row.label),
                            type.c_str(),
                            status.c_str(),
                            textOrNull(row.position),
                            textOrNull(row.help),
                            textOrNull(row.rawCode),
                            textOrNull(row.methodCode),
                            ecu.c_str()};
    m_session.run("fault", 9, values, what);
}

std::optional<std::size_t> PgWriter::firstAlreadyStored() {
    const std::string what = "cannot write " + m_session.shown();
    // The statistics predate the rows just added: a plan made on them could
    // walk the old faults once for each new one, where hashing takes one pass.
    m_session.exec("SET LOCAL enable_nestloop = off", what);
    const std::string last = std::to_string(m_lastOldId);
    const std::string id = m_session.value(
        "SELECT MIN(ne.FAUID) FROM I_ECUFAU ne JOIN FAULT n ON n.FAUID = ne.FAUID WHERE ne.FAUID > " + last +
            " AND EXISTS (SELECT 1 FROM I_ECUFAU oe JOIN FAULT o ON o.FAUID = oe.FAUID WHERE oe.FAUID <= " + last +
            " AND oe.ECUID = ne.ECUID AND COALESCE(o.FAUCODEMETHOD, '') = COALESCE(n.FAUCODEMETHOD, '') "
            "AND COALESCE(o.FAUCODEECU, '') = COALESCE(n.FAUCODEECU, ''))",
        what);
    if (id.empty()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(std::stoll(id) - m_lastOldId - 1);
}

void PgWriter::commit() {
    m_session.exec("COMMIT", "cannot write " + m_session.shown());
    m_inTransaction = false;
}

}  // namespace qeltcli
