#include "PgWriter.h"
#include "FaultTables.h"

#include <climits>

#include "Failure.h"
#include "FaultFolding.h"
#include "LockWait.h"
#include "Schema.h"
#include "Utf8.h"

namespace qeltcli {

namespace {

// A batch this large costs one round trip per table and stays small in memory.
constexpr std::size_t kBatchBytes = std::size_t{4} << 20;

// A text field of COPY's text format; an empty text is stored as NULL.
// PostgreSQL texts cannot hold a NUL byte; the server would refuse bytes
// that are not in the connection's encoding only once the batch is sent,
// where the CSV line is no longer known: both are refused here.
void appendText(std::string& out, const std::string& text, bool utf8) {
    if (text.empty()) {
        out += "\\N";
        return;
    }
    if (text.find('\0') != std::string::npos) {
        throw Failure(kExitFailed, "a text holds a NUL byte, which a PostgreSQL database cannot store");
    }
    if (utf8 && !isUtf8(text)) {
        throw Failure(kExitFailed, "a text is not UTF-8, which the connection's encoding UTF8 requires");
    }
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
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
    // for, unless the URI or the server set a time of their own. Preparing
    // the insert already waits for it.
    m_session.exec("SELECT " + qeltdb::pgLockWaitDefault(), "cannot write " + m_session.shown());
    const std::string notFaults = qeltdb::notFaultDatabase(m_session.shown(), qeltdb::kNoFaultColumns);
    // Preparing an insert into both tables checks the columns that the COPY
    // statements name, before the file is read.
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
    m_hadFaults = m_session.value("SELECT EXISTS (SELECT 1 FROM FAULT)", what) == "t";
    // The server checks every text against the connection's encoding.
    m_utf8 = m_session.value("SELECT current_setting('client_encoding')", what) == "UTF8";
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
    if (m_lastId >= INT_MAX) {
        throw Failure(kExitFailed, "no FAUID is left after " + std::to_string(m_lastId) + " in " + m_session.shown());
    }
    // A refused row leaves the batch as it was, to be thrown away with it.
    const std::size_t faults = m_faults.size();
    const std::string id = std::to_string(m_lastId + 1);
    try {
        m_faults += id;
        m_faults += '\t';
        appendText(m_faults, row.label, m_utf8);
        m_faults += '\t' + std::to_string(row.type) + '\t' + std::to_string(row.status) + '\t';
        appendText(m_faults, row.position, m_utf8);
        m_faults += '\t';
        appendText(m_faults, row.help, m_utf8);
        m_faults += '\t';
        appendText(m_faults, row.rawCode, m_utf8);
        m_faults += '\t';
        appendText(m_faults, row.methodCode, m_utf8);
        m_faults += '\n';
    } catch (const Failure&) {
        m_faults.resize(faults);
        throw;
    }
    ++m_lastId;
    ++m_pending;
    appendLink(row.ecu, m_lastId);
}

void PgWriter::link(long ecu, std::size_t fault) { appendLink(ecu, idOf(fault)); }

long long PgWriter::idOf(std::size_t fault) const { return m_lastOldId + 1 + static_cast<long long>(fault); }

void PgWriter::appendLink(long ecu, long long fault) {
    m_links += std::to_string(ecu) + '\t' + std::to_string(fault) + '\n';
    if (m_faults.size() + m_links.size() >= kBatchBytes) {
        send();
    }
}

void PgWriter::send() {
    if (!m_failure.empty()) {
        return;
    }
    try {
        flush();
    } catch (const Failure& e) {
        m_failure = e.what();
    }
}

std::optional<FaultRow> PgWriter::stored(std::size_t fault) {
    if (fault >= m_added) {
        send();
    }
    if (!m_failure.empty()) {
        return std::nullopt;
    }
    const std::vector<std::vector<std::string>> rows = m_session.rows(
        "SELECT FAUCODEMETHOD, FAUCODEECU, FAULIB, FAUTYPE, FAUSTAT, FAUPOS, FAUHELP FROM FAULT "
        "WHERE FAUID = " +
            std::to_string(idOf(fault)),
        "cannot write " + m_session.shown());
    const std::vector<std::string>& fields = rows.at(0);
    FaultRow row;
    row.methodCode = fields.at(0);
    row.rawCode = fields.at(1);
    row.label = fields.at(2);
    row.type = std::stol(fields.at(3));
    row.status = std::stol(fields.at(4));
    row.position = fields.at(5);
    row.help = fields.at(6);
    return row;
}

void PgWriter::flush() {
    if (m_links.empty()) {
        return;
    }
    const std::size_t first = m_added + 1;
    const std::size_t last = m_added + m_pending;
    // The server refused one of them, or stopped answering.
    const std::string what = "cannot write " + m_session.shown() + ": while sending the faults " +
                             std::to_string(first) + " to " + std::to_string(last) + " of the file";
    m_session.copy(
        "COPY FAULT (FAUID, FAULIB, FAUTYPE, FAUSTAT, FAUPOS, FAUHELP, FAUCODEECU, FAUCODEMETHOD) FROM STDIN", m_faults,
        what);
    m_session.copy("COPY I_ECUFAU (ECUID, FAUID) FROM STDIN", m_links, what);
    m_added = last;
    m_pending = 0;
    m_faults.clear();
    m_links.clear();
}

void PgWriter::finish() {
    if (m_failure.empty()) {
        flush();
    }
    if (!m_failure.empty()) {
        throw Failure(kExitFailed, m_failure);
    }
}

std::vector<FaultRow> PgWriter::alreadyStored() {
    finish();
    const std::string what = "cannot write " + m_session.shown();
    // The statistics predate the rows just added: a plan made on them could
    // walk the old faults once for each new one, where hashing takes one pass.
    m_session.exec("SET LOCAL enable_nestloop = off", what);
    const std::string last = std::to_string(m_lastOldId);
    const std::vector<std::vector<std::string>> rows = m_session.rows(
        "SELECT ne.ECUID, COALESCE(n.FAUCODEMETHOD, ''), COALESCE(n.FAUCODEECU, '') FROM I_ECUFAU ne "
        "JOIN FAULT n ON n.FAUID = ne.FAUID WHERE ne.FAUID > " +
            last +
            " AND EXISTS (SELECT 1 FROM I_ECUFAU oe JOIN FAULT o ON o.FAUID = oe.FAUID WHERE oe.FAUID <= " + last +
            " AND oe.ECUID = ne.ECUID AND COALESCE(o.FAUCODEMETHOD, '') = COALESCE(n.FAUCODEMETHOD, '') "
            "AND COALESCE(o.FAUCODEECU, '') = COALESCE(n.FAUCODEECU, ''))",
        what);
    std::vector<FaultRow> twins;
    for (const std::vector<std::string>& row : rows) {
        FaultRow key;
        key.ecu = std::stol(row.at(0));
        key.methodCode = row.at(1);
        key.rawCode = row.at(2);
        twins.push_back(std::move(key));
    }
    return twins;
}

bool PgWriter::faultKeysIndexed() {
    return m_session.value(
               "SELECT NOT EXISTS (SELECT 1 FROM pg_constraint c WHERE c.contype = 'f' "
               "AND c.confrelid = to_regclass('fault') AND NOT EXISTS (SELECT 1 FROM pg_index i "
               "WHERE i.indrelid = c.conrelid AND i.indkey[0] = c.conkey[1] AND i.indisvalid "
               "AND i.indpred IS NULL))",
               "cannot write " + m_session.shown()) == "t";
}

void PgWriter::fold() {
    const std::string what = "cannot write " + m_session.shown();
    const FoldStatements fold = foldStatements(m_lastOldId);
    m_session.exec(fold.mark, what);
    for (const std::string& sql : fold.relink) {
        m_session.exec(sql, what);
    }
    // Without the index each fault removed costs a read of all links: on a
    // large catalogue longer than any statement may run. The rows stay, in
    // no lookup's way, until the tables' owner adds the index.
    if (faultKeysIndexed()) {
        m_session.exec(fold.removeFaults, what);
    } else {
        const std::string kept = m_session.value(std::string("SELECT count(*) FROM ") + kFoldTable, what);
        if (kept != "0") {
            m_warnings.push_back(
                kept + (kept == "1" ? " fault equal to a stored one was" : " faults equal to stored ones were") +
                " folded into them but kept in FAULT, linked to no ECU: " + m_session.shown() +
                " has no index on I_ECUFAU (FAUID), without which removing them reads all links "
                "once per fault; the tables' owner adds it with " +
                serverOnlySql());
        }
    }
    m_session.exec(fold.dropMarks, what);
}

void PgWriter::commit() {
    finish();
    if (m_hadFaults) {
        fold();
    }
    // Statistics of the new rows commit with them, so that the first lookups
    // after an import are planned on what it wrote, not on what autovacuum
    // last saw. A role that does not own the tables gets a warning, not an error.
    m_session.exec("ANALYZE FAULT, I_ECUFAU", "cannot write " + m_session.shown());
    m_session.exec("COMMIT", "cannot write " + m_session.shown());
    m_inTransaction = false;
}

}  // namespace qeltcli
