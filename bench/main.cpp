// Measures the lookup against the database's own floor on a synthetic
// catalogue, and writes the figures as a table and as JSON.
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Catalogue.h"
#include "Floor.h"
#include "HeapMeter.h"
#include "Load.h"
#include "qelt.h"

using qeltbench::Catalogue;
using qeltbench::Floor;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    bool quick = false;
    bool check = false;
    bool analyze = false;
    double minTime = 0.3;
    std::string work = "bench-data";
    std::string json;
    std::string tool = QELT_TOOL;
    std::vector<long> sizes;
};

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double timeOnce(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return secondsSince(start);
}

std::vector<S_InfoDefaut> makeSlots(const std::vector<std::string>& codes) {
    std::vector<S_InfoDefaut> slots(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        std::memset(&slots[i], 0, sizeof slots[i]);
        std::memcpy(slots[i].codeMethode, codes[i].data(), std::min(codes[i].size(), sizeof slots[i].codeMethode - 1));
    }
    return slots;
}

// Opens every slot again, as a caller does before it reads the next faults.
void reopen(std::vector<S_InfoDefaut>& slots) {
    for (S_InfoDefaut& slot : slots) {
        slot.libelle[0] = '\0';
        slot.statut = 0;
        slot.type = 0;
    }
}

bool lookup(long ecu, std::vector<S_InfoDefaut>& slots) {
    return QELT_GetInfosDefauts(static_cast<int32_t>(ecu), static_cast<short>(slots.size()), slots.data());
}

std::size_t filled(const std::vector<S_InfoDefaut>& slots) {
    return static_cast<std::size_t>(
        std::count_if(slots.begin(), slots.end(), [](const S_InfoDefaut& s) { return s.libelle[0] != '\0'; }));
}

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
        const std::size_t verb = s.find(' ');
        const std::size_t table = s.find(' ', verb + 1);
        if (s.rfind("SCAN ", 0) == 0 || s.rfind("SEARCH ", 0) == 0) {
            line += (line.empty() ? "" : ", ") + s.substr(0, table);
        }
    }
    return line;
}

// The lowest time of several interleaved rounds of the lookup and of each
// form of the floor, so that all of them see the same machine load.
struct Timing {
    double a = 1e30;
    std::vector<double> floors;
};

Timing measure(long ecu, std::vector<S_InfoDefaut>& slots, Floor& floor, const std::vector<std::string>& forms,
               double minTime) {
    Timing t;
    t.floors.assign(forms.size(), 1e30);
    const std::size_t contenders = forms.size() + 1;
    const auto start = Clock::now();
    for (std::size_t round = 0; round < 1000 && (round < 3 * contenders || secondsSince(start) < minTime); ++round) {
        // Each contender runs twice in a row and the second run counts, so
        // that none pays for the caches that the one before it left cold.
        for (std::size_t k = 0; k < contenders; ++k) {
            const std::size_t which = (round + k) % contenders;
            for (int run = 0; run < 2; ++run) {
                if (which == forms.size()) {
                    reopen(slots);
                    const double seconds = timeOnce([&] { lookup(ecu, slots); });
                    t.a = run == 1 ? std::min(t.a, seconds) : t.a;
                } else {
                    const double seconds = timeOnce([&] { floor.run(forms[which]); });
                    t.floors[which] = run == 1 ? std::min(t.floors[which], seconds) : t.floors[which];
                }
            }
        }
    }
    return t;
}

