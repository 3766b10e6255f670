#ifndef QELT_BENCH_MEASURE_H
#define QELT_BENCH_MEASURE_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "qelt.h"

// What every run of the benchmark shares: the slots a lookup fills, how a
// contender is timed, and the targets it is judged by.
namespace qeltbench {

using Clock = std::chrono::steady_clock;

struct Targets {
    double ratioUpTo1000 = 1.3;
    double ratioAbove1000 = 1.5;
    double firstLookupRatio = 1.3;
    // The imported file against the same rows in the shared layout, packed, without statistics.
    double fileSizeRatio = 1.1;
    // A few codes against one indexed query per code, prepared once: no slower.
    double plainQueryRatio = 1.0;
    double growth = 40;
    std::size_t peakBytes = 64U << 20;
    std::size_t firstLookupBytes = 8U << 20;
};

// The figures of one run, and whether it met its targets.
struct Figures {
    nlohmann::json json;
    bool met = true;
};

double secondsSince(Clock::time_point start);

// One slot per code, the code as its method code, everything else empty.
std::vector<S_InfoDefaut> makeSlots(const std::vector<std::string>& codes);

// Opens every slot again, as a caller does before it reads the next faults.
void reopen(std::vector<S_InfoDefaut>& slots);

// QELT_GetInfosDefauts on every slot.
bool lookup(long ecu, std::vector<S_InfoDefaut>& slots);

// The slots that came back with a label.
std::size_t filled(const std::vector<S_InfoDefaut>& slots);

// The lowest time of each contender over interleaved rounds, so that all of
// them see the same machine load. Contender 0 is the one judged; after the
// first rounds a floor more than four times slower than the fastest floor
// drops out: it cannot win.
std::vector<double> measure(const std::vector<std::function<void()>>& contenders, double minTime);

// Seconds as milliseconds with three decimals.
std::string ms(double seconds);

}  // namespace qeltbench

#endif
