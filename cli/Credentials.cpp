/*
 * Pairs the given user with a password: the first line of the password file, less a trailing
 * carriage return, or the environment variable when no file is named. An unreadable file throws
 * and never falls back to the variable.
 */
#include "Credentials.h"

#include <cstdlib>
#include <fstream>

#include "Failure.h"

namespace qeltcli {

Credentials readCredentials(const std::string& user, const std::string& passwordFile) {
    Credentials credentials;
    credentials.user = user;
    if (!passwordFile.empty()) {
        std::ifstream in(passwordFile, std::ios::binary);
        if (!in) {
            throw Failure(kExitUsage, "cannot read the password file " + passwordFile);
        }
        std::getline(in, credentials.password);
        if (!credentials.password.empty() && credentials.password.back() == '\r') {
            credentials.password.pop_back();
        }
    } else if (const char* value = std::getenv(kPasswordVariable)) {
        credentials.password = value;
    }
    return credentials;
}

}  // namespace qeltcli
