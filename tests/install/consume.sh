#!/usr/bin/env bash
# Builds a C consumer through pkg-config (and one that links the system's
# SQLite too) and a C++ consumer through find_package against an installed
# qelt, and runs them and the installed tool on the sample fault database.
# With PYTHON and PYTHON_DIR (relative to the prefix), the installed Python
# module too.
# Usage: consume.sh PREFIX WORK_DIR SAMPLE_DB C_COMPILER CXX_COMPILER [PYTHON PYTHON_DIR]
set -euo pipefail
prefix=$1 work=$2 sample=$3 cc=$4 cxx=$5
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"

pc=$(dirname "$(find "$prefix" -name qelt.pc)")
libdir=$(PKG_CONFIG_PATH=$pc pkg-config --variable=libdir qelt)

# shellcheck disable=SC2046
"$cc" -std=c11 -Wall -Wextra -Werror "$here/consumer.c" -o "$work/c-consumer" \
  $(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs qelt)
got=$(LD_LIBRARY_PATH=$libdir "$work/c-consumer" "$sample" P0171)
expected='System too lean, bank 1 (fuel trim at its "rich" limit)|2|1'
[ "$got" = "$expected" ] || { echo "C consumer printed: $got" >&2; exit 1; }
# The installed library says why it cannot connect.
if got=$(LD_LIBRARY_PATH=$libdir "$work/c-consumer" "$work/missing.db" P0171 2>&1); then
  echo "C consumer connected to a missing file" >&2; exit 1
fi
[ "$got" = "cannot connect: no such database file: $work/missing.db" ] ||
  { echo "C consumer printed: $got" >&2; exit 1; }

# Each installed header compiles alone with only the install's include folder,
# so none leans on a header that stays inside the build, and without a
# warning under a consumer's strictest common flags, for every C++ standard
# from C++11 on; qelt.h from C too.
cflags=$(PKG_CONFIG_PATH=$pc pkg-config --cflags qelt)
compiles_alone() { # HEADER COMPILER LANGUAGE STANDARD
  # shellcheck disable=SC2086
  printf '#include <%s>\n' "$1" | "$2" -x "$3" -std="$4" -fsyntax-only -Wall -Wextra -Wpedantic -Werror $cflags - ||
    { echo "installed header $1 does not compile alone without a warning as $4" >&2; exit 1; }
}
for header in "$(PKG_CONFIG_PATH=$pc pkg-config --variable=includedir qelt)"/qelt/*.h; do
  for standard in c++11 c++17 c++20; do
    compiles_alone "${header##*/}" "$cxx" c++ "$standard"
  done
done
for standard in c99 c11; do
  compiles_alone qelt.h "$cc" c "$standard"
done

# A host program that links the system's SQLite for a database of its own,
# beside the library's private SQLite, when the install has one.
if [ -e "$libdir/qelt/libqelt_sqlite.so" ]; then
  # shellcheck disable=SC2046
  "$cc" -std=c11 -Wall -Wextra -Werror "$here/host_consumer.c" -o "$work/host-consumer" \
    $(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs qelt) -lsqlite3
  got=$(LD_LIBRARY_PATH=$libdir "$here/host.sh" "$work/host-consumer" "$sample" P0171 "$work/host")
  [ "$got" = "$expected" ] || { echo "host program printed: $got" >&2; exit 1; }
fi

cmake -S "$here/cxx" -B "$work/cxx" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" >"$work/cxx.log"
cmake --build "$work/cxx" >>"$work/cxx.log"
got=$("$work/cxx/consumer" "$sample" 0171)
expected='System too lean, bank 1 (fuel trim at its "rich" limit)|Look for intake leaks, a weak fuel pump or a dirty air flow sensor.
198 faults'
[ "$got" = "$expected" ] || { echo "C++ consumer printed: $got" >&2; exit 1; }

# The installed tool finds its libraries, and its schema file is there.
test -f "$prefix/share/qelt/schema.sql"
rm -f "$work/new.db"
"$prefix/bin/qelt" init "$work/new.db"
"$prefix/bin/qelt" lookup --db "$sample" --ecu 101 --json P0100 | grep -q '"label": "Mass air flow sensor circuit fault"'

# The installed module and its stubs, loading the installed libraries, not the build's.
if [ $# -ge 7 ]; then
  python=$6 module_dir=$prefix/$7
  test -f "$module_dir/qelt/__init__.pyi" && test -f "$module_dir/qelt/py.typed"
  got=$(cd "$work" && PYTHONPATH=$module_dir PYTHONNOUSERSITE=1 "$python" - "$sample" "$prefix" <<'EOF'
import sys
import qelt
with qelt.connect(sys.argv[1]) as conn:
    print(conn.lookup(101, ["P0171"])[0].label)
loaded = [line.split()[-1] for line in open("/proc/self/maps") if "libqelt" in line]
outside = [path for path in [qelt.__file__, *loaded] if not path.startswith(sys.argv[2] + "/")]
print(outside or "all inside the prefix")
EOF
  )
  expected='System too lean, bank 1 (fuel trim at its "rich" limit)
all inside the prefix'
  [ "$got" = "$expected" ] || { echo "Python consumer printed: $got" >&2; exit 1; }
  # A type checker finds the installed package's types where Python finds it.
  if "$python" -c "import mypy" 2>/dev/null; then
    printf 'import qelt\nprint(qelt.display_code("0A7D01").lower())\n' >"$work/typed.py"
    (cd "$work" && env -u MYPYPATH PYTHONPATH=$module_dir "$python" -m mypy --strict --no-incremental typed.py)
  fi
fi
