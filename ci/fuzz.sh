#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan, replays the seed corpus
# (which holds every input that once found a fault) and fuzzes each target for a
# bounded time. One allocation in 16 fails inside the targets themselves.
#
#   FUZZ_SECONDS   seconds of fuzzing per target (default 20)
#   FUZZ_RUNS      executions per target instead of a time bound (summed over
#                  the jobs), e.g. FUZZ_RUNS=10000000 for a long run
#   FUZZ_JOBS      parallel fuzzing processes per target (default 1)
#   FUZZ_TARGETS   which targets (default: all seven)
#
# Every input slower than one second, every leak and every sanitizer report
# fails the run; the failing input is kept under build/fuzz/crash-<target>-*.
# To fold new inputs into the repository's corpus, minimised and small:
#   build/fuzz/fuzz/fuzz_<t> -merge=1 -max_len=4096 fuzz/corpus/<t> build/fuzz/corpus-<t>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-20}
runs=${FUZZ_RUNS:-}
jobs=${FUZZ_JOBS:-1}
targets=${FUZZ_TARGETS:-"pixels convert channels adjust filter dither image_files"}
build="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRX_BUILD_FUZZ=ON -DRX_SANITIZE=address,undefined -DRX_BUILD_TESTS=OFF -DRX_BUILD_BENCH=OFF >/dev/null
build_targets=""
for target in $targets; do build_targets="$build_targets fuzz_$target"; done
# shellcheck disable=SC2086
cmake --build "$build" -j"$(nproc)" --target $build_targets
for target in $targets; do
  corpus="$root/fuzz/corpus/$target"
  work="$build/corpus-$target"
  logs="$build/logs-$target"
  rm -rf "$logs"
  mkdir -p "$work" "$logs"
  if [ -n "$runs" ]; then
    bound="-runs=$(( (runs + jobs - 1) / jobs ))"
    what="$runs executions"
  else
    bound="-max_total_time=$seconds"
    what="${seconds}s"
  fi
  echo "=== fuzz_$target: replay, then $what on $jobs job(s)"
  "$build/fuzz/fuzz_$target" -runs=0 -timeout=1 -rss_limit_mb=2048 "$corpus"
  if ! (cd "$logs" && "$build/fuzz/fuzz_$target" -jobs="$jobs" -workers="$jobs" "$bound" -timeout=1 \
      -rss_limit_mb=2048 -max_len=1100000 -print_final_stats=1 -artifact_prefix="$build/crash-$target-" \
      "$work" "$corpus" >driver.log 2>&1); then
    tail -40 "$logs"/fuzz-*.log 2>/dev/null || tail -40 "$logs/driver.log"
    echo "fuzz_$target found a failing input (saved under $build/crash-$target-*)"
    exit 1
  fi
  executed=$(cat "$logs"/fuzz-*.log | awk '/^stat::number_of_executed_units/ {n += $2} END {print n + 0}')
  echo "fuzz_$target: $executed executions, no failure"
done
