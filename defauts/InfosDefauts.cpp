#include "InfosDefauts.h"

#include <mutex>

#include "CTable.h"
#include "Connexion.h"
#include "LookupPass.h"
#include "LookupQuery.h"
#include "PassIndex.h"
#include "RowReader.h"

using qeltdefauts::Pass;
using qeltdefauts::passFor;

InfosDefauts::InfosDefauts() = default;

InfosDefauts::~InfosDefauts() = default;

const bool InfosDefauts::GetInfosDefauts(const long& ecuId, std::vector<UnDefaut>& defauts) {
    // Nothing may leave: on Windows a C++ caller's runtime is not this DLL's.
    // Everything that can fail comes before the swap, so the caller's list is
    // either the filled one or as it was.
    try {
        // Every pass reads g_base; the C function's lookups come here too.
        const std::lock_guard<std::mutex> lock(qeltdefauts::connexionLock());
        const std::string ecuText = std::to_string(ecuId);
        m_defauts = defauts;
        const bool found = InterrogerBD(ecuText, CODE_ECU) || InterrogerBD(ecuText, CODE_METHODE);
        if (found) {
            defauts.swap(m_defauts);
        }
        return found;
    } catch (...) {
        return false;
    }
}

const bool InfosDefauts::InterrogerBD(const std::string& ecuId, E_TypeCodeDefaut type) {
    std::string codes;
    createCodeList(codes, type);
    // A connection inherited through fork is never used: it is the parent's.
    CDataBase* base = qeltdefauts::ownConnexion();
    if (codes.empty() || base == nullptr) {
        return false;
    }
    CTable table(*base, "");
    const std::string sql = ConstruireRequete(ecuId, codes, type);
    if (!table.ExecQuery(sql.c_str())) {
        return false;
    }
    // The pass hands its index to the row reader itself: readRecord's fixed
    // parameters have no room for it.
    const Pass& pass = passFor(type);
    qeltdefauts::PassIndex index(m_defauts, pass);
    table.MoveFirst();
    while (!table.IsEof()) {
        qeltdefauts::readRow(table, pass, m_defauts, &index);
        table.MoveNext();
    }
    return true;
}

void InfosDefauts::createCodeList(std::string& codes, E_TypeCodeDefaut type) {
    codes = qeltdefauts::codeList(m_defauts, passFor(type));
}

const std::string InfosDefauts::ConstruireRequete(const std::string& ecuId, const std::string& codes,
                                                  E_TypeCodeDefaut type) const {
    return qeltdefauts::lookupQuery(ecuId, codes, passFor(type));
}

void InfosDefauts::readRecord(CTable& table, unsigned int width, const std::string& codeColumn, E_TypeCodeDefaut type) {
    Pass pass = passFor(type);
    pass.codeWidth = width;
    pass.codeColumn = codeColumn.c_str();
    qeltdefauts::readRow(table, pass, m_defauts, nullptr);
}

const int InfosDefauts::ChercherItemVide(const std::string& code, E_TypeCodeDefaut type) const {
    return qeltdefauts::firstOpenRecord(m_defauts, code, passFor(type));
}

const UnDefaut::E_TypeDefaut InfosDefauts::ToEnumType(short value) const { return qeltdefauts::typeFrom(value); }

const UnDefaut::E_StatutDefaut InfosDefauts::ToEnumStatut(short value) const { return qeltdefauts::statutFrom(value); }

const bool InfosDefauts::LibelleOK(const std::string& libelle) const { return qeltdefauts::labelOk(libelle); }
