#include "SqlitePath.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include "CodePage.h"
#endif

namespace qeltdb {

std::optional<std::string> sqliteFileName(const std::string& path) {
#ifdef _WIN32
    std::optional<std::string> name = utf8FromAnsi(path);
#else
    std::optional<std::string> name = path;
#endif
    // SQLite takes a name that starts with "file:" as a URI when URIs are on.
    if (name && name->rfind("file:", 0) == 0) {
        name->insert(0, "./");
    }
    return name;
}

bool isRegularFile(const std::string& sqliteName) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::u8path(sqliteName), error);
}

}  // namespace qeltdb
