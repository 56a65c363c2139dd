"""The colour adjustments, with the options, ranges and defaults of the tool's commands."""

from __future__ import annotations

import math
from typing import Callable, Optional, Sequence, Tuple

import numpy as np

from . import _dib, _inputs
from ._library import RastelloColor, RastelloTolerance, lib
from .errors import COLOR, FILTER, OperationError, from_status, refused

_LOCK_FAILED = "the image could not be locked"


def _colour_adjustment(command: str, img: np.ndarray, call: Callable[[int], Optional[int]],
                       alike: bool = False) -> np.ndarray:
    """Runs ``call(source handle)`` on a 24-bit copy of ``img``; the result as RGB.
    ``alike``: the operation does the same to every component, so they need not be
    put in the block's order (the result is the same bytes, copied faster)."""
    pixels = _inputs.image(img, command)
    with _dib.colour_block(pixels, command, reverse=not alike) as source:
        handle = call(source.handle)
        status = lib.GetLastColorConvertError()
    if not handle:
        if status == 0:  # the package only passes 24-bit images: a lock failed
            raise OperationError(command, _LOCK_FAILED, 0, COLOR)
        raise from_status(command, COLOR, status)
    with _dib.Block(handle) as result:
        return _dib.colour_array(result, command, reverse=not alike)


def brightness_contrast(img: np.ndarray, brightness: int = 0, contrast: int = 0) -> np.ndarray:
    """Brightness and contrast through one lookup table on every colour byte.

    ``brightness`` and ``contrast`` are -100..100 (0: no change; contrast -100
    makes everything mid-grey).  An H x W x 3 RGB image gives an RGB image; a grey
    H x W image is passed as an 8-bit grey-palette image (as the tool reads a grey
    file) and gives a grey H x W image.  As ``rastello brightness-contrast``.
    """
    command = "brightness-contrast"
    b = _inputs.integer(brightness, "brightness", -100, 100, command)
    c = _inputs.integer(contrast, "contrast", -100, 100, command)
    pixels = _inputs.image(img, command)
    grey = pixels.ndim == 2
    # One table on every colour byte: the components need not be reordered.
    with (_dib.grey_block(pixels, command) if grey else
          _dib.colour_block(pixels, command, reverse=False)) as source:
        handle = lib.ColorBrightnessContrast(source.handle, b, c, 0)
    if not handle:
        # This export reports through the filter status word, which no export reads
        # back; the package gives it only depths it takes, so what is left is an
        # empty image or memory.
        raise from_status(command, FILTER, 19 if pixels.size == 0 else 1)
    with _dib.Block(handle) as result:
        if not grey:
            return _dib.colour_array(result, command, reverse=False)
        indices, palette = _dib.indexed_arrays(result, command)
    # One table on every byte: the grey palette stays grey, red stands for all three.
    return palette[:, 0][indices]


def hue_saturation(img: np.ndarray, hue: int = 0, saturation: int = 0, intensity: int = 0,
                   range: Sequence[int] = (0, 360)) -> np.ndarray:
    """Rotates the hue and moves saturation and intensity (HSI model) of the pixels
    whose hue lies in ``range``.

    ``hue``: -180..180 degrees; ``saturation``, ``intensity``: -255..255 (all
    default 0).  ``range``: (LOW, HIGH) in degrees, 0..360, LOW != HIGH; LOW > HIGH
    wraps through red; the default (0, 360) takes every hue.  As
    ``rastello hue-saturation``.
    """
    command = "hue-saturation"
    h = _inputs.integer(hue, "hue", -180, 180, command)
    s = _inputs.integer(saturation, "saturation", -255, 255, command)
    i = _inputs.integer(intensity, "intensity", -255, 255, command)
    low, high = _inputs.integers(range, "range", 2, 0, 360, command)
    if low == high:
        raise refused(command, "range LOW,HIGH needs two different hues (LOW > HIGH wraps "
                               "through red)")
    return _colour_adjustment(command, img, lambda handle: lib.ColorHueSaturation(
        handle, h, s, i, low, high, 0, None))


