"""Rastellox on numpy arrays.

Images are numpy ``uint8`` arrays as Pillow, scikit-image and OpenCV users hold
them: H x W x 3 in R, G, B order, or grey H x W (widened where an operation needs
colour).  Any strides are accepted; each call copies the pixels once into the
library's image block and the result once into a new array.  Every function has
the options, ranges and defaults of the ``rastello`` command of the same name,
and gives the same bytes.

>>> import rastellox
>>> img = rastellox.read("samples/chelsea.png")          # H x W x 3, R, G, B
>>> warm = rastellox.hue_saturation(img, hue=20, saturation=30)
>>> indices, palette = rastellox.dither(img, "fs", bits=4)
>>> rastellox.write("chelsea-fs4.png", indices, palette)

Failures raise :class:`RastelloError` (an :class:`ArgumentError`, which is a
``ValueError``, for refused arguments; an :class:`OperationError`, which is a
``RuntimeError``, for failed operations) whose text is the line the tool prints.
The library is called with the GIL released: Python threads run operations in
parallel.  :func:`batch` runs one command over many files on a Dask cluster.
"""

from __future__ import annotations

from .adjust import (brightness_contrast, cmyk_levels, desaturate, gamma, hue_saturation,
                     replace_color)
from .batch import BatchResult, batch
from .convert import MODELS, Model, convert, convert_pixel, merge, split, version
from .dither import METHODS as DITHER_METHODS
from .dither import dither
from .errors import ArgumentError, OperationError, RastelloError
from .filters import KINDS as FILTER_KINDS
from .filters import filter
from .io import FileError, read, write

__version__ = "12.84.0"

__all__ = [
    "ArgumentError", "BatchResult", "DITHER_METHODS", "FILTER_KINDS", "FileError", "MODELS",
    "Model", "OperationError", "RastelloError", "batch", "brightness_contrast", "cmyk_levels",
    "convert", "convert_pixel", "desaturate", "dither", "filter", "gamma", "hue_saturation",
    "merge", "read", "replace_color", "split", "version", "write",
]
