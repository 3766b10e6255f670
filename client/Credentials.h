#ifndef QELTCLI_CREDENTIALS_H
#define QELTCLI_CREDENTIALS_H

#include <string>

namespace qeltcli {

// The account a server backend connects with. SQLite ignores both.
struct Credentials {
    std::string user;
    std::string password;
};

// Environment variable that may hold the password.
constexpr const char* kPasswordVariable = "QELT_PASSWORD";

// The password comes from passwordFile when one is named (its first line,
// which must not be empty), otherwise from QELT_PASSWORD, otherwise it is
// empty. Never from an argument.
Credentials readCredentials(const std::string& user, const std::string& passwordFile);

}  // namespace qeltcli

#endif
