"""Convolution filters, with the options, ranges and defaults of ``rastello filter``."""

from __future__ import annotations

import ctypes
import os
import struct
from typing import Optional, Sequence, Union

import numpy as np

from . import _dib, _inputs
from ._library import UINT, lib
from .errors import FILTER, from_status, refused

KINDS = ("user", "file", "average", "blur", "sharpen", "sharpen-more")
GREY_MODES = ("average", "weighted")


def _check_sums(taps: Sequence[int], where: str, command: str) -> None:
    """The library's limits on a kernel, checked here so that a kernel it would
    refuse is refused with the reason, as the tool refuses it."""
    for tap in taps:
        if tap < -127 or tap > 127:
            raise refused(command, f"{where}: coefficient {tap} is outside -127..127")
    positive = sum(t for t in taps if t > 0)
    negative = sum(t for t in taps if t < 0)
    if positive > 127:
        raise refused(command, f"{where}: the positive coefficients sum to {positive}, "
                               "more than 127")
    if negative < -127:
        raise refused(command, f"{where}: the negative coefficients sum to {negative}, "
                               "less than -127")


def _check_kernel_file(path: str, size: int, command: str) -> None:
    """Refuses a kernel file the library would refuse, as the tool does."""
    wanted = (size * size + 1) * 2
    try:
        with open(path, "rb") as file:
            data = file.read(wanted)
    except OSError as error:
        raise refused(command, f"kernel {path}: {error.strerror or error}") from None
    if len(data) < wanted:
        raise refused(command, f"kernel {path} holds {len(data)} bytes; size {size} needs "
                               f"{wanted} ({size * size} coefficients and the divisor, 16 bits "
                               "each)")
    taps = struct.unpack(f"<{size * size}h", data[:wanted - 2])
    _check_sums(taps, f"kernel {path}", command)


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
    if n not in (3, 5, 7):
        raise refused(command, "size must be 3, 5 or 7")
    if n == 7 and kind not in ("average", "user"):
        raise refused(command, f"size 7 runs only with kind average or user, not {kind}")
    weights = None
    if kind == "file":
        assert kernel is not None
        _check_kernel_file(os.fspath(kernel), n, command)
    if kind == "user":
        assert coefficients is not None
        values = list(coefficients) if not isinstance(coefficients, (str, bytes)) else None
        if values is None or len(values) != n * n:
            raise refused(command, f"coefficients needs {n * n} values for size {n}")
        taps = [_inputs.integer(v, "coefficients", -127, 127, command) for v in values]
        _check_sums(taps, "coefficients", command)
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
