#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan, replays the seed corpus
# (which holds every input that once found a fault, and the image seeds of
# fuzz/image_seeds.py) and fuzzes each target for a bounded time. One allocation
# in 16 and one lock in 32 fail inside the targets themselves.
#
#   ci/fuzz.sh           the short run CI makes: FUZZ_SECONDS per target
#   ci/fuzz.sh --long    the long run: every target at least 10 minutes AND at
#                        least 10 million executions (LONG_SECONDS, LONG_RUNS);
#                        after the timed round, further rounds run until the
#                        executions are reached. Takes hours for all eight
#                        targets on one job each; FUZZ_JOBS spreads a target
#                        over several processes (executions are summed).
#
#   FUZZ_SECONDS   seconds of fuzzing per target (default 20)
#   FUZZ_RUNS      executions per target instead of a time bound (summed over
#                  the jobs), e.g. FUZZ_RUNS=10000000
#   FUZZ_JOBS      parallel fuzzing processes per target (default 1)
#   FUZZ_TARGETS   which targets (default: all eight)
#   LONG_SECONDS   --long: the least time per target (default 600)
#   LONG_RUNS      --long: the least executions per target (default 10000000)
#
# Every input slower than its limit (one second for the per-pixel conversions;
# five for the picture files, whose readers may inflate a 1 KB PNG into the
# 16 MB they allow any file, 0.8 s under the sanitizers; ten for the DIB
# targets, whose images reach 2^20 pixels: about a second each on an idle
# machine, several on a shared one), every leak, every sanitizer report and
# every input that takes more memory than its target's limit (2 GB; 1 GB for
# the picture files, whose readers must not take what a small file only
# claims) fails the run; the failing input is kept under
# build/fuzz/crash-<target>-*. The summary line of each target gives its
# executions, seconds and the coverage counters libFuzzer reached.
# To fold new inputs into the repository's corpus, minimised and small:
#   build/fuzz/fuzz/fuzz_<t> -merge=1 -max_len=4096 fuzz/corpus/<t> build/fuzz/corpus-<t>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
long=0
if [ "${1:-}" = "--long" ]; then long=1; shift; fi
seconds=${FUZZ_SECONDS:-20}
runs=${FUZZ_RUNS:-}
jobs=${FUZZ_JOBS:-1}
long_seconds=${LONG_SECONDS:-600}
long_runs=${LONG_RUNS:-10000000}
targets=${FUZZ_TARGETS:-"pixels convert channels adjust filter dither dialogs image_files"}
build="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRX_BUILD_FUZZ=ON -DRX_SANITIZE=address,undefined -DRX_BUILD_TESTS=OFF -DRX_BUILD_BENCH=OFF >/dev/null
build_targets=""
for target in $targets; do build_targets="$build_targets fuzz_$target"; done
# shellcheck disable=SC2086
cmake --build "$build" -j"$(nproc)" --target $build_targets

# Options of one target: its memory limit and, for the picture files, the
# dictionary of PNG and BMP tokens.
options_for() {
  case "$1" in
    image_files) echo "-timeout=5 -rss_limit_mb=1024 -malloc_limit_mb=1024 -dict=$root/fuzz/image_files.dict" ;;
    pixels) echo "-timeout=1 -rss_limit_mb=2048" ;;
    *) echo "-timeout=10 -rss_limit_mb=2048" ;;
  esac
}

# One round of fuzzing: `bound` is -max_total_time=S or -runs=N (per job).
# Leaves "executions seconds" of the round in $logs/round; fails on a finding.
round() {
  local target=$1 bound=$2 logs=$3 work=$4 corpus=$5 opts
  opts=$(options_for "$target")
  rm -f "$logs"/fuzz-*.log
  local start=$SECONDS
  # shellcheck disable=SC2086
  if ! (cd "$logs" && "$build/fuzz/fuzz_$target" -jobs="$jobs" -workers="$jobs" "$bound" \
      $opts -max_len=1100000 -print_final_stats=1 -artifact_prefix="$build/crash-$target-" \
      "$work" "$corpus" >driver.log 2>&1); then
    tail -n 40 "$logs"/fuzz-*.log 2>/dev/null >&2 || tail -n 40 "$logs/driver.log" >&2
    echo "fuzz_$target found a failing input (saved under $build/crash-$target-*)" >&2
    return 1
  fi
  local executed
  executed=$(cat "$logs"/fuzz-*.log | awk '/^stat::number_of_executed_units/ {n += $2} END {print n + 0}')
  cat "$logs"/fuzz-*.log >> "$logs/all.log"
  echo "$executed $((SECONDS - start))" > "$logs/round"
}

for target in $targets; do
  corpus="$root/fuzz/corpus/$target"
  work="$build/corpus-$target"
  logs="$build/logs-$target"
  rm -rf "$logs"
  mkdir -p "$work" "$logs" "$corpus"
  # shellcheck disable=SC2046
  "$build/fuzz/fuzz_$target" -runs=0 $(options_for "$target") "$corpus"
  executed=0
  elapsed=0
  if [ "$long" = 1 ]; then
    echo "=== fuzz_$target: replay, then at least ${long_seconds}s and $long_runs executions on $jobs job(s)"
    round "$target" "-max_total_time=$long_seconds" "$logs" "$work" "$corpus" || exit 1
    read -r n s < "$logs/round"
    executed=$((executed + n)); elapsed=$((elapsed + s))
    while [ "$executed" -lt "$long_runs" ]; do
      left=$(( (long_runs - executed + jobs - 1) / jobs ))
      round "$target" "-runs=$left" "$logs" "$work" "$corpus" || exit 1
      read -r n s < "$logs/round"
      [ "$n" -gt 0 ] || { echo "fuzz_$target: a round made no executions" >&2; exit 1; }
      executed=$((executed + n)); elapsed=$((elapsed + s))
    done
  else
    if [ -n "$runs" ]; then
      bound="-runs=$(( (runs + jobs - 1) / jobs ))"
      what="$runs executions"
    else
      bound="-max_total_time=$seconds"
      what="${seconds}s"
    fi
    echo "=== fuzz_$target: replay, then $what on $jobs job(s)"
    round "$target" "$bound" "$logs" "$work" "$corpus" || exit 1
    read -r executed elapsed < "$logs/round"
  fi
  coverage=$(grep -ho 'cov: [0-9]*' "$logs/all.log" | awk '{if ($2 > m) m = $2} END {print m + 0}')
  echo "fuzz_$target: $executed executions in ${elapsed}s, coverage $coverage, no failure"
done
