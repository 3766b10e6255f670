/*
 * Turns a fault CSV file into rows through a chain in which each stage pulls from the one before:
 * a buffer over the file, an optional iconv conversion to UTF-8, the CSV reader, and the column
 * mapping made from the header. The constructor builds the chain in that order and uses up the
 * header record, so next() gives data rows only. Failures thrown inside a buffer cross the streams
 * because these rethrow on badbit. Progress is measured on the file's own bytes, ahead of any
 * conversion.
 */
#include "CsvSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Failure.h"
#include "Interruption.h"

#ifdef _WIN32
#include <fstream>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#if __has_include(<iconv.h>)
#include <iconv.h>
#define QELT_HAS_ICONV 1
#endif

namespace qeltcli {

namespace {

#ifdef QELT_HAS_ICONV

// Reads a file in another encoding as UTF-8, through iconv. Bytes that are
// not text of that encoding end the import, naming the line they are on.
class Utf8Converter final : public std::streambuf {
public:
    Utf8Converter(std::istream& in, const std::string& encoding, std::string name)
        : m_in(in),
          m_encoding(encoding),
          m_name(std::move(name)),
          m_convert(iconv_open("UTF-8", encoding.c_str())),
          m_input(kBytes),
          m_output(kBytes * kMaxGrowth) {
        // iconv_open's error value is (iconv_t)-1, a cast that cannot be avoided.
        if (m_convert == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr)
            // Throwing from the constructor means the destructor does not run, so iconv_close is
            // never given the error value.
            throw Failure(kExitUsage, "--encoding " + encoding +
                                          ": not an encoding this system converts (iconv --list lists them)");
        }
    }
    ~Utf8Converter() override { iconv_close(m_convert); }
    Utf8Converter(const Utf8Converter&) = delete;
    Utf8Converter& operator=(const Utf8Converter&) = delete;

protected:
    int_type underflow() override {
        // One conversion may make no output, for instance when only part of a character has
        // arrived, so it repeats until there is a character or the input ends.
        while (gptr() == egptr()) {
            if (!convert()) {
                return traits_type::eof();
            }
        }
        return traits_type::to_int_type(*gptr());
    }

private:
    static constexpr std::size_t kBytes = std::size_t{64} << 10;
    // A byte of a single-byte encoding becomes at most four of UTF-8.
    static constexpr std::size_t kMaxGrowth = 4;

    // Converts what input is there, reading more first; false at the end.
    bool convert() {
        // With a full buffer the read is skipped: a request for zero bytes would give got == 0 and
        // be taken for the end of the file.
        if (!m_ended && m_pending < m_input.size()) {
            m_in.read(m_input.data() + m_pending, static_cast<std::streamsize>(m_input.size() - m_pending));
            if (m_in.bad()) {
                throw Failure(kExitFailed, "cannot read " + m_name + ": " + std::strerror(errno));
            }
            const auto got = static_cast<std::size_t>(m_in.gcount());
            m_ended = got == 0;
            m_pending += got;
        }
        if (m_pending == 0) {
            return false;
        }
        char* in = m_input.data();
        std::size_t inLeft = m_pending;
        char* out = m_output.data();
        std::size_t outLeft = m_output.size();
        const std::size_t rc = iconv(m_convert, &in, &inLeft, &out, &outLeft);
        // Saved at once, because later library calls may change errno.
        const int error = errno;
        const auto made = static_cast<std::size_t>(out - m_output.data());
        // Counted in the output, because in the input a 0x0A byte need not be a line feed: in
        // UTF-16LE, U+010A is the bytes 0A 01.
        m_lines += std::count(m_output.data(), out, '\n');
        // Bad bytes behind good ones do not throw yet: the good text is handed out first, and the
        // next call starts at the bad bytes and makes nothing. EINVAL means a character cut short,
        // which is an error only once no more input can complete it.
        if (rc == static_cast<std::size_t>(-1) && made == 0 && (error == EILSEQ || (error == EINVAL && m_ended))) {
            throw Failure(kExitFailed, m_name + ": line " + std::to_string(m_lines + 1) + ": bytes that are not " +
                                           m_encoding + " text (--encoding " + m_encoding + ")");
        }
        // The unconverted rest moves to the front and the next read appends to it. With 41 00 42
        // in UTF-16LE, "A" comes out and 42 waits for its second byte.
        std::memmove(m_input.data(), in, inLeft);
        m_pending = inLeft;
        setg(m_output.data(), m_output.data(), out);
        return true;
    }

