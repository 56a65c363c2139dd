#!/usr/bin/env bash
# Builds the benchmarks (Release, with every peer image library that is
# installed), runs every suite pinned to one core and prints the report: the
# comparison table with the goals, the same jobs on the sample photographs, and
# each family suite's figures. Not part of CI: it takes several minutes.
#
#   ci/bench.sh [build dir]            (default: build/bench)
#
# Environment:
#   RX_BENCH_MIN_TIME  seconds each benchmark runs at least (default 0.1; each
#                      runs at least one iteration, so slow ones take longer)
#   RX_BENCH_CPU       the core to pin to (default: the last one)
#   RX_BENCH_FILTER    a Google Benchmark filter for the comparison program
#   RX_BENCH_REPETITIONS  repetitions of the comparison's runs on the large
#                      picture, of which the report keeps the fastest (default 3)
#   RX_BENCH_SUITES    the programs to run (default: every *_bench target)
#
# Results go to <build dir>/bench-results: each program's JSON and console
# output, and report.md, the report printed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
min_time=${RX_BENCH_MIN_TIME:-0.1}
results=$build/bench-results

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRX_BUILD_BENCH=ON \
      -DRX_BUILD_TESTS=OFF -DRX_BUILD_TOOLS=OFF -DRX_BENCH_PEERS=ON >/dev/null
suites=${RX_BENCH_SUITES:-$(cmake --build "$build" --target help |
                            grep -ow '[A-Za-z0-9_]*_bench' | sort -u | tr '\n' ' ')}
# shellcheck disable=SC2086
if ! cmake --build "$build" -j"$(getconf _NPROCESSORS_ONLN)" --target $suites \
       >"$build/bench-build.log" 2>&1; then
  cat "$build/bench-build.log" >&2
  exit 1
fi

pin=()
if command -v taskset >/dev/null; then
  pin=(taskset -c "${RX_BENCH_CPU:-$(($(getconf _NPROCESSORS_ONLN) - 1))}")
fi
# Every peer also limits itself to one thread in the program; OpenMP users
# (ImageMagick) are told here as well.
export OMP_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1
export RX_BENCH_REPETITIONS=${RX_BENCH_REPETITIONS:-3}

mkdir -p "$results"
rm -f "$results"/*.json
started=$(date +%s)
for suite in $suites; do
  args=(--benchmark_min_time="$min_time" --benchmark_out="$results/$suite.json"
        --benchmark_out_format=json)
  if [[ $suite == compare_bench && -n ${RX_BENCH_FILTER:-} ]]; then
    args+=(--benchmark_filter="$RX_BENCH_FILTER")
  fi
  echo "running $suite" >&2
  "${pin[@]}" "$build/bench/$suite" "${args[@]}" >"$results/$suite.txt" 2>&1 ||
    echo "$suite failed: see $results/$suite.txt" >&2
done
elapsed=$(($(date +%s) - started))

jsons=()
[[ -f $results/compare_bench.json ]] && jsons+=("$results/compare_bench.json")
for f in "$results"/*.json; do
  [[ $f == "$results/compare_bench.json" ]] || jsons+=("$f")
done
{
  echo "# Benchmark report"
  echo
  echo "Machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(getconf _NPROCESSORS_ONLN) CPUs" \
       "($(lscpu | sed -n 's/^Core(s) per socket: *//p' | head -1) cores per socket)," \
       "pinned to CPU ${pin[2]:-none}; $(date -u +%Y-%m-%d);" \
       "every suite in ${elapsed} s with --benchmark_min_time=$min_time."
  echo "Times are the process's CPU time (the comparison; the fastest of" \
       "$RX_BENCH_REPETITIONS runs on the large picture) or the suite's own clock."
  echo
  awk -f "$root/ci/bench_table.awk" "${jsons[@]}"
} >"$results/report.md"
cat "$results/report.md"
