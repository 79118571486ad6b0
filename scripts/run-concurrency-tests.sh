#!/usr/bin/env bash
# Runs the Concurrency tests of a thread-sanitizer build: every runner named in
# BUILD_DIR/ConcurrencyRunners.txt (the runners that hold such a test; the build writes the list)
# with --gtest_filter='*Concurrency*', two at a time, and prints how many tests each ran and the
# total. Most of these runs wait on threads, devices and timers rather than compute, so a second one
# beside them fills the machine. A runner listed "alone" runs with nothing beside it, and two
# runners listed "desktop" (their tests open windows on the shared X server) never run together.
# Each runner's output is printed whole when it ends. Fails when a runner fails (the other one
# running is stopped), and when one runs no test: it was listed for a Concurrency test, so the
# filter and the build's selection disagree.
#
# Usage: run-concurrency-tests.sh BUILD_DIR   (TSAN_OPTIONS and DISPLAY come from the caller)
set -euo pipefail

build=$1
list="$build/ConcurrencyRunners.txt"
if [ ! -s "$list" ]; then
  echo "run-concurrency-tests: $list is missing or empty; is $build a thread-sanitizer build?" >&2
  exit 1
fi

runners=()
modes=()
while IFS=$'\t' read -r runner mode; do
  [ -n "$runner" ] || continue
  runners+=("$runner")
  modes+=("${mode:-shared}")
done <"$list"

logs=$(mktemp -d)
declare -A running=()  # pid -> index into runners
source "$(dirname "$0")/stop-running.sh"
trap 'stop_running; rm -rf "$logs"' EXIT

total=0
summary=()
# reap: waits for one running runner, prints its output and notes its tests; fails the script
# when the runner failed or ran nothing.
reap() {
  local pid status=0
  wait -n -p pid "${!running[@]}" || status=$?
  local index=${running[$pid]}
  unset "running[$pid]"
  local name
  name=$(basename "${runners[$index]}")
  local log="$logs/$index.log"
  cat "$log"
  if [ "$status" -ne 0 ]; then
    echo "run-concurrency-tests: $name failed" >&2
    exit 1
  fi
  # "[==========] 12 tests from 3 test suites ran. (...)"
  local ran
  ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran\..*/\1/p' "$log" | tail -n 1)
  if [ -z "$ran" ] || [ "$ran" -eq 0 ]; then
    echo "run-concurrency-tests: $name holds a Concurrency test but ran none" >&2
    exit 1
  fi
  summary+=("$name: $ran tests")
  total=$((total + ran))
}

# may_start INDEX: whether the runner may start beside those running now.
may_start() {
  local mode=${modes[$1]} pid
  [ ${#running[@]} -lt 2 ] || return 1
  for pid in "${!running[@]}"; do
    local other=${modes[${running[$pid]}]}
    if [ "$mode" = alone ] || [ "$other" = alone ] || { [ "$mode" = desktop ] && [ "$other" = desktop ]; }; then
      return 1
    fi
  done
  return 0
}

# Runners start in the list's order; one that may not start yet is passed over for a later one
# that may, and taken up again as soon as it can.
waiting=("${!runners[@]}")
while [ ${#waiting[@]} -gt 0 ]; do
  started=""
  for position in "${!waiting[@]}"; do
    index=${waiting[$position]}
    if may_start "$index"; then
      "${runners[$index]}" --gtest_filter='*Concurrency*' >"$logs/$index.log" 2>&1 &
      running[$!]=$index
      unset "waiting[$position]"
      started=yes
      break
    fi
  done
  if [ -z "$started" ]; then
    reap
  fi
done
while [ ${#running[@]} -gt 0 ]; do
  reap
done
printf '%s\n' "${summary[@]}"
echo "thread sanitizer: $total tests in ${#summary[@]} runners"
