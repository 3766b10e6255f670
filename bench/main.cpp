// Measures the lookup against the fastest floor over layouts of the same
// rows, on synthetic catalogues of several shapes, as a table and as JSON.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "Catalogue.h"
#include "Floor.h"
#include "HeapMeter.h"
#include "Layouts.h"
#include "Load.h"
#include "Measure.h"
#include "Syscalls.h"
#ifdef QELT_BENCH_POSTGRESQL
#include "DatabaseName.h"
#include "PgRun.h"
#endif
#include "qelt.h"

using qeltbench::Catalogue;
using qeltbench::Clock;
using qeltbench::Figures;
using qeltbench::filled;
using qeltbench::Floor;
using qeltbench::lookup;
using qeltbench::makeSlots;
using qeltbench::measure;
using qeltbench::ms;
using qeltbench::reopen;
using qeltbench::secondsSince;
using qeltbench::Targets;

namespace {

// main fills this through CLI11; an option left off the command line keeps the value set here.
struct Options {
    bool quick = false;
    std::string shape;
    bool check = false;
    bool analyze = false;
    bool noSamples = false;
    double minTime = 0.3;
    std::string work = "bench-data";
    std::string json;
    std::string tool = QELT_TOOL;
    // Empty means the standard counts. main sorts given ones before use, because runShape takes
    // sizes.back() as the largest.
    std::vector<long> sizes;
    std::string postgresql;
    bool postgresqlOnly = false;
};

// The names also end the keys of the JSON object floors_s, so two join orders with one name would
// overwrite each other's time there.
const char* joinName(Floor::Join join) {
    switch (join) {
    case Floor::Join::AsWritten:
        return "as written";
    case Floor::Join::FaultsFirst:
        return "faults first";
    case Floor::Join::LinksFirst:
        return "links first";
    }
    return "";
}

// The plan of the lookup's query in one line, and its loops alone, outermost first.
std::string planLine(const std::vector<std::string>& steps) {
    std::string line;
    for (const std::string& s : steps) {
        line += (line.empty() ? "" : " | ") + s;
    }
    return line;
}

std::string loopsOf(const std::vector<std::string>& steps) {
    std::string line;
    for (const std::string& s : steps) {
        // Keeps the verb and the word after it: "SEARCH f USING INDEX i" has its second space at 8
        // and gives "SEARCH f". In "SCAN f" there is no second space, table is npos and substr
        // takes the whole step. Steps that begin otherwise add nothing.
        const std::size_t verb = s.find(' ');
        const std::size_t table = s.find(' ', verb + 1);
        if (s.rfind("SCAN ", 0) == 0 || s.rfind("SEARCH ", 0) == 0) {
            line += (line.empty() ? "" : ", ") + s.substr(0, table);
        }
    }
    return line;
}

// The shape that the server run measures too, named once for both.
constexpr std::string_view kGeneric = "generic";

// One catalogue in two sizes: runShape takes quick under --quick and full otherwise. The name is
// also the value --shape accepts and the subfolder of the work folder.
struct ShapeDefinition {
    const char* name;
    Catalogue::Shape full;
    Catalogue::Shape quick;
};

// The shapes a run measures: codes shared by a handful of ECUs; generic
// codes that every ECU lists; a catalogue of real small size; 400 base
// faults that every ECU inherits word for word beside 100 of its own (the
// large ECU 59,600): 359,500 rows, 119,900 distinct faults.
const ShapeDefinition kShapes[] = {
    {"current", {300000, 600, 60000, 0}, {30000, 60, 6000, 0}},
    {kGeneric.data(), {300000, 600, 60000, 300}, {30000, 60, 6000, 300}},
    {"small", {4000, 20, 800, 100}, {4000, 20, 800, 100}},
    {"inherited", {359500, 600, 60000, 400, true}, {35500, 60, 6000, 400, true}},
};

// The fastest floor of one lookup: which layout, which join order.
struct Best {
    // Indices, not names: layout counts into layouts and floors, join into kJoins, so they hold
    // only while those keep their order.
    std::size_t layout = 0;
    std::size_t join = 0;
    double seconds = 0;
};

// The most codes measured against the plain per-code query: beyond a few
// codes one query per code is no longer the plain plan's best.
constexpr long kLargestPlainQuery = 10;
// Codes a lookup of one code cycles through, a new one at every run: more
// than a connection keeps statements for, so that each text is prepared.
constexpr std::size_t kFreshCodes = 64;
// Runs whose system calls are counted, for a figure per run.
constexpr int kCountedRuns = 100;

// A figure of system calls, or "n/a" where the system lets none be counted.
std::string calls(double perRun) {
    // With a negative figure the format is plain "n/a", which reads no argument; printf formats
    // ignore the one left over. 12.34 gives "12.3".
    char text[32];
    std::snprintf(text, sizeof text, perRun < 0 ? "n/a" : "%.1f", perRun);
    return text;
}

// runShape builds its query texts in this order, so forms[0] is the query as written, and it turns
// a contender's position back into a join by division with this size. A join added here is
// measured everywhere without another change, but needs a name in joinName.
const std::vector<Floor::Join> kJoins = {Floor::Join::AsWritten, Floor::Join::FaultsFirst, Floor::Join::LinksFirst};

// Runs one shape from catalogue to figures: generate, import, derive the layouts, then time warm
// lookups, few-code lookups and first lookups in turn. Throws when a step fails or when the lookup
// and a floor fill different numbers of rows, since times of unequal work can't be compared.
Figures runShape(const ShapeDefinition& definition, const Options& o, const std::vector<long>& sizes, double minTime) {
    const Targets targets;
    Figures figures;
    const Catalogue::Shape shape = o.quick ? definition.quick : definition.full;
    std::filesystem::create_directories(o.work + "/" + definition.name);
    const std::string folder = std::filesystem::absolute(o.work + "/" + definition.name).string() + "/";
    const std::string csv = folder + "faults.csv";
    const std::string database = folder + "faults.db";

    auto start = Clock::now();
    const Catalogue catalogue(shape);
    catalogue.writeCsv(csv);
    std::printf("\n== shape %s: %zu faults over %zu ECUs (large ECU %ld, small ECU %ld), made in %.2f s\n",
                definition.name, catalogue.rows().size(), shape.ecus, catalogue.largeEcu(), catalogue.smallEcu(),
                secondsSince(start));

    // A database left by an earlier run in the same work folder must go before init. When there is
    // none, remove returns false and doesn't throw.
    std::filesystem::remove(database);
    // Puts the lines printed so far ahead of whatever the started program prints itself.
    std::fflush(stdout);
    if (!qeltbench::runProgram({o.tool, "init", database})) {
        throw std::runtime_error("qelt init failed");
    }
    start = Clock::now();
    if (!qeltbench::runProgram({o.tool, "import", database, csv})) {
        throw std::runtime_error("qelt import failed");
    }
    // Taken before the optional steps below, so neither ANALYZE nor dropping the samples counts as
    // import time. Both still come before the layouts are made and the file size is read, which
    // therefore see the database as it will be measured.
    const double importSeconds = secondsSince(start);
    if (o.analyze) {
        qeltbench::analyze(database);
    }
    if (o.noSamples) {
        qeltbench::dropSamples(database);
    }
    start = Clock::now();
    const std::vector<qeltbench::Layout> layouts = qeltbench::makeLayouts(database);
    std::printf("%zu layouts made in %.2f s\n", layouts.size(), secondsSince(start));
    // The file as imported against the same rows in the shared layout, packed, without statistics.
    const auto fileBytes = [](const std::string& path) {
        return static_cast<std::size_t>(std::filesystem::file_size(path));
    };
    const std::size_t ourBytes = fileBytes(database);
    const qeltbench::Layout& shared = qeltbench::layoutNamed(layouts, qeltbench::kSharedLayout);
    const std::size_t sharedBytes = fileBytes(shared.path);
    const double sizeRatio = static_cast<double>(ourBytes) / static_cast<double>(sharedBytes);
    const long long faultRows = Floor(database).count("SELECT count(*) FROM FAULT");
    std::printf("qelt import: %.2f s, %lld FAULT rows, %.1f MB (%s: %.1f MB, ratio %.2f)\n", importSeconds, faultRows,
                static_cast<double>(ourBytes) / 1e6, shared.name.c_str(), static_cast<double>(sharedBytes) / 1e6,
                sizeRatio);
    // Each target is and-ed onto met, so one miss stays a miss whatever follows. A file of 30 MB
    // against a shared layout of 24 MB has ratio 1.25.
    figures.met = figures.met && sizeRatio <= targets.fileSizeRatio;

    if (!QELT_Connect(folder.c_str(), "faults.db", "", "")) {
        throw std::runtime_error("QELT_Connect failed");
    }
    // One open floor for each layout, in the same order: floors[i] runs on layouts[i].path. The
    // contender arithmetic below relies on it.
    std::vector<std::unique_ptr<Floor>> floors;
    for (const qeltbench::Layout& layout : layouts) {
        floors.push_back(std::make_unique<Floor>(layout.path));
    }
    nlohmann::json results = nlohmann::json::array();
    std::printf("%-6s %6s %10s %10s %10s %6s  %-34s %s\n", "ECU", "N", "A ms", "B ms", "B* ms", "A/B*", "B* by",
                "plan of the lookup");
    std::size_t peak = 0;
    double aAt1000 = 0;
    double aAtMax = 0;
    // The winner for each size on the small ECU, kept under the index of that size for the
    // first-lookup section, which runs the same query again on a fresh connection.
    std::vector<Best> smallBest(sizes.size());
    for (const long ecu : {catalogue.largeEcu(), catalogue.smallEcu()}) {
        const char* ecuName = ecu == catalogue.largeEcu() ? "large" : "small";
        for (std::size_t s = 0; s < sizes.size(); ++s) {
            const long n = sizes[s];
            const std::vector<std::string> codes = catalogue.lookupCodes(ecu, static_cast<std::size_t>(n));
            std::vector<S_InfoDefaut> slots = makeSlots(codes);
            std::vector<std::string> forms;
            for (const Floor::Join j : kJoins) {
                forms.push_back(Floor::query(ecu, codes, j));
            }
            // The lookup must fill exactly the slots whose rows carry a label, on every layout.
            if (!lookup(ecu, slots)) {
                throw std::runtime_error("the lookup failed");
            }
            for (const auto& floor : floors) {
                if (filled(slots) != floor->labelledRows(forms[0])) {
                    throw std::runtime_error("the lookup and the floor disagree");
                }
            }
            // Heap is metered on a run of its own, outside the timing, and only for the largest
            // count on the large ECU. The lookup above has already run on this connection, so the
            // peak is that of a repeated lookup.
            if (n == sizes.back() && ecu == catalogue.largeEcu()) {
                reopen(slots);
                const qeltbench::HeapMeter meter;
                lookup(ecu, slots);
                peak = meter.peakBytes();
            }
            // Position 0 is the lookup, its time including reopen(slots). The floors follow layout
            // by layout, so layout l with join j stands at 1 + l * kJoins.size() + j; the code
            // below reads the times by that rule.
            std::vector<std::function<void()>> contenders = {[&] {
                reopen(slots);
                lookup(ecu, slots);
            }};
            for (const auto& floor : floors) {
                for (const std::string& form : forms) {
                    // The captures refer to elements of floors and forms, so neither vector may
                    // grow until measure has returned.
                    contenders.emplace_back([&floor, &form] { floor->run(form); });
                }
            }
            const std::vector<double> t = measure(contenders, minTime);
            const double a = t[0];
            // Counted without the lookup at position 0. With three joins, a minimum at t[6] gives
            // winner 5: layout 5 / 3 = 1, join 5 % 3 = 2, and its time is t[5 + 1].
            const std::size_t winner =
                static_cast<std::size_t>(std::min_element(t.begin() + 1, t.end()) - t.begin()) - 1;
            const Best best = {winner / kJoins.size(), winner % kJoins.size(), t[winner + 1]};
            // B is the best join order on the first layout alone, t[1] to t[3], while B* is the
            // best over all layouts; B can't be below B*.
            const double b =
                *std::min_element(t.begin() + 1, t.begin() + 1 + static_cast<std::ptrdiff_t>(kJoins.size()));
            const double ratio = a / best.seconds;
            if (ecu == catalogue.smallEcu()) {
                smallBest[s] = best;
            }
            const std::vector<std::string> steps = floors[0]->plan(forms[0]);
            // A count of exactly 1000 still falls under the first limit. The ratio is against B*,
            // so the lookup is held to the fastest layout, not to the one it runs on.
            figures.met = figures.met && ratio <= (n <= 1000 ? targets.ratioUpTo1000 : targets.ratioAbove1000);
            if (ecu == catalogue.largeEcu() && n == 1000) {
                // Stays 0 when 1000 is not among the sizes, which later switches the growth figure
                // off.
                aAt1000 = a;
            }
            if (ecu == catalogue.largeEcu() && n == sizes.back()) {
                aAtMax = a;
            }
            const std::string by = layouts[best.layout].name + ", " + joinName(kJoins[best.join]);
            std::printf("%-6s %6ld %10s %10s %10s %6.2f  %-34s %s\n", ecuName, n, ms(a).c_str(), ms(b).c_str(),
                        ms(best.seconds).c_str(), ratio, by.c_str(), loopsOf(steps).c_str());
            nlohmann::json floorTimes = nlohmann::json::object();
            for (std::size_t l = 0; l < layouts.size(); ++l) {
                for (std::size_t j = 0; j < kJoins.size(); ++j) {
                    // Same position rule as for the contenders; the 1 skips the lookup's own time.
                    floorTimes[layouts[l].name + ", " + joinName(kJoins[j])] = t[1 + l * kJoins.size() + j];
                }
            }
            results.push_back({{"ecu", ecuName},
                               {"ecu_id", ecu},
                               {"n", n},
                               {"a_s", a},
                               {"b_s", b},
                               {"b_star_s", best.seconds},
                               {"b_star_by", by},
                               {"a_over_b_star", ratio},
                               {"floors_s", floorTimes},
                               {"rows_filled", filled(slots)},
                               {"plan", planLine(steps)}});
        }
    }

    // A few codes on the warm connection against the best plain plan: one
    // indexed query per code, prepared once on the same file, and the system
    // calls each makes per lookup, counted in a forked child of its own.
    nlohmann::json plain = nlohmann::json::array();
    Floor perCode(database);
    std::printf("%-6s %6s %10s %10s %6s %10s %10s\n", "ECU", "N", "A ms", "P ms", "A/P", "A calls", "P calls");
    for (const long ecu : {catalogue.largeEcu(), catalogue.smallEcu()}) {
        const char* ecuName = ecu == catalogue.largeEcu() ? "large" : "small";
        for (const long n : sizes) {
            if (n > kLargestPlainQuery) {
                continue;
            }
            const std::vector<std::string> codes = catalogue.lookupCodes(ecu, static_cast<std::size_t>(n));
            std::vector<S_InfoDefaut> slots = makeSlots(codes);
            // Both sides must find the same number of labelled rows before they are timed. This
            // also runs each of them once, so the timing starts on connections already used for
            // these codes.
            if (!lookup(ecu, slots) || filled(slots) != perCode.runPerCode(ecu, codes)) {
                throw std::runtime_error("the lookup and the per-code query disagree");
            }
            const auto oneLookup = [&] {
                reopen(slots);
                lookup(ecu, slots);
            };
            const auto onePlainRun = [&] { perCode.runPerCode(ecu, codes); };
            const std::vector<double> t = measure({oneLookup, onePlainRun}, minTime);
            const double ratio = t[0] / t[1];
            figures.met = figures.met && ratio <= targets.plainQueryRatio;
            // The child replaces the connection it inherited with its own and does one lookup
            // before counting starts. Opening the file and the first run of the query thus stay
            // out of the figure per run.
            const double lookupCalls = qeltbench::syscallsPerRun(
                [&] {
                    QELT_Disconnect();
                    QELT_Connect(folder.c_str(), "faults.db", "", "");
                    oneLookup();
                },
                oneLookup, kCountedRuns);
            // Filled only by the set-up, which runs in the forked child: the parent's copy stays
            // null and must not be used here. The work finds it set because it runs in that same
            // child.
            std::unique_ptr<Floor> childFloor;
            const double plainCalls = qeltbench::syscallsPerRun(
                [&] {
                    childFloor = std::make_unique<Floor>(database);
                    childFloor->runPerCode(ecu, codes);
                },
                [&] { childFloor->runPerCode(ecu, codes); }, kCountedRuns);
            std::printf("%-6s %6ld %10s %10s %6.2f %10s %10s\n", ecuName, n, ms(t[0]).c_str(), ms(t[1]).c_str(), ratio,
                        calls(lookupCalls).c_str(), calls(plainCalls).c_str());
            plain.push_back({{"ecu", ecuName},
                             {"n", n},
                             {"a_s", t[0]},
                             {"plain_s", t[1]},
                             {"a_over_plain", ratio},
                             {"a_syscalls", lookupCalls},
                             {"plain_syscalls", plainCalls}});
        }
        // One code, a new one at every run: what a lookup costs whose text
        // the connection has not run lately. Shown, not judged.
        const std::vector<std::string> fresh = catalogue.lookupCodes(ecu, kFreshCodes);
        std::vector<S_InfoDefaut> slot = makeSlots({fresh.front()});
        // One counter for both contenders: each run of either takes the next code, and with 64
        // codes the 65th draw comes back to the first, 64 % 64 = 0.
        std::size_t next = 0;
        const auto newCode = [&] { return fresh[next++ % fresh.size()]; };
        const std::vector<double> t = measure({[&] {
                                                   // The slot is rebuilt for the new code inside the
                                                   // timed run, as the vector of one code is on the
                                                   // plain side.
                                                   slot = makeSlots({newCode()});
                                                   lookup(ecu, slot);
                                               },
                                               [&] { perCode.runPerCode(ecu, {newCode()}); }},
                                              minTime);
        std::printf("%-6s %6s %10s %10s %6.2f\n", ecuName, "1 new", ms(t[0]).c_str(), ms(t[1]).c_str(), t[0] / t[1]);
        plain.push_back({{"ecu", ecuName},
                         {"n", "1, a new code each run"},
                         {"a_s", t[0]},
                         {"plain_s", t[1]},
                         {"a_over_plain", t[0] / t[1]}});
    }
    // Ends the warm connection: the first lookups below open and close their own, and would not be
    // first ones on a connection still open.
    QELT_Disconnect();

    // A first lookup on the small ECU, the file in the OS cache, against a
    // fresh connection running the fastest floor query on its layout.
    nlohmann::json first = nlohmann::json::array();
    std::size_t firstBytes = 0;
    // Stops at the first size above 100, which is right only because sizes is in rising order. s
    // must stay the index into sizes, since smallBest is read by it.
    for (std::size_t s = 0; s < sizes.size() && sizes[s] <= 100; ++s) {
        const long ecu = catalogue.smallEcu();
        const std::vector<std::string> codes = catalogue.lookupCodes(ecu, static_cast<std::size_t>(sizes[s]));
        std::vector<S_InfoDefaut> slots = makeSlots(codes);
        const Best& best = smallBest[s];
        const std::string sql = Floor::query(ecu, codes, kJoins[best.join]);
        const std::string& path = layouts[best.layout].path;
        // Connecting and disconnecting are part of what is timed, matched on the other side by
        // openRunClose, which gets the layout and join order that won the warm runs for this size.
        const auto firstLookup = [&] {
            reopen(slots);
            QELT_Connect(folder.c_str(), "faults.db", "", "");
            lookup(ecu, slots);
            QELT_Disconnect();
        };
        // firstBytes stays 0 when 10 is not among the sizes; its line is then not printed, and 0
        // can't exceed the limit checked at the end.
        if (sizes[s] == 10) {
            const qeltbench::HeapMeter meter;
            firstLookup();
            firstBytes = meter.peakBytes();
        }
        const std::vector<double> t = measure({firstLookup, [&] { Floor::openRunClose(path, sql); }}, minTime);
        const double ratio = t[0] / t[1];
        figures.met = figures.met && ratio <= targets.firstLookupRatio;
        std::printf("first lookup of %ld codes: %s ms, floor %s ms (%s), ratio %.2f\n", sizes[s], ms(t[0]).c_str(),
                    ms(t[1]).c_str(), layouts[best.layout].name.c_str(), ratio);
        first.push_back({{"n", sizes[s]}, {"a_s", t[0]}, {"floor_s", t[1]}, {"ratio", ratio}});
    }

    // Growth is judged from 1,000 slots to the largest count measured.
    const double growth = aAt1000 > 0 && sizes.back() > 1000 ? aAtMax / aAt1000 : 0;
    std::printf("peak heap of a %ld-slot lookup: %.1f MiB\n", sizes.back(), static_cast<double>(peak) / 1048576.0);
    if (firstBytes > 0) {
        std::printf("heap of a first lookup of 10 codes: %.2f MiB\n", static_cast<double>(firstBytes) / 1048576.0);
    }
    if (growth > 0) {
        std::printf("A(%ld) / A(1000) on the large ECU: %.1f\n", sizes.back(), growth);
        figures.met = figures.met && growth <= targets.growth;
    }
    figures.met = figures.met && peak <= targets.peakBytes && firstBytes <= targets.firstLookupBytes;
    std::printf("shape %s: targets %s\n", definition.name, figures.met ? "met" : "missed");
    std::fflush(stdout);

    // Times go out in seconds and sizes in bytes, unrounded, unlike the table. targets_met must be
    // read after the last judgement above.
    figures.json = {{"shape", definition.name},
                    {"catalogue",
                     {{"faults", catalogue.rows().size()},
                      {"ecus", shape.ecus},
                      {"large_ecu_faults", shape.largeEcuFaults},
                      {"generic_codes", shape.genericCodes}}},
                    {"import_s", importSeconds},
                    {"fault_rows", faultRows},
                    {"file_bytes", ourBytes},
                    {"shared_layout_bytes", sharedBytes},
                    {"analyzed", o.analyze},
                    {"samples_dropped", o.noSamples},
                    {"lookups", results},
                    {"first_lookups", first},
                    {"plain_query", plain},
                    {"first_lookup_10_bytes", firstBytes},
                    {"peak_bytes", peak},
                    {"largest_n", sizes.back()},
                    {"growth_largest_over_1000", growth},
                    {"targets_met", figures.met}};
    return figures;
}

}  // namespace

