#ifndef QELTCLI_CHECKEDOUTPUT_H
#define QELTCLI_CHECKEDOUTPUT_H

#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string>

namespace qeltcli {

// Standard output as the tool writes it: through the C stream, as before,
// but the first write that fails is remembered with its cause, where
// std::ostream keeps only a bad bit and errno is long overwritten.
class CheckedOutput : public std::streambuf {
public:
    // Takes the place of out's buffer until destroyed.
    CheckedOutput(std::ostream& out, std::FILE* file);
    ~CheckedOutput() override;
    CheckedOutput(const CheckedOutput&) = delete;
    CheckedOutput& operator=(const CheckedOutput&) = delete;

    // Flushes everything written so far; the cause of the first write that
    // failed ("No space left on device"), or an empty text when all went out.
    std::string finish();

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize size) override;
    int sync() override;

private:
    void failed();

    std::ostream& m_out;
    std::FILE* m_file;
    std::streambuf* m_previous;
    // errno of the first failure, -1 while none failed.
    int m_error = -1;
};

// Keeps a standard stream (0, 1, 2) that the caller closed taken by the null
// device, opened so that reading or writing it fails: a file the tool opens
// later never gets its number, and output meant for it never lands in a database.
void holdClosedStandardStreams();

}  // namespace qeltcli

#endif
