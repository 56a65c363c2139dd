#!/usr/bin/env bash
# The whole test suite, from a fresh machine: installs what it needs, then builds
# and tests the plain build, an ASan + UBSan build, a ThreadSanitizer build of the
# thread tests, the fuzz targets, the installed library and its Debian packages,
# and the Windows DLL under Wine.
#
# The suite runs in a fresh clone of the checked-out commit, placed in an empty
# folder, so that a test reading anything beside the repository fails here as it
# would for someone who cloned it. `ci/test-all.sh --here` runs in this tree instead
# (uncommitted changes included).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
start=$SECONDS

if [ "${1:-}" != "--here" ] && [ -z "${RX_ISOLATED:-}" ]; then
  if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "test-all: uncommitted changes are not in the clone; commit them or use --here" >&2
  fi
  alone=$(mktemp -d /tmp/rastellox-ci.XXXXXX)
  trap 'rm -rf "$alone"' EXIT
  git clone -q --no-local "$root" "$alone/rastellox"
  git -C "$alone/rastellox" checkout -q "$(git rev-parse HEAD)"
  echo "=== running in $alone/rastellox (nothing beside it)"
  set +e
  RX_ISOLATED=1 "$alone/rastellox/ci/test-all.sh"
  status=$?
  set -e
  # Keep the build trees for a look after a failure.
  if [ $status -ne 0 ]; then mkdir -p "$root/build"; rm -rf "$root/build/isolated";
    mv "$alone/rastellox/build" "$root/build/isolated" 2>/dev/null || true; fi
  exit $status
fi

# Nothing may name a folder outside the repository.
if outside=$(git grep -n -I -E '[.][.]/share[d]/|/share[d]/sample[s]' -- . ':!*.md'); then
  echo "test-all: these read outside the repository:" >&2
  echo "$outside" >&2
  exit 1
fi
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
run_leg "Python package" ci/python.sh
run_leg "fuzz targets (replay + ${FUZZ_SECONDS:-15} s each)" env FUZZ_SECONDS="${FUZZ_SECONDS:-15}" ci/fuzz.sh
run_leg "install and packages" ci/packaging.sh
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
