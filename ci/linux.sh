#!/usr/bin/env bash
# Builds the Linux library, tool and tests in one configuration and runs ctest.
#   ci/linux.sh NAME [cmake options...]   (build tree: build/NAME)
set -euo pipefail
name=$1; shift
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${RX_JOBS:-$(nproc)}
cmake -S "$root" -B "$root/build/$name" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRX_WERROR=ON "$@" >/dev/null
cmake --build "$root/build/$name" -j"$jobs"
ctest --test-dir "$root/build/$name" --output-on-failure -j"$jobs" --timeout 900
