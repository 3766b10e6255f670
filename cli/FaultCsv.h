#ifndef QELTCLI_FAULTCSV_H
#define QELTCLI_FAULTCSV_H

#include <array>
#include <cstdint>
#include <string>

#include "CsvReader.h"

namespace qeltcli {

// One fault of an import file, linked to one ECU. Empty texts stand for no value.
struct FaultRow {
    long ecu = 0;
    std::string methodCode;
    std::string rawCode;
    std::string label;
    long type = 0;
    long status = 0;
    std::string position;
    std::string help;
};

// The longest method and raw codes that a lookup can match.
struct CodeLimits {
    std::size_t methodCode = SIZE_MAX;
    std::size_t rawCode = SIZE_MAX;
};

// The columns of a fault CSV file, known from its header row, which names
// each of ecu, method_code, raw_code, label, type, status, position and help
// once, in any order. Errors are Failures naming the file, line and column.
class FaultCsv {
public:
    FaultCsv(const CsvRecord& header, std::string fileName, CodeLimits limits = {});

    // An integer ECU id, type and status are required; an empty type or status
    // is 0. A row needs a method code or a raw code, each within its limit.
    FaultRow row(const CsvRecord& record) const;

private:
    enum Column : std::size_t { Ecu, MethodCode, RawCode, Label, Type, Status, Position, Help, ColumnCount };

    [[noreturn]] void fail(const CsvRecord& record, std::size_t field, const std::string& what) const;
    long integer(const CsvRecord& record, Column column, long min, long max, bool emptyIsZero) const;
    const std::string& code(const CsvRecord& record, Column column, std::size_t limit) const;

    std::string m_fileName;
    CodeLimits m_limits;
    std::size_t m_fieldCount;
    // Field position of each column.
    std::array<std::size_t, ColumnCount> m_field{};
};

}  // namespace qeltcli

#endif
