#ifndef QELTCLI_FAULTCSV_H
#define QELTCLI_FAULTCSV_H

#include <array>
#include <cstddef>
#include <string>

#include "CsvReader.h"
#include "FaultRow.h"
#include "FaultSource.h"

namespace qeltcli {

// The columns of a fault CSV file, known from its header row, which names
// each of ecu, method_code, raw_code, label, type, status, position and help
// at most once, in any order. ecu, label and one of the two codes are
// required; a missing column reads as empty. Errors are Failures naming the
// file, line and column.
class FaultCsv {
public:
    FaultCsv(const CsvRecord& header, std::string fileName);

    // The row's fields as they are: an integer ECU id is required, an empty
    // type or status is 0. What a row must hold besides is the pipeline's rule.
    FaultRow row(const CsvRecord& record) const;

    // The column's name, and where its field of the record is: "line 4,
    // column 2"; the record's line for a column the file does not have.
    static const char* columnName(FaultField field);
    std::string placeOf(const CsvRecord& record, FaultField field) const;

private:
    static constexpr std::size_t kColumns = static_cast<std::size_t>(FaultField::Count);
    static constexpr std::size_t kAbsent = SIZE_MAX;

    [[noreturn]] void fail(const CsvRecord& record, std::size_t field, const std::string& what) const;
    std::size_t fieldOf(FaultField column) const { return m_field[static_cast<std::size_t>(column)]; }
    const std::string& text(const CsvRecord& record, FaultField column) const;
    long integer(const CsvRecord& record, FaultField column, long min, long max, bool emptyIsZero) const;

    std::string m_fileName;
    std::size_t m_fieldCount;
    // Field position of each column, kAbsent for a column the file does not have.
    std::array<std::size_t, kColumns> m_field{};
};

}  // namespace qeltcli

#endif
