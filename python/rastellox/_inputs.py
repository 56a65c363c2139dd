"""Checks shared by every operation: the image arrays and the tool's option ranges."""

from __future__ import annotations

import math
import numbers
from typing import Any, Sequence, Tuple

import numpy as np

from .errors import refused


def image(img: Any, command: str, *, grey: bool = True, channels: Tuple[int, ...] = (3,)
          ) -> np.ndarray:
    """``img`` as a uint8 array of H x W (when ``grey``) or H x W x C with C in
    ``channels``; never copied (any strides are kept)."""
    array = np.asarray(img)
    if array.dtype != np.uint8:
        raise refused(command, f"the image must be a uint8 array, not {array.dtype}")
    if array.ndim == 2 and grey:
        return array
    if array.ndim == 3 and array.shape[2] in channels:
        return array
    shapes = " or ".join(f"H x W x {c}" for c in channels)
    if grey:
        shapes = "H x W or " + shapes
    raise refused(command, f"the image must be {shapes}, not shape {array.shape}")


def plane(img: Any, command: str, what: str) -> np.ndarray:
    """``img`` as an H x W uint8 plane (a channel of merge)."""
    array = np.asarray(img)
    if array.dtype != np.uint8 or array.ndim != 2:
        raise refused(command, f"{what} must be an H x W uint8 array")
    return array


def integer(value: Any, name: str, low: int, high: int, command: str) -> int:
    """A whole number in low..high, as the tool checks ``--name``."""
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise refused(command, f"{name} must be a whole number, not {value!r}")
    number = int(value)
    if number < low or number > high:
        raise refused(command, f"{name} must be between {low} and {high}")
    return number


def number(value: Any, name: str, low: float, high: float, command: str) -> float:
    """A real number in low..high."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise refused(command, f"{name} must be a number, not {value!r}")
    result = float(value)
    if not math.isfinite(result) or result < low or result > high:
        raise refused(command, f"{name} must be a number from {low:.2f} to {high:.2f}")
    return result


def integers(values: Any, name: str, count: int, low: int, high: int, command: str
             ) -> Tuple[int, ...]:
    """Exactly ``count`` whole numbers, each in low..high."""
    if isinstance(values, (str, bytes)) or not isinstance(values, (Sequence, np.ndarray)):
        raise refused(command, f"{name} must be a sequence of {count} whole numbers")
    items = list(values)
    if len(items) != count:
        raise refused(command, f"{name} needs {count} values, not {len(items)}")
    return tuple(integer(v, name, low, high, command) for v in items)


def choice(value: Any, name: str, options: Sequence[str], command: str) -> str:
    """One of ``options`` (any case)."""
    text = str(value).lower() if isinstance(value, str) else None
    if text not in options:
        raise refused(command, f"{name} must be one of {', '.join(options)}, not {value!r}")
    return text
