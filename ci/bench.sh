#!/usr/bin/env bash
# Installs the peer libraries, builds the benchmarks (Release, with every peer
# image library), runs the comparison pinned to one core (compare_bench, then
# Pillow's dithers through bench/compare/pillow_dither.py), then each family
# suite, and prints the report: the machine, the goals met and not met, the
# comparison table, the sizes sweep, the same jobs on the sample photographs and
# each family suite's figures. Not part of CI: it takes about half an hour.
#
#   ci/bench.sh [build dir]            (default: build/bench)
#
# Environment:
#   RX_BENCH_ROUNDS    rounds of each alternated measurement (default 15)
#   RX_BENCH_FEWEST_ROUNDS  the fewest rounds where RX_BENCH_SECONDS CPU seconds
#                      do not allow more (default 3)
#   RX_BENCH_SECONDS   CPU seconds one measurement may take (default 6)
#   RX_BENCH_CPU       the core to pin to (default: the last one)
#   RX_BENCH_THREAD_CPUS  the three cores of the scaling measurement (default:
#                      the three before RX_BENCH_CPU)
#   RX_BENCH_FILTER    a Google Benchmark filter (a regular expression) for the
#                      comparison; the Pillow script applies it to its names too
#   RX_BENCH_JOBS      parallel build jobs (default: one per CPU)
#   RX_BENCH_SUITES    the family programs to run after the comparison (default:
#                      every *_bench target; "none" for none)
#   RX_BENCH_MIN_TIME  seconds each family benchmark runs at least (default 0.1)
#   RX_BENCH_DOCS=1    also put the report into docs/benchmarks.md, between its
#                      markers (the rest of the file is left as it is)
#   RX_BENCH_NO_INSTALL=1  do not install the peer packages
#
# Results go to <build dir>/bench-results: each program's JSON and console
# output, and report.md, the report printed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
min_time=${RX_BENCH_MIN_TIME:-0.1}
results=$build/bench-results

if [[ -z ${RX_BENCH_NO_INSTALL:-} ]]; then
  "$root/ci/deps.sh" libopencv-dev libvips-dev libmagick++-dev python3-pil util-linux
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRX_BUILD_BENCH=ON \
      -DRX_BUILD_TESTS=OFF -DRX_BUILD_TOOLS=OFF -DRX_BENCH_PEERS=ON >/dev/null
if [[ ${RX_BENCH_SUITES:-} == none ]]; then
  suites=""
else
  suites=${RX_BENCH_SUITES:-$(cmake --build "$build" --target help |
                              grep -ow '[A-Za-z0-9_]*_bench' | grep -vx compare_bench |
                              sort -u | tr '\n' ' ')}
fi
# shellcheck disable=SC2086
if ! cmake --build "$build" -j"${RX_BENCH_JOBS:-$(getconf _NPROCESSORS_ONLN)}" \
       --target compare_bench rastellox $suites \
       >"$build/bench-build.log" 2>&1; then
  cat "$build/bench-build.log" >&2
  exit 1
fi
library=$(find "$build" -maxdepth 2 -name librastellox.so -print -quit)

cpu=${RX_BENCH_CPU:-$(($(getconf _NPROCESSORS_ONLN) - 1))}
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$cpu")
# Every peer also limits itself to one thread in the program; OpenMP users
# (ImageMagick) are told here as well.
export OMP_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1

