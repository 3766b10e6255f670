// The server backend of a build without PostgreSQL.
#include "Backend.h"

namespace qeltdb {

namespace {

// A server name that never connects, and is never taken for a file path.
class Unavailable final : public Backend {
public:
    bool connect(const char* /*user*/, const char* /*password*/) override { return false; }
    bool disconnect() override { return true; }
    bool connected() const override { return false; }
    bool query(const char* /*sql*/, ResultSet& /*out*/) override { return false; }
};

}  // namespace

std::unique_ptr<Backend> makeServerBackend(const char* /*uri*/) { return std::make_unique<Unavailable>(); }

}  // namespace qeltdb