    std::istream& m_in;
    std::string m_encoding;
    std::string m_name;
    iconv_t m_convert;
    std::vector<char> m_input;
    std::vector<char> m_output;
    // Bytes read and not yet converted, at the start of m_input.
    std::size_t m_pending = 0;
    bool m_ended = false;
    long m_lines = 0;
};

#endif

#ifndef _WIN32

// Reads a file or a pipe. A read that a signal cuts short ends the import
// when the signal asked for that, where std::filebuf would wait on for input.
class FileReader final : public std::streambuf {
public:
    // Takes ownership of fd, which the destructor closes.
    FileReader(int fd, std::string name) : m_fd(fd), m_name(std::move(name)), m_buffer(kBytes) {}
    ~FileReader() override { ::close(m_fd); }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

protected:
    int_type underflow() override {
        for (;;) {
            const ssize_t got = ::read(m_fd, m_buffer.data(), m_buffer.size());
            if (got >= 0) {
                // At the end this sets an empty area, so seekoff has no unread bytes to subtract.
                setg(m_buffer.data(), m_buffer.data(), m_buffer.data() + got);
                return got == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
            }
            if (errno != EINTR) {
                throw Failure(kExitFailed, "cannot read " + m_name + ": " + std::strerror(errno));
            }
            // Returns when the signal did not ask for an end, and the read is then tried again.
            throwIfInterrupted();
        }
    }

    // Only the position, for the share read; -1 for a pipe.
    pos_type seekoff(off_type offset, std::ios::seekdir way, std::ios::openmode /*which*/) override {
        const off_t at = offset == 0 && way == std::ios::cur ? ::lseek(m_fd, 0, SEEK_CUR) : -1;
        // The descriptor is ahead of the reader by what is still buffered: after a read of 65536
        // bytes with 65000 unread, the position is 536.
        return at < 0 ? pos_type(off_type(-1)) : pos_type(at - (egptr() - gptr()));
    }

private:
    static constexpr std::size_t kBytes = std::size_t{64} << 10;
    int m_fd;
    std::string m_name;
    std::vector<char> m_buffer;
};

#endif

// The file's bytes; its Failures reach the reader rather than a bad stream.
std::unique_ptr<std::streambuf> openFile(const std::string& path) {
#ifdef _WIN32
    auto file = std::make_unique<std::filebuf>();
    // Binary mode keeps CRLF as it stands in the file, for CsvReader to judge.
    if (file->open(path, std::ios::in | std::ios::binary) == nullptr) {
        throw Failure(kExitFailed, "cannot read " + path + ": " + std::strerror(errno));
    }
    return file;
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw Failure(kExitFailed, "cannot read " + path + ": " + std::strerror(errno));
    }
    return std::make_unique<FileReader>(fd, path);
#endif
}

}  // namespace

char delimiterFrom(const std::string& text) {
    if (text == "," || text == ";" || text == "\t") {
        return text[0];
    }
    if (text == "tab") {
        return '\t';
    }
    throw Failure(kExitUsage, "--delimiter \"" + text + "\": the separator is \",\", \";\" or tab");
}

CsvSource::CsvSource(const std::string& path, const CsvSettings& settings) : m_path(path) {
    std::error_code ignored;
    // Tested first because on POSIX a folder opens for reading and fails only at the first read.
    // An error here counts as "not a folder", and openFile then reports why the path cannot be
    // read.
    if (std::filesystem::is_directory(path, ignored)) {
        throw Failure(kExitFailed, path + " is a folder, not a CSV file");
    }
    m_fileBuffer = openFile(path);
    m_file = std::make_unique<std::istream>(m_fileBuffer.get());
    // A stream catches what its buffer throws and sets badbit; with this mask it rethrows the
    // original exception, so the Failure keeps its message.
    m_file->exceptions(std::ios::badbit);
    if (std::filesystem::is_regular_file(path, ignored)) {
        m_size = static_cast<double>(std::filesystem::file_size(path, ignored));
    }
    std::istream* in = m_file.get();
    if (!settings.encoding.empty()) {
#ifdef QELT_HAS_ICONV
        m_converter = std::make_unique<Utf8Converter>(*m_file, settings.encoding, path);
        m_converted = std::make_unique<std::istream>(m_converter.get());
        m_converted->exceptions(std::ios::badbit);
        in = m_converted.get();
#else
        throw Failure(kExitUsage, "--encoding: this build of qelt converts no encodings; save the file as UTF-8");
#endif
    }
    m_reader = std::make_unique<CsvReader>(*in, path, settings.delimiter);
    // The first record is the header, so this fails for an empty file or one of blank lines only.
    if (!m_reader->next(m_record)) {
        throw Failure(kExitFailed, path + ": no header row");
    }
    m_columns.emplace(m_record, path);
}

// Members are destroyed in reverse order of declaration, so the reader goes before the streams it
// refers to, and the converter before the file beneath it.
CsvSource::~CsvSource() = default;

bool CsvSource::next(FaultRow& row) {
    // At the end m_record keeps the last row, so mark() and fieldPlace() still refer to that one.
    if (!m_reader->next(m_record)) {
        return false;
    }
    row = m_columns->row(m_record);
    return true;
}

double CsvSource::shareRead() const {
    // Covers a pipe, whose size stays -1, and an empty file, which would divide by zero.
    if (m_size <= 0) {
        return -1;
    }
    // Asks the file's buffer, not the converter, since m_size counts unconverted bytes. Blocks are
    // read ahead, so the share can run ahead of the rows handed out: 65536 bytes taken of 262144
    // give 0.25 even at the first row.
    const std::streamoff at = m_fileBuffer->pubseekoff(0, std::ios::cur, std::ios::in);
    return at < 0 ? -1 : static_cast<double>(at) / m_size;
}

}  // namespace qeltcli
