#!/bin/sh
# The tree's format (.clang-format) and clang-tidy's checks (.clang-tidy) over
# the program's sources. Either finding fails the run and is printed.
# Usage: scripts/lint.sh <build dir with compile_commands.json> [jobs]
set -u
build=${1:-build-lint}
jobs=${2:-2}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1
failed=0
files=$(find src tests bench -name '*.cpp' -o -name '*.h' -o -name '*.c' | sort)
# shellcheck disable=SC2086
if ! clang-format --dry-run -Werror $files; then
  echo "lint: the files above are not formatted; clang-format -i fixes them"
  failed=1
fi
# The GCC-only warning options of the build are unknown to clang.
if ! run-clang-tidy -p "$build" -j "$jobs" -quiet -extra-arg=-Wno-unknown-warning-option \
    "$root/src/" >"$build/clang-tidy.log" 2>&1; then
  grep -E -A3 '(error|warning):' "$build/clang-tidy.log" | grep -v '^--$' | head -n 200
  echo "lint: clang-tidy found the problems above (whole log: $build/clang-tidy.log)"
  failed=1
fi
[ "$failed" -eq 0 ] && echo "lint: format and clang-tidy clean"
exit "$failed"
