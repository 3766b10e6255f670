# The code follows the repository's clang-format and clang-tidy configurations.
(
  cd "$root"
  git ls-files '*.c' '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
  cmake -S "$root" -B "$root/build/release" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
  git ls-files 'api/*.cpp' 'defauts/*.cpp' 'db/*.cpp' 'cli/*.cpp' |
    xargs -P "$jobs" -n 1 clang-tidy -p "$root/build/release" --quiet 2>/dev/null
)
