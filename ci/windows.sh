#!/usr/bin/env bash
# The Windows leg: installs the cross compiler and Wine, cross-builds
# Rastellox.dll and the test programs with mingw-w64, builds the Linux digest
# program for the parity check, and runs every test under Wine, headless.
#   ci/windows.sh            (build trees: build/win, build/winhost)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${RX_JOBS:-$(nproc)}
start=$SECONDS

# The Linux tool is built too (its codecs' -dev packages), to compare rastello.exe
# with; Pillow compares their pictures; zlib for MinGW goes into rastello.exe.
packages=(g++-mingw-w64-x86-64-posix wine wine64 googletest cmake libpng16-16 libz-mingw-w64-dev
          libpng-dev libjpeg-dev libtiff-dev zlib1g-dev python3-pil)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
echo "windows: tools ready after $((SECONDS - start)) s"

# The Linux build's digests, which the Windows build must reproduce.
host=$root/build/winhost
cmake -S "$root" -B "$host" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRX_BUILD_TESTS=ON \
  -DRX_BUILD_BENCH=OFF -DRX_BUILD_TOOLS=ON >/dev/null
cmake --build "$host" --target parity_digest rastello -j"$jobs"
"$host/tests/parity/parity_digest" > "$host/parity_digests.txt"

win=$root/build/win
cmake -S "$root" -B "$win" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRX_WERROR=ON \
  -DRX_PARITY_REFERENCE="$host/parity_digests.txt" \
  -DRX_PARITY_HOST_PROGRAM="$host/tests/parity/parity_digest" \
  -DRX_TOOL_HOST_PROGRAM="$host/rastello" >/dev/null
cmake --build "$win" -j"$jobs"
echo "windows: built after $((SECONDS - start)) s; the zip for Windows users: $(ls "$win"/rastellox-*-win64.zip)"

# A fresh Wine prefix for this build, made before the tests start in parallel.
export WINEDEBUG=-all WINEPREFIX="$win/wine-prefix"
rm -rf "$WINEPREFIX" "$WINEPREFIX.lock"
"$root/cmake/wine-run.sh" "$WINEPREFIX" cmd /c exit 0
status=0
ctest --test-dir "$win" --output-on-failure -j"$jobs" --timeout 600 || status=$?
wineserver -k || true  # the prefix's server, started by this leg
echo "windows: Wine leg took $((SECONDS - start)) s"
exit $status
