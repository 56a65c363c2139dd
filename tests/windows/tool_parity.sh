#!/usr/bin/env bash
# rastello.exe under Wine against the Linux rastello: every subcommand on the
# sample photographs, run the same way by both. BMP outputs must be byte for byte
# the same, PNG and TIFF outputs the same pictures (decoded with Pillow), and
# failures the same message and exit code. Also a file name outside ASCII.
#   tool_parity.sh LINUX_TOOL WINE_RUN WINE_PREFIX WINDOWS_TOOL SAMPLES WORK
set -uo pipefail
linux_tool=$1 wine_run=$2 prefix=$3 windows_tool=$4 samples=$5 work=$6

rm -rf "$work"
mkdir -p "$work/linux" "$work/windows" "$work/in"
cp "$samples"/*.png "$work/in/"
cd "$work"
failures=0
ran=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run SIDE ARGS...: the tool of that side from $work, with its outputs under SIDE/
# (the word OUT in the arguments), its stdout, stderr and exit code kept.
run() {
  local side=$1; shift
  local args=("${@//OUT/$side}")
  if [ "$side" = linux ]; then
    "$linux_tool" "${args[@]}" >"$side.stdout" 2>"$side.stderr" </dev/null
  else
    "$wine_run" "$prefix" "$windows_tool" "${args[@]}" >"$side.stdout" 2>"$side.stderr" </dev/null
  fi
  echo $? >"$side.status"
  # Windows programs end their lines with CR LF on a console, never in a pipe;
  # drop any CR so that only the words are compared.
  sed -i 's/\r$//' "$side.stdout" "$side.stderr"
}

# same ARGS...: both tools give the same exit code, output lines and files.
same() {
  ran=$((ran + 1))
  run linux "$@"
  run windows "$@"
  local what="rastello $*"
  cmp -s linux.status windows.status || fail "$what: exit $(cat linux.status) on Linux, $(cat windows.status) on Windows"
  # The "wrote" lines name the output folder, which differs by side.
  if ! diff -q <(sed 's#linux/#SIDE/#g' linux.stdout) <(sed 's#windows/#SIDE/#g' windows.stdout) >/dev/null; then
    fail "$what: different output"
    diff <(sed 's#linux/#SIDE/#g' linux.stdout) <(sed 's#windows/#SIDE/#g' windows.stdout) | head -5
  fi
  if ! diff -q <(sed 's#linux/#SIDE/#g' linux.stderr) <(sed 's#windows/#SIDE/#g' windows.stderr) >/dev/null; then
    fail "$what: different messages"
    diff <(sed 's#linux/#SIDE/#g' linux.stderr) <(sed 's#windows/#SIDE/#g' windows.stderr) | head -5
  fi
}

same version
same pixel RGB HSV 128 64 32
same pixel CMYK RGB 10 20 30 40
for model in yuv cmy cmyk yiq hsv hsi xyz lab; do
  same convert in/chelsea.png OUT/chelsea-$model.bmp --to $model
done
same convert linux/chelsea-yuv.bmp OUT/chelsea-back.png --to rgb
same convert in/coffee.png OUT/coffee.tif --to rgb --from rgb
for model in rgb hsi cmyk lab; do
  same split in/astronaut.png OUT/astronaut-$model --model $model
done
same merge linux/astronaut-hsi-0-hue.png linux/astronaut-hsi-1-saturation.png \
  linux/astronaut-hsi-2-intensity.png OUT/astronaut-merged.png --model hsi
same brightness-contrast in/chelsea.png OUT/bc.png --brightness 20 --contrast 30
same hue-saturation in/chelsea.png OUT/hs.bmp --hue 120 --saturation 20
same cmyk-levels in/coffee.png OUT/levels.png --cyan 10 --black -20
same gamma in/coffee.png OUT/gamma.tif --gamma 1.8
same gamma in/camera.png OUT/gamma-grey.png --red 1.2 --green 0.8 --blue 1.0
same desaturate in/astronaut.png OUT/grey.png
same replace-color in/astronaut.png OUT/replace.png --color 200,40,40 --tolerance 40,40,40 --hue 90
for kind in average blur sharpen sharpen-more; do
  same filter in/chelsea.png OUT/filter-$kind.png --kind $kind --size 3
done
same filter in/chelsea.png OUT/filter-blur5.bmp --kind blur --size 5
for method in fs fs-ex jjn jjn-ex stucki burkes sierra sa sharp smooth ordered; do
  same dither in/coffee.png OUT/dither-$method.png --method $method --bits 1
done
same dither in/coffee.png OUT/dither-fs4.bmp --method fs --bits 4
same dither in/coffee.png OUT/dither-fs8.png --method fs --bits 8
same dither in/camera.png OUT/dither-ordered.tif --method ordered --bits 1 --matrix 3
for method in dither models filters adjust; do
  same sheet in/chelsea.png OUT/sheet-$method.png --method $method
done
# Failures: the same sentence and exit code.
printf 'not a picture' >in/bad.png
head -c 100 in/coffee.png >in/truncated.png
# One byte of the image data changed: the chunk's CRC no longer matches.
/usr/bin/python3 -c '
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[data.index(b"IDAT") + 100] ^= 0x55
open(sys.argv[2], "wb").write(data)' in/chelsea.png in/damaged.png
same desaturate in/bad.png OUT/never.png
same desaturate in/damaged.png OUT/never.png
same desaturate in/truncated.png OUT/never.png
same desaturate in/missing.png OUT/never.png
same dither in/coffee.png OUT/never.png --method nonsense
same filter in/coffee.png OUT/never.png --size 4
# A name outside ASCII, in and out.
cp in/chelsea.png "in/chat-été-猫.png"
same desaturate "in/chat-été-猫.png" "OUT/gris-été-猫.png"

# The files: every output both sides wrote.
compared=0
while IFS= read -r -d '' file; do
  name=${file#linux/}
  other=windows/$name
  if [ ! -f "$other" ]; then fail "$name: written on Linux only"; continue; fi
  compared=$((compared + 1))
  case $name in
    *.bmp) cmp -s "$file" "$other" || fail "$name: the BMP files differ" ;;
    *) /usr/bin/python3 - "$file" "$other" <<'EOF' || fail "$name: the pictures differ"
import sys
from PIL import Image
a, b = (Image.open(p) for p in sys.argv[1:3])
same = a.size == b.size and a.mode == b.mode and a.convert("RGBA").tobytes() == b.convert("RGBA").tobytes()
sys.exit(0 if same else 1)
EOF
    ;;
  esac
done < <(find linux -type f -print0)
while IFS= read -r -d '' file; do
  [ -f "linux/${file#windows/}" ] || fail "${file#windows/}: written on Windows only"
done < <(find windows -type f -print0)
[ -f "linux/gris-été-猫.png" ] || fail "the non-ASCII output was not written"

echo "tool parity: $ran commands, $compared files compared"
if [ "$failures" -ne 0 ]; then
  echo "$failures differences"
  exit 1
fi
