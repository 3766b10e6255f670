/*
 * Holds one database connection for the life of the object: the constructor opens it, checkTables
 * queries over it and the destructor closes it. Each step that fails throws a Failure whose cause
 * tells an unreachable database from one without fault tables.
 */
#include "DatabaseInspector.h"
#include "FaultTables.h"

#include "CDataBase.h"
#include "CTable.h"
#include "Engine.h"
#include "Failure.h"

namespace qeltcli {

DatabaseInspector::DatabaseInspector(const Engine& engine, const Credentials& credentials)
    : m_shown(engine.shown()), m_database(new CDataBase(engine.name().c_str(), "", "STANDARD")) {
    // The class's own operator new gives null rather than throw when memory runs out.
    if (!m_database) {
        throw Failure(kExitFailed, "cannot open " + m_shown + ": out of memory", Cause::Unreachable);
    }
    // When this throws, the destructor does not run, so Disconnect is called only after a
    // successful Connect; the unique_ptr still frees the object.
    if (!m_database->Connect(credentials.user.c_str(), credentials.password.c_str(), nullptr)) {
        throw Failure(kExitFailed, engine.cannotOpen(), Cause::Unreachable);
    }
}

DatabaseInspector::~DatabaseInspector() { m_database->Disconnect(); }

void DatabaseInspector::checkTables() {
    CTable table(*m_database, "");
    // WHERE 1 = 0 matches no row, so the queries test only that the tables and columns exist.
    const bool ok = table.ExecQuery(
                        "SELECT FAUID, FAULIB, FAUTYPE, FAUSTAT, FAUPOS, FAUHELP, FAUCODEECU, FAUCODEMETHOD "
                        "FROM FAULT WHERE 1 = 0") &&
                    table.ExecQuery("SELECT ECUID, FAUID FROM I_ECUFAU WHERE 1 = 0");
    if (!ok) {
        throw Failure(kExitFailed, qeltdb::notFaultDatabase(m_shown, qeltdb::kNoFaultColumns), Cause::NotFaultDatabase);
    }
}

}  // namespace qeltcli
