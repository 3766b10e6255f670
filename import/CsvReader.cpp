#include "CsvReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "Failure.h"

namespace qeltcli {

namespace {

// Every character is data: fields are not trimmed.
int noSpace(unsigned char /*c*/) { return 0; }

// Bytes read at a time, and so by how much the parser's field may pass a
// limit before the check after each block of it notices.
constexpr std::size_t kBlockBytes = std::size_t{64} << 10;

long lineBreaks(const char* data, std::size_t size) {
    return data == nullptr ? 0 : static_cast<long>(std::count(data, data + size, '\n'));
}

std::string mebibytes(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// The byte-order marks of the other Unicode encodings. A UTF-32 mark starts
// as a UTF-16 one does, so it is tried first.
struct ByteOrderMark {
    const char* bytes;
    std::size_t size;
    const char* encoding;
};
constexpr ByteOrderMark kForeignMarks[] = {
    {"\xFF\xFE\x00\x00", 4, "UTF-32"},
    {"\x00\x00\xFE\xFF", 4, "UTF-32"},
    {"\xFF\xFE", 2, "UTF-16"},
    {"\xFE\xFF", 2, "UTF-16"},
};
constexpr const char kUtf8Mark[] = "\xEF\xBB\xBF";

}  // namespace

CsvReader::CsvReader(std::istream& in, std::string name, char delimiter)
    : m_in(in), m_name(std::move(name)), m_parser(), m_delimiter(delimiter), m_block(kBlockBytes) {
    if (csv_init(&m_parser, CSV_STRICT | CSV_STRICT_FINI) != 0) {
        throw Failure(kExitFailed, "out of memory");
    }
    csv_set_space_func(&m_parser, noSpace);
}

CsvReader::~CsvReader() { csv_free(&m_parser); }

std::string CsvReader::at(long line) const { return m_name + ": line " + std::to_string(line); }

std::string CsvReader::at(long line, std::size_t column) const {
    return at(line) + ", column " + std::to_string(column);
}

// The callbacks run inside the C parser: no exception may leave them, and a
// problem they find is thrown once it returns.
void CsvReader::onField(void* data, std::size_t length, void* self) noexcept {
    auto& reader = *static_cast<CsvReader*>(self);
    try {
        reader.addField(static_cast<const char*>(data), length);
    } catch (...) {
        reader.m_outOfMemory = true;
    }
}

void CsvReader::onRecordEnd(int terminator, void* self) noexcept {
    auto& reader = *static_cast<CsvReader*>(self);
    reader.m_afterCarriageReturn = terminator == '\r';
    try {
        reader.m_ready.push_back(std::move(reader.m_current));
        reader.m_current = CsvRecord();
        reader.m_currentBytes = 0;
    } catch (...) {
        reader.m_outOfMemory = true;
    }
}

void CsvReader::addField(const char* data, std::size_t length) {
    if (!m_problem.empty()) {
        return;
    }
    // A field that ends on this line started as many lines up as it holds line feeds.
    const long line = m_line - lineBreaks(data, length);
    const std::size_t column = m_current.fields.size() + 1;
    m_currentBytes += length;
    if (length > kMaxFieldBytes) {
        m_problem = at(line, column) + ": a field longer than " + mebibytes(kMaxFieldBytes);
    } else if (column > kMaxFields) {
        m_problem = at(m_current.line()) + ": a record of more than " + std::to_string(kMaxFields) + " fields";
    } else if (m_currentBytes > kMaxRecordBytes) {
        m_problem = at(m_current.line()) + ": a record longer than " + mebibytes(kMaxRecordBytes);
    } else {
        m_current.lines.push_back(line);
        m_current.fields.emplace_back(data != nullptr ? data : "", length);
    }
}

// csv.h declares the parser's buffer, which holds the field read so far.
long CsvReader::pendingFieldLine() const {
    return m_line - lineBreaks(reinterpret_cast<const char*>(m_parser.entry_buf), m_parser.entry_pos);
}

// The field the parser is still reading counts against the limits too: an
// unclosed quote would otherwise take in the rest of the file.
void CsvReader::checkPending() const {
    const std::size_t pending = m_parser.entry_pos;
    if (pending > kMaxFieldBytes) {
        throw Failure(kExitFailed, at(pendingFieldLine(), m_current.fields.size() + 1) + ": a field longer than " +
                                       mebibytes(kMaxFieldBytes));
    }
    if (m_currentBytes + pending > kMaxRecordBytes) {
        const long line = m_current.fields.empty() ? pendingFieldLine() : m_current.line();
        throw Failure(kExitFailed, at(line) + ": a record longer than " + mebibytes(kMaxRecordBytes));
    }
}

void CsvReader::parse(const char* data, std::size_t size) {
    const std::size_t parsed = csv_parse(&m_parser, data, size, onField, onRecordEnd, this);
    if (m_outOfMemory) {
        throw std::bad_alloc();
    }
    if (!m_problem.empty()) {
        throw Failure(kExitFailed, m_problem);
    }
    if (parsed != size) {
        if (csv_error(&m_parser) != CSV_EPARSE) {
            throw Failure(kExitFailed, m_name + ": out of memory");
        }
        throw Failure(kExitFailed, at(m_line) + ", character " + std::to_string(m_lineBytes + parsed + 1) +
                                       ": a quote inside an unquoted field, or text after a closing quote");
    }
}

void CsvReader::feedPiece(const char* data, std::size_t size) {
    if (m_afterCarriageReturn) {
        m_afterCarriageReturn = false;
        if (*data != '\n') {
            throw Failure(kExitFailed, at(m_line) +
                                           ": a carriage return without a line feed after it, outside quotes (lines "
                                           "end with LF or CRLF; a field that holds a carriage return is quoted)");
        }
    }
    const bool endsLine = data[size - 1] == '\n';
    if (m_lineBytes + size - (endsLine ? 1 : 0) > kMaxLineBytes) {
        throw Failure(kExitFailed, at(m_line) + " is longer than " + mebibytes(kMaxLineBytes));
    }
    if (const void* nul = std::memchr(data, '\0', size)) {
        if (m_line == 1) {
            throw Failure(kExitFailed,
                          m_name +
                              " is not UTF-8 text: its first line holds NUL bytes, as UTF-16 and "
                              "UTF-32 text do; save it as UTF-8, or name its encoding with --encoding (UTF-16LE, ...)");
        }
        // The bytes before it, so that the field it is in is the one being read.
        parse(data, static_cast<std::size_t>(static_cast<const char*>(nul) - data));
        throw Failure(kExitFailed, at(m_line, m_current.fields.size() + 1) +
                                       ": a NUL byte, which no text holds (the file must "
                                       "be UTF-8 text)");
    }
    parse(data, size);
    if (endsLine) {
        ++m_line;
        m_lineBytes = 0;
    } else {
        m_lineBytes += size;
    }
    checkPending();
}

// The encoding shows at the start of the file.
std::size_t CsvReader::skipByteOrderMark(const char* data, std::size_t size) {
    for (const ByteOrderMark& mark : kForeignMarks) {
        if (size >= mark.size && std::memcmp(data, mark.bytes, mark.size) == 0) {
            throw Failure(kExitFailed, m_name + " is " + mark.encoding + " text (it starts with a " + mark.encoding +
                                           " byte-order mark); save it as UTF-8, or read it with --encoding " +
                                           mark.encoding);
        }
    }
    const std::size_t utf8Mark = sizeof kUtf8Mark - 1;
    if (size >= utf8Mark && std::memcmp(data, kUtf8Mark, utf8Mark) == 0) {
        // It still counts in the character column of an error.
        m_lineBytes = utf8Mark;
        return utf8Mark;
    }
    return 0;
}

void CsvReader::setDelimiter(const char* data, const char* end) {
    bool quoted = false;
    for (const char* c = data; m_delimiter == kFromFirstLine && c != end && *c != '\n'; ++c) {
        if (*c == '"') {
            quoted = !quoted;
        } else if (!quoted && (*c == ',' || *c == ';' || *c == '\t')) {
            m_delimiter = *c;
        }
    }
    if (m_delimiter == kFromFirstLine) {
        m_delimiter = ',';
    }
    csv_set_delim(&m_parser, static_cast<unsigned char>(m_delimiter));
}

void CsvReader::feedBlock() {
    m_in.read(m_block.data(), static_cast<std::streamsize>(m_block.size()));
    const auto size = static_cast<std::size_t>(m_in.gcount());
    if (size == 0) {
        finish();
        return;
    }
    const char* data = m_block.data();
    const char* const end = data + size;
    if (!m_started) {
        m_started = true;
        data += skipByteOrderMark(data, size);
        setDelimiter(data, end);
    }
    // Pieces end at each line end, so that the callbacks know their line,
    // and a record that a carriage return ends is followed up.
    while (data != end) {
        const char* stop = std::find_if(data, end, [](char c) { return c == '\n' || c == '\r'; });
        const char* next = stop == end ? end : stop + 1;
        feedPiece(data, static_cast<std::size_t>(next - data));
        data = next;
    }
}

void CsvReader::finish() {
    if (m_in.bad()) {
        throw Failure(kExitFailed, "cannot read " + m_name + ": " + std::strerror(errno));
    }
    m_finished = true;
    const int rc = csv_fini(&m_parser, onField, onRecordEnd, this);
    if (m_outOfMemory) {
        throw std::bad_alloc();
    }
    if (!m_problem.empty()) {
        throw Failure(kExitFailed, m_problem);
    }
    if (rc != 0) {
        if (csv_error(&m_parser) != CSV_EPARSE) {
            throw Failure(kExitFailed, m_name + ": out of memory");
        }
        throw Failure(kExitFailed,
                      at(pendingFieldLine()) + ": a quoted field is never closed: its opening quote is on this line");
    }
}

bool CsvReader::next(CsvRecord& record) {
    while (m_ready.empty() && !m_finished) {
        feedBlock();
    }
    if (m_ready.empty()) {
        return false;
    }
    record = std::move(m_ready.front());
    m_ready.pop_front();
    return true;
}

}  // namespace qeltcli
