#!/usr/bin/env bash
# ThreadSanitizer build; runs only the tests labelled "threads".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${RX_JOBS:-$(nproc)}
cmake -S "$root" -B "$root/build/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRX_SANITIZE=thread \
  -DRX_BUILD_BENCH=OFF -DRX_BUILD_TOOLS=OFF >/dev/null
cmake --build "$root/build/tsan" -j"$jobs"
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir "$root/build/tsan" --output-on-failure -j"$jobs" -L threads
