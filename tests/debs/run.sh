#!/usr/bin/env bash
# Checks the Debian packages that tools/build-debs made:
# - the set is complete, each at the project's version, the packages
#   depend on each other at that exact version, and lintian finds no error;
# - their dependencies resolve against this Debian's archive (apt-get -s);
# - dpkg unpacks them all into a throwaway root (no file in two packages);
#   there the packaged tool makes a fault database from the sample CSV,
#   a C and a C++ program build against libqelt-dev and read it, and the
#   Python module, when packaged, imports from the root and looks a code up.
# Usage: run.sh PACKAGE_DIR WORK_DIR VERSION SAMPLE_CSV C_COMPILER CXX_COMPILER
set -euo pipefail
packages=$(realpath "$1") work=$2 version=$3 csv=$4 cc=$5 cxx=$6
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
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

# Warnings and notes are shown, errors fail.
command -v lintian >/dev/null || fail "lintian is not installed: run tools/install-deps"
lintian_ok=0
lintian --fail-on error "${debs[@]}" >"$work/lintian.log" 2>&1 || lintian_ok=$?
grep -v '^running with root privileges' "$work/lintian.log" || true
[ "$lintian_ok" -eq 0 ] || fail "lintian found errors"
apt-get install -s -q --no-install-recommends "${debs[@]}" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "the dependencies do not resolve"; }

root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# Unpacked only: configuring would run the libraries' ldconfig outside the root.
dpkg --root="$root" --force-depends --unpack "${debs[@]}" >"$work/dpkg.log" ||
  { cat "$work/dpkg.log" >&2; fail "dpkg could not unpack the packages"; }

# The packaged files load each other from the root, never from a build folder.
unset LD_LIBRARY_PATH
libqelt=$(ldd "$root/usr/bin/qelt" | sed -n 's/^\s*libqelt\.so\.1 => \(\S*\).*/\1/p')
libqelt=$(realpath -m "${libqelt:-/nowhere}")
[ "$libqelt" = "$(realpath "$root/usr/lib/"*/libqelt.so.1)" ] || fail "the tool loads libqelt from ${libqelt:-nowhere}"
if grep -rlF -e "$(realpath "$here/../..")" "$root/usr"; then
  fail "the files above name the source or build folder"
fi

db=$work/faults.db
"$root/usr/bin/qelt" init "$db"
"$root/usr/bin/qelt" import "$db" "$csv" >/dev/null
# The module where Debian's python3 looks for the modules of packages.
python=()
if [ -f "$(deb_of python3-qelt)" ]; then
  python=(python3 lib/python3/dist-packages)
fi
"$here/../install/consume.sh" "$root/usr" "$work/consumers" "$db" "$cc" "$cxx" "${python[@]}"
echo "Debian packages passed: ${debs[*]##*/}"
