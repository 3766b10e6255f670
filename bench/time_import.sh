#!/bin/sh
# Times qelt import of the inputs make_import_inputs.py wrote into FOLDER,
# each into a new SQLite file: wall time and peak resident size.
#     bench/time_import.sh QELT FOLDER
set -eu
qelt=$1 folder=$2
run() {
  db=$folder/$1.db
  shift
  rm -f "$db"
  "$qelt" init "$db"
  /usr/bin/time -o "$folder/time.txt" -f "%e s, %M KiB peak RSS" "$qelt" import "$db" "$@" >/dev/null
  echo "import $*: $(cat "$folder/time.txt")"
}
run csv "$folder/faults.csv"
run odx "$folder/dtcs.odx-d" --ecu Bench=1
