/*
 * Builds the form of a server URI that messages may show. The constructor refuses a URI whose
 * password would be cut short, lets libpq parse what passes, and puts m_shown together from the
 * user, host, port and database alone. The password has no branch in that loop, so it is not
 * copied.
 */
#include "ServerUri.h"

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

#include "DatabaseName.h"
#include "Failure.h"

namespace qeltcli {

namespace {

struct OptionsFree {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

// Empty items are kept, so that places in the host and port lists still match: "a,,b" gives three
// items, and an empty list gives one empty item.
std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t comma = list.find(','); comma != std::string::npos; comma = list.find(',', start)) {
        items.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    items.push_back(list.substr(start));
    return items;
}

// libpq keeps the hosts of a URI and their ports in two comma-separated
// lists, where one port serves every host: host:port,host:port again, an
// IPv6 address in brackets as the URI writes it.
std::string hostList(const std::string& hosts, const std::string& ports) {
    const std::vector<std::string> host = split(hosts);
    const std::vector<std::string> port = split(ports);
    std::string list;
    for (std::size_t i = 0; i < host.size(); ++i) {
        // A host past the end of the port list, or with an empty port, gets no colon. Hosts
        // "a,::1" with port "5432" give "a:5432,[::1]:5432".
        const std::string& p = port.size() == 1 ? port[0] : i < port.size() ? port[i] : "";
        const bool ipv6 = host[i].find(':') != std::string::npos;
        list += (i == 0 ? "" : ",") + (ipv6 ? "[" + host[i] + "]" : host[i]) + (p.empty() ? "" : ":" + p);
    }
    return list;
}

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
    // libpq's message may quote the URI, so it is freed unread; it stays null after a good parse,
    // which PQfreemem accepts.
    PQfreemem(error);
    if (!options) {
        throw Failure(kExitFailed, "the database name is not a valid PostgreSQL connection URI", Cause::Unreachable);
    }
    std::string user;
    std::string host;
    std::string port;
    std::string database;
    // The array ends at a null keyword. A host replaces a hostaddr met earlier, while a hostaddr
    // counts only as long as host is empty.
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
    m_shown = "postgresql://" + (user.empty() ? "" : user + "@") + hostList(host, port) + "/" + database;
}

}  // namespace qeltcli
