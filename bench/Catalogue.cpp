/*
 * Builds a synthetic fault catalogue in memory, picks codes to look up in it and writes it out as
 * CSV. The constructor does the work in order: it fills a pool of distinct codes, shares the
 * faults out among the ECUs, picks codes for each ECU by pool index and turns each index into a
 * row. One generator feeds all of this, so a draw added, dropped or moved changes everything made
 * after it. lookupCodes starts a generator of its own and, like writeCsv, only reads what the
 * constructor left.
 */
#include "Catalogue.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <unordered_set>

namespace qeltbench {

namespace {

// splitmix64: a fixed generator, so that every machine makes the same rows.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() {
        // Unsigned arithmetic wraps modulo 2^64 by definition, and the mixing relies on that.
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, bound).
    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }
    // Counted in thousandths: chance(35) holds when the draw is below 350.
    bool chance(unsigned percent) { return below(1000) < percent * 10U; }
    bool chancePerMille(unsigned perMille) { return below(1000) < perMille; }

private:
    std::uint64_t m_state;
};

template <typename T>
void shuffle(std::vector<T>& items, Random& random) {
    // Fisher-Yates from the end: slot i - 1 swaps with one of the slots 0 to i - 1, itself
    // included. Vectors of no or one item take no draw.
    for (std::size_t i = items.size(); i > 1; --i) {
        std::swap(items[i - 1], items[random.below(i)]);
    }
}

const char* const kParts[] = {"Engine coolant temperature sensor",
                              "Mass air flow sensor",
                              "Throttle position sensor",
                              "Fuel rail pressure sensor",
                              "Oxygen sensor bank 1 sensor 2",
                              "Injector cylinder 3",
                              "Ignition coil B",
                              "Camshaft position actuator",
                              "Wheel speed sensor front left",
                              "Brake pressure modulator",
                              "Steering angle sensor",
                              "Battery voltage",
                              "CAN bus communication with transmission control module",
                              "Door lock motor rear right",
                              "Seat heater driver side",
                              "Air bag squib 2",
                              "Exhaust gas recirculation valve",
                              "Turbocharger boost control",
                              "Evaporative emission purge valve",
                              "Glow plug relay"};
const char* const kFaults[] = {"circuit low",
                               "circuit high",
                               "circuit open",
                               "range/performance",
                               "intermittent",
                               "open, short to ground",
                               "signal invalid",
                               "no signal",
                               "stuck closed",
                               "stuck open",
                               "over temperature",
                               "malfunction",
                               "lost communication",
                               "voltage below threshold",
                               "\"plausibility\" failure"};
const char* const kHelp[] = {"Check the wiring harness and connector for damage or corrosion.",
                             "Measure the supply voltage at the connector with the ignition on.",
                             "Clear the fault memory and repeat the road test before replacing parts.",
                             "Compare the live value with the reference value in the workshop manual.",
                             "Inspect the ground connection at the body and the engine block."};

// Only the low 24 bits count: two for the letter, two for the first digit, twelve for the next
// three and eight for the suffix. 0xC12345 gives "U0123-45". There are thus 16,777,216 possible
// codes.
std::string methodCode(std::uint64_t value) {
    static const char kLetters[] = {'P', 'C', 'B', 'U'};
    char text[16];
    std::snprintf(text, sizeof text, "%c%X%03X-%02X", kLetters[(value >> 22) & 3U],
                  static_cast<unsigned>((value >> 20) & 3U), static_cast<unsigned>((value >> 8) & 0xFFFU),
                  static_cast<unsigned>(value & 0xFFU));
    return text;
}

// The three bytes an ECU reports for the same fault, as hexadecimal text.
std::string rawCode(const std::string& method) {
    static const std::string kLetters = "PCBU";
    const unsigned letter = static_cast<unsigned>(kLetters.find(method[0]));
    // The letter's index fills bits 14 and 15, above the four digits, whose first is at most 3.
    // "U0123-45" gives 3 << 14 | 0x0123 = 0xC123; the suffix after the dash follows, making
    // "C12345".
    const unsigned dtc = (letter << 14) | static_cast<unsigned>(std::stoul(method.substr(1, 4), nullptr, 16));
    char text[16];
    std::snprintf(text, sizeof text, "%04X%s", dtc, method.substr(6).c_str());
    return text;
}

