/*
 * Splits a connection URI with libpq and joins user, host, port and database again as text for
 * messages. The check for a stray @ runs before the parse, and either one failing throws, so an
 * object exists only for a URI that libpq could read.
 */
#include "ServerUri.h"

#include <libpq-fe.h>

#include <memory>

#include "DatabaseName.h"
#include "Failure.h"

namespace qeltcli {

namespace {

struct OptionsFree {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

}  // namespace

ServerUri::ServerUri(const std::string& uri) {
    if (qeltdb::cutsItsPassword(uri)) {
        throw Failure(kExitFailed,
                      "the database URI has an @ other than the one before the host: percent-encode @ as %40 "
                      "(and / as %2F) in the password, the user name and the database name",
                      Cause::Unreachable);
    }
    char* error = nullptr;
    const std::unique_ptr<PQconninfoOption, OptionsFree> options(
        PQconninfoParse(qeltdb::serverUri(uri).c_str(), &error));
    PQfreemem(error);
    if (!options) {
        throw Failure(kExitFailed, "the database name is not a valid PostgreSQL connection URI", Cause::Unreachable);
    }
    std::string user;
    std::string host;
    std::string port;
    std::string database;
    // libpq ends the array with an entry whose keyword is null. An option without a value has a
    // null val, taken here as empty.
    for (const PQconninfoOption* o = options.get(); o->keyword != nullptr; ++o) {
        const std::string value = o->val != nullptr ? o->val : "";
        const std::string keyword = o->keyword;
        if (keyword == "user") {
            user = value;
        } else if (keyword == "host" || (keyword == "hostaddr" && host.empty())) {
            // A host name wins over hostaddr, which counts only while no host has been seen.
            host = value;
        } else if (keyword == "port") {
            port = value;
        } else if (keyword == "dbname") {
            database = value;
        }
    }
    // User joe, host db, port 5433 and database faults give joe@db:5433/faults after the scheme;
    // an empty user or port takes its @ or colon with it.
    m_shown =
        "postgresql://" + (user.empty() ? "" : user + "@") + host + (port.empty() ? "" : ":" + port) + "/" + database;
}

}  // namespace qeltcli
