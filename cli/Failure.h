#ifndef QELTCLI_FAILURE_H
#define QELTCLI_FAILURE_H

#include <stdexcept>
#include <string>

namespace qeltcli {

// Exit statuses of the tool.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Ends a command: the one line printed on standard error, and the exit status.
class Failure : public std::runtime_error {
public:
    Failure(int status, const std::string& message) : std::runtime_error(message), m_status(status) {}
    int status() const { return m_status; }

private:
    int m_status;
};

}  // namespace qeltcli

#endif
