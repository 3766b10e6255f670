#include <set>

#include "Commands.h"
#include "Credentials.h"
#include "DatabaseInspector.h"
#include "Engine.h"
#include "Failure.h"
#include "Integer.h"
#include "Lookup.h"
#include "Report.h"
#include "qelt.h"

namespace qeltcli {

namespace {

// The longest code the C slot holds.
constexpr std::size_t kMaxCodeLength = 256;

std::vector<std::string> codesToLookUp(const LookupOptions& options, std::istream& in) {
    std::vector<std::string> codes = options.codes;
    if (codes.empty()) {
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (!line.empty()) {
                codes.push_back(line);
            }
        }
    }
    if (codes.empty()) {
        throw Failure(kExitUsage, "no fault codes: give them as arguments or one per line on standard input");
    }
    for (const std::string& code : codes) {
        if (code.empty()) {
            throw Failure(kExitUsage, "a fault code is empty");
        }
        if (code.size() > kMaxCodeLength) {
            throw Failure(kExitUsage, "a fault code is longer than 256 bytes");
        }
    }
    return codes;
}

// Holds the library's process-wide connection for the lookup.
class Connection {
public:
    Connection(const Engine& engine, const Credentials& credentials) {
        if (!QELT_Connect("", engine.name().c_str(), credentials.user.c_str(), credentials.password.c_str())) {
            QELT_Disconnect();
            throw Failure(kExitFailed, "the library cannot connect to " + engine.shown());
        }
    }
    ~Connection() { QELT_Disconnect(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

}  // namespace

int runLookup(const LookupOptions& options, std::istream& in, std::ostream& out) {
    const std::optional<long> ecu = parseInteger(options.ecu, 0, kMaxEcuId);
    if (!ecu) {
        throw Failure(kExitUsage, "--ecu " + options.ecu + " is not an ECU id (an integer from 0 to 2147483647)");
    }
    const std::vector<std::string> codes = codesToLookUp(options, in);
    const Credentials credentials = readCredentials(options.database.user, options.database.passwordFile);
    const std::unique_ptr<Engine> engine = engineFor(options.database.name);
    engine->checkReachable(credentials);
    DatabaseInspector database(*engine, credentials);
    database.checkTables();

    const Interface via = options.raw ? Interface::Raw : options.classes ? Interface::Classes : Interface::CApi;
    std::vector<LookupResult> results;
    {
        Connection connection(*engine, credentials);
        results = lookUp(via, *ecu, codes);
    }
    // An empty label comes back both for an unknown code and for a row whose
    // label is empty: the database tells which.
    std::set<std::string> known;
    for (const LookupResult& result : results) {
        if (!result.filled) {
            known = database.codesWithEmptyLabel(*ecu, options.raw);
            break;
        }
    }
    for (LookupResult& result : results) {
        result.found = result.filled || known.count(result.code) > 0;
    }
    if (options.json) {
        printJson(out, results);
    } else {
        printTable(out, results);
    }
    return kExitOk;
}

}  // namespace qeltcli
