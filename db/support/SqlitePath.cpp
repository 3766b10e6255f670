/*
 * Turns a caller's path into the name SQLite opens, checks what stands at that name, and words the
 * refusals. sqliteFileName comes first, since notAFile expects its UTF-8 result; shown is used
 * only as text in the messages.
 */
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
        // "file:a.db" becomes "./file:a.db": the same file in the working directory, without the
        // URI prefix.
        name->insert(0, "./");
    }
    return name;
}

std::optional<std::string> notAFile(const std::string& sqliteName, const std::string& shown) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The overload with an error_code does not throw. Links are followed, so a dangling link
    // counts as missing.
    const fs::file_status status = fs::status(fs::u8path(sqliteName), error);
    // A loop of links or a folder on the way that may not be searched is no missing file.
    if (status.type() == fs::file_type::none) {
        return "cannot reach " + shown + ": " + error.message();
    }
    // exists() is also false for file_type::none, so the test above has to come first, or an
    // unreachable path would be reported as missing.
    if (!fs::exists(status)) {
        return "no such database file: " + shown;
    }
    if (fs::is_directory(status)) {
        return shown + " is a folder, not a database file";
    }
    if (!fs::is_regular_file(status)) {
        return shown + " is not a regular file, so not a database file";
    }
    return std::nullopt;
}

std::string notTextOfCodePage(const std::string& shown) {
    return "cannot open " + shown + ": not text of the ANSI code page";
}

std::string notSqlite(const std::string& shown) { return shown + " is not an SQLite database"; }

std::string damagedSqlite(const std::string& shown, const char* detail) {
    return shown + " is a damaged SQLite database (cut short or overwritten): " + detail;
}

std::string lockedByWriter(const std::string& shown) {
    return shown + " is locked by a writer (an import being committed); try again";
}

std::string journalToRollBack(const std::string& shown) {
    return shown +
           " holds the journal of a write that was cut off, which only a user who may write the file can roll "
           "back: open it once with write access";
}

}  // namespace qeltdb
