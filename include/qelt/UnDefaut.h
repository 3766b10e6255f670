#ifndef QELT_UNDEFAUT_H
#define QELT_UNDEFAUT_H

#include <string>

#include "qelt_export.h"

// The interface returns const-qualified values by value, which GCC and
// Clang flag under -Wextra: the declarations keep their signatures, and a
// caller's warning flags see nothing of them.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-qualifiers"
#endif

// One fault: the codes a caller knows it by, and what the fault database
// says of it. A plain value; copies are deep.
class QELT_API UnDefaut {
public:
    // 0 means not set. Any other int value is carried unchanged, so the
    // underlying type is fixed: a value such as 7 or -1 stays well defined.
    enum E_StatutDefaut : int { STATUT_AUCUN = 0, STATUT_1 = 1, STATUT_2 = 2 };
    enum E_TypeDefaut : int { TYPE_AUCUN = 0, TYPE_1 = 1, TYPE_2 = 2 };

    UnDefaut();
    UnDefaut(const UnDefaut& source);
    ~UnDefaut();
    UnDefaut& operator=(const UnDefaut& source);

    // Two records are equal when their method code and P-code are.
    const bool operator==(const UnDefaut& other);
    const bool operator!=(const UnDefaut& other);

    const std::string GetCodeMethode() const;
    void SetCodeMethode(const std::string& value);
    const std::string GetPCode() const;
    void SetPCode(const std::string& value);
    const std::string GetPCodeBrut() const;
    void SetPCodeBrut(const std::string& value);
    const std::string GetCodeAdresse() const;
    void SetCodeAdresse(const std::string& value);
    const std::string GetLibelle() const;
    void SetLibelle(const std::string& value);
    const std::string GetHelpText() const;
    void SetHelpText(const std::string& value);
    const UnDefaut::E_StatutDefaut GetStatut() const;
    void SetStatut(const UnDefaut::E_StatutDefaut& value);
    const UnDefaut::E_TypeDefaut GetType() const;
    void SetType(const UnDefaut::E_TypeDefaut& value);

private:
    void cloner(const UnDefaut& source);

    std::string CodeMethode;
    std::string PCode;
    std::string PCodeBrut;
    std::string CodeAdresse;
    std::string Libelle;
    std::string HelpText;
    E_StatutDefaut Statut;
    E_TypeDefaut Type;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#endif
