#include "LookupSession.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "CDataBase.h"
#include "DatabaseInspector.h"
#include "DatabaseName.h"
#include "Failure.h"
#include "Report.h"
#include "Utf8.h"
#include "qelt.h"

namespace qeltcli {

namespace {

// Bytes outside ASCII as \xNN, for a code that is not UTF-8 text.
std::string hexEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        }
    }
    return out;
}

// The library says only false: the tool's own checks name the cause. When
// none finds one, the library's failure stands.
[[noreturn]] void explain(const Engine& engine, const Credentials& credentials, const std::vector<std::string>& codes,
                          const Failure& failure) {
    engine.checkReachable(credentials);
    DatabaseInspector(engine, credentials).checkTables();
    // A server takes texts in its client encoding, UTF-8 unless the URI or the
    // server choose another, and refuses the whole query for one code that is
    // not. An SQLite file compares bytes, so there any code can be looked up.
    if (qeltdb::isServerName(engine.name())) {
        const auto bad =
            std::find_if(codes.begin(), codes.end(), [](const std::string& code) { return !isUtf8(code); });
        if (bad != codes.end()) {
            throw Failure(kExitUsage, "fault code \"" + hexEscaped(shortened(*bad)) +
                                          "\" is not UTF-8 text, which the database server refused");
        }
    }
    throw failure;
}

// A code to look up for its query alone: whether a fault has it is of no matter.
constexpr const char* kAnyCode = "?";

}  // namespace

LookupSession::LookupSession(const std::string& database, Credentials credentials)
    : m_engine(engineFor(database)), m_credentials(std::move(credentials)) {
    if (!QELT_Connect("", m_engine->name().c_str(), m_credentials.user.c_str(), m_credentials.password.c_str())) {
        const std::string reason = qeltdb::lastConnectFailure();
        QELT_Disconnect();
        m_engine->connectFailed(reason);
    }
}

LookupSession::~LookupSession() { QELT_Disconnect(); }

void LookupSession::checkTables() const {
    // A lookup by either kind of code that runs has read both tables and the
    // columns its pass reads, on the session's one connection; only one that
    // fails opens another, for the checks that name the cause.
    for (const Interface via : {Interface::Classes, Interface::Raw}) {
        lookUp(via, 0, {kAnyCode});
    }
}

std::vector<LookupResult> LookupSession::lookUp(Interface via, long ecuId,
                                                const std::vector<std::string>& codes) const {
    try {
        return qeltcli::lookUp(via, ecuId, codes);
    } catch (const Failure& failure) {
        explain(*m_engine, m_credentials, codes, failure);
    }
}

}  // namespace qeltcli
