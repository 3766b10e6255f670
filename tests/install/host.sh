#!/bin/sh
# Runs a host program (host_consumer.c, linked with the system's SQLite)
# and checks, in the dynamic linker's own record, that no SQLite call of the
# library or of its private SQLite binds to the host's SQLite.
# Usage: host.sh PROGRAM DATABASE CODE WORK_DIR; prints what PROGRAM prints.
set -eu
mkdir -p "$4"
"$@"
log=$4/host-bindings.log
# Every symbol bound at start, so that the record is whole whatever runs.
LD_BIND_NOW=1 LD_DEBUG=bindings "$@" >/dev/null 2>"$log"
if grep -E 'binding file [^ ]*libqelt[^ ]* \[[0-9]+\] to [^ ]*libsqlite3\.so' "$log" >&2; then
  echo "host: the library's SQLite calls above went to the host's SQLite" >&2
  exit 1
fi
grep -qE 'binding file [^ ]*libqeltdb[^ ]* \[[0-9]+\] to [^ ]*libqelt_sqlite' "$log" ||
  { echo "host: $log records no call of the database layer to its own SQLite" >&2; exit 1; }
