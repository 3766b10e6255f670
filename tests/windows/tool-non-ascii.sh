#!/usr/bin/env bash
# Runs qelt.exe under the emulator on a database in a folder with a non-ASCII
# name, which the tool gets in the ANSI code page: init, import, lookup. Then
# an accented label, which the library gives in the ANSI code page (1252
# here): the table shows it so, the JSON in UTF-8.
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

printf '%s\n' 'ecu,method_code,raw_code,label,type,status,position,help' \
  '101,P0200,0200,Capteur de température défaillant,1,1,,' '101,P0201,0201,Coût 20 €,2,2,,' >accents.csv
run init 'Défauts/accents.db'
run import 'Défauts/accents.db' accents.csv
check "import reads the accented label" status 0
out_has_bytes() { LC_ALL=C grep -qF -- "$1" out.txt; }
run lookup --db 'Défauts/accents.db' --ecu 101 P0200
check "the table shows the label in code page 1252" out_has_bytes $'Capteur de temp\xe9rature d\xe9faillant'
# € is 0x80 in 1252, which would pass for a UTF-8 continuation byte.
status_column_aligned() {
  LC_ALL=C awk 'NR == 1 { at = index($0, "STATUS") } NR > 1 && substr($0, at, 1) !~ /[12]/ { bad = 1 } END { exit bad }' out.txt
}
run lookup --db 'Défauts/accents.db' --ecu 101 P0201 P0200
check "the table's columns stay aligned on code page 1252 text" status_column_aligned
run lookup --db 'Défauts/accents.db' --ecu 101 --json P0200
check "the JSON has the label in UTF-8" out_has '"label": "Capteur de température défaillant"'

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
