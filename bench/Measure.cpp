/*
 * Prepares the slots a lookup fills, runs the lookup through the library's C interface, and times
 * competing pieces of work against each other. A caller builds slots once with makeSlots, then
 * alternates reopen and lookup inside a contender passed to measure, which returns one lowest time
 * per contender in the order given.
 */
#include "Measure.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qeltbench {

namespace {

double timeOnce(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return secondsSince(start);
}

}  // namespace

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::vector<S_InfoDefaut> makeSlots(const std::vector<std::string>& codes) {
    std::vector<S_InfoDefaut> slots(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        std::memset(&slots[i], 0, sizeof slots[i]);
        // One byte is held back, so a code too long for the field is cut and still ends in the
        // zero set by memset.
        std::memcpy(slots[i].codeMethode, codes[i].data(), std::min(codes[i].size(), sizeof slots[i].codeMethode - 1));
    }
    return slots;
}

// The method code stays, since it is what the next lookup asks for; the emptied label is what
// filled goes by.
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

std::vector<double> measure(const std::vector<std::function<void()>>& contenders, double minTime) {
    std::vector<double> best(contenders.size(), 1e30);
    std::vector<bool> active(contenders.size(), true);
    const auto start = Clock::now();
    // At least 3 rounds run whatever minTime says, and at most 1000; the time is checked only
    // between rounds.
    for (std::size_t round = 0; round < 1000 && (round < 3 || secondsSince(start) < minTime); ++round) {
        // Each contender runs twice in a row and the second run counts, so
        // that none pays for the caches that the one before it left cold.
        for (std::size_t k = 0; k < contenders.size(); ++k) {
            // The starting contender moves on each round: with three, the order is 0, 1, 2, then
            // 1, 2, 0.
            const std::size_t which = (round + k) % contenders.size();
            if (!active[which]) {
                continue;
            }
            contenders[which]();
            best[which] = std::min(best[which], timeOnce(contenders[which]));
        }
        if (round == 1) {
            // Needs at least one floor beside contender 0. With floors at 2 ms and 9 ms the limit
            // is 8 ms, so the second stops running but keeps its best time; contender 0 is not
            // tested and stays in.
            const double fastest = *std::min_element(best.begin() + 1, best.end());
            for (std::size_t k = 1; k < contenders.size(); ++k) {
                active[k] = best[k] <= 4 * fastest;
            }
        }
    }
    return best;
}

std::string ms(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds * 1e3);
    return text;
}

}  // namespace qeltbench
