#!/usr/bin/env bash
# The Windows zip as a user gets it: unpacked into an empty folder, in a fresh Wine
# prefix with nothing else installed; its tool runs from there, and a C program
# builds against its headers and import library with MinGW-w64 and runs.
#   zip_check.sh CMAKE WINE_RUN ZIP SAMPLE WORK CC
set -euo pipefail
cmake=$1 wine_run=$2 zip=$3 sample=$4 work=$5 cc=$6
rm -rf "$work"
mkdir -p "$work/unpacked"
cd "$work/unpacked"
"$cmake" -E tar xf "$zip"
cd rastellox-*-win64

expected="README.txt Rastellox.def Rastellox.dll Rastellox.lib include rastello.exe"
found=$(ls | tr '\n' ' ' | sed 's/ $//')
if [ "$found" != "$expected" ]; then
  echo "the zip holds: $found"
  echo "expected:      $expected"
  exit 1
fi
if find . -iname '*panelkitx*' | grep -q .; then
  echo "the stand-in dialog provider is in the zip"
  exit 1
fi
[ -f include/rastellox/rastellox.h ] || { echo "no headers"; exit 1; }

export WINEPREFIX="$work/prefix" WINEDEBUG=-all
run() { "$wine_run" "$WINEPREFIX" "$@"; }
version=$(run ./rastello.exe version | tr -d '\r')
echo "$version"
case $version in "rastello, Rastellox Version "*) ;; *) echo "unexpected version line"; exit 1;; esac
cp "$sample" photo.png
run ./rastello.exe desaturate photo.png grey.png
[ -s grey.png ] || { echo "no output written"; exit 1; }

cat > demo.c <<'CEOF'
#include <stdio.h>
#include <rastellox/rastellox.h>

int main(void) {
  BYTE rgb[3] = {128, 64, 32}, hsv[3];
  char version[64];
  GetRastelloVersion(version, sizeof version);
  RGBtoHSV(hsv, rgb);
  printf("%s: %u %u %u\n", version, hsv[0], hsv[1], hsv[2]);
  return 0;
}
CEOF
"$cc" -I include demo.c -L . -lRastellox -o demo.exe
line=$(run ./demo.exe | tr -d '\r')
echo "$line"
# The same pixel through the tool's own command.
pixel=$(run ./rastello.exe pixel RGB HSV 128 64 32 | tr -d '\r')
[ "${line##*: }" = "$pixel" ] || { echo "the C program and the tool disagree: $line / $pixel"; exit 1; }
echo "zip check: passed"