// Returns 0 after a complete run, even with targets missed unless --check is given, and 1 when
// anything throws. The shapes run one after another, each with its own Figures, and a single miss
// makes the total a miss.
int main(int argc, char** argv) {
    Options o;
    CLI::App app{"Measures qelt lookups against the fastest floor over layouts, on synthetic fault catalogues."};
    app.add_flag("--quick", o.quick, "Small catalogues and small sizes, for a pass in CI");
    app.add_flag("--check", o.check, "Exit with 1 when a target is missed");
    app.add_flag("--analyze", o.analyze, "Run ANALYZE after loading the catalogue");
    app.add_flag("--no-samples", o.noSamples,
                 "Remove the per-value samples (sqlite_stat4) after loading, to see what they earn");
    // Taken from kShapes, so a shape added there is accepted by --shape at once.
    std::vector<std::string> shapeNames;
    for (const ShapeDefinition& definition : kShapes) {
        shapeNames.emplace_back(definition.name);
    }
    app.add_option("--shape", o.shape, "Measure one shape only")->check(CLI::IsMember(shapeNames));
    app.add_option("--min-time", o.minTime, "Seconds spent on each size (the lowest of the rounds counts)");
    app.add_option("--work", o.work, "Folder for the catalogue files and the databases");
    app.add_option("--json", o.json, "Write the figures to this JSON file");
    app.add_option("--tool", o.tool, "The qelt program that makes the database with 'init' and 'import'");
    app.add_option("--sizes", o.sizes, "Slot counts to measure, in place of the standard ones")
        ->delimiter(',')
        ->check(CLI::Range(1, 32767));
#ifdef QELT_BENCH_POSTGRESQL
    app.add_option("--postgresql", o.postgresql,
                   "Also measure the generic shape on this PostgreSQL server: the URI of a role that may create "
                   "databases; the run makes and drops a database of its own, qelt_bench")
        ->check([](const std::string& uri) {
            // CLI11 takes an empty text from a check as acceptance and any other text as the error
            // to show.
            return qeltdb::isServerName(uri) ? std::string() : "not a postgresql:// or postgres:// URI";
        });
    app.add_flag("--postgresql-only", o.postgresqlOnly, "Measure on the server only, no SQLite shape")
        ->needs("--postgresql");
#endif
    // The macro returns from main itself on a bad command line and after --help, with CLI11's own
    // exit status.
    CLI11_PARSE(app, argc, argv);

    try {
        std::vector<long> sizes = {1, 10, 100, 1000, 10000, 32767};
        double minTime = o.minTime;
        if (o.quick) {
            sizes = {1, 10, 100, 1000};
            // Only ever lowers the time: the default 0.3 becomes 0.02, while a --min-time of 0.01
            // stays.
            minTime = std::min(minTime, 0.02);
        }
        if (!o.sizes.empty()) {
            sizes = o.sizes;
            // "--sizes 1000,10" becomes 10, 1000. runShape needs rising order for sizes.back() and
            // for ending its first-lookup loop.
            std::sort(sizes.begin(), sizes.end());
        }
        nlohmann::json shapes = nlohmann::json::array();
        bool met = true;
        for (const ShapeDefinition& definition : kShapes) {
            if (!o.postgresqlOnly && (o.shape.empty() || o.shape == definition.name)) {
                Figures figures = runShape(definition, o, sizes, minTime);
                met = met && figures.met;
                shapes.push_back(std::move(figures.json));
            }
        }
        // Stays null without a server run, so the JSON then holds "postgresql": null. --shape has
        // no say in the server run.
        nlohmann::json server;
#ifdef QELT_BENCH_POSTGRESQL
        if (!o.postgresql.empty()) {
            // The shape of real catalogues, where a server's plan matters most.
            const ShapeDefinition* generic = std::find_if(std::begin(kShapes), std::end(kShapes),
                                                          [](const ShapeDefinition& d) { return d.name == kGeneric; });
            // The search result is used unchecked: kShapes must keep an entry named kGeneric.
            Figures figures = qeltbench::runOnServer({o.postgresql, o.tool, o.work + "/postgresql",
                                                      o.quick ? generic->quick : generic->full, sizes, minTime});
            met = met && figures.met;
            server = std::move(figures.json);
        }
#endif
        std::printf("\ntargets %s\n", met ? "met" : "missed");
        if (!o.json.empty()) {
            // Reached on missed targets too, but not after an exception: a run that fails midway
            // writes no JSON.
            std::ofstream(o.json)
                << nlohmann::json{{"shapes", shapes}, {"postgresql", server}, {"targets_met", met}}.dump(2) << '\n';
        }
        return o.check && !met ? 1 : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qelt_bench: %s\n", e.what());
        // The exception may come from the middle of runShape, with the library still connected.
        QELT_Disconnect();
        return 1;
    }
}
