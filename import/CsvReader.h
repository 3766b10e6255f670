#ifndef QELTCLI_CSVREADER_H
#define QELTCLI_CSVREADER_H

#include <csv.h>

#include <cstddef>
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

// Reads RFC 4180 CSV (fields separated by a comma, a semicolon or a tab,
// double-quoted fields that may hold the separator, doubled quotes and line
// breaks) record by record. Spaces are kept
// as they are, blank lines are skipped and a UTF-8 byte-order mark at the
// start is dropped. Lines end with LF or CRLF; a carriage return outside
// quotes that no line feed follows is refused, as are NUL bytes, UTF-16 and
// UTF-32 text and input beyond the limits below. Every error is a Failure
// naming the line (and the field or the character on it).
class CsvReader {
public:
    // Far above any fault file (the library reads 256 bytes of a label), far
    // below the memory of a machine: a reader never holds more than a record.
    static constexpr std::size_t kMaxFieldBytes = std::size_t{1} << 20;
    static constexpr std::size_t kMaxLineBytes = std::size_t{4} << 20;
    static constexpr std::size_t kMaxRecordBytes = std::size_t{4} << 20;
    static constexpr std::size_t kMaxFields = 1024;

    // The separator, or kFromFirstLine: the first comma, semicolon or tab
    // outside quotes on the first line (a comma when it has none).
    static constexpr char kFromFirstLine = '\0';
    CsvReader(std::istream& in, std::string name, char delimiter = kFromFirstLine);
    ~CsvReader();
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // The next record; false at the end of the input.
    bool next(CsvRecord& record);

private:
    static void onField(void* data, std::size_t length, void* self) noexcept;
    static void onRecordEnd(int terminator, void* self) noexcept;
    void addField(const char* data, std::size_t length);
    void feedBlock();
    // The bytes to skip: a UTF-8 byte-order mark; other encodings throw.
    std::size_t skipByteOrderMark(const char* data, std::size_t size);
    void setDelimiter(const char* data, const char* end);
    // Parses bytes up to and including the first line feed or carriage return.
    void feedPiece(const char* data, std::size_t size);
    void parse(const char* data, std::size_t size);
    void checkPending() const;
    void finish();
    // The line on which the field that the parser holds, not yet ended, starts.
    long pendingFieldLine() const;
    // "FILE: line N" and "FILE: line N, column C", for messages.
    std::string at(long line) const;
    std::string at(long line, std::size_t column) const;

    std::istream& m_in;
    std::string m_name;
    csv_parser m_parser;
    char m_delimiter;
    std::vector<char> m_block;
    // The line of the next byte to parse, from 1, and the bytes of it parsed before.
    long m_line = 1;
    std::size_t m_lineBytes = 0;
    bool m_started = false;
    bool m_finished = false;
    // The last record ended on a carriage return: a line feed must come next.
    bool m_afterCarriageReturn = false;
    // Set inside the parser's callbacks, thrown once it returns.
    bool m_outOfMemory = false;
    std::string m_problem;
    CsvRecord m_current;
    std::size_t m_currentBytes = 0;
    std::deque<CsvRecord> m_ready;
};

}  // namespace qeltcli

#endif
