#!/bin/sh
# The module carries the read path only: nothing of the writers, the schema,
# the SQLite layout or the CSV import, and it needs no CSV library.
set -eu
module=$1
import_code='qeltcli::(SqliteWriter|PgWriter|schemaSql|serverSchemaSql|bringToFastLayout|gatherStatistics|openWriter|createDatabase|CsvReader|FaultCsv)'
carried=$(nm -C "$module" | grep -E "$import_code" || true)
if [ -n "$carried" ]; then
  echo "the module carries import code:"
  echo "$carried" | head -n 20
  exit 1
fi
if readelf -d "$module" | grep NEEDED | grep -q libcsv; then
  echo "the module needs the CSV library"
  exit 1
fi
