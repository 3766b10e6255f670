/*
 * Turns the header row into a map from each FaultField to a field position, then reads later
 * records through that map into FaultRows. The constructor either completes the map or throws, so
 * row() and its helpers need not check the header again. row() compares the field count before
 * anything else, because text() and fail() index a record with positions taken from the header.
 */
#include "FaultCsv.h"

#include <climits>

#include "Failure.h"
#include "Integer.h"
#include "Report.h"

namespace qeltcli {

namespace {

// Indexed by FaultField, so the order must stay that of the enum; the constructor's search reads
// kColumns of these, a number taken from FaultField::Count.
const char* const kNames[] = {"ecu", "method_code", "raw_code", "label", "type", "status", "position", "help"};

// A field's value for a message: short, on one line.
std::string shown(const std::string& value) { return "\"" + printable(shortened(value)) + "\""; }

}  // namespace

const char* FaultCsv::columnName(FaultField field) { return kNames[static_cast<std::size_t>(field)]; }

FaultCsv::FaultCsv(const CsvRecord& header, std::string fileName)
    : m_fileName(std::move(fileName)), m_fieldCount(header.fields.size()) {
    m_field.fill(kAbsent);
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
        const std::string& name = header.fields[i];
        std::size_t column = 0;
        // The match is exact, case included. For the header "label,ecu,raw_code", label stops at
        // column 3 and gives m_field[3] = 0, then ecu stops at column 0 and gives m_field[0] = 1.
        while (column < kColumns && name != kNames[column]) {
            ++column;
        }
        if (column == kColumns) {
            fail(header, i,
                 "unknown column " + shown(name) +
                     " (the columns are ecu, method_code, raw_code, label, type, status, position, help)");
        }
        if (m_field[column] != kAbsent) {
            fail(header, i, "column " + name + " is named twice");
        }
        m_field[column] = i;
    }
    const std::string at = m_fileName + ": line " + std::to_string(header.line()) + ": the header has no column ";
    for (const FaultField required : {FaultField::Ecu, FaultField::Label}) {
        if (fieldOf(required) == kAbsent) {
            throw Failure(kExitFailed, at + columnName(required));
        }
    }
    if (fieldOf(FaultField::MethodCode) == kAbsent && fieldOf(FaultField::RawCode) == kAbsent) {
        throw Failure(kExitFailed, at + "method_code and no column raw_code: a fault needs one of them");
    }
}

// field is a position in the record counted from 0, shown counted from 1. It must not be kAbsent,
// since it indexes record.lines.
void FaultCsv::fail(const CsvRecord& record, std::size_t field, const std::string& what) const {
    throw Failure(kExitFailed, m_fileName + ": line " + std::to_string(record.lines[field]) + ", column " +
                                   std::to_string(field + 1) + ": " + what);
}

std::string FaultCsv::placeOf(const CsvRecord& record, FaultField column) const {
    const std::size_t field = fieldOf(column);
    // A record shorter than the header falls back to its own line too, so a place can be named for
    // a row that row() refuses.
    if (field == kAbsent || field >= record.lines.size()) {
        return "line " + std::to_string(record.line());
    }
    return "line " + std::to_string(record.lines[field]) + ", column " + std::to_string(field + 1);
}

const std::string& FaultCsv::text(const CsvRecord& record, FaultField column) const {
    // Static because the function returns a reference, which must outlive the call.
    static const std::string kEmpty;
    const std::size_t field = fieldOf(column);
    return field == kAbsent ? kEmpty : record.fields[field];
}

long FaultCsv::integer(const CsvRecord& record, FaultField column, long min, long max, bool emptyIsZero) const {
    const std::string& value = text(record, column);
    if (value.empty() && emptyIsZero) {
        return 0;
    }
    const std::optional<long> number = parseInteger(value, min, max);
    if (!number) {
        // The column is present here: an absent one reads as empty, which has already returned 0
        // for type and status, and the constructor requires ecu.
        fail(record, fieldOf(column),
             std::string(columnName(column)) + " " + shown(value) + " is not an integer from " + std::to_string(min) +
                 " to " + std::to_string(max));
    }
    return *number;
}

FaultRow FaultCsv::row(const CsvRecord& record) const {
    if (record.fields.size() != m_fieldCount) {
        throw Failure(kExitFailed, m_fileName + ": line " + std::to_string(record.line()) + ": " +
                                       std::to_string(record.fields.size()) + " fields where the header has " +
                                       std::to_string(m_fieldCount));
    }
    FaultRow row;
    row.ecu = integer(record, FaultField::Ecu, 0, kMaxEcuId, false);
    row.type = integer(record, FaultField::Type, SHRT_MIN, SHRT_MAX, true);
    row.status = integer(record, FaultField::Status, SHRT_MIN, SHRT_MAX, true);
    row.methodCode = text(record, FaultField::MethodCode);
    row.rawCode = text(record, FaultField::RawCode);
    row.label = text(record, FaultField::Label);
    row.position = text(record, FaultField::Position);
    row.help = text(record, FaultField::Help);
    return row;
}

}  // namespace qeltcli
