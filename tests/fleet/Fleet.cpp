/*
 * Measures a database server under many client processes and checks each answer against SQLite's.
 * FleetCatalogue loads one CSV into both databases, draws a repeatable set of requests and records
 * the SQLite answers. runStations then forks the stations, which inherit requests and answers as
 * memory, wait on a shared pipe and send their figures back through a pipe of their own. The
 * parent opens the barrier, gathers the reports, reaps the children and takes the server's CPU
 * time from /proc before and after.
 */
#include "Fleet.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "ToolRun.h"
#include "qelt.h"

namespace qeltfleet {

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock is the system's monotonic clock, so that times taken in
// different station processes compare.
double now() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

constexpr std::size_t kMostCodes = 100;
// A fixed seed makes the same catalogue give the same requests in each run, so that figures of
// different runs compare.
constexpr std::uint64_t kSeed = 0xF1EE7;
// What a request's codes are, in tenths: generic codes of the ECU, its maker
// codes, maker codes of another ECU, codes of none.
constexpr unsigned kGenericTenths = 4;
constexpr unsigned kMakerTenths = 3;
constexpr unsigned kOtherTenths = 2;
// How long the server may take to end the backends of stations that left.
constexpr auto kBackendsEnd = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(20);

void tool(const std::vector<std::string>& args) {
    const qelttest::ToolRun run = qelttest::runTool(args);
    if (run.status != 0) {
        throw std::runtime_error("qelt " + args.front() + " failed: " + run.err);
    }
}

void load(const std::string& database, const std::string& csv) {
    tool({"init", database});
    tool({"import", database, csv});
}

// Sorts the codes into generic ones and maker codes per ECU, then fills each request with 1 to
// kMostCodes distinct codes drawn from those lists.
std::vector<Request> makeRequests(const qeltbench::Catalogue& catalogue, std::size_t count) {
    std::map<long, std::vector<std::string>> makerCodes;
    std::unordered_map<std::string, std::size_t> ecusOfCode;
    for (const qeltbench::FaultRow& row : catalogue.rows()) {
        makerCodes[row.ecu].push_back(row.methodCode);
        // Counts rows, which is the number of ECUs as long as an ECU lists a code once.
        ++ecusOfCode[row.methodCode];
    }
    // A code that several ECUs list is a generic one; each ECU lists them all.
    std::vector<std::string> generic;
    for (const auto& [code, ecus] : ecusOfCode) {
        if (ecus > 1) {
            generic.push_back(code);
        }
    }
    // The unordered map gives no fixed order; without the sort, the same seed could pick other
    // codes.
    std::sort(generic.begin(), generic.end());
    std::vector<long> ecus;
    for (auto& [ecu, codes] : makerCodes) {
        // Takes the generic codes out, so that a list holds only what one ECU alone has. It may
        // end up empty.
        codes.erase(
            std::remove_if(codes.begin(), codes.end(), [&](const std::string& code) { return ecusOfCode[code] > 1; }),
            codes.end());
        ecus.push_back(ecu);
    }

    std::mt19937_64 random(kSeed);
    // The list must not be empty, as its size is the divisor; the callers below test that first.
    const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    std::vector<Request> requests(count);
    for (Request& request : requests) {
        request.ecu = ecus[random() % ecus.size()];
        const std::vector<std::string>& own = makerCodes[request.ecu];
        // This draw may hit the request's own ECU, and does so whenever the catalogue has just
        // one.
        const std::vector<std::string>& other = makerCodes[ecus[random() % ecus.size()]];
        const std::size_t size = 1 + random() % kMostCodes;
        std::unordered_set<std::string> used;
        // Repeats are dropped and drawn again. Short lists cannot stall the loop, because a draw
        // of 9 makes up a code from a million possible ones.
        while (request.codes.size() < size) {
            const unsigned tenth = static_cast<unsigned>(random() % 10);
            std::string code;
            // Draws 0 to 3 give a generic code, 4 to 6 one of the ECU's own, 7 and 8 one of the
            // other ECU, and 9 a made-up one. An empty list passes its share on to the next
            // branch: with no generic codes, a 2 picks from the ECU's own.
            if (tenth < kGenericTenths && !generic.empty()) {
                code = pick(generic);
            } else if (tenth < kGenericTenths + kMakerTenths && !own.empty()) {
                code = pick(own);
            } else if (tenth < kGenericTenths + kMakerTenths + kOtherTenths && !other.empty()) {
                code = pick(other);
            } else {
                code = "X" + std::to_string(random() % 1000000);
            }
            if (used.insert(code).second) {
                request.codes.push_back(std::move(code));
            }
        }
    }
    return requests;
}

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The fields of /proc/PID/stat after the command name, from the state on.
std::vector<std::string> statFields(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string text;
    std::getline(in, text);
    // The command name stands in parentheses and may itself hold spaces or a parenthesis, so the
    // last one ends it. A process that has gone gives no text, and so an empty list.
    const std::size_t end = text.rfind(')');
    std::vector<std::string> fields;
    if (end == std::string::npos) {
        return fields;
    }
    std::istringstream rest(text.substr(end + 1));
    for (std::string field; rest >> field;) {
        fields.push_back(field);
    }
    return fields;
}

// Indices into statFields (proc(5) numbers them from 1, the state being 3).
constexpr std::size_t kParent = 1;
// The state, field 3, is index 0, so user time, field 14, is index 11. System time and the reaped
// children's user and system time follow at 12, 13 and 14.
constexpr std::size_t kUserTime = 11;
constexpr std::size_t kChildrenSystemTime = 14;

// CPU seconds of the server: the postmaster's own and its reaped children's,
// and those of its living children (backends, background workers).
double serverCpu(const std::string& postmaster) {
    double ticks = 0;
    const std::vector<std::string> own = statFields(postmaster);
    for (std::size_t i = kUserTime; i <= kChildrenSystemTime && i < own.size(); ++i) {
        ticks += std::stod(own[i]);
    }
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::vector<std::string> fields = statFields(pid);
        // A process may end between the listing and the read, so the size is tested before the
        // fields are used. Only direct children of the postmaster count, with their own user and
        // system time.
        if (fields.size() > kUserTime + 1 && fields[kParent] == postmaster) {
            ticks += std::stod(fields[kUserTime]) + std::stod(fields[kUserTime + 1]);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Crosses the pipe as raw bytes, so it must stay trivially copyable: no strings, vectors or
// pointers.
struct StationReport {
    int connected = 0;
    double connectSeconds = 0;
    double end = 0;
    std::uint64_t errors = 0;
    std::uint64_t wrong = 0;
    std::uint64_t lookups = 0;
};

// Runs in the station only. A pipe may take part of the data, hence the loop; on failure the
// process exits, and the parent sees a short report and counts the station as failed.
void writeAll(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written <= 0) {
            _exit(EXIT_FAILURE);
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

// False when the pipe ends or fails before size bytes have come, as when a station died. A size of
// zero succeeds without reading.
bool readAll(int fd, void* data, std::size_t size) {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = read(fd, bytes, size);
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// One station: waits for the barrier to open (its write end closed), then
// connects, looks up, checks, disconnects and reports its figures and the
// latency of every lookup. Never returns: a forked copy of the test must
// leave without running the parent's destructors.
[[noreturn]] void station(const FleetCatalogue& catalogue, const Login& login, std::size_t index, std::size_t lookups,
                          int barrier, int report) {
    char ignored = 0;
    // Nothing is ever written to the barrier: read blocks until the last write end is closed, then
    // returns 0.
    while (read(barrier, &ignored, 1) > 0) {
    }
    StationReport r;
    std::vector<double> latencies;
    latencies.reserve(lookups);
    const double start = now();
    r.connected = QELT_Connect(login.uri.c_str(), "", login.user.c_str(), login.password.c_str()) ? 1 : 0;
    r.connectSeconds = now() - start;
    const std::vector<Request>& requests = catalogue.requests();
    for (std::size_t k = 0; r.connected != 0 && k < lookups; ++k) {
        // Stations walk through different stretches of the requests and wrap at the end. With 25
        // lookups each and 1024 requests, station 2 starts at request 50, and station 40 wraps to
        // request 0 on its last lookup.
        const std::size_t which = (index * lookups + k) % requests.size();
        const double before = now();
        const Answer answer = lookUp(requests[which]);
        latencies.push_back(now() - before);
        const Answer& expected = catalogue.expected()[which];
        // An error is a false result where SQLite gave true. Any other difference, including true
        // where SQLite gave false, counts as wrong.
        if (!answer.ok && expected.ok) {
            ++r.errors;
        } else if (!(answer == expected)) {
            ++r.wrong;
        }
    }
    QELT_Disconnect();
    // Taken before the report is written, so that waiting for the parent to empty a full pipe does
    // not lengthen the run.
    r.end = now();
    // Tells the parent how many latencies follow the fixed part, which is why that part goes
    // first.
    r.lookups = latencies.size();
    writeAll(report, &r, sizeof r);
    writeAll(report, latencies.data(), latencies.size() * sizeof(double));
    _exit(EXIT_SUCCESS);
}

// Needs ascending values. A share of 0.5 over 4 values gives index 2, the third; the clamp keeps a
// share of 1 on the last value.
double percentile(const std::vector<double>& sorted, double share) {
    if (sorted.empty()) {
        return 0;
    }
    const auto rank = static_cast<std::size_t>(share * static_cast<double>(sorted.size()));
    return sorted[std::min(rank, sorted.size() - 1)];
}

// Waits until the backends of the stations have ended, so that the server's
// CPU figure holds the work of every station.
void waitForBackendsToEnd(qelttest::PgDatabase& database, std::size_t lingering) {
    const auto deadline = Clock::now() + kBackendsEnd;
    // Leaves out the session that asks, and lets the given number of pooled connections stay.
    // After the deadline it returns without an error.
    while (std::stoul(database.value("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                     "AND pid <> pg_backend_pid()")) > lingering &&
           Clock::now() < deadline) {
        std::this_thread::sleep_for(kPoll);
    }
}

}  // namespace

bool operator==(const Slot& a, const Slot& b) { return a.label == b.label && a.status == b.status && a.type == b.type; }

bool operator==(const Answer& a, const Answer& b) { return a.ok == b.ok && a.slots == b.slots; }

// Slots keep the order of the codes, and they are copied whatever the result, so that failed
// lookups can be compared too.
Answer lookUp(const Request& request) {
    std::vector<S_InfoDefaut> slots(request.codes.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        // Zeroing ends the code, of which strncpy copies at most one byte less than the field, and
        // gives fields the lookup leaves alone a known value.
        std::memset(&slots[i], 0, sizeof slots[i]);
        std::strncpy(slots[i].codeMethode, request.codes[i].c_str(), sizeof slots[i].codeMethode - 1);
    }
    Answer answer;
    answer.ok = QELT_GetInfosDefauts(static_cast<int32_t>(request.ecu), static_cast<short>(slots.size()), slots.data());
    for (const S_InfoDefaut& s : slots) {
        // The label may fill its field without a terminator, so its length is bounded by the
        // field's size.
        answer.slots.push_back({std::string(s.libelle, strnlen(s.libelle, sizeof s.libelle)), s.statut, s.type});
    }
    return answer;
}

FleetCatalogue::FleetCatalogue(const qeltbench::Catalogue::Shape& shape, std::size_t requests) {
    const qeltbench::Catalogue catalogue(shape);
    const std::string csv = m_dir.file("faults.csv");
    const std::string file = m_dir.file("faults.db");
    catalogue.writeCsv(csv);
    load(file, csv);
    load(m_database.uri(), csv);
    // The stations log in as the test role, which needs the right to read what the import created.
    m_database.exec("GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + env("QELT_TEST_PG_USER"));
    // Autovacuum does this within a minute of an import; done here, it does
    // not run under the first measurement.
    m_database.exec("VACUUM ANALYZE FAULT, I_ECUFAU");
    m_requests = makeRequests(catalogue, requests);
    if (!QELT_Connect(file.c_str(), "", "", "")) {
        throw std::runtime_error("cannot open " + file);
    }
    for (const Request& request : m_requests) {
        m_expected.push_back(lookUp(request));
    }
    // Closed before any station is forked, so that none inherits this connection.
    QELT_Disconnect();
}

LoadResult runStations(FleetCatalogue& catalogue, const Login& login, std::size_t stations, std::size_t lookups) {
    // The parent of the backend that answers is the postmaster. This needs the server's processes
    // to be visible in this machine's /proc.
    const std::string postmaster = statFields(catalogue.database().value("SELECT pg_backend_pid()"))[kParent];
    int barrier[2];
    if (pipe(barrier) != 0) {
        throw std::runtime_error("cannot make the barrier");
    }
    std::vector<int> reports;
    std::vector<pid_t> children;
    for (std::size_t i = 0; i < stations; ++i) {
        // Out of descriptors or processes, the stations not started count
        // as failed, and those started still run.
        int report[2];
        if (pipe(report) != 0) {
            break;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            // A station outlives no test: killed with it, even at the barrier.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // While any process holds a write end, the barrier stays shut; a station that kept its
            // copy would wait for itself.
            close(barrier[1]);
            close(report[0]);
            station(catalogue, login, i, lookups, barrier[0], report[1]);
        }
        // Leaves the station as the only writer, so that its death ends the pipe and readAll
        // returns instead of blocking. Closing before the next fork also keeps later stations from
        // inheriting it.
        close(report[1]);
        if (pid < 0) {
            close(report[0]);
            break;
        }
        children.push_back(pid);
        reports.push_back(report[0]);
    }
    close(barrier[0]);
    // Read while the stations are still held, so that forking them is over and their connects are
    // yet to come.
    const double cpuBefore = serverCpu(postmaster);
    const double release = now();
    close(barrier[1]);

    LoadResult result;
    result.stations = stations;
    std::vector<double> latencies;
    double lastEnd = release;
    for (std::size_t i = 0; i < stations; ++i) {
        StationReport r;
        // Indices past the reports are stations that were never started.
        if (i >= reports.size() || !readAll(reports[i], &r, sizeof r)) {
            ++result.failedStations;
            continue;
        }
        // A refused station ran no lookups, so no latencies follow its report.
        if (r.connected == 0) {
            ++result.failedStations;
            result.slowestRefusal = std::max(result.slowestRefusal, r.connectSeconds);
            continue;
        }
        std::vector<double> own(r.lookups);
        if (!readAll(reports[i], own.data(), own.size() * sizeof(double))) {
            ++result.failedStations;
            continue;
        }
        result.errors += r.errors;
        result.wrong += r.wrong;
        result.slowestConnect = std::max(result.slowestConnect, r.connectSeconds);
        lastEnd = std::max(lastEnd, r.end);
        latencies.insert(latencies.end(), own.begin(), own.end());
    }
    // Waiting comes after reading: a station blocked on a full pipe could not exit before its
    // report was drained.
    for (std::size_t i = 0; i < children.size(); ++i) {
        close(reports[i]);
        int status = 0;
        waitpid(children[i], &status, 0);
    }
    waitForBackendsToEnd(catalogue.database(), login.lingering);
    // A living backend counts through its own entry and an ended one through the postmaster's
    // reaped children, so the difference covers both.
    result.serverCpu = serverCpu(postmaster) - cpuBefore;
    std::sort(latencies.begin(), latencies.end());
    result.lookups = latencies.size();
    result.wall = lastEnd - release;
    // With no station reporting, lastEnd is still the release time and wall is 0.
    result.lookupsPerSecond = result.wall > 0 ? static_cast<double>(result.lookups) / result.wall : 0;
    result.p50 = percentile(latencies, 0.5);
    result.p99 = percentile(latencies, 0.99);
    return result;
}

}  // namespace qeltfleet
