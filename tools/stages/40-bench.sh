# The benchmark builds and makes a quick pass over every catalogue shape, so
# that it keeps working; a full run is made by hand (README, "Benchmarks").
cmake -S "$root" -B "$root/build/bench" -DCMAKE_BUILD_TYPE=Release -DQELT_BUILD_BENCH=ON -DQELT_BUILD_TESTS=OFF
cmake --build "$root/build/bench" -j "$jobs" --target qelt_bench
"$root/build/bench/bench/qelt_bench" --quick --work "$root/build/bench/data" --json "$root/build/bench/quick.json"
