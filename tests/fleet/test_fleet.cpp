// Many stations on one server: station processes connect, look codes up and
// disconnect at the same time, and every answer must be the SQLite file's for
// the same catalogue. The test command runs a short form; the long one:
//   QELT_FLEET_STATIONS=1,16,64,128 QELT_FLEET_LOOKUPS=1000 QELT_FLEET_FAULTS=300000
// and QELT_FLEET_POOLER=host:port sends the stations through a pooler.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CDataBase.h"
#include "Fleet.h"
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
constexpr std::size_t kStations[] = {1, 16};
constexpr std::size_t kLookups = 25;
// Stations started together, as a hall switched on at once.
constexpr std::size_t kAllAtOnce = 128;
// The library's connect timeout: stations that start together connect within it.
constexpr double kConnectTimeout = 10;
// A server over its limit refuses a connect at once, not after a timeout.
constexpr double kRefusedWithin = 2;
constexpr auto kRetryEvery = std::chrono::milliseconds(100);
constexpr int kRetries = 50;

std::size_t envNumber(const char* name, std::size_t fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::stoul(value) : fallback;
}

// How many stations each run starts: QELT_FLEET_STATIONS, a list such as 1,16,64.
std::vector<std::size_t> stationCounts() {
    const char* value = std::getenv("QELT_FLEET_STATIONS");
    if (value == nullptr || *value == '\0') {
        return {std::begin(kStations), std::end(kStations)};
    }
    std::vector<std::size_t> list;
    std::istringstream in(value);
    for (std::string item; std::getline(in, item, ',');) {
        list.push_back(std::stoul(item));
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
        static FleetCatalogue loaded({faults, faults / kFaultsPerEcu, faults / kLargeEcuShare, kGenericCodes},
                                     kRequests);
        return loaded;
    }
    // Straight to the server, or through the pooler at QELT_FLEET_POOLER
    // (host:port), which forwards the database name to the same server.
    static qeltfleet::Login login() {
        std::string uri = catalogue().database().uri();
        const char* pooler = std::getenv("QELT_FLEET_POOLER");
        if (pooler != nullptr && *pooler != '\0') {
            const std::size_t host = uri.find('@') + 1;
            uri.replace(host, uri.find('/', host) - host, pooler);
        }
        return {uri, user(), password()};
    }
    static void printHeader() {
        std::cout << "| S | lookups/s | p50 ms | p99 ms | server CPU s | server CPU ms/lookup | wall s | slowest "
                     "connect ms | "
                     "errors | wrong | "
                     "failed stations | slowest refusal ms |"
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
    const std::size_t lookups = envNumber("QELT_FLEET_LOOKUPS", kLookups);
    printHeader();
    for (const std::size_t stations : stationCounts()) {
        const LoadResult r = qeltfleet::runStations(catalogue(), login(), stations, lookups);
        print(r);
        EXPECT_EQ(r.failedStations, 0U) << stations << " stations";
        EXPECT_EQ(r.errors, 0U) << stations << " stations";
        EXPECT_EQ(r.wrong, 0U) << stations << " stations";
        EXPECT_EQ(r.lookups, stations * lookups);
    }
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
    fleet.database().exec(limit + "3");
    // Other stations fill the database up to its limit.
    std::vector<std::unique_ptr<CDataBase>> others;
    while (others.size() < kRetries) {
        auto other = std::make_unique<CDataBase>(station.uri.c_str(), "", "STANDARD");
        if (!other->Connect(station.user.c_str(), station.password.c_str(), "")) {
            break;
        }
        others.push_back(std::move(other));
    }
    ASSERT_FALSE(others.empty());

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
