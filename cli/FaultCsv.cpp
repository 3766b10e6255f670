/*
 * Turns the records of a fault CSV file into FaultRow values, with the header row deciding where
 * each column is found. The constructor maps column names to field positions and rejects unknown,
 * repeated or missing ones, so a constructed object has every position set. row first compares the
 * field count with the header's, which keeps the later indexing through m_field in bounds, then
 * reads its values. A bad value ends in a thrown Failure, so a row comes back whole or not at all.
 */
#include "FaultCsv.h"

#include <climits>

#include "Failure.h"
#include "Integer.h"

namespace qeltcli {

namespace {

// Indexed by Column, so the order here must stay that of the enum.
const char* const kNames[] = {"ecu", "method_code", "raw_code", "label", "type", "status", "position", "help"};

// A field's value for a message: short, on one line.
std::string shown(const std::string& value) {
    std::string out = value.substr(0, 40);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20) {
            c = ' ';
        }
    }
    // A value of 40 bytes is shown whole; one of 41 loses its last byte and gets the dots.
    return "\"" + out + (value.size() > out.size() ? "...\"" : "\"");
}

}  // namespace

FaultCsv::FaultCsv(const CsvRecord& header, std::string fileName, CodeLimits limits)
    : m_fileName(std::move(fileName)), m_limits(limits), m_fieldCount(header.fields.size()) {
    constexpr std::size_t kUnset = SIZE_MAX;
    m_field.fill(kUnset);
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
        const std::string& name = header.fields[i];
        std::size_t column = 0;
        // The match is exact, so "ECU" is unknown; column then ends at ColumnCount.
        while (column < ColumnCount && name != kNames[column]) {
            ++column;
        }
        if (column == ColumnCount) {
            fail(header, i,
                 "unknown column " + shown(name) +
                     " (the columns are ecu, method_code, raw_code, label, type, status, position, help)");
        }
        if (m_field[column] != kUnset) {
            fail(header, i, "column " + name + " is named twice");
        }
        // A header starting "label,ecu" sets m_field[Label] to 0 and m_field[Ecu] to 1.
        m_field[column] = i;
    }
    for (std::size_t column = 0; column < ColumnCount; ++column) {
        if (m_field[column] == kUnset) {
            throw Failure(kExitFailed, m_fileName + ": line " + std::to_string(header.line()) +
                                           ": the header has no column " + kNames[column]);
        }
    }
}

// field counts from 0 and is shown from 1. The line is that of the field itself, which lies below
// the record's first line when an earlier quoted field holds line breaks.
void FaultCsv::fail(const CsvRecord& record, std::size_t field, const std::string& what) const {
    throw Failure(kExitFailed, m_fileName + ": line " + std::to_string(record.lines[field]) + ", column " +
                                   std::to_string(field + 1) + ": " + what);
}

long FaultCsv::integer(const CsvRecord& record, Column column, long min, long max, bool emptyIsZero) const {
    const std::size_t field = m_field[column];
    const std::string& text = record.fields[field];
    // Returned before the range check, so emptyIsZero suits only ranges that include 0.
    if (text.empty() && emptyIsZero) {
        return 0;
    }
    const std::optional<long> value = parseInteger(text, min, max);
    if (!value) {
        fail(record, field,
             std::string(kNames[column]) + " " + shown(text) + " is not an integer from " + std::to_string(min) +
                 " to " + std::to_string(max));
    }
    return *value;
}

// The limit is inclusive and counts bytes, not characters. The result refers into record and must
// not outlive it.
const std::string& FaultCsv::code(const CsvRecord& record, Column column, std::size_t limit) const {
    const std::size_t field = m_field[column];
    const std::string& text = record.fields[field];
    if (text.size() > limit) {
        fail(record, field,
             std::string(kNames[column]) + " " + shown(text) + " is " + std::to_string(text.size()) +
                 " bytes long, longer than the " + std::to_string(limit) + " bytes a lookup matches");
    }
    return text;
}

FaultRow FaultCsv::row(const CsvRecord& record) const {
    if (record.fields.size() != m_fieldCount) {
        throw Failure(kExitFailed, m_fileName + ": line " + std::to_string(record.line()) + ": " +
                                       std::to_string(record.fields.size()) + " fields where the header has " +
                                       std::to_string(m_fieldCount));
    }
    FaultRow row;
    row.ecu = integer(record, Ecu, 0, kMaxEcuId, false);
    row.type = integer(record, Type, SHRT_MIN, SHRT_MAX, true);
    row.status = integer(record, Status, SHRT_MIN, SHRT_MAX, true);
    row.methodCode = code(record, MethodCode, m_limits.methodCode);
    row.rawCode = code(record, RawCode, m_limits.rawCode);
    if (row.methodCode.empty() && row.rawCode.empty()) {
        throw Failure(kExitFailed, m_fileName + ": line " + std::to_string(record.line()) +
                                       ": no method_code and no raw_code, so no lookup could find the fault");
    }
    row.label = record.fields[m_field[Label]];
    row.position = record.fields[m_field[Position]];
    row.help = record.fields[m_field[Help]];
    return row;
}

}  // namespace qeltcli
