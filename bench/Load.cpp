#include "Load.h"

#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace qelt_bench {

namespace {

struct Closer {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
struct Finalizer {
    void operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;

void exec(sqlite3* db, const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
}

Statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
    return Statement(raw);
}

void bindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

void step(sqlite3* db, sqlite3_stmt* stmt) {
    if (sqlite3_step(stmt) != SQLITE_DONE) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
    sqlite3_reset(stmt);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

double loadDirect(const std::string& database, const std::string& schemaFile, const std::vector<FaultRow>& rows) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open(database.c_str(), &raw);
    std::unique_ptr<sqlite3, Closer> db(raw);
    if (rc != SQLITE_OK) {
        throw std::runtime_error("cannot create " + database);
    }
    exec(db.get(), readFile(schemaFile));
    const auto start = std::chrono::steady_clock::now();
    exec(db.get(), "BEGIN");
    Statement fault = prepare(db.get(),
                              "INSERT INTO FAULT (FAUID, FAULIB, FAUTYPE, FAUSTAT, FAUPOS, FAUHELP, FAUCODEECU, "
                              "FAUCODEMETHOD) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    Statement link = prepare(db.get(), "INSERT INTO I_ECUFAU (ECUID, FAUID) VALUES (?, ?)");
    long long id = 0;
    for (const FaultRow& row : rows) {
        ++id;
        sqlite3_bind_int64(fault.get(), 1, id);
        bindText(fault.get(), 2, row.label);
        sqlite3_bind_int(fault.get(), 3, row.type);
        sqlite3_bind_int(fault.get(), 4, row.status);
        bindText(fault.get(), 5, row.position);
        bindText(fault.get(), 6, row.help);
        bindText(fault.get(), 7, row.raw);
        bindText(fault.get(), 8, row.method);
        step(db.get(), fault.get());
        sqlite3_bind_int64(link.get(), 1, row.ecu);
        sqlite3_bind_int64(link.get(), 2, id);
        step(db.get(), link.get());
    }
    exec(db.get(), "COMMIT");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool runProgram(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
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

}  // namespace qelt_bench
