#!/usr/bin/env bash
# The batch form against ImageMagick's mogrify on the same files and cores: 64
# photographs of about 12 MP each, made from samples/ at run time (nothing is
# committed), dithered to 1 bit by Floyd-Steinberg.
#
#   rastello dither --method fs --bits 1 --jobs CORES --out-dir OUT IN...
#   mogrify -path OUT -dither FloydSteinberg -monochrome IN...   (its default threading)
#
# Both read and write PNG. Prints one line per run and a summary table (Markdown)
# with the best wall time of each. Not part of CI.
#
#   bench/batch/dither_batch_vs_mogrify.sh [work dir]   (default: build/batch-bench)
#
# Environment: RX_BATCH_RUNS (runs of each, default 3), RX_BATCH_FILES (default 64).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-$root/build/batch-bench}
runs=${RX_BATCH_RUNS:-3}
files=${RX_BATCH_FILES:-64}
cores=$(nproc)

# ImageMagick 6 from Debian, called by its versioned names so that nothing else on
# the path stands in for it.
if ! command -v mogrify-im6.q16 >/dev/null || ! command -v convert-im6.q16 >/dev/null; then
  apt-get update >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y imagemagick >/dev/null
fi
convert=convert-im6.q16
mogrify=mogrify-im6.q16

cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DRX_BUILD_TESTS=OFF \
      -DRX_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build/release" -j6 --target rastello >/dev/null
tool=$root/build/release/rastello

mkdir -p "$work/in"
# 4000 x 3000 RGB photographs: each sample enlarged, turned, mirrored and tinted in
# 16 ways, so that no two files are alike.
if [ "$(find "$work/in" -name '*.png' | wc -l)" -ne "$files" ]; then
  rm -f "$work"/in/*.png
  samples=("$root"/samples/*.png)
  make_photo() {  # SAMPLE ROTATION HUE MIRROR OUT
    "$convert" "$1" -rotate "$2" -resize 4000x3000! -modulate 100,100,"$3" "$4" -type TrueColor "PNG24:$5"
  }
  for ((i = 0; i < files; i++)); do
    s=${samples[i % ${#samples[@]}]}
    v=$((i / ${#samples[@]}))
    mirror=$([ $((v / 4 % 2)) -eq 1 ] && echo -flop || echo -strip)
    make_photo "$s" $(( (v % 4) * 90 )) $((80 + (v * 5) % 40)) "$mirror" \
      "$(printf '%s/in/photo-%02d.png' "$work" "$i")" &
    # Six at a time: the machine is shared.
    if (( i % 6 == 5 )); then wait; fi
  done
  wait
fi
inputs=("$work"/in/*.png)
size=$($convert "${inputs[0]}" -format '%w x %h' info:)

now() { date +%s.%N; }
best_tool=""
best_mogrify=""
for ((r = 1; r <= runs; r++)); do
  rm -rf "$work/out-tool" "$work/out-mogrify"
  mkdir -p "$work/out-tool" "$work/out-mogrify"
  t0=$(now)
  "$tool" dither --method fs --bits 1 --jobs "$cores" --out-dir "$work/out-tool" -q "${inputs[@]}"
  t1=$(now)
  "$mogrify" -path "$work/out-mogrify" -dither FloydSteinberg -monochrome "${inputs[@]}"
  t2=$(now)
  a=$(echo "$t1 - $t0" | bc)
  b=$(echo "$t2 - $t1" | bc)
  printf 'run %d: rastello %.2f s, mogrify %.2f s\n' "$r" "$a" "$b"
  if [ -z "$best_tool" ] || [ "$(echo "$a < $best_tool" | bc)" -eq 1 ]; then best_tool=$a; fi
  if [ -z "$best_mogrify" ] || [ "$(echo "$b < $best_mogrify" | bc)" -eq 1 ]; then best_mogrify=$b; fi
done
[ "$(find "$work/out-tool" -name '*.png' | wc -l)" -eq "$files" ] || { echo "rastello wrote too few files" >&2; exit 1; }
[ "$(find "$work/out-mogrify" -name '*.png' | wc -l)" -eq "$files" ] || { echo "mogrify wrote too few files" >&2; exit 1; }

echo
echo "| $files PNG photographs of $size pixels, FS to 1 bit | wall time (best of $runs) |"
echo "|---|---|"
printf '| `rastello dither --method fs --bits 1 --jobs %d --out-dir` | %.2f s |\n' "$cores" "$best_tool"
printf '| `mogrify -dither FloydSteinberg -monochrome` (%s, default threading) | %.2f s |\n' \
  "$($mogrify -version | head -1 | awk '{print $3}')" "$best_mogrify"
printf '| mogrify / rastello | %.1f |\n' "$(echo "$best_mogrify / $best_tool" | bc -l)"
echo
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
