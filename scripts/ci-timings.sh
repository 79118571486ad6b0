#!/usr/bin/env bash
# Measures CI as a developer's 2-core machine would run it: clones the checkout's current commit
# into a scratch folder, runs .ci/run there pinned to two cores with a compiler cache of its own
# that starts empty, then (unless --cold-only) runs it once more in a second fresh clone with the
# cache the first run filled, and prints each step's time for both runs side by side.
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
  # .ci/run ends with "step: N s" lines and a "total: N s" line.
  sed -n '/^[a-z ]*: [0-9]* s$/p' "$scratch/$name.log" >"$scratch/$name.times"
}

run cold
runs=(cold)
if [ "$warm" -eq 1 ]; then
  run warm
  runs+=(warm)
fi

printf '%-26s' "step"
for name in "${runs[@]}"; do
  printf '%12s' "$name (s)"
done
printf '\n'
while IFS= read -r line; do
  step=${line%%:*}
  printf '%-26s' "$step"
  for name in "${runs[@]}"; do
    seconds=$(sed -n "s/^$step: \([0-9]*\) s$/\1/p" "$scratch/$name.times")
    printf '%12s' "${seconds:--}"
  done
  printf '\n'
done <"$scratch/cold.times"
