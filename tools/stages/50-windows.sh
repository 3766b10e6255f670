# The Windows builds, 32-bit and 64-bit, cross-built with MinGW-w64; their
# tests (the export and import tables, the suite, the C loader) run under
# Wine in one prefix of their own, with no display. A 64-bit prefix runs
# both architectures' programs.

# Wine's prefix and its server's socket folder both live in one temporary folder.
# Wine maps Windows file names to Unix ones in the locale's character set: a
# UTF-8 one, whatever the caller has (often none), keeps non-ASCII names.
windows_wine=$(mktemp -d "${TMPDIR:-/tmp}/qelt-wine.XXXXXX")
mkdir "$windows_wine/prefix" "$windows_wine/tmp"
windows_env=(env WINEPREFIX="$windows_wine/prefix" TMPDIR="$windows_wine/tmp" WINEDEBUG=-all
             WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY= LC_ALL=C.UTF-8)
on_exit "${windows_env[*]} wineserver -k; rm -rf '$windows_wine'"
# One server for every test program, instead of one started per program.
"${windows_env[@]}" wineserver -p
mkdir -p "$root/build"
"${windows_env[@]}" wineboot -i >"$root/build/windows-wineboot.log" 2>&1

# Each architecture in the build folder that tools/build-windows gives it by default.
for windows_target in "i686 windows" "x86_64 windows-x86_64"; do
  read -r windows_arch windows_folder <<<"$windows_target"
  windows_build="$root/build/$windows_folder"
  QELT_JOBS=$jobs "$root/tools/build-windows" --arch "$windows_arch" "$windows_build" \
    -DQELT_WERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON

  # Code that only Windows compiles, read by clang-tidy as the MinGW compiler
  # sees it: the C++ library's headers from g++, the C headers from the MinGW
  # tree alone (never the host's /usr/include), the intrinsics from clang itself.
  mkdir -p "$windows_build/tidy"
  sed -e 's/ -fno-keep-inline-dllexport//g' "$windows_build/compile_commands.json" >"$windows_build/tidy/compile_commands.json"
  windows_tidy=(--quiet --extra-arg=--target=$windows_arch-w64-mingw32 --extra-arg=--sysroot=/usr/$windows_arch-w64-mingw32
                --extra-arg=-nostdinc++)
  while read -r dir; do
    windows_tidy+=("--extra-arg=-isystem$dir")
  done < <($windows_arch-w64-mingw32-g++-posix -std=c++17 -x c++ -E -v /dev/null 2>&1 |
           sed -n '/^#include <\.\.\.>/,/^End of search/s/^ //p' | grep '/include/c++')
  (
    cd "$root"
    git ls-files 'api/*.cpp' 'defauts/*.cpp' 'db/*.cpp' 'cli/*.cpp' 'client/*.cpp' 'import/*.cpp' | xargs grep -l _WIN32 |
      xargs -P "$jobs" -n 1 clang-tidy -p "$windows_build/tidy" "${windows_tidy[@]}" 2>/dev/null
  )

  "${windows_env[@]}" ctest --test-dir "$windows_build" --output-on-failure -j "$jobs"
done
unset windows_target windows_arch windows_folder windows_build windows_tidy windows_wine windows_env
