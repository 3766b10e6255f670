#!/bin/sh
# Times qelt import of the inputs make_import_inputs.py wrote into FOLDER,
# each into a new SQLite file: wall time, peak resident size, the faults
# stored and the size of the file.
#     bench/time_import.sh QELT FOLDER
set -eu
qelt=$1 folder=$2
run() {
  db=$folder/$1.db
  shift
  rm -f "$db"
  "$qelt" init "$db"
  /usr/bin/time -o "$folder/time.txt" -f "%e s, %M KiB peak RSS" "$qelt" import "$db" "$@" >/dev/null
  faults=$(python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute("SELECT count(*) FROM FAULT").fetchone()[0])' "$db")
  echo "import $*: $(cat "$folder/time.txt"), $(wc -c <"$db") bytes, $faults FAULT rows"
}
run csv "$folder/faults.csv"
run odx "$folder/dtcs.odx-d" --ecu Bench=1
run inherited "$folder/inherited.csv"
