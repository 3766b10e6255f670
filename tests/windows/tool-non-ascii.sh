#!/usr/bin/env bash
# Runs qelt.exe under the emulator on a database in a folder with a non-ASCII
# name, which the tool gets in the ANSI code page: init, import, lookup.
# Usage: tool-non-ascii.sh EMULATOR QELT_EXE FAULTS_CSV WORK_DIR
set -uo pipefail
emulator=$1 tool=$2 csv=$3 work=$4
rm -rf "$work"
mkdir -p "$work/Défauts"
cp "$csv" "$work/faults.csv"
cd "$work" || exit 1
passed=0 failed=0
check() {
  local what=$1
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what"; fi
}
run() { "$emulator" "$tool" "$@" >out.txt 2>err.txt; echo $? >status.txt; }
status() { [ "$(cat status.txt)" = "$1" ]; }
out_has() { grep -qF -- "$1" out.txt; }
lookup_finds_p0100() {
  run lookup --db 'Défauts/t.db' --ecu 101 --json P0100 P9999
  status 0 && out_has '"label": "Mass air flow sensor circuit fault"' && out_has '"found": false'
}

run init 'Défauts/t.db'
check "init makes a database" status 0
run import 'Défauts/t.db' faults.csv
check "import reads the sample file" status 0
check "import counts the faults" out_has "faults imported"
check "lookup finds a known code and reports an unknown one" lookup_finds_p0100
run lookup --db 'Défauts/missing.db' --ecu 101 P0100
check "a missing database fails" status 1

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
