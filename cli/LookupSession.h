#ifndef QELTCLI_LOOKUPSESSION_H
#define QELTCLI_LOOKUPSESSION_H

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Credentials.h"
#include "DatabaseInspector.h"
#include "Engine.h"
#include "Lookup.h"

namespace qeltcli {

// A lookup as the tool makes it, for the tool and the Python module alike:
// the library's process-wide connection, the tool's own checks to name the
// cause when the library says false, and the database's word on the codes
// that came back with an empty label.
class LookupSession {
public:
    // Connects through QELT_Connect; a Failure names why that was not possible.
    LookupSession(const std::string& database, Credentials credentials);
    // Closes the library's connection (QELT_Disconnect).
    ~LookupSession();
    LookupSession(const LookupSession&) = delete;
    LookupSession& operator=(const LookupSession&) = delete;

    // The database name as messages show it: never a password.
    const std::string& shown() const { return m_engine->shown(); }

    // A Failure when the database lacks the fault tables or their columns,
    // which a lookup would find only when it fails.
    void checkTables() const;

    // One result per code, in the order given, with found set; a Failure
    // names why the lookup could not run. The codes are as checkCodes takes them.
    std::vector<LookupResult> lookUp(Interface via, long ecuId, const std::vector<std::string>& codes) const;

private:
    // The known codes with an empty label, on a connection of the session's
    // own: opened at the first lookup that needs it and kept for the later
    // ones, since opening costs more than the query. Dropped after a failure.
    std::set<std::string> codesWithEmptyLabel(long ecuId, bool raw) const;

    std::unique_ptr<Engine> m_engine;
    Credentials m_credentials;
    mutable std::unique_ptr<DatabaseInspector> m_inspector;
};

}  // namespace qeltcli

#endif
