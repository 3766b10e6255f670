#ifndef QELTCLI_LOOKUPSESSION_H
#define QELTCLI_LOOKUPSESSION_H

#include <memory>
#include <string>
#include <vector>

#include "Credentials.h"
#include "Engine.h"
#include "Lookup.h"

namespace qeltcli {

// A lookup as the tool makes it, for the tool and the Python module alike:
// the library's process-wide connection, and the client's own checks to name
// the cause when the library says false.
class LookupSession {
public:
    // Connects through QELT_Connect, once; a Failure names why that was not
    // possible, from what the layer said of that one attempt.
    LookupSession(const std::string& database, Credentials credentials);
    // Closes the library's connection (QELT_Disconnect).
    ~LookupSession();
    LookupSession(const LookupSession&) = delete;
    LookupSession& operator=(const LookupSession&) = delete;

    // The database name as messages show it: never a password.
    const std::string& shown() const { return m_engine->shown(); }

    // A Failure when the database lacks the fault tables or their columns,
    // which a lookup would find only when it fails. On the session's own
    // connection while they are there.
    void checkTables() const;

    // One result per code, in the order given, with found set; a Failure
    // names why the lookup could not run. The codes are as checkCodes takes them.
    std::vector<LookupResult> lookUp(Interface via, long ecuId, const std::vector<std::string>& codes) const;

private:
    std::unique_ptr<Engine> m_engine;
    Credentials m_credentials;
};

}  // namespace qeltcli

#endif
