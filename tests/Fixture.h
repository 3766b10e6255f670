#ifndef QELT_TEST_FIXTURE_H
#define QELT_TEST_FIXTURE_H

#include <optional>
#include <string>
#include <vector>

namespace qelttest {

// A fresh folder under the system's temporary directory, removed with its
// contents at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, ending in a separator.
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + name; }

private:
    std::string m_path;
};

// One fault linked to one ECU. An absent value is stored as NULL.
struct Fault {
    long ecu = 0;
    std::optional<std::string> method;
    std::optional<std::string> raw;
    std::optional<std::string> label;
    std::optional<long long> type;
    std::optional<long long> status;
    std::optional<std::string> position;
    std::optional<std::string> help;
};

// Creates an SQLite fault database from the project's schema file.
void createFaultDb(const std::string& path, const std::vector<Fault>& faults);
// Runs SQL on an SQLite database, creating the file when missing.
void execSql(const std::string& path, const std::string& sql);
std::string schemaText();
// The schema file as PostgreSQL takes it: without the clauses only SQLite
// knows, followed by the server's own file.
std::string serverSchemaText();
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);
std::string readFile(const std::string& path);
// The rows of a table of an SQLite file; -1 when it cannot be read.
long long countRows(const std::string& path, const std::string& table);
// Leaves the SQLite file at path as a writer killed half-way through sql
// leaves it: pages written, and the journal that can roll them back.
void leaveInterruptedWrite(const std::string& path, const std::string& sql);

}  // namespace qelttest

#endif
