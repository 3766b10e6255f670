/*
 * Connects command code to PostgreSQL fault databases, in one of two forms chosen by
 * QELT_WITH_POSTGRESQL. With it, the work goes to PgSession and PgWriter; without it, every call
 * but shownName throws the same Failure.
 */
#include "ServerDatabase.h"

#include "DatabaseFile.h"
#include "Failure.h"
#ifdef QELT_WITH_POSTGRESQL
#include "PgSession.h"
#include "PgWriter.h"
#include "ServerUri.h"
#endif

namespace qeltcli {

#ifdef QELT_WITH_POSTGRESQL

std::string shownName(const std::string& name) {
    if (!isServerUri(name)) {
        return name;
    }
    // A URI that cannot be parsed may still hold a password, so a fixed text replaces it and the
    // Failure goes no further.
    try {
        return ServerUri(name).shown();
    } catch (const Failure&) {
        return "the database server";
    }
}

// Constructing the session is the whole check: it throws when connecting fails, and the connection
// closes on return.
void checkServer(const std::string& uri, const Credentials& credentials) { const PgSession session(uri, credentials); }

void createServerFaultDatabase(const std::string& uri, const Credentials& credentials) {
    PgWriter::create(uri, credentials);
}

std::unique_ptr<FaultWriter> openServerFaultWriter(const std::string& uri, const Credentials& credentials) {
    // The constructor already connects and prepares the insert, so missing tables are reported
    // here, before any row is added.
    return std::make_unique<PgWriter>(uri, credentials);
}

#else

namespace {

// Being noreturn lets openServerFaultWriter end without a return value.
[[noreturn]] void unsupported() { throw Failure(kExitFailed, "this qelt is built without PostgreSQL support"); }

}  // namespace

std::string shownName(const std::string& name) { return isServerUri(name) ? "the database server" : name; }

void checkServer(const std::string& /*uri*/, const Credentials& /*credentials*/) { unsupported(); }

void createServerFaultDatabase(const std::string& /*uri*/, const Credentials& /*credentials*/) { unsupported(); }

std::unique_ptr<FaultWriter> openServerFaultWriter(const std::string& /*uri*/, const Credentials& /*credentials*/) {
    unsupported();
}

#endif

}  // namespace qeltcli
