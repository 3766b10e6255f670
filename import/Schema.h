#ifndef QELTCLI_SCHEMA_H
#define QELTCLI_SCHEMA_H

namespace qeltcli {

// The SQL that creates an empty fault database, taken from sql/schema.sql at build time.
const char* schemaSql();
// The same for a PostgreSQL database: without the clauses only SQLite knows,
// with the statements of sql/server.sql.
const char* serverSchemaSql();
// The statements of sql/server.sql alone, without their comments.
const char* serverOnlySql();

}  // namespace qeltcli

#endif
