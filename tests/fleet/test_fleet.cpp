// Many stations on one server: station processes connect, look codes up and
// disconnect at the same time, and every answer must be the SQLite file's for
// the same catalogue. The test command runs a short form; the long one:
//   QELT_FLEET_STATIONS=1,16,64,128 QELT_FLEET_LOOKUPS=1000 QELT_FLEET_FAULTS=300000
//   qelt_fleet_load --gtest_filter='Fleet.Every*:Fleet.Through*'
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CDataBase.h"
#include "Fleet.h"
#include "Pooler.h"
#include "qelt.h"

namespace {

using qeltfleet::FleetCatalogue;
using qeltfleet::LoadResult;

constexpr std::size_t kRequests = 1024;
constexpr std::size_t kFaults = 30000;
// One ECU per this many faults, one ECU holding a fifth of them, and generic
// codes that every ECU lists: the benchmark's generic shape.
constexpr std::size_t kFaultsPerEcu = 500;
constexpr std::size_t kLargeEcuShare = 5;
constexpr std::size_t kGenericCodes = 300;
// Two ECUs at the least: a large one and another.
constexpr std::size_t kFewestFaults = 2 * kFaultsPerEcu;
constexpr std::size_t kStations[] = {1, 16};
constexpr std::size_t kLookups = 25;
// Through the pooler: more stations than it has server connections.
constexpr std::size_t kPooledStations[] = {64};
// Stations started together, as a hall switched on at once.
constexpr std::size_t kAllAtOnce = 128;
// The library's connect timeout: stations that start together connect within it.
constexpr double kConnectTimeout = 10;
// A server over its limit refuses a connect at once, not after a timeout.
constexpr double kRefusedWithin = 2;
constexpr std::size_t kDatabaseLimit = 3;
constexpr auto kRetryEvery = std::chrono::milliseconds(100);
constexpr int kRetries = 50;

std::size_t number(const char* name, const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        throw std::invalid_argument(std::string(name) + " takes whole numbers, not \"" + text + "\"");
    }
    return std::stoul(text);
}

std::size_t envNumber(const char* name, std::size_t fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? number(name, value) : fallback;
}

