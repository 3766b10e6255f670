# The Debian packages, built in a folder of their own (they install into
# /usr), then checked by lintian and installed into a fresh Debian root.
debs_build="$root/build/debs"
QELT_JOBS=$jobs "$root/tools/build-debs" "$debs_build" -DQELT_WERROR=ON
"$root/tests/debs/run.sh" "$debs_build/packages" "$debs_build/check" \
  "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$debs_build/CMakeCache.txt")" \
  "$root/examples/faults.csv"
unset debs_build
