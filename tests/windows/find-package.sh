#!/usr/bin/env bash
# Installs the Windows build into a fresh prefix and finds it with
# find_package from a caller's project (consumer/), configured twice: built
# the MSVC way (clang-cl for an MSVC target, lld-link) it must get qelt.lib,
# built with MinGW libqelt.dll.a. The MSVC build's program, linked through
# the package, must then import the C functions from qelt.dll as the import
# library check wants (check-import-lib.sh).
# Usage: find-package.sh BUILD_DIR WORK_DIR ARCH MINGW_TOOLCHAIN CLANG_CL LLD_LINK LLVM_RC LLVM_MT LLVM_READOBJ DEF_FILE
set -euo pipefail
build=$1 work=$2 arch=$3 toolchain=$4 clang_cl=$5 lld_link=$6 rc=$7 mt=$8 readobj=$9 def=${10}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
failed=0

cmake --install "$build" --prefix "$prefix" >"$work/install.log"
consumer=(-S "$here/consumer" -DCMAKE_BUILD_TYPE=Release -Dqelt_DIR="$prefix/lib/cmake/qelt")
# This machine has no Windows SDK: the compiler checks stop at compiling.
cmake "${consumer[@]}" -B "$work/msvc" -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR="$arch" \
  -DCMAKE_C_COMPILER="$clang_cl" -DCMAKE_C_COMPILER_TARGET="$arch-pc-windows-msvc" -DCMAKE_LINKER="$lld_link" \
  -DCMAKE_RC_COMPILER="$rc" -DCMAKE_MT="$mt" -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY >"$work/msvc.log"
cmake "${consumer[@]}" -B "$work/mingw" -DCMAKE_TOOLCHAIN_FILE="$toolchain" >"$work/mingw.log"

# Each caller's build and the import library it must link.
for expected in "msvc lib/qelt.lib" "mingw lib/libqelt.dll.a"; do
  read -r caller library <<<"$expected"
  got=$(cat "$work/$caller/import-library.txt")
  if [ "$got" = "$prefix/$library" ]; then
    echo "$caller: qelt::qelt links $library"
  else
    echo "$caller: qelt::qelt links ${got#"$prefix/"}, not $library"
    failed=1
  fi
done

cmake --build "$work/msvc" >"$work/msvc-build.log" || { cat "$work/msvc-build.log"; exit 1; }
"$here/check-import-lib.sh" "$readobj" "$arch" "$def" "$prefix/lib/qelt.lib" "$prefix/bin/qelt.dll" \
  "$work/msvc/qelt_msvc_caller.exe" || failed=1
exit $failed
