#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build folder for a set time each, one per core at once, starting
# from its seed corpus (Fuzz/Corpus/<Target>/) and a working corpus kept in the build folder, so a
# later run goes on from what an earlier one found. Fails at the first crash, hang, leak, sanitizer
# report or broken promise; the input that caused it is left in <build>/FuzzArtifacts/.
#
# Usage: run-fuzzers.sh BUILD_DIR SECONDS [TARGET...]   (no TARGET: every target)
# Prints one line per target with the inputs tried and the seconds they took. FUZZ_SEED fixes the fuzzer's random seed: a
# run is then a repeatable sequence of inputs, and a shorter run tries a prefix of a longer one
# (CI uses it, so that its brief runs cannot fail on an input nobody can reproduce). FUZZ_RUNS
# bounds each target by a number of inputs instead of by time. FUZZ_SEEDS_ONLY names targets
# that only replay their seed corpus (a target with an open finding, until it is mended).
set -euo pipefail
cd "$(dirname "$0")/.."

build=$1
seconds=$2
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in Fuzz/*Fuzzer.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

# Sanitizer reports name source lines when a symbolizer is at hand.
for symbolizer in llvm-symbolizer /usr/lib/llvm-19/bin/llvm-symbolizer /usr/lib/llvm-14/bin/llvm-symbolizer; do
  if command -v "$symbolizer" >/dev/null 2>&1; then
    export ASAN_SYMBOLIZER_PATH
    ASAN_SYMBOLIZER_PATH=$(command -v "$symbolizer")
    break
  fi
done

artifacts="$build/FuzzArtifacts"
mkdir -p "$artifacts"

# run_target TARGET: one target's run, in place of the subshell it is started in (so that stopping
# that process stops the target); its libFuzzer log is $artifacts/TARGET.log.
run_target() {
  local target=$1
  local program="$build/Fuzz/$target"
  local corpus="$build/FuzzCorpus/$target"
  mkdir -p "$corpus"
  local seeds=()
  if [ -d "Fuzz/Corpus/$target" ]; then
    seeds=("Fuzz/Corpus/$target")
  fi
  local runs_option=${FUZZ_RUNS:+-runs="$FUZZ_RUNS"}
  case " ${FUZZ_SEEDS_ONLY:-} " in
    *" $target "*) runs_option=-runs=0 ;;
  esac
  # stdout carries the engine's log lines (malformed input is reported as it would be in the
  # player); closing it keeps the run fast, the fuzzer and sanitizer reports go to stderr. Each
  # input has 10 s before it counts as a hang, and the process 2 GiB.
  ASAN_OPTIONS="allocator_may_return_null=1:detect_leaks=1" exec \
    "$program" ${FUZZ_SEED:+-seed="$FUZZ_SEED"} ${runs_option} -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=1 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "$corpus" "${seeds[@]}" 2>"$artifacts/$target.log"
}

for target in "${targets[@]}"; do
  if [ ! -x "$build/Fuzz/$target" ]; then
    echo "run-fuzzers: $build/Fuzz/$target is not built" >&2
    exit 1
  fi
done

# Each target is one process on one core, so FUZZ_JOBS targets (by default one per core this
# process may use) run at once; a seeded run tries the same inputs however many run beside it.
# The first failure stops the others.
jobs=${FUZZ_JOBS:-$(nproc)}
declare -A running=()
failed=""
source scripts/stop-running.sh
# reap: waits for one running target and notes a failure.
reap() {
  local pid status=0
  wait -n -p pid "${!running[@]}" || status=$?
  if [ "$status" -ne 0 ] && [ -z "$failed" ]; then
    failed=${running[$pid]}
  fi
  unset "running[$pid]"
}
for target in "${targets[@]}"; do
  while [ ${#running[@]} -ge "$jobs" ]; do
    reap
  done
  if [ -n "$failed" ]; then
    break
  fi
  run_target "$target" &
  running[$!]=$target
done
while [ ${#running[@]} -gt 0 ] && [ -z "$failed" ]; do
  reap
done
if [ -n "$failed" ]; then
  stop_running
  tail -n 60 "$artifacts/$failed.log" >&2
  echo "run-fuzzers: $failed failed; its input and log are in $artifacts" >&2
  exit 1
fi

# Each target's inputs and its time (libFuzzer's "Done N runs in S second(s)"); a target past
# FUZZ_SLOW_SECONDS (5 by default) is named once more at the end, as the step's time is theirs.
summary=()
slow=()
for target in "${targets[@]}"; do
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$artifacts/$target.log" | tail -n 1)
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$artifacts/$target.log" | tail -n 1)
  summary+=("$target: ${runs:-?} inputs in ${took:-?} s")
  if [ -n "$took" ] && [ "$took" -gt "${FUZZ_SLOW_SECONDS:-5}" ]; then
    slow+=("$target (${took} s)")
  fi
done
printf '%s\n' "${summary[@]}"
if [ ${#slow[@]} -gt 0 ]; then
  echo "run-fuzzers: past ${FUZZ_SLOW_SECONDS:-5} s: ${slow[*]}"
fi
