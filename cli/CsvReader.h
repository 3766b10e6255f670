#ifndef QELTCLI_CSVREADER_H
#define QELTCLI_CSVREADER_H

#include <csv.h>

#include <deque>
#include <istream>
#include <string>
#include <vector>

namespace qeltcli {

// One record of a CSV file, with the line on which each field starts.
struct CsvRecord {
    std::vector<std::string> fields;
    std::vector<long> lines;
    long line() const { return lines.empty() ? 0 : lines.front(); }
};

// Reads RFC 4180 CSV (comma-separated, double-quoted fields that may hold
// commas, doubled quotes and line breaks) record by record. Spaces are kept
// as they are, blank lines are skipped and a UTF-8 byte-order mark at the
// start is dropped. Malformed quoting throws a Failure naming line and column.
class CsvReader {
public:
    CsvReader(std::istream& in, std::string name);
    ~CsvReader();
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // The next record; false at the end of the input.
    bool next(CsvRecord& record);

private:
    static void onField(void* data, std::size_t length, void* self) noexcept;
    static void onRecordEnd(int terminator, void* self) noexcept;
    void feedLine();
    // column counts bytes from 1 on the current line; 0 means a quoted field still open at the end.
    [[noreturn]] void malformed(long column);

    std::istream& m_in;
    std::string m_name;
    csv_parser m_parser;
    // The physical line being parsed, from 1.
    long m_line = 0;
    bool m_finished = false;
    bool m_outOfMemory = false;
    CsvRecord m_current;
    std::deque<CsvRecord> m_ready;
};

}  // namespace qeltcli

#endif
