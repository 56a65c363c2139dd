#!/usr/bin/env bash
# The whole test suite, from a fresh machine: installs what it needs, then builds
# and tests the plain build, an ASan + UBSan build, a ThreadSanitizer build of the
# thread tests, and the Windows DLL under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
start=$SECONDS
ci/deps.sh

legs=()
run_leg() {
  local label=$1; shift
  local t0=$SECONDS
  echo "=== $label"
  if "$@"; then legs+=("$label: passed in $((SECONDS - t0)) s"); else
    legs+=("$label: FAILED after $((SECONDS - t0)) s"); failed=1; fi
}
failed=0
run_leg "plain build" ci/linux.sh plain
run_leg "ASan + UBSan build" env RX_SANITIZED=1 ci/linux.sh asan -DRX_SANITIZE=address,undefined -DRX_BUILD_BENCH=OFF
run_leg "TSan build (thread tests)" env RX_SANITIZED=1 ci/tsan.sh
run_leg "fuzz targets (replay + ${FUZZ_SECONDS:-15} s each)" env FUZZ_SECONDS="${FUZZ_SECONDS:-15}" ci/fuzz.sh
if [ -x ci/windows.sh ]; then
  run_leg "Windows DLL under Wine" ci/windows.sh
fi

echo
printf '%s\n' "${legs[@]}"
echo "total: $((SECONDS - start)) s"
passed=0; fails=0
for l in "${legs[@]}"; do case $l in *FAILED*) fails=$((fails+1));; *) passed=$((passed+1));; esac; done
echo "legs: $passed passed, $fails failed"
exit $failed
