/*
 * Builds the files and databases that the tests run on. The SQLite helpers open, run, prepare,
 * bind and step through owning handles and turn errors into exceptions, so a broken fixture stops
 * a test early; countRows instead reports failure as -1. createFaultDb joins these helpers into
 * one transaction over the schema file, and leaveInterruptedWrite copies a database out in the
 * middle of such a transaction.
 */
#include "Fixture.h"

#include "qelt_sqlite3.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

namespace qelttest {

namespace {

struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct Finalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Db = std::unique_ptr<sqlite3, Closer>;
using Stmt = std::unique_ptr<sqlite3_stmt, Finalizer>;

Db open(const std::string& path) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open(path.c_str(), &raw);
    // SQLite usually hands out a handle even when opening fails, and it must be closed too, so it
    // gets its owner before the result is checked.
    Db db(raw);
    if (rc != SQLITE_OK) {
        throw std::runtime_error("cannot open " + path);
    }
    return db;
}

void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The message belongs to SQLite, so it is copied before it is freed and the exception
        // carries the copy.
        const std::string message = error != nullptr ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error(message + " in: " + sql);
    }
}

void bindText(sqlite3_stmt* stmt, int index, const std::optional<std::string>& value) {
    // An empty text that is present is stored as '', not as NULL; only an absent value becomes
    // NULL. SQLITE_TRANSIENT makes SQLite take its own copy.
    if (value) {
        sqlite3_bind_text(stmt, index, value->data(), static_cast<int>(value->size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(stmt, index);
    }
}

void bindInt(sqlite3_stmt* stmt, int index, const std::optional<long long>& value) {
    if (value) {
        sqlite3_bind_int64(stmt, index, *value);
    } else {
        sqlite3_bind_null(stmt, index);
    }
}

Stmt prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    // A failed prepare leaves the statement null, so there is nothing to finalize before the
    // throw.
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
    return Stmt(raw);
}

void step(sqlite3* db, sqlite3_stmt* stmt) {
    // Fits only statements that return no rows: a row would count as an error here.
    if (sqlite3_step(stmt) != SQLITE_DONE) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
    // Resetting allows the next run but keeps the bound values, which is why absent values are
    // bound to NULL explicitly: otherwise the previous fault's text would be stored again.
    sqlite3_reset(stmt);
}

std::string fileText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error(std::string("cannot read ") + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TempDir::TempDir() {
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path();
    std::random_device random;
    // A name another test took already is skipped: creating the folder is the check.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path dir = base / ("qelt-test-" + std::to_string(random()) + "-" + std::to_string(attempt));
        // Returns false when the name exists already, which leads to another try; other errors
        // throw.
        if (fs::create_directory(dir)) {
            fs::permissions(dir, fs::perms::owner_all);
            m_path = dir.string() + static_cast<char>(fs::path::preferred_separator);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    // A destructor must not throw, so a folder that cannot be removed is left behind silently.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string schemaText() { return fileText(QELT_SCHEMA_FILE); }

std::string serverSchemaText() {
    std::string text = schemaText();
    const std::string clause = ") WITHOUT ROWID;";
    // The search resumes where the replacement begins; the new text does not contain the clause,
    // so the loop ends. Only this exact spelling is found, spacing included.
    for (std::size_t at = text.find(clause); at != std::string::npos; at = text.find(clause, at)) {
        text.replace(at, clause.size(), ");");
    }
    return text + "\n" + fileText(QELT_SERVER_SCHEMA_FILE);
}

void execSql(const std::string& path, const std::string& sql) {
    Db db = open(path);
    exec(db.get(), sql);
}

void createFaultDb(const std::string& path, const std::vector<Fault>& faults) {
    Db db = open(path);
    exec(db.get(), schemaText());
    // One transaction spares a disk sync for each insert, and a throw on the way leaves no faults
    // behind, since closing the database rolls it back.
    exec(db.get(), "BEGIN");
    // Both statements are declared after db and so are finalized before it closes; SQLite refuses
    // to close a connection that still has statements.
    Stmt fault = prepare(db.get(),
                         "INSERT INTO FAULT (FAUID, FAULIB, FAUTYPE, FAUSTAT, FAUPOS, FAUHELP, FAUCODEECU, "
                         "FAUCODEMETHOD) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    Stmt link = prepare(db.get(), "INSERT INTO I_ECUFAU (ECUID, FAUID) VALUES (?, ?)");
    long long id = 0;
    for (const Fault& f : faults) {
        // Ids follow the list from 1, so the third fault is row 3 and its link is its ECU with 3.
        // Equal faults are not merged: each entry gets a row of its own.
        ++id;
        sqlite3_bind_int64(fault.get(), 1, id);
        bindText(fault.get(), 2, f.label);
        bindInt(fault.get(), 3, f.type);
        bindInt(fault.get(), 4, f.status);
        bindText(fault.get(), 5, f.position);
        bindText(fault.get(), 6, f.help);
        bindText(fault.get(), 7, f.raw);
        bindText(fault.get(), 8, f.method);
        step(db.get(), fault.get());
        sqlite3_bind_int64(link.get(), 1, f.ecu);
        sqlite3_bind_int64(link.get(), 2, id);
        step(db.get(), link.get());
    }
    exec(db.get(), "COMMIT");
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

long long countRows(const std::string& path, const std::string& table) {
    sqlite3* db = nullptr;
    // Read-only mode does not create a missing file, so asking about one gives -1 and leaves no
    // empty database behind.
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    long long count = -1;
    // A table name cannot be a bound parameter, so it is joined into the text.
    if (sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM " + table).c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        count = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return count;
}

std::string readFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string, unlike in fileText, which throws.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void leaveInterruptedWrite(const std::string& path, const std::string& sql) {
    namespace fs = std::filesystem;
    const std::string work = path + ".writing";
    fs::copy_file(path, work, fs::copy_options::overwrite_existing);
    {
        Db db = open(work);
        // A small cache spills to the file before the end, as a large import does.
        exec(db.get(), "PRAGMA cache_size = 2; BEGIN");
        // The SQL must write, or there is no journal to copy, and must not commit, or the journal
        // is gone by then.
        exec(db.get(), sql);
        // The file and its journal as they stand: what a killed writer leaves.
        fs::copy_file(work, path, fs::copy_options::overwrite_existing);
        fs::copy_file(work + "-journal", path + "-journal", fs::copy_options::overwrite_existing);
        // Comes after both copies because it undoes the pages and removes the journal of the
        // working file; the copies at path keep the half-done state.
        exec(db.get(), "ROLLBACK");
    }
    // The block above has closed the database, so the working file is no longer in use.
    fs::remove(work);
}

}  // namespace qelttest
