# The code follows the repository's clang-format and clang-tidy configurations.
# clang-tidy reads the compile commands of a build folder of its own, so that
# the release build of stage 10 stays as that stage configured it.
(
  cd "$root"
  git ls-files '*.c' '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
  cmake -S "$root" -B "$root/build/lint" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELT_WERROR=ON \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
  git ls-files 'api/*.cpp' 'defauts/*.cpp' 'db/*.cpp' 'cli/*.cpp' 'client/*.cpp' 'import/*.cpp' 'python/*.cpp' |
    xargs -P "$jobs" -n 1 clang-tidy -p "$root/build/lint" --quiet 2>/dev/null
)
