/*
 * Prepares databases for the benchmark, either by running one SQL statement on a connection opened
 * just for it or by starting another program and waiting for it. The SQL helpers report failure by
 * throwing, while runProgram folds every kind of failure into false.
 */
#include "Load.h"

#include <spawn.h>
#include <sys/wait.h>

#include "qelt_sqlite3.h"

#include <memory>
#include <stdexcept>

// POSIX leaves this declaration to the program; it passes the caller's environment on to the
// child.
extern char** environ;

namespace qeltbench {

namespace {

struct Closer {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
void exec(sqlite3* db, const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
}

void execOn(const std::string& database, const std::string& sql) {
    sqlite3* raw = nullptr;
    // Without the create flag, a mistyped path is an error instead of a new empty database.
    const int rc = sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    std::unique_ptr<sqlite3, Closer> db(raw);
    if (rc != SQLITE_OK) {
        throw std::runtime_error("cannot open " + database);
    }
    exec(db.get(), sql);
}

}  // namespace

void analyze(const std::string& database) { execOn(database, "ANALYZE"); }

void dropSamples(const std::string& database) { execOn(database, "DROP TABLE IF EXISTS sqlite_stat4"); }

// The first argument is the program's path, which posix_spawn does not look up in PATH, so the
// list must not be empty. A child ended by a signal counts as a failure.
bool runProgram(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    // The argument array has to end with a null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace qeltbench
