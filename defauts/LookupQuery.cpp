/*
 * Builds the SQL text of one lookup pass. codeList turns the records' codes into quoted literals
 * through appendCode, and lookupQuery places that list in the IN clause. A list with no codes
 * comes back empty and would be written as IN(), so the caller has to test for it before building
 * the query.
 */
#include "LookupQuery.h"

namespace qeltdefauts {

void appendCode(std::string& codes, const std::string& code) {
    if (!codes.empty()) {
        codes += ", ";
    }
    codes += '\'';
    std::size_t from = 0;
    // For a'b the quote is at 1: a' is copied, a second quote added, and the rest starts at 2,
    // giving 'a''b'.
    for (std::size_t quote = code.find('\''); quote != std::string::npos; quote = code.find('\'', from)) {
        codes.append(code, from, quote + 1 - from);
        codes += '\'';
        from = quote + 1;
    }
    codes.append(code, from, std::string::npos);
    codes += '\'';
}

std::string codeList(const std::vector<UnDefaut>& defauts, const Pass& pass) {
    std::string codes;
    for (const UnDefaut& defaut : defauts) {
        const std::string code = (defaut.*pass.code)();
        // An empty code means the record has no part in this pass. Repeated codes stay in, which
        // IN allows.
        if (!code.empty()) {
            appendCode(codes, code);
        }
    }
    return codes;
}

std::string lookupQuery(const std::string& ecuId, const std::string& codes, const Pass& pass) {
    // The fixed pieces and the two code columns: room for all but the values.
    constexpr std::size_t kFixedLength = 200;
    std::string sql;
    sql.reserve(kFixedLength + ecuId.size() + codes.size());
    sql += "SELECT DISTINCT f.";
    sql += kLabelColumn;
    sql += ", f.";
    sql += kTypeColumn;
    sql += ", f.";
    sql += kStatusColumn;
    sql += ", f.";
    sql += kAddressColumn;
    sql += ", f.";
    sql += kHelpColumn;
    sql += ", f.";
    // The code is selected as well as filtered on, because the row reader matches each row to a
    // record by it.
    sql += pass.codeColumn;
    sql += " \r\nFROM ";
    sql += kFromClause;
    sql += " \r\nWHERE ecu.";
    sql += "ECUID";
    sql += " = ";
    sql += ecuId;
    sql += " \r\nAND   ecu.";
    sql += "FAUID";
    sql += " = f.";
    sql += "FAUID";
    sql += "\r\nAND f.";
    sql += pass.codeColumn;
    sql += " IN(";
    sql += codes;
    sql += ")";
    return sql;
}

}  // namespace qeltdefauts
