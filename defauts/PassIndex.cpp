/*
 * Finds the first unlabelled record with a given code through a hash table of chained list
 * positions. The first search builds the table; later ones walk a chain and move its head past
 * labelled records. Codes are copied at the build but labels are read live from the list, which
 * must outlive the index and keep its length, order and codes meanwhile.
 */
#include "PassIndex.h"

#include <functional>

namespace qeltdefauts {

PassIndex::PassIndex(const std::vector<UnDefaut>& defauts, const Pass& pass) : m_defauts(defauts), m_pass(pass) {}

int PassIndex::firstOpen(const std::string& code) {
    if (!m_built) {
        build();
    }
    const std::size_t slot = slotOf(code);
    int position = m_head[slot];
    // With codes A, B, A and record 0 labelled, a search for A moves the head from 0 to 2.
    while (position >= 0 && !m_defauts[static_cast<std::size_t>(position)].GetLibelle().empty()) {
        position = m_next[static_cast<std::size_t>(position)];
    }
    if (m_first[slot] >= 0) {
        m_head[slot] = position;
    }
    return position;
}

std::size_t PassIndex::slotOf(const std::string& code) const {
    const std::size_t mask = m_first.size() - 1;
    std::size_t slot = std::hash<std::string>()(code) & mask;
    while (m_first[slot] >= 0 && m_codes[static_cast<std::size_t>(m_first[slot])] != code) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

void PassIndex::build() {
    m_built = true;
    const std::size_t count = m_defauts.size();
    // At most half full, so that probes stay short and always end.
    std::size_t size = 2;
    // Three records give 8 slots. The size stays a power of two because slotOf uses size - 1 as a
    // bit mask.
    while (size < 2 * count) {
        size *= 2;
    }
    m_codes.reserve(count);
    m_next.assign(count, -1);
    m_first.assign(size, -1);
    m_head.assign(size, -1);
    std::vector<int> tail(size, -1);
    for (std::size_t i = 0; i < count; ++i) {
        const int position = static_cast<int>(i);
        m_codes.push_back((m_defauts[i].*m_pass.code)());
        const std::size_t slot = slotOf(m_codes.back());
        if (m_first[slot] < 0) {
            m_first[slot] = position;
            m_head[slot] = position;
        } else {
            // Linking at the tail keeps the chain in list order, so the lowest open position is
            // found first.
            m_next[static_cast<std::size_t>(tail[slot])] = position;
        }
        tail[slot] = position;
    }
}

}  // namespace qeltdefauts
