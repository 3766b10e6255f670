#include "Backend.h"

#include <cstring>

#include "SqliteBackend.h"
#ifdef QELT_WITH_POSTGRESQL
#include "PgBackend.h"
#endif

namespace qeltdb {

namespace {

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

#ifndef QELT_WITH_POSTGRESQL
// A server name in a build without the PostgreSQL backend: it never connects,
// and the name is never taken for a file path.
class Unavailable final : public Backend {
public:
    bool connect(const char* /*user*/, const char* /*password*/) override { return false; }
    bool disconnect() override { return true; }
    bool connected() const override { return false; }
    bool query(const char* /*sql*/, ResultSet& /*out*/) override { return false; }
};
#endif

}  // namespace

std::unique_ptr<Backend> makeBackend(const char* name) {
    const char* text = name != nullptr ? name : "";
    if (startsWith(text, "postgresql://") || startsWith(text, "postgres://")) {
#ifdef QELT_WITH_POSTGRESQL
        return std::make_unique<PgBackend>(text);
#else
        return std::make_unique<Unavailable>();
#endif
    }
    return std::make_unique<SqliteBackend>(text);
}

}  // namespace qeltdb
