#ifndef QELT_PASSINDEX_H
#define QELT_PASSINDEX_H

#include <string>
#include <vector>

#include "LookupPass.h"
#include "UnDefaut.h"

namespace qeltdefauts {

// The records of one lookup pass chained by their code, in list order, so
// that a row finds the first open record with its code without scanning the
// list. Built at the first search. During a pass a record only goes from
// open to closed, so a chain's head may skip closed records for good.
class PassIndex {
public:
    PassIndex(const std::vector<UnDefaut>& defauts, const Pass& pass);

    // The position of the first open record with this code, or -1.
    int firstOpen(const std::string& code);

private:
    void build();
    // The table slot that holds this code's chain, or the empty slot where it would go.
    std::size_t slotOf(const std::string& code) const;

    const std::vector<UnDefaut>& m_defauts;
    const Pass& m_pass;
    bool m_built = false;
    // By position: the record's code, and the next position with the same code or -1.
    std::vector<std::string> m_codes;
    std::vector<int> m_next;
    // An open-addressing table by code: the chain's first position, which
    // names the code, and its first position that may still be open. -1 when empty.
    std::vector<int> m_first;
    std::vector<int> m_head;
};

}  // namespace qeltdefauts

#endif
