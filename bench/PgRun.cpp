/*
 * Runs the whole PostgreSQL benchmark, from an empty database to the figures. The catalogue goes
 * out as a CSV file, the qelt program creates and fills a fresh database from it, and each ECU and
 * size is then looked up through the library and through PgFloor. Both must find the same number
 * of labelled faults before they are timed. The administering connection stays on another database
 * throughout, since PostgreSQL does not drop a database from a session inside it.
 */
#include "PgRun.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "Floor.h"
#include "Load.h"
#include "PgFloor.h"

namespace qeltbench {

namespace {

// The database each run makes afresh and drops when it ends.
constexpr const char* kDatabase = "qelt_bench";

// A server lookup keeps the client and two server processes busy, which on
// a small shared machine needs more rounds before the lowest time is a quiet one.
constexpr double kServerTimeFactor = 3;

// The plan's nodes alone, their conditions left out.
std::string nodesOf(const std::vector<std::string>& lines) {
    std::string nodes;
    for (const std::string& line : lines) {
        // Strips the indent and arrow, so "  ->  Seq Scan on fault" gives "Seq Scan on fault". A
        // line of nothing else makes the search return npos, which min turns into the line's size
        // and so an empty node.
        std::string node = line.substr(std::min(line.find_first_not_of(" ->"), line.size()));
        // Detail lines such as "Index Cond: (...)" carry a colon and a space, which is how they
        // are told from nodes.
        if (node.find(": ") == std::string::npos) {
            nodes += (nodes.empty() ? "" : " | ") + node;
        }
    }
    return nodes;
}

const char* protocolName(PgFloor::Protocol protocol) {
    return protocol == PgFloor::Protocol::Simple ? "PQexec" : "PQexecParams";
}

}  // namespace

Figures runOnServer(const ServerRun& run) {
    const Targets targets;
    Figures figures;
    const Catalogue catalogue(run.shape);
    std::filesystem::create_directories(run.folder);
    const std::string csv = run.folder + "/faults.csv";
    catalogue.writeCsv(csv);
    std::printf("\n== shape generic on PostgreSQL: %zu faults over %zu ECUs (large ECU %ld, small ECU %ld)\n",
                catalogue.rows().size(), run.shape.ecus, catalogue.largeEcu(), catalogue.smallEcu());

    PgFloor admin(run.adminUri);
    const std::string name = admin.identifier(kDatabase);
    try {
        // A run that threw part-way leaves its database behind, so the next one clears it first;
        // FORCE ends sessions still open on it. The statements are sent one by one because neither
        // may run inside a transaction block.
        admin.exec("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
        admin.exec("CREATE DATABASE " + name);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string("cannot make the database ") + kDatabase + " on the server: " + e.what());
    }
    const std::string uri = withDatabase(run.adminUri, kDatabase);
    // Brings out the lines printed so far before the child writes to the same output.
    std::fflush(stdout);
    if (!runProgram({run.tool, "init", uri})) {
        throw std::runtime_error("qelt init failed on the server");
    }
    // The clock starts after init, so the figure covers the import alone, including the start of
    // its process.
    const auto start = Clock::now();
    if (!runProgram({run.tool, "import", uri, csv})) {
        throw std::runtime_error("qelt import failed on the server");
    }
    const double importSeconds = secondsSince(start);
    // The import leaves the statistics of what it wrote: the plans are those a user gets.
    std::printf("qelt import: %.2f s\n", importSeconds);
    PgFloor server(uri);

    if (!QELT_Connect(uri.c_str(), "", "", "")) {
        throw std::runtime_error("QELT_Connect failed on the server");
    }
    // The order matters further down: contender k + 1 runs protocols[k], so t[1] is the extended
    // protocol and t[2] the simple one.
    const PgFloor::Protocol protocols[] = {PgFloor::Protocol::Extended, PgFloor::Protocol::Simple};
    nlohmann::json results = nlohmann::json::array();
    std::printf("%-6s %6s %10s %10s %6s  %-12s %s\n", "ECU", "N", "A ms", "B ms", "A/B", "B by", "plan of the lookup");
    for (const long ecu : {catalogue.largeEcu(), catalogue.smallEcu()}) {
        const char* ecuName = ecu == catalogue.largeEcu() ? "large" : "small";
        for (const long n : run.sizes) {
            const std::vector<std::string> codes = catalogue.lookupCodes(ecu, static_cast<std::size_t>(n));
            std::vector<S_InfoDefaut> slots = makeSlots(codes);
            const std::string sql = Floor::query(ecu, codes, Floor::Join::AsWritten);
            if (!lookup(ecu, slots)) {
                throw std::runtime_error("the lookup failed on the server");
            }
            // Times are only comparable if both sides find the same faults, so a difference in
            // count ends the run.
            if (filled(slots) != server.labelledRows(sql)) {
                throw std::runtime_error("the lookup and the floor disagree on the server");
            }
            std::vector<std::function<void()>> contenders = {[&] {
                // The slots are emptied before each lookup, so that every timed run starts from
                // the same state; this small cost is part of A.
                reopen(slots);
                lookup(ecu, slots);
            }};
            for (const PgFloor::Protocol protocol : protocols) {
                // The protocol is captured by value because the loop variable is gone when measure
                // calls the work; server and sql outlive that call.
                contenders.emplace_back([&server, &sql, protocol] { server.run(sql, protocol); });
            }
            const std::vector<double> t = measure(contenders, run.minTime * kServerTimeFactor);
            const auto fastest = std::min_element(t.begin() + 1, t.end());
            // Entry 0 of t is the library, hence the extra 1 taken off: a fastest time at t[2]
            // gives protocols[1], the simple protocol.
            const PgFloor::Protocol by = protocols[fastest - t.begin() - 1];
            const double ratio = t[0] / *fastest;
            // Larger sizes are printed and recorded but do not decide the verdict. At 1.2 ms
            // against 1.0 ms the ratio is 1.2, within the target of 1.3; one miss keeps met false
            // for the rest of the run.
            if (n <= 1000) {
                figures.met = figures.met && ratio <= targets.ratioUpTo1000;
            }
            const std::string plan = nodesOf(server.plan(sql));
            std::printf("%-6s %6ld %10s %10s %6.2f  %-12s %s\n", ecuName, n, ms(t[0]).c_str(), ms(*fastest).c_str(),
                        ratio, protocolName(by), plan.c_str());
            results.push_back({{"ecu", ecuName},
                               {"ecu_id", ecu},
                               {"n", n},
                               {"a_s", t[0]},
                               {"b_s", *fastest},
                               {"b_by", protocolName(by)},
                               {"b_extended_s", t[1]},
                               {"b_simple_s", t[2]},
                               {"a_over_b", ratio},
                               {"rows_filled", filled(slots)},
                               {"plan", plan}});
            std::fflush(stdout);
        }
    }
    // The library disconnects first, but the server connection above is still open, so the drop
    // below needs FORCE to end it.
    QELT_Disconnect();
    admin.exec("DROP DATABASE " + name + " WITH (FORCE)");
    std::printf("PostgreSQL: targets %s\n", figures.met ? "met" : "missed");
    figures.json = {{"shape", "generic"},
                    {"catalogue", {{"faults", catalogue.rows().size()}, {"ecus", run.shape.ecus}}},
                    {"import_s", importSeconds},
                    {"lookups", results},
                    {"targets_met", figures.met}};
    return figures;
}

}  // namespace qeltbench
