#include "ServerEngine.h"

#include "Failure.h"
#ifdef QELT_WITH_POSTGRESQL
#include "PgSession.h"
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
    [[noreturn]] void connectFailed(const std::string& reason) const override;
};

#ifdef QELT_WITH_POSTGRESQL

// Read at once: a URI that libpq cannot read, or would misread, is refused
// before the library connects with it.
std::string shownUri(const std::string& uri) { return ServerUri(uri).shown(); }

// The tool's own session names the cause, which the layer's false cannot.
void ServerEngine::checkReachable(const Credentials& credentials) const {
    const PgSession session(name(), credentials);
}

// A server that did not answer would keep a second attempt waiting as long
// again, so the layer's word on the first one is all there is.
void ServerEngine::connectFailed(const std::string& reason) const {
    if (reason.empty()) {
        throw Failure(kExitFailed, "the library cannot connect to " + shown(), Cause::Unreachable);
    }
    throw cannotConnect(shown(), reason.c_str());
}

#else

// This build cannot read the URI, so shows none of it.
std::string shownUri(const std::string& /*uri*/) { return "the database server"; }

void ServerEngine::checkReachable(const Credentials& /*credentials*/) const { withoutServerSupport(); }

void ServerEngine::connectFailed(const std::string& /*reason*/) const { withoutServerSupport(); }

#endif

}  // namespace

std::unique_ptr<Engine> serverEngine(const std::string& uri) { return std::make_unique<ServerEngine>(uri); }

void withoutServerSupport() { throw Failure(kExitFailed, "this qelt is built without PostgreSQL support"); }

}  // namespace qeltcli
