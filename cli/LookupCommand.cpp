#include <algorithm>
#include <set>

#include "Commands.h"
#include "Credentials.h"
#include "DatabaseInspector.h"
#include "DtcResponse.h"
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

// The library says only false: the tool's own checks name the cause. When
// none finds one, the library's failure stands.
[[noreturn]] void explain(const Engine& engine, const Credentials& credentials, const Failure& failure) {
    engine.checkReachable(credentials);
    DatabaseInspector(engine, credentials).checkTables();
    throw failure;
}

}  // namespace

int runLookup(const LookupOptions& options, std::istream& in, std::ostream& out) {
    const std::optional<long> ecu = parseInteger(options.ecu, 0, kMaxEcuId);
    if (!ecu) {
        throw Failure(kExitUsage, "--ecu " + options.ecu + " is not an ECU id (an integer from 0 to 2147483647)");
    }
    const std::optional<std::vector<ResponseDtc>> response = responseDtcs(options.udsResponse, options.obdResponse);
    std::vector<std::string> codes;
    for (const ResponseDtc& dtc : response.value_or(std::vector<ResponseDtc>())) {
        codes.push_back(dtc.rawCode);
    }
    if (!response) {
        codes = codesToLookUp(options, in);
    } else if (codes.empty()) {
        // An ECU with no DTC stored answers with no record: nothing to look up.
        options.json ? printResponseJson(out, {}, {}) : printResponseTable(out, {}, {});
        return kExitOk;
    }
    const bool raw = options.raw || response;
    const Credentials credentials = readCredentials(options.database.user, options.database.passwordFile);
    const std::unique_ptr<Engine> engine = engineFor(options.database.name);

    const Interface via = raw ? Interface::Raw : options.classes ? Interface::Classes : Interface::CApi;
    std::vector<LookupResult> results;
    // One connection on the way that works; the checks only when it fails.
    try {
        const Connection connection(*engine, credentials);
        results = lookUp(via, *ecu, codes);
    } catch (const Failure& failure) {
        explain(*engine, credentials, failure);
    }
    // An empty label comes back both for an unknown code and for a row whose
    // label is empty: only the database tells which, on a connection of the
    // tool's own, since the library's is out of reach.
    const bool allFilled =
        std::all_of(results.begin(), results.end(), [](const LookupResult& result) { return result.filled; });
    const std::set<std::string> known =
        allFilled ? std::set<std::string>() : DatabaseInspector(*engine, credentials).codesWithEmptyLabel(*ecu, raw);
    for (LookupResult& result : results) {
        result.found = result.filled || known.count(result.code) > 0;
    }
    if (response) {
        options.json ? printResponseJson(out, *response, results) : printResponseTable(out, *response, results);
    } else if (options.json) {
        printJson(out, results);
    } else {
        printTable(out, results);
    }
    return kExitOk;
}

}  // namespace qeltcli