mkdir -p "$results"
rm -f "$results"/*.json
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date +%s)

echo "running compare_bench" >&2
args=(--benchmark_out="$results/compare_bench.json" --benchmark_out_format=json)
[[ -n ${RX_BENCH_FILTER:-} ]] && args+=(--benchmark_filter="$RX_BENCH_FILTER")
"${pin[@]}" "$build/bench/compare_bench" "${args[@]}" >"$results/compare_bench.txt" 2>&1 ||
  echo "compare_bench failed: see $results/compare_bench.txt" >&2

# Pillow's dithers, on the same pixels (written by compare_bench), with Debian's
# Python and Pillow.
echo "running pillow_dither.py" >&2
RX_BENCH_WRITE_SUBJECTS="$build/bench-subjects" "$build/bench/compare_bench"
"${pin[@]}" /usr/bin/python3 "$root/bench/compare/pillow_dither.py" --library "$library" \
    --subjects "$build/bench-subjects" --out "$results/pillow_dither.json" \
    --filter "${RX_BENCH_FILTER:-}" \
    2>"$results/pillow_dither.txt" ||
  echo "pillow_dither.py failed: see $results/pillow_dither.txt" >&2
# The scaling across threads, on three other cores.
threads_cpus=${RX_BENCH_THREAD_CPUS:-$((cpu - 3)),$((cpu - 2)),$((cpu - 1))}
echo "running compare_bench across threads on CPUs $threads_cpus" >&2
thread_pin=()
command -v taskset >/dev/null && thread_pin=(taskset -c "$threads_cpus")
RX_BENCH_THREADS=3 "${thread_pin[@]}" "$build/bench/compare_bench" \
    --benchmark_out="$results/compare_threads.json" --benchmark_out_format=json \
    >"$results/compare_threads.txt" 2>&1 ||
  echo "compare_bench across threads failed: see $results/compare_threads.txt" >&2
compared=$(($(date +%s) - started))
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

for suite in $suites; do
  echo "running $suite" >&2
  "${pin[@]}" "$build/bench/$suite" --benchmark_min_time="$min_time" \
      --benchmark_out="$results/$suite.json" --benchmark_out_format=json \
      >"$results/$suite.txt" 2>&1 || echo "$suite failed: see $results/$suite.txt" >&2
done

jsons=()
for f in "$results/compare_bench.json" "$results/compare_threads.json" \
         "$results/pillow_dither.json"; do
  [[ -f $f ]] && jsons+=("$f")
done
for f in "$results"/*.json; do
  [[ $f == */compare_bench.json || $f == */compare_threads.json || $f == */pillow_dither.json ]] ||
    jsons+=("$f")
done

# The CPU flags that decide which vector paths run, then all of them.
flags=$(grep -m1 '^flags' /proc/cpuinfo | sed 's/^[^:]*: *//')
vector=$(tr ' ' '\n' <<<"$flags" | grep -E '^(sse|ssse|avx|fma|f16c|bmi|popcnt|vpclmul|gfni|vaes)' |
         tr '\n' ' ' | sed 's/ $//')
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
{
  echo "## The machine and the run"
  echo
  echo "- $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(getconf _NPROCESSORS_ONLN) CPUs" \
       "($(lscpu | sed -n 's/^Core(s) per socket: *//p' | head -1) cores per socket," \
       "$(lscpu | sed -n 's/^Thread(s) per core: *//p' | head -1) thread per core," \
       "L3 $(lscpu | sed -n 's/^L3 cache: *//p' | head -1)), $(lscpu | sed -n 's/^Hypervisor vendor: *//p' | head -1)" \
       "virtual machine; $(free -g | awk '/^Mem:/ { print $2 }') GiB of memory; $(uname -sr)."
  echo "- Vector flags: $vector."
  echo "- All CPU flags: $flags."
  echo "- $(basename "$compiler") $("$compiler" -dumpfullversion 2>/dev/null), Release;" \
       "Google Benchmark $(dpkg-query -W -f='${Version}' libbenchmark-dev 2>/dev/null)," \
       "Python $(/usr/bin/python3 -c 'import platform; print(platform.python_version())')."
  echo "- $(date -u +%Y-%m-%d), pinned to CPU ${pin[2]:-none} (the threads on CPUs" \
       "${thread_pin[2]:-none}); the comparison took ${compared} s;" \
       "load average $load_before before it and $load_after after (the machine is shared)."
  echo
  awk -f "$root/ci/bench_table.awk" "${jsons[@]}"
} >"$results/report.md"
cat "$results/report.md"

if [[ -n ${RX_BENCH_DOCS:-} ]]; then
  docs=$root/docs/benchmarks.md
  begin='<!-- ci/bench.sh: measured report begins -->'
  end='<!-- ci/bench.sh: measured report ends -->'
  if ! grep -qxF "$begin" "$docs" || ! grep -qxF "$end" "$docs"; then
    echo "$docs has no markers for the report" >&2
    exit 1
  fi
  awk -v begin="$begin" -v end="$end" -v report="$results/report.md" '
    $0 == begin { print; while ((getline line < report) > 0) print line; skipping = 1; next }
    $0 == end { skipping = 0 }
    !skipping' "$docs" >"$docs.new"
  mv "$docs.new" "$docs"
  echo "updated $docs" >&2
fi
