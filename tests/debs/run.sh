#!/usr/bin/env bash
# Checks the Debian packages that tools/build-debs made:
# - the set is complete, each at the project's version, the packages
#   depend on each other at that exact version, and lintian finds no error;
# - no packaged file names the source or the build folder;
# - apt installs them, with what they depend on, into a fresh root of this
#   Debian release (mmdebstrap); there the packaged tool makes a fault
#   database from the sample CSV, a C and a C++ program build against
#   libqelt-dev and read it, and the Python module, when packaged, imports
#   and looks a code up (tests/install/consume.sh).
# Usage: run.sh PACKAGE_DIR WORK_DIR VERSION SAMPLE_CSV
set -euo pipefail
packages=$(realpath "$1") work=$2 version=$3 csv=$4
here=$(cd "$(dirname "$0")" && pwd)
# --one-file-system: never into a mount that a broken run left in its root.
rm -rf --one-file-system "$work"
mkdir -p "$work"
work=$(realpath "$work")
fail() { echo "debs: $*" >&2; exit 1; }

arch=$(dpkg --print-architecture)
deb_of() { echo "$packages/${1}_${version}_$arch.deb"; }
debs=()
for name in libqelt1 libqelt-dev qelt python3-qelt; do
  deb=$(deb_of "$name")
  if [ -f "$deb" ]; then
    debs+=("$deb")
  elif [ "$name" != python3-qelt ]; then
    fail "no $deb"
  fi
done
[ "$(find "$packages" -maxdepth 1 -name '*.deb' | wc -l)" -eq ${#debs[@]} ] || fail "unexpected packages in $packages"

for deb in "${debs[@]}"; do
  name=$(dpkg-deb -f "$deb" Package)
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$name is not at version $version"
  depends=$(dpkg-deb -f "$deb" Depends)
  # Computed from the binaries: every package with code loads the C library.
  if [ "$name" != libqelt-dev ]; then
    case "$depends" in *libc6*) ;; *) fail "$name: no libc6 in Depends: $depends" ;; esac
  fi
  if [ "$name" != libqelt1 ]; then
    case "$depends" in *"libqelt1 (= $version)"*) ;; *) fail "$name: Depends: $depends" ;; esac
  fi
done

# The Python module is one CPython version's extension (pybind11 has no
# stable-ABI build): its package depends on exactly that python3, and on no
# other, as Debian's own extension modules do.
python_deb=$(deb_of python3-qelt)
if [ -f "$python_deb" ]; then
  extension=$(dpkg-deb -c "$python_deb" | grep -o '_qelt\.cpython-3[0-9]*-[^ ]*\.so$') ||
    fail "python3-qelt holds no CPython extension"
  minor=${extension#_qelt.cpython-3}
  minor=${minor%%-*}
  depends=$(dpkg-deb -f "$python_deb" Depends)
  for want in "python3 (>= 3.$minor~)" "python3 (<< 3.$((minor + 1)))"; do
    case "$depends" in *"$want"*) ;; *) fail "python3-qelt holds $extension but depends on: $depends" ;; esac
  done
fi

# Warnings and notes are shown, errors fail.
command -v lintian >/dev/null || fail "lintian is not installed: run tools/install-deps"
lintian_ok=0
lintian --fail-on error "${debs[@]}" >"$work/lintian.log" 2>&1 || lintian_ok=$?
grep -v '^running with root privileges' "$work/lintian.log" || true
[ "$lintian_ok" -eq 0 ] || fail "lintian found errors"

# Nothing packaged names the source or the build folder.
files=$work/files
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$files"; done
if grep -rlF -e "$(realpath "$here/../..")" "$files"; then
  fail "the files above name the source or build folder"
fi

# A fresh root of this Debian release with apt and nothing else, where apt
# installs the packages and what they depend on from the archive, and the
# compilers and the system's SQLite that the consumers need.
in=$work/in
mkdir -p "$in"
cp -r "${debs[@]}" "$here/../install" "$in/"
cp "$csv" "$in/faults.csv"
python=()
if [ -f "$(deb_of python3-qelt)" ]; then
  # Where Debian's python3 looks for the modules of packages.
  python=(python3 lib/python3/dist-packages)
fi
# shellcheck disable=SC1091
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
command -v mmdebstrap >/dev/null || fail "mmdebstrap is not installed: run tools/install-deps"
# From the work folder, so that no path in a hook holds a space. The hooks'
# "$1" is the root, for mmdebstrap to expand.
# shellcheck disable=SC2016
(cd "$work" && mmdebstrap --variant=apt \
  --customize-hook="copy-in in /tmp" \
  --customize-hook='chroot "$1" sh -c "apt-get install -y -q --no-install-recommends /tmp/in/*.deb build-essential cmake pkg-config libsqlite3-dev"' \
  --customize-hook='chroot "$1" qelt init /tmp/in/faults.db' \
  --customize-hook='chroot "$1" qelt import /tmp/in/faults.db /tmp/in/faults.csv' \
  --customize-hook="chroot \"\$1\" /tmp/in/install/consume.sh /usr /tmp/in/consumers /tmp/in/faults.db cc c++ ${python[*]}" \
  "$codename" fresh-root >fresh-root.log 2>&1) ||
  { tail -n 30 "$work/fresh-root.log" >&2; fail "the packages do not install and work in a fresh root (see $work/fresh-root.log)"; }
rm -rf --one-file-system "$work/fresh-root"
echo "Debian packages passed: ${debs[*]##*/}"
