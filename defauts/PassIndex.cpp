#include "PassIndex.h"

PassIndex::PassIndex(const InfosDefauts& owner, const std::vector<UnDefaut>& defauts,
                     InfosDefauts::E_TypeCodeDefaut type)
    : m_owner(owner), m_defauts(defauts), m_type(type) {}

const std::string PassIndex::codeFor(const UnDefaut& defaut, InfosDefauts::E_TypeCodeDefaut type) {
    return type == InfosDefauts::CODE_ECU ? defaut.GetPCodeBrut() : defaut.GetCodeMethode();
}

bool PassIndex::serves(const InfosDefauts& owner, InfosDefauts::E_TypeCodeDefaut type) const {
    return &owner == &m_owner && type == m_type;
}

int PassIndex::firstOpen(const std::string& code) {
    if (!m_built) {
        build();
    }
    const auto chain = m_chains.find(code);
    if (chain == m_chains.end()) {
        return -1;
    }
    int position = chain->second.head;
    while (position >= 0 && !m_defauts[static_cast<std::size_t>(position)].GetLibelle().empty()) {
        position = m_next[static_cast<std::size_t>(position)];
    }
    chain->second.head = position;
    return position;
}

void PassIndex::build() {
    m_next.assign(m_defauts.size(), -1);
    m_chains.reserve(m_defauts.size());
    for (std::size_t i = 0; i < m_defauts.size(); ++i) {
        const int position = static_cast<int>(i);
        const auto [chain, added] = m_chains.try_emplace(codeFor(m_defauts[i], m_type), Chain{position, position});
        if (!added) {
            m_next[static_cast<std::size_t>(chain->second.tail)] = position;
            chain->second.tail = position;
        }
    }
    m_built = true;
}
