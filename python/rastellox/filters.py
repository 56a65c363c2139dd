"""Convolution filters, with the options, ranges and defaults of ``rastello filter``."""

from __future__ import annotations

import ctypes
import os
from typing import Optional, Sequence, Union

import numpy as np

from . import _dib, _inputs
from ._library import UINT, lib
from .errors import FILTER, from_status, refused

KINDS = ("user", "file", "average", "blur", "sharpen", "sharpen-more")
GREY_MODES = ("average", "weighted")


def filter(img: np.ndarray, kind: Optional[str] = None, size: int = 3,
           coefficients: Optional[Sequence[int]] = None, divisor: Optional[int] = None,
           grey: str = "average",
           kernel: Optional[Union[str, "os.PathLike[str]"]] = None) -> np.ndarray:
    """Filters an image by convolution of its grey values; every channel of a pixel
    moves by the same amount.  As ``rastello filter``.

    * ``kind``: ``"average"``, ``"blur"``, ``"sharpen"``, ``"sharpen-more"``,
      ``"user"`` (``coefficients``) or ``"file"`` (``kernel``); default
      ``"average"``, or ``"user"`` / ``"file"`` when ``coefficients`` / ``kernel``
      is given.
    * ``size``: 3, 5 or 7 (default 3); 7 only for average and user.
    * ``coefficients``: ``size * size`` whole numbers, each -127..127, the positive
      ones summing to at most 127 and the negative ones to at least -127.
    * ``divisor``: for ``coefficients``, -32768..32767; 0 or None is their sum.
    * ``kernel``: a kernel file, ``size * size`` little-endian 16-bit coefficients
      and then the divisor.
    * ``grey``: how a pixel's grey value is formed, ``"average"`` (default) or
      ``"weighted"``.

    ``img`` is H x W x 3 RGB or grey H x W (widened); the result is H x W x 3.
    """
    command = "filter"
    if coefficients is not None and kernel is not None:
        raise refused(command, "give kernel or coefficients, not both")
    if kind is None:
        kind = "user" if coefficients is not None else "file" if kernel is not None \
            else "average"
    kind = _inputs.choice(kind, "kind", KINDS, command)
    if kind == "user" and coefficients is None:
        raise refused(command, "kind user needs coefficients")
    if kind == "file" and kernel is None:
        raise refused(command, "kind file needs a kernel file")
    n = _inputs.integer(size, "size", 3, 7, command)
    weights = None
    if kind == "user":
        assert coefficients is not None
        values = list(coefficients) if not isinstance(coefficients, (str, bytes)) else None
        if values is None or len(values) != n * n:
            raise refused(command, f"coefficients needs {n * n} values for size {n}")
        taps = [_inputs.integer(v, "coefficients", -127, 127, command) for v in values]
        taps.append(_inputs.integer(0 if divisor is None else divisor, "divisor", -32768,
                                    32767, command))
        weights = (ctypes.c_short * len(taps))(*taps)
    mode = _inputs.choice(grey, "grey", GREY_MODES, command)
    path = os.fsencode(kernel) if kind == "file" and kernel is not None else None

    pixels = _inputs.image(img, command)
    # The plain average grey is the same whatever the order of the components, and
    # every component moves alike: they need not be put in the block's order.
    alike = mode == "average"
    status = UINT(0)
    with _dib.colour_block(pixels, command, reverse=not alike) as source:
        handle = lib.ColorConvolutionA(source.handle, 1, 1 if mode == "weighted" else 0,
                                       KINDS.index(kind) + 1, n, path, weights,
                                       ctypes.byref(status), 0, None)
        if not handle:
            code = status.value
            if code == 8 and kind == "file":
                raise from_status(command, FILTER, code,
                                  "the kernel file cannot be read, is shorter than the kernel "
                                  "size needs, or holds coefficients out of range")
            if code == 8:
                raise from_status(command, FILTER, code,
                                  "the kernel or its size is not accepted (sizes 3, 5, 7; 6 "
                                  "and 7 only for user and average; coefficients and their "
                                  "sums within 127)")
            raise from_status(command, FILTER, code)
    with _dib.Block(handle) as result:
        return _dib.colour_array(result, command, reverse=not alike)
