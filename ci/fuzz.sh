#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan, replays the seed corpus
# and fuzzes each target for a bounded time (FUZZ_SECONDS, default 20).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-20}
build="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRX_BUILD_FUZZ=ON -DRX_SANITIZE=address,undefined -DRX_BUILD_TESTS=OFF -DRX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_pixels fuzz_convert fuzz_channels fuzz_adjust \
  fuzz_filter fuzz_dither fuzz_image_files
for target in pixels convert channels adjust filter dither image_files; do
  corpus="$root/fuzz/corpus/$target"
  work="$build/corpus-$target"
  mkdir -p "$work"
  echo "=== fuzz_$target: replay, then ${seconds}s"
  "$build/fuzz/fuzz_$target" -runs=0 "$corpus"
  log="$build/fuzz_$target.log"
  if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 \
      -max_len=1100000 -print_final_stats=1 -artifact_prefix="$build/crash-$target-" \
      "$work" "$corpus" >"$log" 2>&1; then
    tail -40 "$log"
    echo "fuzz_$target found a failing input (saved under $build/crash-$target-*)"
    exit 1
  fi
  grep -E '^stat::number_of_executed_units' "$log" || true
done
