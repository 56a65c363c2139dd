#!/usr/bin/env bash
# The Python package: installs Debian's Python and the packages the package and its
# tests use, builds the library, its test-only instrumented build and the tool
# (build/plain), installs the package into a fresh venv as the README says, and runs
# its tests with pytest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
ci/deps.sh python3 python3-numpy python3-pytest python3-distributed python3-pil python3-venv \
           python3-pip python3-setuptools python3-wheel
python=/usr/bin/python3   # Debian's, whatever else is on PATH

jobs=${RX_JOBS:-$(nproc)}
cmake -S "$root" -B "$root/build/plain" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRX_WERROR=ON >/dev/null
cmake --build "$root/build/plain" -j"$jobs" --target rastellox rastello rastellox_instrumented

venv="$root/build/python-venv"
rm -rf "$venv"
"$python" -m venv --system-site-packages "$venv"
"$venv/bin/pip" install --quiet --no-build-isolation ./python

# The package must import from the venv, not from the source folder.
(cd /tmp && "$venv/bin/python" -c 'import rastellox; print("rastellox", rastellox.version(), "from", rastellox._library.path)')

# From an installed prefix: the package bundles the installed library instead.
prefix="$root/build/python-prefix"
rm -rf "$prefix" "$venv-prefix"
cmake --install "$root/build/plain" --prefix "$prefix" >/dev/null
"$python" -m venv --system-site-packages "$venv-prefix"
installed=$(find "$prefix" -name 'librastellox.so.12' | head -n 1)
[ -n "$installed" ] || { echo "python: no librastellox.so.12 under $prefix" >&2; exit 1; }
RASTELLOX_LIBRARY="$installed" "$venv-prefix/bin/pip" install --quiet \
  --no-build-isolation ./python
(cd /tmp && "$venv-prefix/bin/python" -c 'import rastellox, numpy as np
assert rastellox.desaturate(np.full((1, 1, 3), 9, np.uint8)).shape == (1, 1, 3)
print("rastellox", rastellox.version(), "from an installed prefix")')

set +e
(cd python/tests && RASTELLO_TOOL="$root/build/plain/rastello" \
   "$venv/bin/python" -m pytest -q -p no:cacheprovider -W ignore::DeprecationWarning .)
status=$?
set -e
# 0: every test passed; anything else (failures, errors, nothing collected) fails the leg.
if [ $status -ne 0 ]; then echo "python: pytest exited with $status" >&2; fi
exit $status
