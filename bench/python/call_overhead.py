#!/usr/bin/env python3
"""What a Python call costs beyond the C export it runs, on a 4096 x 4096 picture.

For each function: the fastest of several runs of the Python call on an H x W x 3
numpy array, and of the C export alone on a DIB already in a block (the result
block made and freed, as a C caller does), called through the same library on the
same thread.  The difference is what the package adds: checking the arguments,
the one copy of the pixels into the library's block and the one copy of the
result into a new array.

    .venv/bin/python bench/python/call_overhead.py [--repeat N] [--size 4096]

Not a test: it prints a table and exits 0 whatever the figures are.
"""

from __future__ import annotations

import argparse
import ctypes
import time
from pathlib import Path
from typing import Callable, List, Tuple

import numpy as np

import rastellox
from rastellox import _dib
from rastellox._library import HGLOBAL, UINT, RastelloColor, RastelloTolerance, lib

ROOT = Path(__file__).resolve().parents[2]


def picture(size: int) -> np.ndarray:
    """The sample photographs tiled to size x size (real image content)."""
    tiles = [rastellox.read(ROOT / "samples" / f"{n}.png") for n in ("astronaut", "coffee")]
    row = np.concatenate([tiles[0][:400, :512], tiles[1][:400, :512]], axis=1)
    big = np.tile(row, (size // row.shape[0] + 1, size // row.shape[1] + 1, 1))
    return np.ascontiguousarray(big[:size, :size])


def fastest(run: Callable[[], object], repeat: int) -> float:
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best


def c_on_block(export: Callable[[int], int]) -> Callable[[_dib.Block], None]:
    def run(block: _dib.Block) -> None:
        handle = export(block.handle)
        assert handle, "the export failed"
        lib.GlobalFree(handle)
    return run


def c_split(block: _dib.Block) -> None:
    channels = (HGLOBAL * 4)()
    assert lib.SplitColorChannels(block.handle, channels, 6) == 3
    for h in channels[:3]:
        lib.GlobalFree(h)


def c_filter(block: _dib.Block) -> None:
    status = UINT(0)
    handle = lib.ColorConvolutionA(block.handle, 1, 0, 5, 3, None, None, ctypes.byref(status),
                                   0, None)
    assert handle
    lib.GlobalFree(handle)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--size", type=int, default=4096)
    args = parser.parse_args()
    img = picture(args.size)
    hsv = rastellox.convert(img, "hsv")
    colour = RastelloColor(blue=80, green=120, red=200)
    within = RastelloTolerance(red=60, green=60, blue=60)

    rows: List[Tuple[str, Callable[[], object], Callable[[_dib.Block], None]]] = [
        ("brightness_contrast(20, 30)", lambda: rastellox.brightness_contrast(img, 20, 30),
         c_on_block(lambda h: lib.ColorBrightnessContrast(h, 20, 30, 0))),
        ("gamma(1.4)", lambda: rastellox.gamma(img, 1.4),
         c_on_block(lambda h: lib.GammaCorrection(h, 140, 140, 140, 0, None))),
        ("desaturate()", lambda: rastellox.desaturate(img),
         c_on_block(lambda h: lib.Desaturate(h, 0, None))),
        ("cmyk_levels(20, -30, 40, 10)", lambda: rastellox.cmyk_levels(img, 20, -30, 40, 10),
         c_on_block(lambda h: lib.ColorCMYKLevels(h, 20, -30, 40, 10, 0, None))),
        ("replace_color((200,120,80), (60,60,60), 90)",
         lambda: rastellox.replace_color(img, (200, 120, 80), (60, 60, 60), 90),
         c_on_block(lambda h: lib.ReplaceColor(h, colour, within, 90, 0, 0, 0, None))),
        ("hue_saturation(120, 40)", lambda: rastellox.hue_saturation(img, 120, 40),
         c_on_block(lambda h: lib.ColorHueSaturation(h, 120, 40, 0, 0, 0, 0, None))),
        ("filter('sharpen', 3)", lambda: rastellox.filter(img, "sharpen"), c_filter),
        ("dither('fs', 1)", lambda: rastellox.dither(img, "fs", 1),
         c_on_block(lambda h: lib.DitherFS4(h, 1))),
        ("dither('jjn', 4)", lambda: rastellox.dither(img, "jjn", 4),
         c_on_block(lambda h: lib.DitherJJN(h, 4))),
        ("dither('fs', 8)", lambda: rastellox.dither(img, "fs", 8),
         c_on_block(lambda h: lib.DitherFS4(h, 8))),
        ("split('hsv')", lambda: rastellox.split(img, "hsv"), c_split),
        ("convert(img, 'hsv')", lambda: rastellox.convert(img, "hsv"),
         lambda block: None),  # timed on buffers below
        ("convert(hsv, 'rgb', frm='hsv')", lambda: rastellox.convert(hsv, "rgb", frm="hsv"),
         lambda block: None),
        ("convert(img, 'lab')", lambda: rastellox.convert(img, "lab"), lambda block: None),
    ]
    buffers = {
        "convert(img, 'hsv')": (img, 1, 6, 3),
        "convert(hsv, 'rgb', frm='hsv')": (hsv, 6, 1, 3),
        "convert(img, 'lab')": (img, 1, 9, 3),
    }
    print(f"{args.size} x {args.size} pixels, fastest of {args.repeat} runs each")
    print(f"{'call':46} {'Python ms':>10} {'C ms':>9} {'overhead ms':>12} {'overhead':>9}")
    with _dib.colour_block(img, "bench") as block:
        for label, python_call, c_call in rows:
            python_call()  # warm: tables built at first use stay out of the figures
            if label in buffers:
                source, frm, to, out_channels = buffers[label]
                out = np.empty(source.shape[:2] + (out_channels,), np.uint8)
                c_time = fastest(lambda: lib.ConvertColorSpace(
                    source.ctypes.data, out.ctypes.data, source.size, frm, to, 0, None),
                    args.repeat)
            else:
                c_call(block)
                c_time = fastest(lambda: c_call(block), args.repeat)
            py_time = fastest(python_call, args.repeat)
            extra = py_time - c_time
            print(f"{label:46} {py_time * 1e3:10.1f} {c_time * 1e3:9.1f} {extra * 1e3:12.1f} "
                  f"{100 * extra / c_time:8.1f}%")


if __name__ == "__main__":
    main()
