// The server backend of a build without PostgreSQL.
#include "Backend.h"
#include "DatabaseName.h"

namespace qeltdb {

namespace {

// A server name that never connects, and is never taken for a file path.
class Unavailable final : public Backend {
public:
    explicit Unavailable(const char* uri) : Backend(shownName(uri)) {}
    bool connect(const char* /*user*/, const char* /*password*/) override {
        return fail("cannot connect to " + shown() + ": this qelt is built without PostgreSQL support");
    }
    bool disconnect() override { return true; }
    bool connected() const override { return false; }
    bool query(const char* /*sql*/, ResultSet& /*out*/) override { return fail("no query to run on " + shown()); }
};

}  // namespace

std::unique_ptr<Backend> makeServerBackend(const char* uri) { return std::make_unique<Unavailable>(uri); }

}  // namespace qeltdb
