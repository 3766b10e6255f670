/*
 * Holds one fault record: its codes, texts, status and type, behind plain accessors that check
 * nothing. The copy constructor and the assignment both go through cloner, while comparison looks
 * at two of the codes only.
 */
#include "UnDefaut.h"

// The strings start empty by themselves, but these two enumerators would be indeterminate. The row
// reader fills them only while they hold these values.
UnDefaut::UnDefaut() : Statut(STATUT_AUCUN), Type(TYPE_AUCUN) {}

UnDefaut::UnDefaut(const UnDefaut& source) : Statut(STATUT_AUCUN), Type(TYPE_AUCUN) { cloner(source); }

UnDefaut::~UnDefaut() = default;

// No self-assignment test: copying a record onto itself leaves it as it was.
UnDefaut& UnDefaut::operator=(const UnDefaut& source) {
    cloner(source);
    return *this;
}

// The one place that lists what a copy carries: a field missing here would keep its default in a
// copied record and its old value in an assigned one.
void UnDefaut::cloner(const UnDefaut& source) {
    CodeMethode = source.CodeMethode;
    PCode = source.PCode;
    PCodeBrut = source.PCodeBrut;
    Libelle = source.Libelle;
    HelpText = source.HelpText;
    Statut = source.Statut;
    Type = source.Type;
    CodeAdresse = source.CodeAdresse;
}

// The raw code, texts, status and type do not count: two records that differ only in PCodeBrut are
// equal.
const bool UnDefaut::operator==(const UnDefaut& other) {
    if (CodeMethode != other.CodeMethode) {
        return false;
    }
    return PCode == other.PCode;
}

const bool UnDefaut::operator!=(const UnDefaut& other) { return !(*this == other); }

const std::string UnDefaut::GetCodeMethode() const { return CodeMethode; }
void UnDefaut::SetCodeMethode(const std::string& value) { CodeMethode = value; }
const std::string UnDefaut::GetPCode() const { return PCode; }
void UnDefaut::SetPCode(const std::string& value) { PCode = value; }
const std::string UnDefaut::GetPCodeBrut() const { return PCodeBrut; }
void UnDefaut::SetPCodeBrut(const std::string& value) { PCodeBrut = value; }
const std::string UnDefaut::GetCodeAdresse() const { return CodeAdresse; }
void UnDefaut::SetCodeAdresse(const std::string& value) { CodeAdresse = value; }
const std::string UnDefaut::GetLibelle() const { return Libelle; }
// A label that is not empty also closes the record to the lookup, so readRow sets it only after
// finding its record.
void UnDefaut::SetLibelle(const std::string& value) { Libelle = value; }
const std::string UnDefaut::GetHelpText() const { return HelpText; }
void UnDefaut::SetHelpText(const std::string& value) { HelpText = value; }
const UnDefaut::E_StatutDefaut UnDefaut::GetStatut() const { return Statut; }
void UnDefaut::SetStatut(const UnDefaut::E_StatutDefaut& value) { Statut = value; }
const UnDefaut::E_TypeDefaut UnDefaut::GetType() const { return Type; }
void UnDefaut::SetType(const UnDefaut::E_TypeDefaut& value) { Type = value; }
