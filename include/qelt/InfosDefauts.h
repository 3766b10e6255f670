#ifndef QELT_INFOSDEFAUTS_H
#define QELT_INFOSDEFAUTS_H

#include <string>
#include <vector>

#include "UnDefaut.h"
#include "qelt_export.h"

class CTable;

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

#endif
