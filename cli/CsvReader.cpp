#include "CsvReader.h"

#include <algorithm>
#include <new>

#include "Failure.h"

namespace qeltcli {

namespace {

// Every character is data: fields are not trimmed.
int noSpace(unsigned char /*c*/) { return 0; }

}  // namespace

CsvReader::CsvReader(std::istream& in, std::string name) : m_in(in), m_name(std::move(name)), m_parser() {
    if (csv_init(&m_parser, CSV_STRICT | CSV_STRICT_FINI) != 0) {
        throw Failure(kExitFailed, "out of memory");
    }
    csv_set_space_func(&m_parser, noSpace);
}

CsvReader::~CsvReader() { csv_free(&m_parser); }

// The callbacks run inside the C parser: no exception may leave them.
void CsvReader::onField(void* data, std::size_t length, void* self) noexcept {
    auto& reader = *static_cast<CsvReader*>(self);
    try {
        std::string field;
        if (data != nullptr) {
            field.assign(static_cast<const char*>(data), length);
        }
        // A field that ends on this line started as many lines up as it holds line feeds.
        const long breaks = static_cast<long>(std::count(field.begin(), field.end(), '\n'));
        reader.m_current.lines.push_back(reader.m_line - breaks);
        reader.m_current.fields.push_back(std::move(field));
    } catch (...) {
        reader.m_outOfMemory = true;
    }
}

void CsvReader::onRecordEnd(int /*terminator*/, void* self) noexcept {
    auto& reader = *static_cast<CsvReader*>(self);
    try {
        reader.m_ready.push_back(std::move(reader.m_current));
        reader.m_current = CsvRecord();
    } catch (...) {
        reader.m_outOfMemory = true;
    }
}

void CsvReader::malformed(long column) {
    if (csv_error(&m_parser) != CSV_EPARSE) {
        throw Failure(kExitFailed, m_name + ": out of memory");
    }
    const std::string where = m_name + ": line " + std::to_string(m_line);
    if (column == 0) {
        throw Failure(kExitFailed, where + ": a quoted field is never closed");
    }
    throw Failure(kExitFailed, where + ", character " + std::to_string(column) +
                                   ": a quote inside an unquoted field, or text after a closing quote");
}

// Parses one physical line, so that the callbacks know which line they are on.
void CsvReader::feedLine() {
    std::string line;
    if (!std::getline(m_in, line)) {
        m_finished = true;
        const int rc = csv_fini(&m_parser, onField, onRecordEnd, this);
        if (m_outOfMemory) {
            throw std::bad_alloc();
        }
        if (rc != 0) {
            malformed(0);
        }
        return;
    }
    ++m_line;
    // The byte-order mark still counts in the character column of an error.
    std::size_t skipped = 0;
    if (m_line == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) {
        skipped = 3;
        line.erase(0, skipped);
    }
    if (!m_in.eof()) {
        line += '\n';
    }
    const std::size_t parsed = csv_parse(&m_parser, line.data(), line.size(), onField, onRecordEnd, this);
    if (m_outOfMemory) {
        throw std::bad_alloc();
    }
    if (parsed != line.size()) {
        malformed(static_cast<long>(skipped + parsed) + 1);
    }
}

bool CsvReader::next(CsvRecord& record) {
    while (m_ready.empty() && !m_finished) {
        feedLine();
    }
    if (m_ready.empty()) {
        return false;
    }
    record = std::move(m_ready.front());
    m_ready.pop_front();
    return true;
}

}  // namespace qeltcli
