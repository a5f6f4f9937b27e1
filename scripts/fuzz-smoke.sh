#!/bin/sh
# A short run of every libFuzzer target of a fuzz build, each on the seeds in
# tests/fuzz/corpus/<target>/. One line per target with libFuzzer's final
# figures; any crash, sanitizer report, leak or hang fails the run, and the
# input that did it is kept in <build dir>/fuzz-artifacts/.
# Usage: scripts/fuzz-smoke.sh [build dir] [seconds per target]
set -u
build=${1:-build-fuzz}
seconds=${2:-3}
root=$(cd "$(dirname "$0")/.." && pwd)
seeds_root="$root/tests/fuzz/corpus"
# New inputs go to a scratch corpus, never into the seeds of the tree.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
# UBSan reports end the run like ASan ones, with the stack that led there.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
failed=0
found=0
start=$(date +%s)
for bin in "$build"/tests/fuzz/fuzz_*; do
  [ -f "$bin" ] && [ -x "$bin" ] || continue
  found=$((found + 1))
  target=$(basename "$bin")
  seeds="$seeds_root/$target"
  if [ ! -d "$seeds" ]; then
    echo "$target: no seeds in $seeds"
    failed=1
    continue
  fi
  mkdir "$work/$target"
  log="$work/$target.log"
  if "$bin" -seed=1 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$work/$target-" "$work/$target" "$seeds" >"$log" 2>&1; then
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1)
    printf '%-15s %s\n' "$target" "${done_line:-(no DONE line)}"
  else
    echo "$target: FAILED"
    tail -n 60 "$log"
    mkdir -p "$build/fuzz-artifacts"
    for input in "$work/$target"-*; do
      [ -f "$input" ] || continue
      cp "$input" "$build/fuzz-artifacts/"
      echo "input kept as $build/fuzz-artifacts/$(basename "$input"):"
      od -A x -t x1z "$input" | head -n 20
    done
    failed=1
  fi
done
if [ "$found" -eq 0 ]; then
  echo "No fuzz targets in $build/tests/fuzz"
  exit 1
fi
echo "Fuzz smoke run: $found targets in $(($(date +%s) - start)) s"
exit "$failed"
