/*
 * Tells from the file system and the first 16 bytes whether a path can be an SQLite database,
 * without opening it through SQLite. The tests run from the general to the particular, so that the
 * Failure names the nearest cause.
 */
#include "SqliteFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Failure.h"

namespace qeltcli {

void checkSqliteFile(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) {
        throw Failure(kExitFailed, "no such database file: " + path);
    }
    // Some platforms let a folder be opened as a stream, and it would then be reported as an empty
    // file.
    if (fs::is_directory(status)) {
        throw Failure(kExitFailed, path + " is a folder, not a database file");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Failure(kExitFailed, "cannot read " + path + ": " + std::strerror(errno));
    }
    // Every SQLite database file starts with these 16 bytes.
    static const char kMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    char header[sizeof kMagic] = {};
    in.read(header, sizeof header);
    if (in.gcount() == 0) {
        throw Failure(kExitFailed, path + " is not an SQLite database: the file is empty");
    }
    // A file of 1 to 15 bytes fails on the count alone, before its bytes are compared.
    if (in.gcount() != sizeof header || std::memcmp(header, kMagic, sizeof kMagic) != 0) {
        throw Failure(kExitFailed, path + " is not an SQLite database");
    }
}

}  // namespace qeltcli
