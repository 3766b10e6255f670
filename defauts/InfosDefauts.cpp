#include "InfosDefauts.h"

#include <cstring>
#include <memory>

#include "CDataBase.h"
#include "CTable.h"
#include "Connexion.h"
#include "PassIndex.h"

namespace {

const char* const kCodeColumnEcu = "FAUCODEECU";
const char* const kCodeColumnMethode = "FAUCODEMETHOD";

// Text of a buffer up to its first NUL, never beyond its end.
std::string textOf(const char* buffer, std::size_t size) { return std::string(buffer, strnlen(buffer, size)); }

// The index of the pass that is running, if any. InfosDefauts has no room
// for it, so a pass publishes it here for its own duration.
PassIndex* g_passIndex = nullptr;

class PassIndexScope {
public:
    explicit PassIndexScope(PassIndex& index) : m_previous(g_passIndex) { g_passIndex = &index; }
    ~PassIndexScope() { g_passIndex = m_previous; }
    PassIndexScope(const PassIndexScope&) = delete;
    PassIndexScope& operator=(const PassIndexScope&) = delete;

private:
    PassIndex* m_previous;
};

}  // namespace

InfosDefauts::InfosDefauts() = default;

InfosDefauts::~InfosDefauts() = default;

const bool InfosDefauts::GetInfosDefauts(const long& ecuId, std::vector<UnDefaut>& defauts) {
    const std::string ecuText = std::to_string(ecuId);
    m_defauts = defauts;
    bool found = InterrogerBD(ecuText, CODE_ECU);
    if (!found) {
        found = InterrogerBD(ecuText, CODE_METHODE);
    }
    if (found) {
        // Copy first, then swap: a failed copy leaves the caller's list whole.
        std::vector<UnDefaut> result(m_defauts);
        defauts.swap(result);
    }
    return found;
}

const bool InfosDefauts::InterrogerBD(const std::string& ecuId, E_TypeCodeDefaut type) {
    std::string codes;
    createCodeList(codes, type);
    if (codes.empty() || g_base == nullptr) {
        return false;
    }
    CTable table(*g_base, "");
    const std::string sql = ConstruireRequete(ecuId, codes, type);
    if (!table.ExecQuery(sql.c_str())) {
        return false;
    }
    const bool ecuPass = type == CODE_ECU;
    const std::string codeColumn = ecuPass ? kCodeColumnEcu : kCodeColumnMethode;
    const unsigned int width = ecuPass ? 32 : 65;
    PassIndex index(*this, m_defauts, type);
    const PassIndexScope scope(index);
    table.MoveFirst();
    while (!table.IsEof()) {
        readRecord(table, width, codeColumn, type);
        table.MoveNext();
    }
    return true;
}

void InfosDefauts::createCodeList(std::string& codes, E_TypeCodeDefaut type) {
    codes.clear();
    for (const UnDefaut& defaut : m_defauts) {
        const std::string code = PassIndex::codeFor(defaut, type);
        if (code.empty()) {
            continue;
        }
        if (!codes.empty()) {
            codes += ", ";
        }
        // An SQL string literal: quotes inside are doubled.
        codes += '\'';
        std::size_t from = 0;
        for (std::size_t quote = code.find('\''); quote != std::string::npos; quote = code.find('\'', from)) {
            codes.append(code, from, quote + 1 - from);
            codes += '\'';
            from = quote + 1;
        }
        codes.append(code, from, std::string::npos);
        codes += '\'';
    }
}

