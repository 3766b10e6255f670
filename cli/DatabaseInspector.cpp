#include "DatabaseInspector.h"

#include <algorithm>
#include <vector>

#include "CDataBase.h"
#include "CTable.h"
#include "Engine.h"
#include "Failure.h"
#include "Lookup.h"

namespace qeltcli {

DatabaseInspector::DatabaseInspector(const Engine& engine, const Credentials& credentials)
    : m_shown(engine.shown()), m_database(new CDataBase(engine.name().c_str(), "", "STANDARD")) {
    // The class's own operator new gives null rather than throw when memory runs out.
    if (!m_database) {
        throw Failure(kExitFailed, "cannot open " + m_shown + ": out of memory", Cause::Unreachable);
    }
    if (!m_database->Connect(credentials.user.c_str(), credentials.password.c_str(), nullptr)) {
        throw Failure(kExitFailed, engine.cannotOpen(), Cause::Unreachable);
    }
}

DatabaseInspector::~DatabaseInspector() { m_database->Disconnect(); }

void DatabaseInspector::checkTables() {
    CTable table(*m_database, "");
    const bool ok = table.ExecQuery(
                        "SELECT FAUID, FAULIB, FAUTYPE, FAUSTAT, FAUPOS, FAUHELP, FAUCODEECU, FAUCODEMETHOD "
                        "FROM FAULT WHERE 1 = 0") &&
                    table.ExecQuery("SELECT ECUID, FAUID FROM I_ECUFAU WHERE 1 = 0");
    if (!ok) {
        throw Failure(kExitFailed,
                      m_shown + " is not a fault database: no FAULT and I_ECUFAU tables with their columns",
                      Cause::NotFaultDatabase);
    }
}

std::set<std::string> DatabaseInspector::codesWithEmptyLabel(long ecuId, bool raw) {
    // Only the validated ECU number enters the SQL text; the codes are compared here.
    const std::string sql = std::string("SELECT f.") + (raw ? "FAUCODEECU" : "FAUCODEMETHOD") +
                            " AS CODE FROM FAULT f, I_ECUFAU e WHERE e.ECUID = " + std::to_string(ecuId) +
                            " AND e.FAUID = f.FAUID AND COALESCE(f.FAULIB, '') = ''";
    CTable table(*m_database, "");
    if (!table.ExecQuery(sql.c_str())) {
        throw Failure(kExitFailed, "the query on " + m_shown + " failed");
    }
    // Whole codes, as the lookup compares them. The layer writes a code's
    // bytes, which may hold NULs, and a NUL after them when there is room;
    // read over two different fillings, the bytes differ from just past that
    // NUL on. Where they never differ, the code is longer than any asked for;
    // where they differ from the start, it is NULL.
    const std::size_t room = longestCode(raw ? Interface::Raw : Interface::CApi) + 2;
    std::set<std::string> codes;
    std::vector<char> first(room);
    std::vector<char> second(room);
    for (table.MoveFirst(); !table.IsEof(); table.MoveNext()) {
        std::fill(first.begin(), first.end(), '\x01');
        std::fill(second.begin(), second.end(), '\x02');
        table.GetStringValueAt(first.data(), static_cast<int>(room), "CODE");
        table.GetStringValueAt(second.data(), static_cast<int>(room), "CODE");
        const auto differ = std::mismatch(first.begin(), first.end(), second.begin()).first;
        if (differ != first.begin() && differ != first.end()) {
            codes.emplace(first.data(), static_cast<std::size_t>(differ - first.begin()) - 1);
        }
    }
    return codes;
}

}  // namespace qeltcli