std::string makeLabel(Random& random) {
    // One label in a hundred is empty, and takes no further draws.
    if (random.chancePerMille(10)) {
        return "";
    }
    std::string label = kParts[random.below(std::size(kParts))];
    label += ' ';
    label += kFaults[random.below(std::size(kFaults))];
    // A few catalogue labels run past what a record keeps.
    if (random.chance(2)) {
        // The limit is drawn anew on each pass, from 260 to 319, so a lengthened label ends with
        // at least 260 characters.
        while (label.size() < 260 + random.below(60)) {
            label += "; ";
            label += kFaults[random.below(std::size(kFaults))];
        }
    }
    return label;
}

std::string makeHelp(Random& random) {
    // About 65% of the rows get no help; the others get one to six sentences, which may repeat.
    // Some are joined by a line break, which makes writeField quote the field.
    if (!random.chance(35)) {
        return "";
    }
    std::string help;
    const std::size_t sentences = 1 + random.below(6);
    for (std::size_t i = 0; i < sentences; ++i) {
        if (!help.empty()) {
            help += random.chance(20) ? "\n" : " ";
        }
        help += kHelp[random.below(std::size(kHelp))];
    }
    return help;
}

std::string makePosition(Random& random) {
    if (!random.chance(40)) {
        return "";
    }
    char text[16];
    std::snprintf(text, sizeof text, "X%u-%u", static_cast<unsigned>(random.below(80)),
                  static_cast<unsigned>(random.below(40)));
    return text;
}

// Gives 1 in five draws of ten, 2 in three and 0 in two.
int smallValue(Random& random) {
    const std::size_t r = random.below(10);
    return r < 5 ? 1 : (r < 8 ? 2 : 0);
}

// Quotes a field only if it holds a comma, a quote or a line break, and doubles the quotes inside:
// "plausibility" failure is written as """plausibility"" failure".
void writeField(std::ofstream& out, const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        out << text;
        return;
    }
    out << '"';
    for (const char c : text) {
        if (c == '"') {
            out << '"';
        }
        out << c;
    }
    out << '"';
}

// Size of the front part of the pool from which small ECUs take shared codes when there are no
// generic ones. The pool must be at least this long, since indices below this value are used
// unchecked.
constexpr std::size_t kSharedCodes = 20000;

}  // namespace

