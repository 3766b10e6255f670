#ifndef QELTCLI_SCHEMA_H
#define QELTCLI_SCHEMA_H

namespace qeltcli {

// The SQL that creates an empty fault database, taken from sql/schema.sql at build time.
const char* schemaSql();
// The same for a PostgreSQL database: without the clauses only SQLite knows.
const char* serverSchemaSql();

}  // namespace qeltcli

#endif
