#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks the install as a
# consumer would use it (consume.sh), the Python module too when given.
# Usage: run.sh BUILD_DIR WORK_DIR SAMPLE_DB C_COMPILER CXX_COMPILER [PYTHON PYTHON_DIR]
set -euo pipefail
build=$1 work=$2 sample=$3 cc=$4 cxx=$5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log"
# The packages' copyright and changelog files go into the packages only.
test ! -e "$prefix/share/doc"
# The licence, which a plain install carries beside the schema.
test -f "$prefix/share/qelt/LICENSE"
"$here/consume.sh" "$prefix" "$work" "$sample" "$cc" "$cxx" "${@:6}"
echo "install test passed"
