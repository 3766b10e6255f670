#!/bin/sh
# The shared libraries export exactly their public interface.
# Usage: check_exports.sh LIBQELT LIBQELTDB [LIBQELT_SQLITE]
set -eu
status=0

exports() { nm -D --defined-only "$1" | awk '{print $3}' | c++filt | sort -u; }

check() {
  lib=$1 allowed=$2
  shift 2
  bad=$(exports "$lib" | grep -Ev "$allowed" || true)
  if [ -n "$bad" ]; then
    echo "unexpected exports in $lib:"; echo "$bad"; status=1
  fi
  for sym in "$@"; do
    nm -D --defined-only "$lib" | awk '{print $3}' | grep -qx "$sym" || { echo "$lib lacks $sym"; status=1; }
  done
}

check "$1" '^(QELT_Connect|QELT_Disconnect|QELT_GetInfosDefauts|QELT_LastError|QELT_GetInfosDefautsEcu|QELT_DecodeUdsResponse|QELT_DecodeObdResponse|(UnDefaut|InfosDefauts|qeltdtc|qeltlookup)::.*)$' \
  QELT_Connect QELT_Disconnect QELT_GetInfosDefauts QELT_LastError QELT_GetInfosDefautsEcu QELT_DecodeUdsResponse \
  QELT_DecodeObdResponse _ZN7qeltdtc13statusBitNameEi
check "$2" '^((CDataBase|CTable)::.*|qeltdb::(lastConnectFailure|lastFailure).*)$'
# The private SQLite, when given: its interface under its renamed names only.
if [ -n "${3:-}" ]; then
  check "$3" '^qelt_sqlite3' qelt_sqlite3_open_v2
fi
exit $status
