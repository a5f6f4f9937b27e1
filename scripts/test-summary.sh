#!/bin/sh
# The last line of make test: one summary of the tests (ctest) and of the
# fuzz targets, from what make test kept of their output in BUILD, and the
# status 1 when either failed.
# Usage: scripts/test-summary.sh BUILD
set -u
build=${1:-build}
rc_of() { cat "$build/$1" 2>/dev/null || echo 1; }
tests_rc=$(rc_of ctest.rc)
fuzz_rc=$(rc_of fuzz-smoke.rc)

# ctest: "100% tests passed, 0 tests failed out of 612"
line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$build/ctest.log" 2>/dev/null |
  tail -n 1)
if [ -n "$line" ]; then
  total=$(echo "$line" | sed -E 's/.* out of ([0-9]+).*/\1/')
  failed=$(echo "$line" | sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/')
  if [ "$failed" -eq 0 ] && [ "$tests_rc" -eq 0 ]; then
    tests="all $total tests passed"
  else
    tests="$failed of $total tests failed"
  fi
else
  tests="the tests did not run to the end (status $tests_rc)"
fi

# fuzz-smoke.sh: "Fuzz smoke run: 5 targets in 17 s", "fuzz_x: FAILED"
line=$(grep -E '^Fuzz smoke run: [0-9]+ targets' "$build/fuzz-smoke.log" 2>/dev/null | tail -n 1)
if [ -n "$line" ]; then
  targets=$(echo "$line" | sed -E 's/^Fuzz smoke run: ([0-9]+) targets.*/\1/')
  broken=$(grep -cE '^fuzz_[A-Za-z0-9_]+: (FAILED|no seeds)' "$build/fuzz-smoke.log")
  if [ "$broken" -eq 0 ] && [ "$fuzz_rc" -eq 0 ]; then
    fuzz="all $targets fuzz targets ran clean"
  else
    fuzz="$broken of $targets fuzz targets failed"
  fi
else
  fuzz="the fuzz targets did not run (status $fuzz_rc)"
fi

if [ "$tests_rc" -eq 0 ] && [ "$fuzz_rc" -eq 0 ]; then
  echo "make test passed: $tests, $fuzz"
  exit 0
fi
echo "make test FAILED: $tests, $fuzz (see above)"
exit 1
