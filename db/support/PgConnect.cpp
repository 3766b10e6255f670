#include "PgConnect.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DatabaseName.h"

namespace qeltdb {

namespace {

// Defaults that the URI may override. A dead host or a silent network ends
// a connect after connect_timeout seconds and a running query after the
// keepalive probes or tcp_user_timeout milliseconds, instead of never.
struct Setting {
    const char* key;
    const char* value;
};
constexpr Setting kDefaults[] = {
    {"keepalives", "1"},       {"keepalives_idle", "10"},     {"keepalives_interval", "5"},
    {"keepalives_count", "3"}, {"tcp_user_timeout", "30000"},
};
constexpr const char* kConnectTimeout = "10";

void ignoreNotice(void* /*arg*/, const char* /*message*/) {}

}  // namespace

pg_conn* pgConnect(const char* uri, const char* user, const char* password) {
    // Entries before dbname give way to the URI's own; user and password
    // after it override the URI's. Empty values leave libpq's defaults.
    std::vector<const char*> keys;
    std::vector<const char*> values;
    const auto add = [&](const char* key, const char* value) {
        if (value != nullptr && *value != '\0') {
            keys.push_back(key);
            values.push_back(value);
        }
    };
    for (const Setting& s : kDefaults) {
        add(s.key, s.value);
    }
    const char* timeout = std::getenv("PGCONNECT_TIMEOUT");
    if (timeout == nullptr || *timeout == '\0') {
        add("connect_timeout", kConnectTimeout);
    }
    // libpq reads only a lower-case scheme as a URI, and any other text as a
    // bare database name that its messages would quote, password and all.
    const std::string normalised = serverUri(uri != nullptr ? uri : "");
    add("dbname", normalised.c_str());
    add("user", user);
    add("password", password);
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 1);
    // The server's notices would otherwise be printed on standard error.
    if (conn != nullptr) {
        PQsetNoticeProcessor(conn, ignoreNotice, nullptr);
    }
    return conn;
}

}  // namespace qeltdb
