# The benchmark builds and makes a quick pass over every catalogue shape, so
# that it keeps working; a full run is made by hand (docs/benchmarks.md).
# With the throwaway server of 05-postgres.sh it also makes a quick pass of
# the generic shape on PostgreSQL; without one that pass is left out.
cmake -S "$root" -B "$root/build/bench" -DCMAKE_BUILD_TYPE=Release -DQELT_BUILD_BENCH=ON -DQELT_BUILD_TESTS=OFF
targets=(qelt_bench qelt_cli)
# The module's lookup against the C function through ctypes, where Python is.
if grep -q '^QELT_BUILD_PYTHON:BOOL=ON' "$root/build/bench/CMakeCache.txt"; then
  targets+=(qelt_python)
fi
cmake --build "$root/build/bench" -j "$jobs" --target "${targets[@]}"
bench_server=()
if [ -n "${QELT_TEST_PG_URI:-}" ]; then
  bench_server=(--postgresql "$QELT_TEST_PG_URI")
else
  echo "no PostgreSQL server (QELT_TEST_PG_URI): the benchmark's PostgreSQL pass is left out"
fi
"$root/build/bench/bench/qelt_bench" --quick --work "$root/build/bench/data" --json "$root/build/bench/quick.json" \
  "${bench_server[@]}"
if [[ " ${targets[*]} " == *" qelt_python "* ]]; then
  PYTHONPATH="$root/build/bench/python" python3 "$root/bench/python_lookup.py" --tool "$root/build/bench/cli/qelt" \
    --quick --work "$root/build/bench/data"
fi
