#include "ServerEngine.h"

#include "Failure.h"
#ifdef QELT_WITH_POSTGRESQL
#include "PgSession.h"
#include "PgWriter.h"
#include "ServerUri.h"
#endif

namespace qeltcli {

namespace {

std::string shownUri(const std::string& uri);

class ServerEngine final : public Engine {
public:
    explicit ServerEngine(const std::string& uri) : Engine(uri, shownUri(uri)) {}

    void checkReachable(const Credentials& credentials) const override;
    std::string cannotOpen() const override { return "cannot connect to the database server"; }

    void create(const Credentials& credentials) const override;
    std::unique_ptr<FaultWriter> openWriter(const Credentials& credentials) const override;
};

#ifdef QELT_WITH_POSTGRESQL

// Read at once: a URI that libpq cannot read, or would misread, is refused
// before the library connects with it.
std::string shownUri(const std::string& uri) { return ServerUri(uri).shown(); }

// The tool's own session names the cause, which the layer's false cannot.
void ServerEngine::checkReachable(const Credentials& credentials) const {
    const PgSession session(name(), credentials);
}

void ServerEngine::create(const Credentials& credentials) const { PgWriter::create(name(), credentials); }

std::unique_ptr<FaultWriter> ServerEngine::openWriter(const Credentials& credentials) const {
    return std::make_unique<PgWriter>(name(), credentials);
}

#else

// This build cannot read the URI, so shows none of it.
std::string shownUri(const std::string& /*uri*/) { return "the database server"; }

[[noreturn]] void unsupported() { throw Failure(kExitFailed, "this qelt is built without PostgreSQL support"); }

void ServerEngine::checkReachable(const Credentials& /*credentials*/) const { unsupported(); }

void ServerEngine::create(const Credentials& /*credentials*/) const { unsupported(); }

std::unique_ptr<FaultWriter> ServerEngine::openWriter(const Credentials& /*credentials*/) const { unsupported(); }

#endif

}  // namespace

std::unique_ptr<Engine> serverEngine(const std::string& uri) { return std::make_unique<ServerEngine>(uri); }

}  // namespace qeltcli
