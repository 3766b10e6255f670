# The 32-bit Windows build, cross-built with MinGW-w64; its tests (the export
# and import tables, the suite, the C loader) run under Wine in a prefix of
# their own, with no display.
windows_prefix=$(mktemp -d "${TMPDIR:-/tmp}/qelt-wine.XXXXXX")
windows_env=(env WINEPREFIX="$windows_prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=)
on_exit "WINEPREFIX='$windows_prefix' wineserver -k; rm -rf '$windows_prefix'"
QELT_JOBS=$jobs "$root/tools/build-windows" "$root/build/windows" -DQELT_WERROR=ON
# One server for every test program, instead of one started per program.
"${windows_env[@]}" wineserver -p
"${windows_env[@]}" wineboot -i >"$root/build/windows/wineboot.log" 2>&1
"${windows_env[@]}" ctest --test-dir "$root/build/windows" --output-on-failure -j "$jobs"
unset windows_prefix windows_env
