#ifndef QELTIMPORT_CSVSOURCE_H
#define QELTIMPORT_CSVSOURCE_H

#include <istream>
#include <memory>
#include <optional>
#include <string>

#include "CsvReader.h"
#include "FaultCsv.h"
#include "FaultSource.h"

namespace qeltcli {

struct CsvSettings {
    // CsvReader::kFromFirstLine, or the separator --delimiter gave.
    char delimiter = CsvReader::kFromFirstLine;
    // The file's encoding for iconv; empty for UTF-8, which is not converted.
    std::string encoding;
};

// The separator that a --delimiter value names: ",", ";", "tab" or a tab
// itself; a usage Failure for any other.
char delimiterFrom(const std::string& text);

// The rows of a fault CSV file, read from its header row on.
class CsvSource final : public FaultSource {
public:
    CsvSource(const std::string& path, const CsvSettings& settings);
    ~CsvSource() override;

    bool next(FaultRow& row) override;
    const std::string& name() const override { return m_path; }
    long mark() const override { return m_record.line(); }
    std::string placeOf(long mark) const override { return "line " + std::to_string(mark); }
    std::string fieldPlace(FaultField field) const override { return m_columns->placeOf(m_record, field); }
    std::string fieldName(FaultField field) const override { return FaultCsv::columnName(field); }
    double shareRead() const override;

private:
    std::string m_path;
    std::unique_ptr<std::streambuf> m_fileBuffer;
    std::unique_ptr<std::istream> m_file;
    // The file's size; negative when it has none (a pipe).
    double m_size = -1;
    // Converts to UTF-8 on the way, with --encoding.
    std::unique_ptr<std::streambuf> m_converter;
    std::unique_ptr<std::istream> m_converted;
    std::unique_ptr<CsvReader> m_reader;
    std::optional<FaultCsv> m_columns;
    CsvRecord m_record;
};

}  // namespace qeltcli

#endif
