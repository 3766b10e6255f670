#ifndef QELTIMPORT_SHAREDFAULTS_H
#define QELTIMPORT_SHAREDFAULTS_H

#include <cstddef>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "FaultRow.h"
#include "FaultWriter.h"

namespace qeltcli {

// A hash of what a lookup reads of a fault: all that a row holds but its ECU.
std::uint64_t contentHash(const FaultRow& row);

// Stores each distinct fault once, linked to every ECU that lists it. Only
// a hash is kept of each fault; a row of the same hash is compared with the
// fault as the writer stored it, so faults that differ in any field never
// share a row. The content read back is kept for the next rows.
class SharedFaults {
public:
    using Hash = std::uint64_t (*)(const FaultRow&);

    // A link made twice, which no lookup tells apart, gets past the duplicate
    // rule only when duplicates are allowed: then it is made once.
    SharedFaults(FaultWriter& writer, bool allowDuplicates, Hash hash = contentHash);

    void add(const FaultRow& row);

private:
    // Whether the fault added as number fault holds the content of row.
    bool holds(std::size_t fault, const FaultRow& row);
    // Files the fault under its hash, the table kept at most half full.
    void index(std::size_t fault);
    void place(std::size_t fault);
    // Where the walk over the faults of a hash starts, and goes on.
    std::size_t firstSlot(std::uint64_t hash) const;
    std::size_t nextSlot(std::size_t slot) const;

    FaultWriter& m_writer;
    bool m_allowDuplicates;
    Hash m_hash;
    // The hash of each fault added, by its number, counted from 0.
    std::vector<std::uint64_t> m_hashes;
    // Open addressing on the hash: a fault's number plus one, or 0 for none.
    std::vector<std::uint32_t> m_slots;
    // The table holds 2^m_slotBits slots.
    int m_slotBits;
    // The faults read back from the writer, by number (their ECU left 0).
    std::unordered_map<std::size_t, FaultRow> m_read;
    // Only when duplicates are allowed: the ECU each fault was added for,
    // and the links made to a fault added before.
    std::vector<long> m_firstEcus;
    std::set<std::pair<long, std::size_t>> m_links;
};

}  // namespace qeltcli

#endif
