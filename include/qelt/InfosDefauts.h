#ifndef QELT_INFOSDEFAUTS_H
#define QELT_INFOSDEFAUTS_H

#include <cstddef>
#include <string>
#include <vector>

#include "UnDefaut.h"
#include "qelt_export.h"

class CTable;

// Const-qualified returns, as in UnDefaut.h.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-qualifiers"
#endif

// Fills fault records from the fault database of the process-wide
// connection: first by raw ECU code, and only if that pass cannot run, by
// method code.
class QELT_API InfosDefauts {
public:
    enum E_TypeCodeDefaut : int { CODE_ECU = 1, CODE_METHODE = 2 };

    InfosDefauts();
    ~InfosDefauts();
    InfosDefauts(const InfosDefauts&) = delete;
    InfosDefauts& operator=(const InfosDefauts&) = delete;

    // True when one pass ran its query. The list keeps its records and their
    // order; on false it is left as it was.
    const bool GetInfosDefauts(const long& ecuId, std::vector<UnDefaut>& defauts);

private:
    const bool InterrogerBD(const std::string& ecuId, E_TypeCodeDefaut type);
    void createCodeList(std::string& codes, E_TypeCodeDefaut type);
    const std::string ConstruireRequete(const std::string& ecuId, const std::string& codes,
                                        E_TypeCodeDefaut type) const;
    void readRecord(CTable& table, unsigned int width, const std::string& codeColumn, E_TypeCodeDefaut type);
    const int ChercherItemVide(const std::string& code, E_TypeCodeDefaut type) const;
    const UnDefaut::E_TypeDefaut ToEnumType(short value) const;
    const UnDefaut::E_StatutDefaut ToEnumStatut(short value) const;
    const bool LibelleOK(const std::string& libelle) const;

    std::vector<UnDefaut> m_defauts;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// What a lookup tells beyond the classes' members, for applications that
// show its answers.
namespace qeltlookup {

// The longest raw code (PCodeBrut) and method code, in bytes, that a lookup
// is built for: it reads the database's codes into buffers one byte wider,
// and a code that does not fit them never matches.
constexpr std::size_t kLongestRawCode = 31;
constexpr std::size_t kLongestMethodCode = 64;

// InfosDefauts::GetInfosDefauts, which also tells which records the database
// has a row for: found[i] for defauts[i]. A row with an empty label leaves
// the record's label empty, so only found tells a known code from an unknown
// one. On false both lists are as they were.
QELT_API bool getInfosDefauts(long ecuId, std::vector<UnDefaut>& defauts, std::vector<bool>& found);

}  // namespace qeltlookup

#endif