Catalogue::Catalogue(const Shape& shape) {
    Random random(0x51E7CA7A106ULL);
    // Inherited, the pool holds the distinct codes alone, so that a code of
    // the pool is one that some ECU lists.
    std::size_t poolSize = std::max<std::size_t>(shape.faults / 2, shape.largeEcuFaults + kSharedCodes);
    // Each generic code takes one row per ECU but one place in the pool, so the other ecus - 1
    // rows are subtracted. With 300000 faults, 600 ECUs and 400 generic codes, 300000 - 599 * 400
    // leaves 60400 codes. The arithmetic is unsigned: the product must not exceed the faults.
    if (shape.genericCodes > 0) {
        poolSize = shape.inherited ? shape.faults - (shape.ecus - 1) * shape.genericCodes : shape.faults;
    }
    std::unordered_set<std::string> seen;
    // Repeated codes are dropped and drawn again, so the pool size must stay below the number of
    // codes methodCode can form, or the loop would not end.
    while (m_pool.size() < poolSize) {
        std::string code = methodCode(random.next());
        if (seen.insert(code).second) {
            m_pool.push_back(std::move(code));
        }
    }

    // ECU sizes: one large, the others between 100 and 700 (with generic
    // codes, within a fifth of their average; inherited, all the same),
    // summing exactly.
    const std::size_t smallCount = shape.ecus - 1;
    // The shape needs at least two ECUs, since smallCount is a divisor below, and no more faults
    // in the large ECU than in total, since the subtraction is unsigned.
    const std::size_t smallTotal = shape.faults - shape.largeEcuFaults;
    std::vector<std::size_t> weights(smallCount);
    std::size_t weightSum = 0;
    for (std::size_t& w : weights) {
        w = shape.inherited ? 1 : (shape.genericCodes > 0 ? 800 + random.below(401) : 100 + random.below(601));
        weightSum += w;
    }
    std::vector<std::size_t> sizes(smallCount);
    std::size_t assigned = 0;
    for (std::size_t i = 0; i < smallCount; ++i) {
        // Rounding down leaves fewer faults over than there are small ECUs; the next loop hands
        // them out one each from the front. Ten faults on three equal weights give 3, 3, 3, then
        // 4, 3, 3.
        sizes[i] = weights[i] * smallTotal / weightSum;
        assigned += sizes[i];
    }
    for (std::size_t i = 0; assigned < smallTotal; i = (i + 1) % smallCount, ++assigned) {
        ++sizes[i];
    }

    const long firstId = 1000;
    // Places the large ECU a fifth of the way through the ids: 1120 for 600 ECUs.
    m_largeEcu = firstId + static_cast<long>(shape.ecus / 5);
    std::vector<std::size_t> ecuSizes;
    for (std::size_t e = 0, s = 0; e < shape.ecus; ++e) {
        // s advances only for small ECUs, so the large one uses up no entry of sizes.
        ecuSizes.push_back(firstId + static_cast<long>(e) == m_largeEcu ? shape.largeEcuFaults : sizes[s++]);
    }
    const std::size_t average = smallTotal / smallCount;
    // Starts at the largest value, so the first small ECU is taken whatever its gap. The strict
    // comparison below then keeps the lowest id among equals.
    std::size_t bestGap = static_cast<std::size_t>(-1);
    for (std::size_t e = 0; e < shape.ecus; ++e) {
        const long id = firstId + static_cast<long>(e);
        const std::size_t gap = ecuSizes[e] > average ? ecuSizes[e] - average : average - ecuSizes[e];
        if (id != m_largeEcu && gap < bestGap) {
            bestGap = gap;
            m_smallEcu = id;
        }
    }

    // Each ECU holds a code once. Without generic codes, half of a small
    // ECU's codes come from a shared set, so most codes occur on several ECUs.
    // With them, the first codes of the pool are the generic ones that every
    // ECU lists, and each ECU's other codes are its own alone.
    m_generic =
        std::min(shape.genericCodes, ecuSizes.empty() ? 0 : *std::min_element(ecuSizes.begin(), ecuSizes.end()));
    // Used for the large ECU when there are no generic codes: shuffling all the indices and taking
    // the first ones gives distinct codes without redrawing.
    std::vector<std::size_t> indices(m_pool.size());
    for (std::size_t i = 0; i < indices.size(); ++i) {
        indices[i] = i;
    }
    // First pool index after the generic codes. It only moves forward across the ECUs, so no two
    // of them get the same code of their own. m_generic is capped at the smallest ECU's size, so
    // the generic codes fit in each.
    std::size_t nextOwn = m_generic;
    m_rows.reserve(shape.faults);
    // The codes come from the pool without a draw; label, type, status, position and help each
    // draw, in this order.
    const auto makeRow = [&](long ecu, std::size_t index) {
        FaultRow row;
        row.ecu = ecu;
        row.methodCode = m_pool[index];
        row.rawCode = rawCode(row.methodCode);
        row.label = makeLabel(random);
        row.type = smallValue(random);
        row.status = smallValue(random);
        row.position = makePosition(random);
        row.help = makeHelp(random);
        return row;
    };
    // Inherited generic faults are written once, then copied to every ECU.
    std::vector<FaultRow> base;
    // Stays empty unless the shape is inherited. The ecu of 0 is a placeholder, replaced in each
    // copy.
    for (std::size_t g = 0; shape.inherited && g < m_generic; ++g) {
        base.push_back(makeRow(0, g));
    }
    for (std::size_t e = 0; e < shape.ecus; ++e) {
        const long id = firstId + static_cast<long>(e);
        std::vector<std::size_t> chosen;
        if (m_generic > 0) {
            for (std::size_t g = 0; g < m_generic; ++g) {
                chosen.push_back(g);
            }
            // Stops at the end of the pool even if the ECU is not yet full.
            while (chosen.size() < ecuSizes[e] && nextOwn < m_pool.size()) {
                chosen.push_back(nextOwn++);
            }
        } else if (id == m_largeEcu) {
            shuffle(indices, random);
            chosen.assign(indices.begin(), indices.begin() + static_cast<std::ptrdiff_t>(ecuSizes[e]));
        } else {
            std::unordered_set<std::size_t> taken;
            while (chosen.size() < ecuSizes[e]) {
                // The second choice covers the whole pool, shared part included, so slightly more
                // than half of the codes are shared ones. An index already taken is drawn again.
                const std::size_t index = random.chance(50) ? random.below(kSharedCodes) : random.below(m_pool.size());
                if (taken.insert(index).second) {
                    chosen.push_back(index);
                }
            }
        }
        for (const std::size_t index : chosen) {
            // Generic codes have the lowest indices, so this test picks out those with a ready
            // row. With an empty base it fails for each index, and a generic code gets a new label
            // on each ECU.
            if (index < base.size()) {
                m_rows.push_back(base[index]);
                m_rows.back().ecu = id;
            } else {
                m_rows.push_back(makeRow(id, index));
            }
        }
    }
    // A catalogue grows over the years: an ECU's faults are spread over the file.
    shuffle(m_rows, random);
}

