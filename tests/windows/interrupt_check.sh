#!/usr/bin/env bash
# Ctrl-C on rastello.exe under Wine, in each phase of a run: the tool stops with
# exit 130 and its one-line message, writes no output and leaves no temporary
# file, and the input is unchanged. Wine delivers console events only to a real
# console, so the runs happen on a terminal made by script(1).
#   interrupt_check.sh WINE_RUN WINE_PREFIX PROBE WINDOWS_TOOL WORK
set -uo pipefail
wine_run=$1 prefix=$2 probe=$3 tool=$4 work=$5

rm -rf "$work"
mkdir -p "$work"
cd "$work"
# A picture large enough that every phase lasts a moment under Wine.
python3 - <<'PY'
import os, struct
w, h = 5000, 5000
stride = (w * 3 + 3) // 4 * 4
with open("big.bmp", "wb") as f:
    f.write(b"BM" + struct.pack("<IHHI", 54 + stride * h, 0, 0, 54))
    f.write(struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, stride * h, 2835, 2835, 0, 0))
    f.write(os.urandom(stride * h))
PY
input_sum=$(md5sum big.bmp)
windows_tool="Z:${tool//\//\\}"
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# interrupt LABEL ARGS TEXT [DELAY]: runs the tool with ARGS and presses Ctrl-C
# once TEXT shows (and DELAY ms more).
interrupt() {
  local label=$1 args=$2 text=$3 delay=${4:-0}
  rm -f result.txt out.* .out.*
  local inner
  inner=$(printf '%q ' "$wine_run" "$prefix" "$probe" result.txt "$windows_tool $args" "$text" "$delay")
  script -qec "$inner" /dev/null </dev/null >console.txt 2>&1
  read -r seen sent code <result.txt || { fail "$label: no result"; return; }
  [ "$seen" = 1 ] || { fail "$label: '$text' never showed"; return; }
  [ "$sent" = 1 ] || fail "$label: Ctrl-C could not be sent"
  [ "$code" = 130 ] || fail "$label: exit code $code, not 130"
  # The console's cursor moves break the words apart; compare them without spaces.
  tr -d ' \r' <console.txt | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | grep -q 'stoppedbysignal2' ||
    fail "$label: no stop message"
  local left
  left=$(ls -A | grep -v -x -e big.bmp -e result.txt -e console.txt)
  [ -z "$left" ] || fail "$label: left behind: $left"
  echo "$label: exit $code"
}

interrupt "reading" "dither big.bmp out.bmp --method smooth --bits 4" "dither reading ["
interrupt "decoding" "dither big.bmp out.bmp --method smooth --bits 4" "dither decoding ["
for delay in 100 400; do
  interrupt "after decoding +${delay} ms" "dither big.bmp out.bmp --method smooth --bits 4" \
    "dither decoding [####################" "$delay"
done
interrupt "encoding" "gamma big.bmp out.png --gamma 1.2" "gamma encoding ["
interrupt "writing" "dither big.bmp out.bmp --method smooth --bits 4" "dither writing ["

# Without Ctrl-C the same run finishes and writes its output.
rm -f out.bmp
"$wine_run" "$prefix" "$tool" dither big.bmp out.bmp --method smooth --bits 4 -q </dev/null ||
  fail "the uninterrupted run failed"
[ -s out.bmp ] || fail "the uninterrupted run wrote no output"
[ "$(md5sum big.bmp)" = "$input_sum" ] || fail "the input changed"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "interrupt_check: every phase stopped cleanly"
