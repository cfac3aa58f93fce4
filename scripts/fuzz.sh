#!/usr/bin/env bash
# Builds planestat's libFuzzer targets (tests/fuzz) with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer in a tree of their own, and runs every target
# for the given number of seconds, two at a time, each starting from its seed
# corpus in tests/fuzz/corpus/<target>/.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     (default 60 seconds, every target)
#
# One line per target: executions, executions per second, coverage (edges and
# features libFuzzer counts), corpus size, findings. A finding (a failed check,
# a sanitizer report, a crash, a leak, a timeout or running out of memory) makes
# the script exit non-zero and prints the path of its reproducer.
#
# Replaying a reproducer: run the target's executable on the file. It runs that
# one input, prints the check or sanitizer report and exits non-zero:
#
#   build-fuzz/fuzz/<target> build-fuzz/fuzz-runs/findings/<target>/crash-<sha1>
#
# Add -runs=100 to run it many times, or minimize it first with
#   build-fuzz/fuzz/<target> -minimize_crash=1 -max_total_time=60 <reproducer>
# tests/fuzz/README.md has more (the targets, their checks, updating the corpus).
#
# Environment: PLANESTAT_FUZZ_BUILD (the tree, default build-fuzz),
# PLANESTAT_FUZZ_JOBS (targets at a time and build jobs, default 2),
# CXX (default clang++).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
build=${PLANESTAT_FUZZ_BUILD:-build-fuzz}
jobs=${PLANESTAT_FUZZ_JOBS:-2}
corpus_root=$PWD/tests/fuzz/corpus
runs=$build/fuzz-runs

echo "== building the fuzz targets in $build"
cmake --preset fuzz -B "$build" -DCMAKE_CXX_COMPILER="${CXX:-clang++}" >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_targets >/dev/null

if (($# > 0)); then
  targets=("$@")
else
  targets=()
  for exe in "$build"/fuzz/*; do
    [[ -f $exe && -x $exe ]] && targets+=("$(basename "$exe")")
  done
fi
((${#targets[@]} > 0)) || {
  echo "fuzz.sh: no targets in $build/fuzz" >&2
  exit 1
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

# run_target NAME: fuzzes NAME for $seconds into its working corpus (the seed
# corpus is read, never written) and leaves its log and findings under $runs.
run_target() {
  local name=$1
  local work=$runs/corpus/$name findings=$runs/findings/$name
  mkdir -p "$work" "$findings" "$corpus_root/$name"
  "$build/fuzz/$name" -max_total_time="$seconds" -print_final_stats=1 -timeout=30 \
    -rss_limit_mb=2048 -artifact_prefix="$findings/" "$work" "$corpus_root/$name" \
    >"$runs/$name.log" 2>&1 || true
}

echo "== fuzzing ${#targets[@]} targets for ${seconds}s each, $jobs at a time"
rm -rf "$runs/findings"
mkdir -p "$runs"
running=0
for name in "${targets[@]}"; do
  run_target "$name" &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n
    running=$((running - 1))
  fi
done
wait

printf '%-22s %10s %8s %6s %7s %7s  %s\n' target executions exec/s cov features corpus findings
failed=0
for name in "${targets[@]}"; do
  log=$runs/$name.log
  stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -1; }
  last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
  # A unit slower than libFuzzer's 10 s report is noted, not a finding: the
  # machine may be busy. A hang (-timeout) is a finding.
  mapfile -t found < <(find "$runs/findings/$name" -type f ! -name 'slow-unit-*' 2>/dev/null | sort)
  printf '%-22s %10s %8s %6s %7s %7s  %s\n' "$name" "$(stat number_of_executed_units)" \
    "$(stat average_exec_per_sec)" "${cov:--}" "${ft:--}" "${corp:--}" "${#found[@]}"
  if ((${#found[@]} > 0)) || ! grep -q '^stat::number_of_executed_units' "$log"; then
    failed=1
    for f in "${found[@]}"; do
      echo "   reproducer: $f"
      echo "   replay:     $build/fuzz/$name $f"
    done
    echo "   log:        $log"
    grep -m3 -E 'FUZZ FINDING|ERROR: |runtime error' "$log" | sed 's/^/   /' || true
  fi
done
if ((failed)); then
  echo "== fuzz.sh: findings above" >&2
  exit 1
fi
echo "== no findings"