std::vector<std::string> Catalogue::lookupCodes(long ecu, std::size_t count) const {
    // Seeded from the arguments, so the same ECU and count give the same codes on one catalogue,
    // whatever was asked before.
    Random random(static_cast<std::uint64_t>(ecu) * 7919U + count);
    std::vector<std::string> known;
    std::unordered_set<std::string> own;
    const std::unordered_set<std::string> generic(m_pool.begin(),
                                                  m_pool.begin() + static_cast<std::ptrdiff_t>(m_generic));
    for (const FaultRow& row : m_rows) {
        if (row.ecu == ecu) {
            if (ecu == m_largeEcu || m_generic == 0 || generic.count(row.methodCode) > 0) {
                known.push_back(row.methodCode);
            }
            // own takes the codes that known leaves out too, so that none of them is later drawn
            // as one foreign to this ECU.
            own.insert(row.methodCode);
        }
    }
    shuffle(known, random);
    // Cut after the shuffle, so that the kept codes are a random choice. An odd count rounds up: 5
    // asks for 3 known codes.
    known.resize(std::min(known.size(), (count + 1) / 2));

    std::vector<std::string> codes = known;
    std::unordered_set<std::string> used(known.begin(), known.end());
    // The rest: codes that other ECUs have, and (mostly) codes that no ECU has.
    while (codes.size() < count) {
        std::string code = random.chance(50) ? m_pool[random.below(m_pool.size())] : methodCode(random.next());
        // Refuses a code the ECU lists, then one already in the result; used is only added to when
        // the first test passes.
        if (own.count(code) == 0 && used.insert(code).second) {
            codes.push_back(std::move(code));
        }
    }
    // Mixes the known codes, until now all at the front, with the others.
    shuffle(codes, random);
    return codes;
}

void Catalogue::writeCsv(const std::string& path) const {
    // Binary mode keeps each "\r\n" as written; text mode on Windows would add a second carriage
    // return.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "ecu,method_code,raw_code,label,type,status,position,help\r\n";
    for (const FaultRow& row : m_rows) {
        out << row.ecu << ',';
        writeField(out, row.methodCode);
        out << ',';
        writeField(out, row.rawCode);
        out << ',';
        writeField(out, row.label);
        out << ',' << row.type << ',' << row.status << ',';
        writeField(out, row.position);
        out << ',';
        writeField(out, row.help);
        out << "\r\n";
    }
    // The stream's failed state persists, so a file that could not be opened is reported here too,
    // after the loop has run without effect.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace qeltbench
