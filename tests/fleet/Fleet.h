#ifndef QELT_TEST_FLEET_H
#define QELT_TEST_FLEET_H

#include <cstddef>
#include <string>
#include <vector>

#include "Catalogue.h"
#include "Fixture.h"
#include "PgFixture.h"

namespace qeltfleet {

// One station's lookup: method codes read from one ECU, generic and maker
// codes of its own, codes of other ECUs and codes of none, each once.
struct Request {
    long ecu = 0;
    std::vector<std::string> codes;
};

// What QELT_GetInfosDefauts gave back: its result and every slot's fields.
struct Slot {
    std::string label;
    short status = 0;
    short type = 0;
};
struct Answer {
    bool ok = false;
    std::vector<Slot> slots;
};
bool operator==(const Slot& a, const Slot& b);
bool operator==(const Answer& a, const Answer& b);

// A lookup through the C API on the process's open connection.
Answer lookUp(const Request& request);

// A catalogue loaded with qelt init and qelt import both into a fresh
// database on the test server, readable by the test role, and into an SQLite
// file; with a set of requests and the SQLite file's answers to them.
class FleetCatalogue {
public:
    FleetCatalogue(const qeltbench::Catalogue::Shape& shape, std::size_t requests);

    qelttest::PgDatabase& database() { return m_database; }
    const std::vector<Request>& requests() const { return m_requests; }
    const std::vector<Answer>& expected() const { return m_expected; }

private:
    qelttest::TempDir m_dir;
    qelttest::PgDatabase m_database;
    std::vector<Request> m_requests;
    std::vector<Answer> m_expected;
};

// How the stations log in.
struct Login {
    std::string uri;
    std::string user;
    std::string password;
    // Server connections that outlive the stations, as a pooler's do.
    std::size_t lingering = 0;
};

// What a run of stations gave, over all of them. Times in seconds.
struct LoadResult {
    std::size_t stations = 0;
    std::size_t lookups = 0;
    // Stations that did not connect, or never reported.
    std::size_t failedStations = 0;
    // Lookups that returned false where SQLite answered.
    std::size_t errors = 0;
    // Lookups whose answer differs from SQLite's.
    std::size_t wrong = 0;
    double lookupsPerSecond = 0;
    double p50 = 0;
    double p99 = 0;
    double slowestConnect = 0;
    // The longest a connect took to fail, as over the server's limit.
    double slowestRefusal = 0;
    // CPU time of the server's processes during the run.
    double serverCpu = 0;
    double wall = 0;
};

// Starts that many station processes, held at a barrier and released
// together; each connects, runs that many lookups from the catalogue's
// requests, checks each against SQLite's answer and disconnects.
LoadResult runStations(FleetCatalogue& catalogue, const Login& login, std::size_t stations, std::size_t lookups);

}  // namespace qeltfleet

#endif
