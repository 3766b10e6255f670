# The fuzz targets, built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, each run for a fixed time from its seed corpus
# (QELT_FUZZ_SECONDS, 60 by default). Inputs that fail are kept in
# build/fuzz/artifacts/.
fuzz_build="$root/build/fuzz"
cmake -S "$root" -B "$fuzz_build" -DQELT_WERROR=ON -DQELT_BUILD_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build "$fuzz_build" -j "$jobs" --target fuzz_slots fuzz_codes fuzz_odx
fuzz_work=$(mktemp -d)
on_exit "rm -rf '$fuzz_work'"
mkdir -p "$fuzz_build/artifacts"
for fuzz_target in fuzz_slots fuzz_codes fuzz_odx; do
  # New inputs go to a scratch folder; the seed corpus in the repository is only read.
  mkdir -p "$fuzz_work/$fuzz_target"
  ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$fuzz_build/fuzz/$fuzz_target" -max_total_time="${QELT_FUZZ_SECONDS:-60}" -print_final_stats=1 \
    -dict="$root/fuzz/$fuzz_target.dict" -artifact_prefix="$fuzz_build/artifacts/$fuzz_target-" \
    "$fuzz_work/$fuzz_target" "$root/fuzz/corpus/$fuzz_target"
done