// How many stations each run starts: QELT_FLEET_STATIONS, a list such as 1,16,64.
template <std::size_t N>
std::vector<std::size_t> stationCounts(const std::size_t (&fallback)[N]) {
    constexpr const char* kName = "QELT_FLEET_STATIONS";
    const char* value = std::getenv(kName);
    if (value == nullptr || *value == '\0') {
        return {std::begin(fallback), std::end(fallback)};
    }
    std::vector<std::size_t> list;
    std::istringstream in(value);
    for (std::string item; std::getline(in, item, ',');) {
        list.push_back(number(kName, item));
    }
    return list;
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string figure(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void print(const LoadResult& r) {
    std::cout << "| " << r.stations << " | " << figure("%.0f", r.lookupsPerSecond) << " | "
              << figure("%.2f", r.p50 * 1e3) << " | " << figure("%.2f", r.p99 * 1e3) << " | "
              << figure("%.1f", r.serverCpu) << " | "
              << figure("%.2f", r.lookups > 0 ? r.serverCpu * 1e3 / static_cast<double>(r.lookups) : 0) << " | "
              << figure("%.1f", r.wall) << " | " << figure("%.0f", r.slowestConnect * 1e3) << " | " << r.errors << " | "
              << r.wrong << " | " << r.failedStations << " | " << figure("%.0f", r.slowestRefusal * 1e3) << " |"
              << std::endl;
}

class Fleet : public qelttest::PgTest {
protected:
    // One catalogue for the tests of a run: loading it is most of their time.
    static FleetCatalogue& catalogue() {
        const std::size_t faults = envNumber("QELT_FLEET_FAULTS", kFaults);
        if (faults < kFewestFaults) {
            throw std::invalid_argument("QELT_FLEET_FAULTS is below " + std::to_string(kFewestFaults));
        }
        static FleetCatalogue loaded({faults, faults / kFaultsPerEcu, faults / kLargeEcuShare, kGenericCodes},
                                     kRequests);
        return loaded;
    }
    static qeltfleet::Login login() { return {catalogue().database().uri(), user(), password()}; }
    // Runs each count of stations and expects every one to connect and every
    // answer to be right.
    static void runAndCheck(const qeltfleet::Login& station, const std::vector<std::size_t>& counts) {
        const std::size_t lookups = envNumber("QELT_FLEET_LOOKUPS", kLookups);
        printHeader();
        for (const std::size_t stations : counts) {
            const LoadResult r = qeltfleet::runStations(catalogue(), station, stations, lookups);
            print(r);
            EXPECT_EQ(r.failedStations, 0U) << stations << " stations";
            EXPECT_EQ(r.errors, 0U) << stations << " stations";
            EXPECT_EQ(r.wrong, 0U) << stations << " stations";
            EXPECT_EQ(r.lookups, stations * lookups);
        }
    }
    static void printHeader() {
        std::cout << "| S | lookups/s | p50 ms | p99 ms | server CPU s | server CPU ms/lookup | wall s "
                     "| slowest connect ms | errors | wrong | failed stations | slowest refusal ms |"
                  << std::endl;
    }
};

TEST_F(Fleet, EveryStationGetsTheSqliteAnswers) {
    // Answers worth comparing: most lookups find some of their codes.
    std::size_t finding = 0;
    for (const qeltfleet::Answer& answer : catalogue().expected()) {
        finding += std::any_of(answer.slots.begin(), answer.slots.end(),
                               [](const qeltfleet::Slot& slot) { return !slot.label.empty(); })
                       ? 1
                       : 0;
    }
    EXPECT_GT(finding, catalogue().expected().size() / 2);
    runAndCheck(login(), stationCounts(kStations));
}

// PgBouncer in transaction mode hands each transaction to whichever server
// connection is free: lookups must not depend on what a session set.
TEST_F(Fleet, ThroughAPoolerInTransactionModeEveryStationGetsTheSqliteAnswers) {
    if (!qeltfleet::Pooler::installed()) {
        if (qelttest::underCi()) {
            FAIL() << "CI runs the pooler test: " << qeltfleet::Pooler::kProgram << " is missing";
        }
        GTEST_SKIP() << "no " << qeltfleet::Pooler::kProgram << " (tools/install-deps installs it)";
    }
    qeltfleet::Login station = login();
    const qeltfleet::Pooler pooler(qeltfleet::authorityOf(station.uri), station.user, station.password);
    station.uri = qeltfleet::withAuthority(station.uri, pooler.authority());
    station.lingering = qeltfleet::Pooler::kServerConnections;
    runAndCheck(station, stationCounts(kPooledStations));
}

TEST_F(Fleet, StationsStartedTogetherAllConnectWithinTheTimeout) {
    printHeader();
    const LoadResult r = qeltfleet::runStations(catalogue(), login(), kAllAtOnce, 1);
    print(r);
    EXPECT_EQ(r.failedStations, 0U);
    EXPECT_EQ(r.errors + r.wrong, 0U);
    EXPECT_LT(r.slowestConnect, kConnectTimeout);
}

// The server refuses a connect over a database's CONNECTION LIMIT as it
// refuses one over max_connections: with an error at the start of the
// connection, which QELT_Connect returns as false at once.
TEST_F(Fleet, OverTheLimitAConnectFailsAtOnceAndARetryConnects) {
    FleetCatalogue& fleet = catalogue();
    const qeltfleet::Login station = login();
    const std::string limit = "ALTER DATABASE " + fleet.database().name() + " CONNECTION LIMIT ";
    fleet.database().exec(limit + std::to_string(kDatabaseLimit));
    // Other stations fill the database up to its limit (the fixture's own
    // session counts too).
    std::vector<std::unique_ptr<CDataBase>> others;
    while (others.size() <= kDatabaseLimit) {
        auto other = std::make_unique<CDataBase>(station.uri.c_str(), "", "STANDARD");
        if (!other->Connect(station.user.c_str(), station.password.c_str(), "")) {
            break;
        }
        others.push_back(std::move(other));
    }
    ASSERT_FALSE(others.empty());
    ASSERT_LE(others.size(), kDatabaseLimit) << "the server let more stations in than the limit";

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(QELT_Connect(station.uri.c_str(), "", station.user.c_str(), station.password.c_str()));
    EXPECT_LT(since(start), kRefusedWithin);
    others.pop_back();
    // The server ends the freed backend a moment after the station left.
    bool connected = false;
    for (int i = 0; i < kRetries && !connected; ++i) {
        QELT_Disconnect();
        connected = QELT_Connect(station.uri.c_str(), "", station.user.c_str(), station.password.c_str());
        if (!connected) {
            std::this_thread::sleep_for(kRetryEvery);
        }
    }
    EXPECT_TRUE(connected);
    EXPECT_TRUE(qeltfleet::lookUp(fleet.requests().front()) == fleet.expected().front());
    QELT_Disconnect();
    fleet.database().exec(limit + "-1");
}

}  // namespace
