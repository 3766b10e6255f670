#include "Credentials.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Failure.h"

namespace qeltcli {

namespace {

// The first line of the file. A folder, a file that cannot be read or an
// empty first line is an error: an empty password would go on without a word.
std::string passwordIn(const std::string& file) {
    const auto cannotRead = [&](const std::string& cause) {
        return Failure(kExitUsage, "cannot read the password file " + file + ": " + cause);
    };
    std::error_code ignored;
    if (std::filesystem::is_directory(file, ignored)) {
        throw cannotRead("it is a folder");
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw cannotRead(std::strerror(errno));
    }
    std::string password;
    std::getline(in, password);
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    if (password.empty()) {
        throw Failure(kExitUsage, "the password file " + file + " holds no password: its first line is empty");
    }
    return password;
}

}  // namespace

Credentials readCredentials(const std::string& user, const std::string& passwordFile) {
    Credentials credentials;
    credentials.user = user;
    if (!passwordFile.empty()) {
        credentials.password = passwordIn(passwordFile);
    } else if (const char* value = std::getenv(kPasswordVariable)) {
        credentials.password = value;
    }
    return credentials;
}

}  // namespace qeltcli
