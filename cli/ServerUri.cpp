#include "ServerUri.h"

#include <libpq-fe.h>

#include <algorithm>
#include <memory>

#include "DatabaseName.h"
#include "Failure.h"

namespace qeltcli {

namespace {

struct OptionsFree {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

// libpq ends the user name and password at the first @ or /. Another @
// before the database name, or one after the first /, means an unencoded @ or
// / in the password: libpq would read the rest of it as the host or the port
// and quote it in its messages.
bool misplacedAt(const std::string& uri) {
    const std::size_t scheme = uri.find("://");
    if (scheme == std::string::npos) {
        return false;
    }
    const std::size_t start = scheme + 3;
    const std::size_t slash = uri.find('/', start);
    const std::size_t end = slash == std::string::npos ? uri.size() : std::min(uri.find('?', slash), uri.size());
    const std::size_t at = uri.find('@', start);
    return at < end && (slash < at || uri.find('@', at + 1) < end);
}

}  // namespace

ServerUri::ServerUri(const std::string& uri) {
    if (misplacedAt(uri)) {
        throw Failure(kExitFailed,
                      "the database URI has an @ other than the one before the host: percent-encode @ as %40 "
                      "(and / as %2F) in the password, the user name and the database name");
    }
    char* error = nullptr;
    const std::unique_ptr<PQconninfoOption, OptionsFree> options(
        PQconninfoParse(qeltdb::serverUri(uri).c_str(), &error));
    PQfreemem(error);
    if (!options) {
        throw Failure(kExitFailed, "the database name is not a valid PostgreSQL connection URI");
    }
    std::string user;
    std::string host;
    std::string port;
    std::string database;
    for (const PQconninfoOption* o = options.get(); o->keyword != nullptr; ++o) {
        const std::string value = o->val != nullptr ? o->val : "";
        const std::string keyword = o->keyword;
        if (keyword == "user") {
            user = value;
        } else if (keyword == "host" || (keyword == "hostaddr" && host.empty())) {
            host = value;
        } else if (keyword == "port") {
            port = value;
        } else if (keyword == "dbname") {
            database = value;
        }
    }
    m_shown =
        "postgresql://" + (user.empty() ? "" : user + "@") + host + (port.empty() ? "" : ":" + port) + "/" + database;
}

}  // namespace qeltcli
