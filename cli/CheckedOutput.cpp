/*
 * Sends what a stream is given straight to a C FILE, with no buffer of its own, and keeps the
 * errno of the first failure. Writing and flushing both report to failed(), where later errors
 * can't replace the first, and finish() turns the result into text.
 */
#include "CheckedOutput.h"

#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qeltcli {

CheckedOutput::CheckedOutput(std::ostream& out, std::FILE* file)
    : m_out(out), m_file(file), m_previous(out.rdbuf(this)) {}

CheckedOutput::~CheckedOutput() { m_out.rdbuf(m_previous); }

void CheckedOutput::failed() {
    if (m_error < 0) {
        m_error = errno;
    }
}

CheckedOutput::int_type CheckedOutput::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    // Cleared before the call, so that an older error is never recorded as the cause; a failure
    // that sets no errno leaves 0, which finish() reports as "write error".
    errno = 0;
    if (std::fputc(traits_type::to_char_type(c), m_file) == EOF) {
        failed();
        return traits_type::eof();
    }
    return c;
}

std::streamsize CheckedOutput::xsputn(const char* text, std::streamsize size) {
    errno = 0;
    const std::size_t written = std::fwrite(text, 1, static_cast<std::size_t>(size), m_file);
    if (written != static_cast<std::size_t>(size)) {
        failed();
    }
    return static_cast<std::streamsize>(written);
}

int CheckedOutput::sync() {
    errno = 0;
    if (std::fflush(m_file) != 0) {
        failed();
        return -1;
    }
    return 0;
}

std::string CheckedOutput::finish() {
    m_out.flush();
    // Called directly as well, because flush() does nothing on a stream already marked bad.
    sync();
    if (m_error < 0 && std::ferror(m_file) == 0) {
        return "";
    }
    return m_error > 0 ? std::strerror(m_error) : "write error";
}

void holdClosedStandardStreams() {
#ifndef _WIN32
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free number is fd itself: the ones before are taken.
            ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        }
    }
#endif
}

}  // namespace qeltcli
