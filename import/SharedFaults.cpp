/*
 * Looks each row up in a hash table of the faults added so far, then either adds it through the
 * writer or links its ECU to the equal fault found. A fault's number is its position in m_hashes,
 * and the writer has to count its faults in the same order, because stored() and link() are given
 * that number.
 */
#include "SharedFaults.h"

#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "Failure.h"

namespace qeltcli {

namespace {

// 2^64 divided by the golden ratio: multiplied in, it spreads every bit of
// a value over the high bits (boost's hash_combine, Fibonacci hashing).
constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;
constexpr int kFirstSlotBits = 10;
constexpr int kHashBits = std::numeric_limits<std::uint64_t>::digits;

std::uint64_t combined(std::uint64_t hash, std::uint64_t value) {
    return hash ^ (value + kGolden + (hash << 6) + (hash >> 2));
}

bool sameContent(const FaultRow& a, const FaultRow& b) {
    return a.methodCode == b.methodCode && a.rawCode == b.rawCode && a.label == b.label && a.type == b.type &&
           a.status == b.status && a.position == b.position && a.help == b.help;
}

}  // namespace

// Covers the same fields as sameContent(), so that rows equal there also hash alike and are found.
std::uint64_t contentHash(const FaultRow& row) {
    const std::hash<std::string> text;
    std::uint64_t hash = 0;
    for (const std::string* field : {&row.methodCode, &row.rawCode, &row.label, &row.position, &row.help}) {
        hash = combined(hash, text(*field));
    }
    hash = combined(hash, static_cast<std::uint64_t>(row.type));
    return combined(hash, static_cast<std::uint64_t>(row.status));
}

SharedFaults::SharedFaults(FaultWriter& writer, bool allowDuplicates, Hash hash)
    : m_writer(writer),
      m_allowDuplicates(allowDuplicates),
      m_hash(hash),
      m_slots(std::size_t{1} << kFirstSlotBits, 0),
      m_slotBits(kFirstSlotBits) {}

void SharedFaults::add(const FaultRow& row) {
    const std::uint64_t hash = m_hash(row);
    std::optional<std::size_t> twin;
    // An empty slot ends the walk; index() leaves at least half of them empty, so there is one.
    for (std::size_t slot = firstSlot(hash); m_slots[slot] != 0 && !twin; slot = nextSlot(slot)) {
        const std::size_t fault = m_slots[slot] - 1;
        if (m_hashes[fault] == hash && holds(fault, row)) {
            twin = fault;
        }
    }
    if (!twin) {
        m_writer.add(row);
        // Pushed before index(), whose place() reads the hash from m_hashes.
        m_hashes.push_back(hash);
        index(m_hashes.size() - 1);
        if (m_allowDuplicates) {
            m_firstEcus.push_back(row.ecu);
        }
    } else if (!m_allowDuplicates || (row.ecu != m_firstEcus[*twin] && m_links.emplace(row.ecu, *twin).second)) {
        // With duplicates allowed, a pair of ECU and fault made before is skipped; otherwise the
        // repeat goes to the writer.
        m_writer.link(row.ecu, *twin);
    }
}

bool SharedFaults::holds(std::size_t fault, const FaultRow& row) {
    auto known = m_read.find(fault);
    if (known == m_read.end()) {
        std::optional<FaultRow> stored = m_writer.stored(fault);
        if (!stored) {
            return false;
        }
        known = m_read.emplace(fault, std::move(*stored)).first;
    }
    return sameContent(known->second, row);
}

void SharedFaults::index(std::size_t fault) {
    // Slots hold the number plus one in 32 bits: 4294967295 would wrap to 0, the mark of an empty
    // slot.
    if (fault >= std::numeric_limits<std::uint32_t>::max()) {
        throw Failure(kExitFailed, "more than " + std::to_string(fault) + " distinct faults in one import");
    }
    // With 1024 slots, fault 511 still fits (2 * 512 = 1024) and fault 512 doubles the table. The
    // earlier faults are placed anew, as their first slots depend on m_slotBits.
    if (2 * (fault + 1) > m_slots.size()) {
        m_slots.assign(2 * m_slots.size(), 0);
        ++m_slotBits;
        for (std::size_t earlier = 0; earlier < fault; ++earlier) {
            place(earlier);
        }
    }
    place(fault);
}

void SharedFaults::place(std::size_t fault) {
    std::size_t slot = firstSlot(m_hashes[fault]);
    while (m_slots[slot] != 0) {
        slot = nextSlot(slot);
    }
    m_slots[slot] = static_cast<std::uint32_t>(fault + 1);
}

std::size_t SharedFaults::firstSlot(std::uint64_t hash) const {
    // Keeps the top m_slotBits bits of the product: with 10, a shift by 54 gives a slot from 0 to
    // 1023.
    return static_cast<std::size_t>((hash * kGolden) >> (kHashBits - m_slotBits));
}

// The mask wraps the last slot to 0, which works only while the size is a power of two.
std::size_t SharedFaults::nextSlot(std::size_t slot) const { return (slot + 1) & (m_slots.size() - 1); }

}  // namespace qeltcli
