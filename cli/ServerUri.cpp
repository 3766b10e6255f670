#include "ServerUri.h"

#include <libpq-fe.h>

#include <cstring>
#include <memory>

#include "DatabaseName.h"
#include "Failure.h"

namespace qeltcli {

namespace {

struct OptionsFree {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

void replaceAll(std::string& text, const std::string& secret) {
    static const std::string kMask = "***";
    if (secret.empty()) {
        return;
    }
    for (std::size_t p = text.find(secret); p != std::string::npos; p = text.find(secret, p + kMask.size())) {
        text.replace(p, secret.size(), kMask);
    }
}

}  // namespace

ServerUri::ServerUri(const std::string& uri) {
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
        if (keyword == "password") {
            m_password = value;
        } else if (keyword == "user") {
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

std::string ServerUri::scrubbed(std::string text, const std::string& password) const {
    replaceAll(text, password);
    replaceAll(text, m_password);
    return text;
}

}  // namespace qeltcli
