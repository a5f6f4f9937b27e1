#!/bin/sh
# A long run of every libFuzzer target of a fuzz build, all targets at once,
# each with several workers (libFuzzer's fork mode), each starting from its
# seeds in tests/fuzz/corpus/<target>/. Crashes, leaks, hangs and ooms do not
# stop a target: each input that did it is kept in <out>/<target>/artifacts/,
# and the grown corpus in <out>/<target>/corpus/ (never in the tree's seeds).
# The last status line of each target (executions, coverage, corpus) goes to
# <out>/summary.txt.
# Usage: scripts/fuzz-long.sh [build dir] [seconds] [workers per target] [out]
set -u
build=${1:-build-fuzz}
seconds=${2:-1800}
workers=${3:-2}
out=${4:-$build/fuzz-long}
root=$(cd "$(dirname "$0")/.." && pwd)
seeds_root="$root/tests/fuzz/corpus"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
mkdir -p "$out"
pids=""
for bin in "$build"/tests/fuzz/fuzz_*; do
  [ -f "$bin" ] && [ -x "$bin" ] || continue
  target=$(basename "$bin")
  mkdir -p "$out/$target/corpus" "$out/$target/artifacts"
  # Fork mode sums the workers' executions and coverage in one status line.
  nice -n 19 "$bin" -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$out/$target/artifacts/" \
    "$out/$target/corpus" "$seeds_root/$target" >"$out/$target.log" 2>&1 &
  pids="$pids $!"
done
for pid in $pids; do wait "$pid"; done
: >"$out/summary.txt"
for log in "$out"/fuzz_*.log; do
  target=$(basename "$log" .log)
  last=$(grep -E '^#[0-9]+:? ' "$log" | tail -n 1)
  found=$(find "$out/$target/artifacts" -type f | wc -l)
  printf '%-15s %s; inputs kept: %s\n' "$target" "${last:-(no status line)}" "$found" \
    >>"$out/summary.txt"
done
cat "$out/summary.txt"
