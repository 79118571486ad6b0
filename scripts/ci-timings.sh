#!/usr/bin/env bash
# Measures CI as a developer's 2-core machine would run it: clones the checkout's current commit
# into a scratch folder, runs .ci/run there pinned to two cores with a compiler cache of its own
# that starts empty, then (unless --cold-only) runs it once more in a second fresh clone with the
# cache the first run filled, and prints each step's time for both runs side by side, with each
# step's processor time and that per 10,000 lines of engine and test code (C++ sources and headers;
# test code is every Tests/ folder and Fuzz/), so that the growth of CI can be projected.
#
#   scripts/ci-timings.sh [--cores 0,1] [--cold-only] [--keep]
#
# Only committed work is measured (the clone is of HEAD). The full logs stay in the scratch folder,
# which is removed afterwards unless --keep is given. Other work on the machine slows the run:
# measure on an otherwise quiet machine, or at least on cores nothing else is pinned to.
set -euo pipefail
source_root=$(cd "$(dirname "$0")/.." && pwd)

cores=0,1
warm=1
keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --cores) cores=$2; shift 2 ;;
    --cold-only) warm=0; shift ;;
    --keep) keep=1; shift ;;
    *) echo "usage: $0 [--cores LIST] [--cold-only] [--keep]" >&2; exit 2 ;;
  esac
done

commit=$(git -C "$source_root" rev-parse HEAD)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quelt-ci-timings.XXXXXX")
cleanup() {
  if [ "$keep" -eq 0 ]; then
    rm -rf "$scratch"
  else
    echo "ci-timings: logs and clones kept in $scratch" >&2
  fi
}
trap cleanup EXIT

export CCACHE_DIR="$scratch/ccache"
mkdir -p "$CCACHE_DIR"

# run NAME: a fresh clone of the commit, .ci/run on the given cores, its log in $scratch/NAME.log.
run() {
  local name=$1
  local clone="$scratch/$name"
  git clone --quiet --no-local --no-checkout "$source_root" "$clone"
  git -C "$clone" checkout --quiet --detach "$commit"
  echo "ci-timings: $name run of $commit on cores $cores (log: $scratch/$name.log)" >&2
  if ! (cd "$clone" && taskset -c "$cores" .ci/run) >"$scratch/$name.log" 2>&1; then
    tail -n 40 "$scratch/$name.log" >&2
    echo "ci-timings: the $name run failed" >&2
    keep=1
    exit 1
  fi
  # .ci/run ends with "step: N s, P processor-s" lines, the same "total: ..." line and the budget.
  sed -n '/^[a-z ]*: [0-9]* s, [0-9]* processor-s$/p' "$scratch/$name.log" >"$scratch/$name.times"
  grep -E '^(budget( of [a-z ]*)?|warning): ' "$scratch/$name.log" >"$scratch/$name.budget" || true
}

# field NAME STEP INDEX: the step's seconds (1) or processor-seconds (2) in the run NAME.
field() {
  sed -n "s/^$2: \([0-9]*\) s, \([0-9]*\) processor-s$/\\$3/p" "$scratch/$1.times"
}

run cold
runs=(cold)
if [ "$warm" -eq 1 ]; then
  run warm
  runs+=(warm)
fi

# Lines of C++ in the measured commit: engine code, and test code (Tests/ folders and Fuzz/).
engine_lines=0
test_lines=0
while IFS= read -r entry; do
  file=${entry#"$commit:"}
  count=${file##*:}
  file=${file%:*}
  if [[ $file =~ (^|/)Tests/ || $file == Fuzz/* ]]; then
    test_lines=$((test_lines + count))
  else
    engine_lines=$((engine_lines + count))
  fi
done < <(git -C "$source_root" grep -c '' "$commit" -- '*.cpp' '*.h' '*.inl')
code_lines=$((engine_lines + test_lines))

printf '%-24s' "step"
for name in "${runs[@]}"; do
  printf '%12s%14s' "$name (s)" "$name (cpu-s)"
done
printf '%22s\n' "cpu-s per 10k lines"
while IFS= read -r line; do
  step=${line%%:*}
  printf '%-24s' "$step"
  for name in "${runs[@]}"; do
    printf '%12s%14s' "$(field "$name" "$step" 1)" "$(field "$name" "$step" 2)"
  done
  processor=$(field cold "$step" 2)
  printf '%22s\n' "$(awk -v p="${processor:-0}" -v l="$code_lines" 'BEGIN { printf "%.1f", p * 10000 / l }')"
done <"$scratch/cold.times"
for name in "${runs[@]}"; do
  sed "s/^/$name run's /" "$scratch/$name.budget"
done
cold_total=$(sed -n 's/^total: \([0-9]*\) s.*/\1/p' "$scratch/cold.log")
echo "code: $engine_lines lines of engine code and $test_lines of test code ($code_lines)"
# A clean run's time grows about with the code it compiles and tests: at today's cost per line
# these are the sizes at which a run on a machine like this one passes the warning and the budget.
awk -v t="$cold_total" -v l="$code_lines" 'BEGIN {
  printf "cold run: %.1f s per 10,000 lines; at that rate 3,600 s is reached at about %d lines and the 5,400 s budget at about %d\n",
    t * 10000 / l, 3600 * l / t, 5400 * l / t }'
