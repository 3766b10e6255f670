/*
 * Gives the fuzz targets a database of awkward codes and a separately computed answer to check
 * lookups against. faults() builds the rows once; connectOnce writes them to the database and
 * expectedLookup searches the same rows in memory, so both sides work from one source. The
 * lookup's widths are repeated here as plain numbers, so a change to them in LookupPass.h has to
 * be made here too.
 */
#include "FaultModel.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "qelt.h"

namespace qeltfuzz {

namespace {

using qelttest::Fault;

// Codes that break naive SQL quoting, that differ only in case or spacing,
// or that pass the width the lookup reads a code with (65 method, 32 raw).
std::vector<std::string> trickyCodes() {
    return {"M1",
            "m1",
            "M1 ",
            " M1",
            "'",
            "''",
            "a'b",
            "' OR '1'='1",
            "') OR 1=1 --",
            "\\",
            "\\'",
            "--",
            "/*",
            "*/",
            "; DROP TABLE FAULT; --",
            "%",
            "_",
            "\"",
            "NULL",
            "\r\n",
            "\t",
            "\xc3\xa9",
            "\xff\xfe\x80",
            "123",
            "b",
            std::string(32, 'S'),
            std::string(40, 'S'),
            std::string(33, 'R'),
            std::string(65, 'L'),
            std::string(66, 'L'),
            std::string(70, 'K'),
            std::string(256, 'Z')};
}

// Each code goes in twice per ECU, once as a method code and once as a raw code. Type and status
// are swapped between the two rows and the texts differ, so a row read in the wrong pass shows up
// in the result.
std::vector<Fault> makeFaults() {
    std::vector<Fault> rows;
    const std::vector<std::string> codes = trickyCodes();
    int n = 0;
    for (const long ecu : {1L, 2L}) {
        for (const std::string& code : codes) {
            ++n;
            // Every seventh label gets 300 more bytes, which takes it past the 256 that a lookup
            // keeps.
            const std::string label = "label " + std::to_string(n) + (n % 7 == 0 ? std::string(300, '=') : "");
            // Both values run from -1 to 3, so some fall outside the 1 and 2 that are kept. The
            // status moves once every five codes, which brings up all 25 pairs: n = 7 gives type 1
            // and status 0.
            const long long type = n % 5 - 1;
            const long long status = (n / 5) % 5 - 1;
            rows.push_back({ecu, code, {}, label, type, status, "pos " + std::to_string(n), "help " + code});
            rows.push_back({ecu, {}, code, "raw " + label, status, type, "rpos " + std::to_string(n), {}});
        }
    }
    // A row with an empty label fills the other fields but leaves its record open.
    rows.push_back({1, "EMPTY", "EMPTY", "", 1, 2, "empty pos", "empty help"});
    // Here the row matches by code while its other columns are null, which must come out as empty
    // texts and zeros.
    rows.push_back({1, "NOLABEL", "NOLABEL", {}, {}, {}, {}, {}});
    for (const long ecu : {0L, -7L, 2147483647L}) {
        // The position is 80 bytes long, so the address is cut to 66.
        rows.push_back({ecu, "M1", "M1", "ecu " + std::to_string(ecu), 2, 1, std::string(80, 'P'), "h"});
    }
    return rows;
}

// The destructor's body runs before dir is destroyed, so the connection is closed before the
// folder object goes.
struct Session {
    qelttest::TempDir dir;
    ~Session() { QELT_Disconnect(); }
};

// Cuts at a byte count with no regard for UTF-8. That agrees with the lookup because the texts
// long enough to be cut are plain ASCII.
std::string prefix(const std::optional<std::string>& text, std::size_t length) {
    return text ? text->substr(0, length) : std::string();
}

int mapped(const std::optional<long long>& value) {
    return value && (*value == 1 || *value == 2) ? static_cast<int>(*value) : 0;
}

}  // namespace

// These are the ids makeFaults gives rows to; the two lists have to be changed together.
const long kEcus[5] = {0, 1, 2, -7, 2147483647};

const std::vector<Fault>& faults() {
    static const std::vector<Fault> rows = makeFaults();
    return rows;
}

void connectOnce() {
    static std::unique_ptr<Session> session;
    if (session) {
        return;
    }
    session = std::make_unique<Session>();
    qelttest::createFaultDb(session->dir.file("faults.db"), faults());
    // A blob is never equal to a text code, so this row matches nothing.
    qelttest::execSql(
        session->dir.file("faults.db"),
        "INSERT INTO FAULT (FAUID, FAULIB, FAUCODEMETHOD, FAUCODEECU) VALUES (9999, 'blob', x'42', x'42');"
        "INSERT INTO I_ECUFAU VALUES (1, 9999);");
    if (!QELT_Connect(session->dir.path().c_str(), "faults.db", "", "")) {
        std::fprintf(stderr, "cannot connect to the fuzz database\n");
        std::abort();
    }
}

// Tries the raw codes first and turns to the method codes only when no record has a raw one. With
// one record holding only a raw code and another only M1, the M1 record is left as it was. The
// result is false only when every code is empty.
bool expectedLookup(long ecuId, std::vector<Record>& records) {
    for (const bool ecuPass : {true, false}) {
        bool anyCode = false;
        for (const Record& r : records) {
            anyCode = anyCode || !(ecuPass ? r.raw : r.method).empty();
        }
        if (!anyCode) {
            continue;
        }
        for (const Fault& row : faults()) {
            const std::optional<std::string>& rowCode = ecuPass ? row.raw : row.method;
            // The lookup reads a code back through a buffer of this width, so
            // a longer code can never be matched.
            const std::size_t width = ecuPass ? 32 : 65;
            if (row.ecu != ecuId || !rowCode || rowCode->size() > width) {
                continue;
            }
            for (Record& r : records) {
                // An open record needs the exact bytes, so m1 does not match M1. Of two open
                // records with the same code, the row goes to the first alone, because the loop
                // stops there.
                if ((ecuPass ? r.raw : r.method) != *rowCode || !r.libelle.empty()) {
                    continue;
                }
                // Only 0 counts as unset: a preset value such as -1 or 7 stays, though a row could
                // never supply it.
                if (r.type == 0) {
                    r.type = mapped(row.type);
                }
                if (r.statut == 0) {
                    r.statut = mapped(row.status);
                }
                r.libelle = prefix(row.label, 256);
                r.help = prefix(row.help, 256);
                if (!ecuPass) {
                    r.adresse = prefix(row.position, 66);
                }
                break;
            }
        }
        // A pass that ran gives true even if no row matched.
        return true;
    }
    return false;
}

void fail(const char* what, std::size_t index) {
    std::fprintf(stderr, "oracle: %s (%zu)\n", what, index);
    std::abort();
}

}  // namespace qeltfuzz

// Both targets work on the same database, made before the first input.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    qeltfuzz::connectOnce();
    return 0;
}