void dropFromPageCache(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

std::string ms(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds * 1e3);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    CLI::App app{"Measures qelt lookups against SQLite's own floor on a synthetic fault catalogue."};
    app.add_flag("--quick", o.quick, "A small catalogue and small sizes, for a pass in CI");
    app.add_flag("--check", o.check, "Exit with 1 when a target is missed");
    app.add_flag("--analyze", o.analyze, "Run ANALYZE after loading the catalogue");
    app.add_option("--min-time", o.minTime, "Seconds spent on each size (the lowest of the rounds counts)");
    app.add_option("--work", o.work, "Folder for the catalogue file and the database");
    app.add_option("--json", o.json, "Write the figures to this JSON file");
    app.add_option("--tool", o.tool, "The qelt program that makes the database with 'init' and 'import'");
    app.add_option("--sizes", o.sizes, "Slot counts to measure, in place of the standard ones")
        ->delimiter(',')
        ->check(CLI::Range(1, 32767));
    CLI11_PARSE(app, argc, argv);

    try {
        Catalogue::Shape shape;
        std::vector<long> sizes = {1, 10, 100, 1000, 10000, 32767};
        if (o.quick) {
            shape = {30000, 60, 6000};
            sizes = {1, 10, 100, 1000};
            o.minTime = std::min(o.minTime, 0.02);
        }
        if (!o.sizes.empty()) {
            sizes = o.sizes;
            std::sort(sizes.begin(), sizes.end());
        }
        std::filesystem::create_directories(o.work);
        const std::string folder = std::filesystem::absolute(o.work).string() + "/";
        const std::string csv = folder + "faults.csv";
        const std::string database = folder + "faults.db";

        auto start = Clock::now();
        const Catalogue catalogue(shape);
        catalogue.writeCsv(csv);
        std::printf("catalogue: %zu faults over %zu ECUs (large ECU %ld, small ECU %ld), made in %.2f s\n",
                    catalogue.rows().size(), shape.ecus, catalogue.largeEcu(), catalogue.smallEcu(),
                    secondsSince(start));

        std::filesystem::remove(database);
        std::fflush(stdout);
        if (!qeltbench::runProgram({o.tool, "init", database})) {
            throw std::runtime_error("qelt init failed");
        }
        start = Clock::now();
        if (!qeltbench::runProgram({o.tool, "import", database, csv})) {
            throw std::runtime_error("qelt import failed");
        }
        const double importSeconds = secondsSince(start);
        std::printf("qelt import: %.2f s\n", importSeconds);
        if (o.analyze) {
            qeltbench::analyze(database);
        }

        if (!QELT_Connect(folder.c_str(), "faults.db", "", "")) {
            throw std::runtime_error("QELT_Connect failed");
        }
        Floor floor(database);
        nlohmann::json results = nlohmann::json::array();
        bool met = true;
        std::printf("\n%-6s %6s %10s %10s %6s  %-12s %s\n", "ECU", "N", "A ms", "B ms", "A/B", "B by",
                    "plan of the lookup");
        std::size_t peak = 0;
        double aAt1000 = 0;
        double aAtMax = 0;
        for (const long ecu : {catalogue.largeEcu(), catalogue.smallEcu()}) {
            const char* ecuName = ecu == catalogue.largeEcu() ? "large" : "small";
            for (const long n : sizes) {
                const std::vector<std::string> codes = catalogue.lookupCodes(ecu, static_cast<std::size_t>(n));
                std::vector<S_InfoDefaut> slots = makeSlots(codes);
                const std::vector<Floor::Join> joins = {Floor::Join::AsWritten, Floor::Join::FaultsFirst,
                                                        Floor::Join::LinksFirst};
                std::vector<std::string> forms;
                for (const Floor::Join j : joins) {
                    forms.push_back(Floor::query(ecu, codes, j));
                }
                // The lookup must fill exactly the slots whose rows carry a label.
                if (!lookup(ecu, slots) || filled(slots) != floor.labelledRows(forms[0])) {
                    throw std::runtime_error("the lookup and the floor disagree");
                }
                if (n == sizes.back() && ecu == catalogue.largeEcu()) {
                    reopen(slots);
                    const qeltbench::HeapMeter meter;
                    lookup(ecu, slots);
                    peak = meter.peakBytes();
                }
                const Timing t = measure(ecu, slots, floor, forms, o.minTime);
                const std::size_t best =
                    static_cast<std::size_t>(std::min_element(t.floors.begin(), t.floors.end()) - t.floors.begin());
                const double b = t.floors[best];
                const double ratio = t.a / b;
                const std::vector<std::string> steps = floor.plan(forms[0]);
                const std::string plan = planLine(steps);
                met = met && ratio <= (n <= 1000 ? 1.3 : 1.5);
                if (ecu == catalogue.largeEcu() && n == 1000) {
                    aAt1000 = t.a;
                }
                if (ecu == catalogue.largeEcu() && n == sizes.back()) {
                    aAtMax = t.a;
                }
                std::printf("%-6s %6ld %10s %10s %6.2f  %-12s %s\n", ecuName, n, ms(t.a).c_str(), ms(b).c_str(), ratio,
                            joinName(joins[best]), loopsOf(steps).c_str());
                nlohmann::json floors = nlohmann::json::object();
                for (std::size_t f = 0; f < joins.size(); ++f) {
                    floors[joinName(joins[f])] = t.floors[f];
                }
                results.push_back({{"ecu", ecuName},
                                   {"ecu_id", ecu},
                                   {"n", n},
                                   {"a_s", t.a},
                                   {"b_s", b},
                                   {"a_over_b", ratio},
                                   {"floors_s", floors},
                                   {"rows_filled", filled(slots)},
                                   {"plan", plan}});
            }
        }
        QELT_Disconnect();

        dropFromPageCache(database);
        const std::vector<std::string> ten = catalogue.lookupCodes(catalogue.smallEcu(), 10);
        std::vector<S_InfoDefaut> tenSlots = makeSlots(ten);
        const double cold = timeOnce([&] {
            QELT_Connect(folder.c_str(), "faults.db", "", "");
            lookup(catalogue.smallEcu(), tenSlots);
            QELT_Disconnect();
        });

        // Growth is judged from 1,000 slots to the largest count measured.
        const double growth = aAt1000 > 0 && sizes.back() > 1000 ? aAtMax / aAt1000 : 0;
        std::printf("\ncold connect + 10 codes + disconnect: %s ms\n", ms(cold).c_str());
        std::printf("peak heap of a %ld-slot lookup: %.1f MiB\n", sizes.back(), static_cast<double>(peak) / 1048576.0);
        if (growth > 0) {
            std::printf("A(%ld) / A(1000) on the large ECU: %.1f\n", sizes.back(), growth);
            met = met && growth <= 45;
        }
        met = met && peak <= (64U << 20);
        std::printf("targets %s\n", met ? "met" : "missed");

        if (!o.json.empty()) {
            const nlohmann::json report = {{"catalogue",
                                            {{"faults", catalogue.rows().size()},
                                             {"ecus", shape.ecus},
                                             {"large_ecu_faults", shape.largeEcuFaults}}},
                                           {"import_s", importSeconds},
                                           {"analyzed", o.analyze},
                                           {"lookups", results},
                                           {"cold_s", cold},
                                           {"peak_bytes", peak},
                                           {"largest_n", sizes.back()},
                                           {"growth_largest_over_1000", growth},
                                           {"targets_met", met}};
            std::ofstream(o.json) << report.dump(2) << '\n';
        }
        return o.check && !met ? 1 : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qelt_bench: %s\n", e.what());
        QELT_Disconnect();
        return 1;
    }
}
