# The library and its tests, warnings as errors.
run_suite "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo
