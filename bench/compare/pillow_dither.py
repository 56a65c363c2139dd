#!/usr/bin/python3
"""Pillow's dithers beside the library's, call by call in one process.

The library is loaded with ctypes; for every subject written by compare_bench
(RX_BENCH_WRITE_SUBJECTS: <name>.ppm and its grey levels <name>.pgm) each of our
dither exports and the Pillow operation doing the same job are called
alternately, one by one, and the medians of the rounds are written as JSON in
the shape of compare_bench's output, for ci/bench_table.awk:

  pillow_dither.py --library librastellox.so --subjects DIR --out pillow.json

Times are the process's CPU time per call, in nanoseconds per pixel.
"""
import argparse
import ctypes
import json
import os
import platform
import re
import statistics
import struct
import sys
import time

import PIL
from PIL import Image, ImageChops

GHND = 0x0042
# Bayer's 8 x 8 threshold matrix.
BAYER8 = [
    [0, 32, 8, 40, 2, 34, 10, 42], [48, 16, 56, 24, 50, 18, 58, 26],
    [12, 44, 4, 36, 14, 46, 6, 38], [60, 28, 52, 20, 62, 30, 54, 22],
    [3, 35, 11, 43, 1, 33, 9, 41], [51, 19, 59, 27, 49, 17, 57, 25],
    [15, 47, 7, 39, 13, 45, 5, 37], [63, 31, 55, 23, 61, 29, 53, 21],
]


class Library:
    """The exports the dithers need, with their C types."""

    def __init__(self, path):
        lib = ctypes.CDLL(path)
        handle, size = ctypes.c_void_p, ctypes.c_size_t
        lib.GlobalAlloc.restype, lib.GlobalAlloc.argtypes = handle, [ctypes.c_uint, size]
        lib.GlobalLock.restype, lib.GlobalLock.argtypes = ctypes.c_void_p, [handle]
        lib.GlobalUnlock.restype, lib.GlobalUnlock.argtypes = ctypes.c_int, [handle]
        lib.GlobalFree.restype, lib.GlobalFree.argtypes = handle, [handle]
        for name in ("DitherFS4", "DitherOrdered"):
            f = getattr(lib, name)
            f.restype, f.argtypes = handle, [handle, ctypes.c_int]
        self.lib = lib

    def dib(self, image):
        """A new block holding `image` (RGB or L) as a packed DIB: 24-bit, or
        8-bit with a grey-ramp palette; rows bottom-up, padded to 4 bytes."""
        grey = image.mode == "L"
        bits = 8 if grey else 24
        stride = (bits * image.width + 31) // 32 * 4
        pixels = image.tobytes("raw", ("L" if grey else "BGR", stride, -1))
        palette = b"".join(bytes((i, i, i, 0)) for i in range(256)) if grey else b""
        header = struct.pack("<IiiHHIIiiII", 40, image.width, image.height, 1, bits, 0,
                             len(pixels), 2835, 2835, 256 if grey else 0, 0)
        data = header + palette + pixels
        block = self.lib.GlobalAlloc(GHND, len(data))
        pointer = self.lib.GlobalLock(block) if block else None
        if not pointer:
            raise MemoryError("GlobalAlloc failed")
        ctypes.memmove(pointer, data, len(data))
        self.lib.GlobalUnlock(block)
        return block

    def call(self, export, block, argument):
        """A call that makes a new block with `export` and frees it."""
        function, free = getattr(self.lib, export), self.lib.GlobalFree

        def once():
            result = function(block, argument)
            if not result:
                return False
            free(result)
            return True
        return once


def palette_image(rgb):
    image = Image.new("P", (1, 1))
    image.putpalette(rgb)
    return image


def fixed_palettes():
    """The library's fixed palettes: the 8 corners of the RGB cube (4 bits) and
    the 3-3-2 levels (8 bits)."""
    corners = []
    for i in range(8):
        corners += [255 if i & 4 else 0, 255 if i & 2 else 0, 255 if i & 1 else 0]
    levels = []
    for i in range(256):
        levels += [36 * (i >> 5), 36 * ((i >> 2) & 7), 85 * (i & 3)]
    return palette_image(corners), palette_image(levels)


def thresholds(width, height):
    """Bayer's matrix scaled to 0..252 and tiled over the picture."""
    tile = Image.new("L", (8, 8))
    tile.putdata([4 * v for row in BAYER8 for v in row])
    image = Image.new("L", (width, height))
    for y in range(0, height, 8):
        for x in range(0, width, 8):
            image.paste(tile, (x, y))
    return image


