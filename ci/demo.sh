#!/usr/bin/env bash
# The main job: builds the library and the rastello tool, then runs a short tour
# of the library's operations on the bundled photograph and writes the results,
# with contact sheets, into out/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
ci/deps.sh
cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/plain -j"$(nproc)" --target rastello >/dev/null
tool=build/plain/rastello
in=samples/chelsea.png
mkdir -p out
run() { echo "\$ rastello $*"; "$tool" "$@"; }
run version
run pixel RGB HSV 128 64 32
run convert "$in" out/chelsea-yuv.bmp --to yuv
run convert out/chelsea-yuv.bmp out/chelsea-back.png --to rgb
run split "$in" out/chelsea-hsi --model hsi
run desaturate "$in" out/chelsea-grey.png
run hue-saturation "$in" out/chelsea-hue.png --hue 120
run gamma "$in" out/chelsea-gamma.png --gamma 1.1
run filter "$in" out/chelsea-sharpen.png --kind sharpen --size 3
run dither "$in" out/chelsea-fs.png --method fs --bits 1
run convert "$in" out/chelsea.jpg --to rgb --quality 85
run dither out/chelsea.jpg out/chelsea-jpeg-fs4.tif --method fs --bits 4
run gamma samples/camera.png out/camera-gamma.png --gamma 1.3 --verbose
mkdir -p out/batch
run dither --method fs --bits 1 --out-dir out/batch --suffix -bw --overwrite samples/*.png
run sheet "$in" out/sheet-dither.png --method dither
run sheet "$in" out/sheet-models.png --method models
run sheet "$in" out/sheet-filters.png --method filters
run sheet "$in" out/sheet-adjust.png --method adjust
echo
echo "results are in $root/out/ (open out/sheet-*.png to compare them at a glance)"
