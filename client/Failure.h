#ifndef QELTCLI_FAILURE_H
#define QELTCLI_FAILURE_H

#include <stdexcept>
#include <string>

namespace qeltcli {

// Exit statuses of the tool.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// How a line on standard error opens when the command goes on after it.
constexpr const char* kWarningOpening = "qelt: warning: ";

// What a failed command ran into, for callers that tell causes apart by
// more than the exit status (the Python module's exception classes).
enum class Cause {
    Other,
    // The database could not be opened or reached: no such file, a server that refuses.
    Unreachable,
    // It opened, but holds no fault tables, or is no SQLite database at all.
    NotFaultDatabase,
};

// Ends a command: the one line printed on standard error, and the exit status.
class Failure : public std::runtime_error {
public:
    Failure(int status, const std::string& message, Cause cause = Cause::Other)
        : std::runtime_error(message), m_status(status), m_cause(cause) {}
    int status() const { return m_status; }
    Cause cause() const { return m_cause; }

private:
    int m_status;
    Cause m_cause;
};

}  // namespace qeltcli

#endif
