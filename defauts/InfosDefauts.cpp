#include "InfosDefauts.h"

#include <mutex>

#include "CDataBase.h"
#include "CTable.h"
#include "Connexion.h"
#include "LastError.h"
#include "LookupPass.h"
#include "LookupQuery.h"
#include "PassIndex.h"
#include "RowReader.h"

using qeltdefauts::Pass;
using qeltdefauts::passFor;

namespace {

enum class Outcome { Ran, NoCode, Failed };

// One pass over the list: NoCode when no record has a code for it, Failed,
// with its reason kept, when its query cannot run. Marks in found, when
// given, the records a row was read into.
Outcome runPass(const std::string& ecuId, std::vector<UnDefaut>& defauts, const Pass& pass, std::vector<bool>* found) {
    const std::string codes = qeltdefauts::codeList(defauts, pass);
    if (codes.empty()) {
        return Outcome::NoCode;
    }
    // A connection inherited through fork is never used: it is the parent's.
    CDataBase* base = qeltdefauts::ownConnexion();
    if (base == nullptr) {
        qeltdefauts::failWith(qeltdefauts::inheritedConnexion()
                                  ? "the connection was opened by the process this one was forked from, and "
                                    "is that process's: call QELT_Disconnect, then QELT_Connect"
                                  : "no connection: call QELT_Connect first");
        return Outcome::Failed;
    }
    CTable table(*base, "");
    const std::string sql = qeltdefauts::lookupQuery(ecuId, codes, pass);
    if (!table.ExecQuery(sql.c_str())) {
        qeltdefauts::failWith(qeltdb::lastFailure());
        return Outcome::Failed;
    }
    qeltdefauts::PassIndex index(defauts, pass);
    table.MoveFirst();
    while (!table.IsEof()) {
        const int position = qeltdefauts::readRow(table, pass, defauts, &index);
        if (found != nullptr && position >= 0) {
            (*found)[static_cast<std::size_t>(position)] = true;
        }
        table.MoveNext();
    }
    return Outcome::Ran;
}

// The lookup on work, a copy of defauts: the raw-code pass and, only if that
// cannot run, the method-code pass. On true the filled list takes the
// caller's place. Everything that can fail comes before the swap, so the
// caller's list is either the filled one or as it was.
bool lookUp(long ecuId, std::vector<UnDefaut>& work, std::vector<UnDefaut>& defauts, std::vector<bool>* found) {
    // Every pass reads g_base; the C functions' lookups come here too.
    const std::lock_guard<std::mutex> lock(qeltdefauts::connexionLock());
    const std::string ecuText = std::to_string(ecuId);
    work = defauts;
    const Outcome byEcu = runPass(ecuText, work, passFor(InfosDefauts::CODE_ECU), found);
    const Outcome byMethode =
        byEcu == Outcome::Ran ? Outcome::Ran : runPass(ecuText, work, passFor(InfosDefauts::CODE_METHODE), found);
    if (byMethode == Outcome::Ran) {
        defauts.swap(work);
        return qeltdefauts::succeed();
    }
    // Otherwise the reason of the pass that failed stands.
    if (byEcu == Outcome::NoCode && byMethode == Outcome::NoCode) {
        return qeltdefauts::failWith("no fault code to look up: every raw code and method code is empty");
    }
    return false;
}

}  // namespace

InfosDefauts::InfosDefauts() = default;

InfosDefauts::~InfosDefauts() = default;

const bool InfosDefauts::GetInfosDefauts(const long& ecuId, std::vector<UnDefaut>& defauts) {
    // Nothing may leave: on Windows a C++ caller's runtime is not this DLL's.
    try {
        return lookUp(ecuId, m_defauts, defauts, nullptr);
    } catch (...) {
        return qeltdefauts::failWithCurrentException();
    }
}

const bool InfosDefauts::InterrogerBD(const std::string& ecuId, E_TypeCodeDefaut type) {
    return runPass(ecuId, m_defauts, passFor(type), nullptr) == Outcome::Ran;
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

bool qeltlookup::getInfosDefauts(long ecuId, std::vector<UnDefaut>& defauts, std::vector<bool>& found) {
    try {
        std::vector<UnDefaut> work;
        std::vector<bool> marks(defauts.size());
        if (!lookUp(ecuId, work, defauts, &marks)) {
            return false;
        }
        found.swap(marks);
        return true;
    } catch (...) {
        return qeltdefauts::failWithCurrentException();
    }
}
