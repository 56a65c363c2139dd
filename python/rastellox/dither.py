"""Dithering to 1, 4 or 8 bits, with the options of ``rastello dither``."""

from __future__ import annotations

from typing import Tuple

import numpy as np

from . import _dib, _inputs
from ._library import lib
from .errors import FILTER, OperationError, from_status, refused

#: Method name -> (export, takes the "-ex" flag, can make 8 bits).
METHODS = {
    "fs": ("DitherFS4", False, True),
    "fs-ex": ("DitherFS4Ex", True, True),
    "jjn": ("DitherJJN", False, True),
    "jjn-ex": ("DitherJJNEx", True, True),
    "stucki": ("DitherStucki", False, True),
    "burkes": ("DitherBurkes", False, True),
    "sierra": ("DitherSierra", False, True),
    "sa": ("DitherSA", False, True),
    "sharp": ("DitherSharp", False, False),
    "smooth": ("DitherSmooth", False, False),
    "ordered": ("DitherOrdered", False, False),
}


def grey_levels(img: np.ndarray) -> np.ndarray:
    """The grey copy ordered dithering reads from a colour image, as the tool makes
    it: (30 R + 59 G + 11 B) / 100, truncated."""
    r = img[:, :, 0].astype(np.uint16)
    r *= 30
    g = img[:, :, 1].astype(np.uint16)
    g *= 59
    r += g
    g[...] = img[:, :, 2]
    g *= 11
    r += g
    r //= 100
    return r.astype(np.uint8)


def dither(img: np.ndarray, method: str = "fs", bits: int = 1,
           matrix: int = 4) -> Tuple[np.ndarray, np.ndarray]:
    """Reduces an image to 1, 4 or 8 bits per pixel.  As ``rastello dither``.

    * ``method``: ``"fs"`` (Floyd-Steinberg, default), ``"fs-ex"``, ``"jjn"``
      (Jarvis-Judice-Ninke), ``"jjn-ex"``, ``"stucki"``, ``"burkes"``,
      ``"sierra"``, ``"sa"`` (Stevenson-Arce), ``"sharp"``, ``"smooth"``,
      ``"ordered"``; the ``-ex`` forms are the exports' extended variants.
    * ``bits``: 1 (black and white, default), 4 (8 colours) or 8 (3-3-2 palette);
      sharp and smooth make 1 or 4, ordered makes 1.
    * ``matrix``: the threshold matrix of ordered dithering, 0..6 (default 4, the
      8 x 8 Bayer).

    ``img`` is H x W x 3 RGB or grey H x W (an 8-bit grey-palette image, as the
    tool reads a grey file; widened to colour for 8 bits).  Ordered dithering reads grey levels, so a colour
    image is first reduced to grey as the tool does (:func:`grey_levels`).

    Returns ``(indices, palette)``: an H x W uint8 array of palette indices and
    the N x 3 uint8 palette (R, G, B); ``palette[indices]`` is the picture.

    >>> indices, palette = dither(img, "fs", bits=4)
    """
    command = "dither"
    name = _inputs.choice(method, "method", tuple(METHODS), command)
    depth = _inputs.integer(bits, "bits", 1, 8, command)
    if depth not in (1, 4, 8):
        raise refused(command, "bits must be 1, 4 or 8")
    table = _inputs.integer(matrix, "matrix", 0, 6, command)
    export, flagged, eight = METHODS[name]
    if name == "ordered" and depth != 1:
        raise refused(command, "ordered dithering makes 1-bit images only")
    if not eight and depth == 8:
        raise refused(command, f"method {name} makes 1- or 4-bit images only")
    pixels = _inputs.image(img, command)
    if name == "ordered" and pixels.ndim == 3:
        pixels = grey_levels(pixels)
    elif depth == 8 and pixels.ndim == 2:
        # An 8-bit image cannot be dithered to 8 bits: grey is widened to colour
        # for it, as the tool widens a grey file.
        pixels = np.repeat(pixels[:, :, None], 3, axis=2)
    source_bits = 8 if pixels.ndim == 2 else 24
    make = _dib.grey_block if pixels.ndim == 2 else _dib.colour_block
    function = getattr(lib, export)
    with make(pixels, command) as source:
        if name == "ordered":
            handle = function(source.handle, table)
        elif flagged:
            handle = function(source.handle, depth, 1)
        else:
            handle = function(source.handle, depth)
    if not handle:
        if name == "ordered":
            raise OperationError(command, "ordered dithering needs an 8-bit image (grey palette)")
        # The dither exports report through the filter status word, which no export
        # reads back: the cause is named from the input, as the tool names it.
        if pixels.size == 0:
            raise from_status(command, FILTER, 19)
        if source_bits <= depth:
            raise from_status(command, FILTER, 20,
                              f"the source depth ({source_bits} bits) cannot be dithered to "
                              f"{depth} bits")
        raise from_status(command, FILTER, 1, "the operation failed")
    with _dib.Block(handle) as result:
        return _dib.indexed_arrays(result, command)