def pillow_calls(colour, grey):
    """(ours job, export, source, argument, peer job, note, Pillow call) for one subject."""
    corners, levels = fixed_palettes()
    fs = Image.Dither.FLOYDSTEINBERG
    bayer = thresholds(grey.width, grey.height)
    on = [0] + [255] * 255  # above its threshold: the grey minus the threshold is positive
    return [
        ("fs1", "DitherFS4", "colour", 1, "fs1",
         "convert('1') from RGB, Floyd-Steinberg on its own grey (L) levels",
         lambda: colour.convert("1")),
        ("fs1.grey", "DitherFS4", "grey", 1, "fs1.grey",
         "convert('1') from the same 8-bit grey, Floyd-Steinberg",
         lambda: grey.convert("1")),
        ("ordered", "DitherOrdered", "grey", 4, "ordered",
         "ImageChops.subtract of a tiled Bayer 8 x 8 threshold image, point() to 1 bit "
         "(Pillow has no ordered dither of its own)",
         lambda: ImageChops.subtract(grey, bayer).point(on, "1")),
        ("fs4", "DitherFS4", "colour", 4, "fs4",
         "quantize(16) with Floyd-Steinberg (a heavier job: median-cut palette)",
         lambda: colour.quantize(16, dither=fs)),
        ("fs4", "DitherFS4", "colour", 4, "fs4.remap",
         "quantize(palette=) to the same 8 fixed colours with Floyd-Steinberg",
         lambda: colour.quantize(palette=corners, dither=fs)),
        ("fs8", "DitherFS4", "colour", 8, "fs8",
         "quantize(256) with Floyd-Steinberg (a heavier job: median-cut palette)",
         lambda: colour.quantize(256, dither=fs)),
        ("fs8", "DitherFS4", "colour", 8, "fs8.remap",
         "quantize(palette=) to the same 3-3-2 palette with Floyd-Steinberg",
         lambda: colour.quantize(palette=levels, dither=fs)),
    ]


def alternate(calls, pixels, rounds, fewest, budget, stretch=2e-3):
    """Warms every call up, then times each once per round, in an order that
    turns by one every round; returns the seconds per pixel of every round."""
    batches, round_seconds = [], 0.0
    for call in calls:
        spent, count = 0.0, 0
        while count == 0 or (spent < 10e-3 and count < 1000):
            start = time.process_time()
            if call() is False:
                raise RuntimeError("a call failed")
            spent += time.process_time() - start
            count += 1
        once = max(spent / count, 1e-9)
        batch = min(max(int(-(-stretch // once)), 1), 1000)
        batches.append(batch)
        round_seconds += once * batch
    count = min(max(int(budget / round_seconds), min(fewest, rounds)), rounds)
    per_pixel = [[] for _ in calls]
    for r in range(count):
        for k in range(len(calls)):
            i = (k + r) % len(calls)
            start = time.process_time()
            for _ in range(batches[i]):
                calls[i]()
            per_pixel[i].append((time.process_time() - start) / batches[i] / pixels)
    return per_pixel


def subjects(folder):
    """(name, colour, grey) for every subject in the folder, the photographs in
    name order and the generated picture last, as compare_bench runs them."""
    names = sorted(f[:-4] for f in os.listdir(folder) if f.endswith(".ppm"))
    names.sort(key=lambda n: n == "generated")
    for name in names:
        colour = Image.open(os.path.join(folder, name + ".ppm")).convert("RGB")
        grey = Image.open(os.path.join(folder, name + ".pgm")).convert("L")
        colour.load()
        grey.load()
        yield name, colour, grey


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--library", required=True)
    parser.add_argument("--subjects", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--rounds", type=int, default=int(os.environ.get("RX_BENCH_ROUNDS", 15)))
    parser.add_argument("--fewest", type=int,
                        default=int(os.environ.get("RX_BENCH_FEWEST_ROUNDS", 3)))
    parser.add_argument("--filter", default="",
                        help="a regular expression; only the names it finds are measured")
    parser.add_argument("--seconds", type=float,
                        default=float(os.environ.get("RX_BENCH_SECONDS", 6.0)))
    args = parser.parse_args()

    library = Library(args.library)
    benchmarks = []
    for name, colour, grey in subjects(args.subjects):
        blocks = {"colour": library.dib(colour), "grey": library.dib(grey)}
        pixels = colour.width * colour.height
        for job, export, source, argument, peer_job, note, pillow in pillow_calls(colour, grey):
            entry = {"name": f"{job}/ours/vs/{peer_job}/pillow/{name}", "run_type": "iteration",
                     "iterations": 1, "label": note}
            if args.filter and not re.search(args.filter, entry["name"]):
                continue
            ours = library.call(export, blocks[source], argument)
            try:
                mine, theirs = alternate([ours, pillow], pixels, args.rounds, args.fewest,
                                         args.seconds)
            except (RuntimeError, MemoryError, OSError, ValueError) as error:
                entry["error_occurred"], entry["error_message"] = True, str(error)
            else:
                entry.update({
                    "rounds": len(mine),
                    "ours_ns_px": statistics.median(mine) * 1e9,
                    "peer_ns_px": statistics.median(theirs) * 1e9,
                    "ratio": statistics.median(a / b for a, b in zip(mine, theirs)),
                })
            benchmarks.append(entry)
            print(entry["name"], {k: entry[k] for k in ("ours_ns_px", "peer_ns_px", "ratio")
                                  if k in entry}, file=sys.stderr)
        for block in blocks.values():
            library.lib.GlobalFree(block)

    context = {"executable": os.path.basename(sys.argv[0]),
               "date": time.strftime("%Y-%m-%dT%H:%M:%S%z"),
               "peer.pillow": f"Pillow {PIL.__version__}, Python {platform.python_version()}"}
    with open(args.out, "w", encoding="utf-8") as out:
        json.dump({"context": context, "benchmarks": benchmarks}, out, indent=2,
                  ensure_ascii=False)
        out.write("\n")


if __name__ == "__main__":
    main()
