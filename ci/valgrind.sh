#!/usr/bin/env bash
# Memcheck over the robustness tests: no invalid read or write, no definite
# leak, and no uninitialised byte in a block an export returns (the padding
# test asks memcheck about every byte of every returned block). Not part of the
# default CI run; a documented target to run by hand or in a nightly job.
#   ci/valgrind.sh            build in build/valgrind and run
#   VALGRIND_TESTS="a b" ...  choose the test programs (default below)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/valgrind"
tests=${VALGRIND_TESTS:-"robust_padding_test robust_malformed_test robust_failure_sweep_test"}
# A plain optimised build with debug information; no sanitizers (valgrind
# cannot run their programs).
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRX_BUILD_BENCH=OFF \
  -DRX_BUILD_TOOLS=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j"$(nproc)" --target $tests
status=0
for t in $tests; do
  echo "=== valgrind $t"
  if ! valgrind --tool=memcheck --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
      --track-origins=yes --quiet "$build/tests/robustness/$t" --gtest_brief=1; then
    echo "valgrind found errors in $t"
    status=1
  fi
done
exit $status