const std::string InfosDefauts::ConstruireRequete(const std::string& ecuId, const std::string& codes,
                                                  E_TypeCodeDefaut type) const {
    const std::string codeColumn = type == CODE_ECU ? kCodeColumnEcu : kCodeColumnMethode;
    std::string sql;
    sql.reserve(200 + ecuId.size() + codes.size());
    sql += "SELECT DISTINCT f.";
    sql += "FAULIB";
    sql += ", f.";
    sql += "FAUTYPE";
    sql += ", f.";
    sql += "FAUSTAT";
    sql += ", f.";
    sql += "FAUPOS";
    sql += ", f.";
    sql += "FAUHELP";
    sql += ", f.";
    sql += codeColumn;
    sql += " \r\nFROM ";
    sql += "FAULT";
    sql += " f, ";
    sql += "I_ECUFAU";
    sql += " ecu \r\nWHERE ecu.";
    sql += "ECUID";
    sql += " = ";
    sql += ecuId;
    sql += " \r\nAND   ecu.";
    sql += "FAUID";
    sql += " = f.";
    sql += "FAUID";
    sql += "\r\nAND f.";
    sql += codeColumn;
    sql += " IN(";
    sql += codes;
    sql += ")";
    return sql;
}

void InfosDefauts::readRecord(CTable& table, unsigned int width, const std::string& codeColumn, E_TypeCodeDefaut type) {
    // Exactly width bytes: a code that fills them with no NUL is taken whole.
    std::unique_ptr<char[]> codeBuffer(new char[width]());
    table.GetStringValueAt(codeBuffer.get(), static_cast<int>(width), codeColumn.c_str());
    const std::string code = textOf(codeBuffer.get(), width);
    // No record of the list carries an empty code for a pass.
    if (code.empty()) {
        return;
    }
    // A code that fills the buffer may be cut: read it one byte wider, so that
    // the start of a longer code never passes for a record's shorter code.
    if (code.size() == width) {
        std::unique_ptr<char[]> wider(new char[width + 1]());
        table.GetStringValueAt(wider.get(), static_cast<int>(width + 1), codeColumn.c_str());
        if (strnlen(wider.get(), width + 1) > width) {
            return;
        }
    }
    const int position = ChercherItemVide(code, type);
    if (position < 0 || static_cast<std::size_t>(position) >= m_defauts.size()) {
        return;
    }
    UnDefaut& defaut = m_defauts[static_cast<std::size_t>(position)];
    if (defaut.GetType() == UnDefaut::TYPE_AUCUN) {
        short value = 0;
        table.GetShortValueAt(value, "FAUTYPE");
        defaut.SetType(ToEnumType(value));
    }
    if (defaut.GetStatut() == UnDefaut::STATUT_AUCUN) {
        short value = 0;
        table.GetShortValueAt(value, "FAUSTAT");
        defaut.SetStatut(ToEnumStatut(value));
    }
    char libelle[257] = {};
    table.GetStringValueAt(libelle, 256, "FAULIB");
    defaut.SetLibelle(textOf(libelle, sizeof libelle));
    char help[257] = {};
    table.GetStringValueAt(help, 256, "FAUHELP");
    defaut.SetHelpText(textOf(help, sizeof help));
    if (type == CODE_METHODE) {
        char adresse[67] = {};
        table.GetStringValueAt(adresse, 66, "FAUPOS");
        defaut.SetCodeAdresse(textOf(adresse, sizeof adresse));
    }
}

const int InfosDefauts::ChercherItemVide(const std::string& code, E_TypeCodeDefaut type) const {
    if (g_passIndex != nullptr && g_passIndex->serves(*this, type)) {
        return g_passIndex->firstOpen(code);
    }
    for (std::size_t i = 0; i < m_defauts.size(); ++i) {
        const UnDefaut& defaut = m_defauts[i];
        if (PassIndex::codeFor(defaut, type) == code && defaut.GetLibelle().empty()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const UnDefaut::E_TypeDefaut InfosDefauts::ToEnumType(short value) const {
    switch (value) {
    case 1:
        return UnDefaut::TYPE_1;
    case 2:
        return UnDefaut::TYPE_2;
    default:
        return UnDefaut::TYPE_AUCUN;
    }
}

const UnDefaut::E_StatutDefaut InfosDefauts::ToEnumStatut(short value) const {
    switch (value) {
    case 1:
        return UnDefaut::STATUT_1;
    case 2:
        return UnDefaut::STATUT_2;
    default:
        return UnDefaut::STATUT_AUCUN;
    }
}

const bool InfosDefauts::LibelleOK(const std::string& libelle) const {
    return !libelle.empty() && libelle.compare(0, 2, "@T") != 0;
}