def cmyk_levels(img: np.ndarray, cyan: int = 0, magenta: int = 0, yellow: int = 0,
                black: int = 0) -> np.ndarray:
    """Scales the cyan, magenta, yellow and black ink of every pixel.

    Each level is -100..100 percent (default 0): -100 removes the ink, 100 doubles
    it.  As ``rastello cmyk-levels``.
    """
    command = "cmyk-levels"
    levels = [_inputs.integer(v, n, -100, 100, command) for v, n in
              ((cyan, "cyan"), (magenta, "magenta"), (yellow, "yellow"), (black, "black"))]
    return _colour_adjustment(command, img, lambda handle: lib.ColorCMYKLevels(
        handle, *levels, 0, None))


def _hundredths(value: float) -> int:
    """A gamma in the hundredths the export takes."""
    return int(math.floor(value * 100 + 0.5))  # rounds halves up, as the tool does


def gamma(img: np.ndarray, gamma: Optional[float] = None, red: Optional[float] = None,
          green: Optional[float] = None, blue: Optional[float] = None) -> np.ndarray:
    """Raises each channel byte (0..255, not normalised) to the power log100(100 G).

    ``gamma``: 0.10..5.00 for all three channels (default 1.00: no change);
    ``red``, ``green``, ``blue``: 0.10..5.00 per channel (default: ``gamma``).  The
    library takes hundredths, so values are rounded to two places.  As
    ``rastello gamma``.
    """
    command = "gamma"
    everyone = 1.0 if gamma is None else _inputs.number(gamma, "gamma", 0.1, 5.0, command)
    values = [_hundredths(everyone if v is None else _inputs.number(v, n, 0.1, 5.0, command))
              for v, n in ((red, "red"), (green, "green"), (blue, "blue"))]
    # Three equal powers are one table on every byte: no reordering needed.
    return _colour_adjustment(command, img, lambda handle: lib.GammaCorrection(
        handle, *values, 0, None), alike=len(set(values)) == 1)


def desaturate(img: np.ndarray) -> np.ndarray:
    """Removes all saturation (HSI model): every pixel becomes grey.  The result is
    still H x W x 3.  As ``rastello desaturate``."""
    # Each grey comes from the largest and smallest of the three bytes, whatever
    # their order: the components need not be reordered.
    return _colour_adjustment("desaturate", img,
                              lambda handle: lib.Desaturate(handle, 0, None), alike=True)


def replace_color(img: np.ndarray, color: Sequence[int], tolerance: Sequence[int] = (0, 0, 0),
                  hue: int = 0, saturation: int = 0, intensity: int = 0) -> np.ndarray:
    """Moves hue, saturation and intensity of the pixels close to a colour.

    ``color``: (R, G, B) to match, each 0..255; ``tolerance``: how far each channel
    may differ, (R, G, B) each 0..255 (default 0, 0, 0); ``hue`` -180..180,
    ``saturation`` and ``intensity`` -255..255 (default 0).  As
    ``rastello replace-color``.
    """
    command = "replace-color"
    r, g, b = _inputs.integers(color, "color", 3, 0, 255, command)
    tr, tg, tb = _inputs.integers(tolerance, "tolerance", 3, 0, 255, command)
    h = _inputs.integer(hue, "hue", -180, 180, command)
    s = _inputs.integer(saturation, "saturation", -255, 255, command)
    i = _inputs.integer(intensity, "intensity", -255, 255, command)
    match = RastelloColor(blue=b, green=g, red=r)
    within = RastelloTolerance(red=tr, green=tg, blue=tb)
    return _colour_adjustment(command, img, lambda handle: lib.ReplaceColor(
        handle, match, within, h, s, i, 0, None))


__all__: Tuple[str, ...] = ("brightness_contrast", "hue_saturation", "cmyk_levels", "gamma",
                            "desaturate", "replace_color")
