/*
 * Gives CDataBase and CTable bodies that touch no database: they append to one shared call log and
 * take their outcome from one shared script. ExecQuery loads the next scripted rows into its
 * table, MoveFirst and MoveNext move a row index over them, and the getters read the row at that
 * index. All this state is global, so a test resets and fills the script before it runs the code
 * under check.
 */
#include "FakeDb.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "CDataBase.h"
#include "CTable.h"

namespace qeltdb {
class Backend {
public:
    virtual ~Backend() = default;
};
class ResultSet {
public:
    std::vector<fake::Row> rows;
};
}  // namespace qeltdb

namespace fake {

Script script;
std::vector<std::string> calls;
std::vector<std::string> queries;
int liveDatabases = 0;
int liveAllocations = 0;

namespace {
std::string text(const char* s) { return s == nullptr ? "<null>" : s; }
}  // namespace

// Leaves the two live counters alone, since they follow objects that may still exist.
void reset() {
    script = Script();
    calls.clear();
    queries.clear();
}

}  // namespace fake

using fake::calls;

// Being noexcept, a null return makes the new expression yield null without running the
// constructor. When the constructor throws, the language calls operator delete, so liveAllocations
// falls back while liveDatabases never rose.
void* CDataBase::operator new(std::size_t size) noexcept {
    calls.push_back("new");
    if (fake::script.failAllocation) {
        return nullptr;
    }
    ++fake::liveAllocations;
    return ::operator new(size, std::nothrow);
}

void CDataBase::operator delete(void* object) noexcept {
    calls.push_back("delete");
    --fake::liveAllocations;
    ::operator delete(object);
}

CDataBase::CDataBase(const char* name, const char* reserved, const char* mode) : m_modeOk(true) {
    calls.push_back("CDataBase(" + fake::text(name) + "|" + fake::text(reserved) + "|" + fake::text(mode) + ")");
    if (fake::script.throwInConstructor) {
        throw std::runtime_error("constructor");
    }
    ++fake::liveDatabases;
}

CDataBase::~CDataBase() {
    calls.push_back("~CDataBase");
    --fake::liveDatabases;
}

bool CDataBase::Connect(const char* user, const char* password, const char* reserved) {
    calls.push_back("Connect(" + fake::text(user) + "|" + fake::text(password) + "|" + fake::text(reserved) + ")");
    if (fake::script.throwInConnect) {
        throw std::runtime_error("connect");
    }
    return fake::script.connectResult;
}

bool CDataBase::Disconnect() {
    calls.push_back("Disconnect");
    return fake::script.disconnectResult;
}

CTable::CTable(CDataBase& database, const char* reserved) : m_database(database), m_row(0) {
    calls.push_back("CTable(" + fake::text(reserved) + ")");
}

CTable::~CTable() { calls.push_back("~CTable"); }

bool CTable::ExecQuery(const char* sql) {
    calls.push_back("ExecQuery");
    fake::queries.push_back(fake::text(sql));
    fake::Script& script = fake::script;
    const std::size_t n = script.execCalls++;
    const bool ok = n >= script.execResults.size() || script.execResults[n];
    m_result = std::make_unique<qeltdb::ResultSet>();
    m_row = 0;
    // A failed query uses up no rows. With execResults {false, true} and one entry in results, the
    // first call leaves an empty result and the second gets that entry.
    if (ok && script.resultsUsed < script.results.size()) {
        m_result->rows = script.results[script.resultsUsed++];
    }
    return ok;
}

bool CTable::MoveFirst() {
    calls.push_back("MoveFirst");
    m_row = 0;
    return true;
}

bool CTable::MoveNext() {
    calls.push_back("MoveNext");
    ++m_row;
    return true;
}

bool CTable::IsEof() {
    calls.push_back("IsEof");
    return !m_result || static_cast<std::size_t>(m_row) >= m_result->rows.size();
}

// Needs an earlier ExecQuery and an index on a row; at() throws past the last one. The terminator
// is written only if there is room: with length 4, "ABC" gets one and "ABCD" does not.
char* CTable::GetStringValueAt(char* buffer, int length, const char* column) {
    calls.push_back("GetString(" + fake::text(column) + "," + std::to_string(length) + ")");
    const fake::Row& row = m_result->rows.at(static_cast<std::size_t>(m_row));
    const auto it = row.find(column);
    if (it != row.end()) {
        const std::size_t room = static_cast<std::size_t>(length);
        const std::size_t n = std::min(room, it->second.size());
        std::memcpy(buffer, it->second.data(), n);
        if (n < room) {
            buffer[n] = '\0';
        }
    }
    return buffer;
}

short CTable::GetShortValueAt(short& value, const char* column) {
    calls.push_back("GetShort(" + fake::text(column) + ")");
    const fake::Row& row = m_result->rows.at(static_cast<std::size_t>(m_row));
    const auto it = row.find(column);
    if (it != row.end()) {
        // Text that does not start with a number makes stoi throw.
        value = static_cast<short>(std::stoi(it->second));
    }
    return value;
}

std::string qeltdb::lastFailure() { return fake::kLayerFailure; }
