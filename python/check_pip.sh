#!/bin/sh
# pip installs the package from the source tree into a fresh virtual
# environment, where the module's tests pass; the wheel it builds installs
# into another one, without the system's packages, and there imports, loads
# the libraries it carries and no others, looks a code up and type-checks a
# user's script with no MYPYPATH. Offline: nothing comes from an index.
#
# Usage: check_pip.sh build SOURCE_DIR WORK_DIR PYTHON MAX_JOBS
#        check_pip.sh test SOURCE_DIR WORK_DIR PYTHON
# build installs from the tree and makes the wheel; test, which the
# PostgreSQL tests share a server with, checks them. The environment names
# the tool and the sample database, as for the module's tests.
set -eu
step=$1 src=$2 work=$3 python=$4
# From the work folder: the build's own package folder, where ctest starts,
# is not on the path of python -c and python -m.
mkdir -p "$work"
cd "$work"
unset PYTHONPATH MYPYPATH LD_LIBRARY_PATH

if [ "$step" = build ]; then
  max_jobs=$5
  rm -rf tree dist wheel
  export PIP_NO_INDEX=1 PIP_NO_CACHE_DIR=1 PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_NO_INPUT=1
  jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
  [ "$jobs" -le "$max_jobs" ] || jobs=$max_jobs
  export CMAKE_BUILD_PARALLEL_LEVEL="$jobs"
  # One CMake build folder for both: the wheel's build only packs again.
  build=--config-settings=build-dir=$work/build
  # From the source tree, with the system's site-packages beside (pytest, mypy).
  "$python" -m venv --system-site-packages tree
  tree/bin/python -m pip install -q --no-build-isolation "$build" "$src"
  tree/bin/python -m pip wheel -q --no-build-isolation "$build" -w dist "$src"
  exit 0
fi

tree/bin/python -c 'import qelt, sys; assert qelt.__file__.startswith(sys.prefix + "/"), qelt.__file__'
tree/bin/python -m pytest -q -p no:cacheprovider "$src/python/tests"

set -- dist/qelt-*.whl
if [ $# -ne 1 ] || [ ! -f "$1" ]; then echo "pip wheel made no single wheel: $*" >&2; exit 1; fi
wheel=$(realpath "$1")
# A tag pip takes here, of this interpreter's own ABI (no abi3, no none),
# and of this platform alone: not manylinux, since the wheel loads this
# system's libpq and C++ runtime.
tree/bin/python - "$wheel" <<'PY'
import sys
import zipfile
from pathlib import Path
from pip._vendor.packaging.tags import parse_tag, sys_tags

wheel = Path(sys.argv[1])
(tag,) = parse_tag("-".join(wheel.stem.split("-")[-3:]))
here = list(sys_tags())
assert tag in here, tag
assert (tag.interpreter, tag.abi) == (here[0].interpreter, here[0].abi), (tag, here[0])
assert tag.platform.startswith("linux_"), tag
print(f"{wheel.name}: {wheel.stat().st_size} bytes")
for info in zipfile.ZipFile(wheel).infolist():
    print(f"  {info.file_size:>9}  {info.filename}")
PY

rm -rf wheel
"$python" -m venv wheel
PIP_NO_INDEX=1 PIP_NO_CACHE_DIR=1 PIP_DISABLE_PIP_VERSION_CHECK=1 wheel/bin/python -m pip install -q "$wheel"
wheel/bin/python - "$QELT_SAMPLE_DB" <<'PY'
import sys
from pathlib import Path

import qelt

package = Path(qelt.__file__).parent
assert package.is_relative_to(sys.prefix), package
with qelt.connect(sys.argv[1]) as conn:
    (fault,) = conn.lookup(101, ["P0171"])
assert fault.found and fault.label, fault
# The libraries the wheel carries, found from the module's folder, and no others.
maps = Path("/proc/self/maps").read_text(encoding="utf-8").split()
loaded = {Path(p) for p in maps if "/libqelt" in p}
assert all(p.is_relative_to(package) for p in loaded), loaded
assert {p.name for p in loaded} == {"libqelt.so.1", "libqeltdb.so.1", "libqelt_sqlite.so"}, loaded
PY

cat >user.py <<'PY'
import qelt


def label(db: str, code: str) -> str | None:
    with qelt.connect(db) as conn:
        return conn.lookup(101, [code])[0].label
PY
# The system's mypy, reading the types where that interpreter finds the package.
"$python" -m mypy --strict --python-executable wheel/bin/python user.py
