#!/usr/bin/env bash
# Runs the Concurrency tests of a thread-sanitizer build: every runner named in
# BUILD_DIR/ConcurrencyRunners.txt (the runners that hold such a test; the build writes the list)
# with --gtest_filter='*Concurrency*', one after another, and prints how many tests each ran and
# the total. Fails when a runner fails, and when one runs no test: it was listed for a
# Concurrency test, so the filter and the build's selection disagree.
#
# Usage: run-concurrency-tests.sh BUILD_DIR   (TSAN_OPTIONS and DISPLAY come from the caller)
set -euo pipefail

build=$1
list="$build/ConcurrencyRunners.txt"
if [ ! -s "$list" ]; then
  echo "run-concurrency-tests: $list is missing or empty; is $build a thread-sanitizer build?" >&2
  exit 1
fi

total=0
summary=()
while IFS= read -r runner; do
  [ -n "$runner" ] || continue
  name=$(basename "$runner")
  log=$(mktemp)
  if ! "$runner" --gtest_filter='*Concurrency*' 2>&1 | tee "$log"; then
    rm -f "$log"
    echo "run-concurrency-tests: $name failed" >&2
    exit 1
  fi
  # "[==========] 12 tests from 3 test suites ran. (...)"
  ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran\..*/\1/p' "$log" | tail -n 1)
  rm -f "$log"
  if [ -z "$ran" ] || [ "$ran" -eq 0 ]; then
    echo "run-concurrency-tests: $name holds a Concurrency test but ran none" >&2
    exit 1
  fi
  summary+=("$name: $ran tests")
  total=$((total + ran))
done <"$list"
printf '%s\n' "${summary[@]}"
echo "thread sanitizer: $total tests in ${#summary[@]} runners"
