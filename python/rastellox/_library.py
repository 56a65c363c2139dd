"""Finding and loading librastellox, and the C prototypes of what the package calls.

The library is looked for the way a wheel finds what it ships: first a copy
installed next to this module (``pip install`` bundles the build tree's library
there), then by its versioned SONAME and its plain name on the loader's path (an
installed library, found through ``ldconfig``'s cache or the system directories).
Run from a source checkout, the package also finds the checkout's ``build/plain``
library.  No environment variable is needed; ``RASTELLOX_LIBRARY`` names a file to
load instead (another build of the library, as the fault-injection tests use).

Every function goes through :class:`ctypes.CDLL`, which releases the GIL for the
duration of each foreign call, so Python threads run library operations in
parallel.  The library keeps its status words per thread, so a status is read on
the thread that made the failing call, right after it.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
from pathlib import Path
from typing import Iterator, List, Optional

# The major version the package is written against: the SONAME of an installed
# library is librastellox.so.<major>.
SONAME_MAJOR = 12

HGLOBAL = ctypes.c_void_p
HWND = ctypes.c_void_p
UINT = ctypes.c_uint
BYTE = ctypes.c_ubyte

GMEM_MOVEABLE = 0x0002
GMEM_ZEROINIT = 0x0040
GHND = GMEM_MOVEABLE | GMEM_ZEROINIT


class RastelloColor(ctypes.Structure):
    """The colour ReplaceColor matches, passed by value: blue, green, red."""

    _fields_ = [("blue", BYTE), ("green", BYTE), ("red", BYTE)]


class RastelloTolerance(ctypes.Structure):
    """ReplaceColor's per-channel tolerance, passed by value: red, green, blue."""

    _fields_ = [("red", BYTE), ("green", BYTE), ("blue", BYTE)]


def _candidates() -> Iterator[str]:
    """The files and names to try, in order."""
    named = os.environ.get("RASTELLOX_LIBRARY")
    if named:
        yield named
        return
    here = Path(__file__).resolve().parent
    # A bundled copy: the plain name first, then any versioned file beside it.
    bundled = sorted(here.glob("librastellox.so*"), key=lambda p: (len(p.name), p.name))
    for path in bundled:
        yield str(path)
    yield f"librastellox.so.{SONAME_MAJOR}"
    found = ctypes.util.find_library("rastellox")
    if found:
        yield found
    yield "librastellox.so"
    # Run from a source checkout (python/rastellox): the checkout's own build.
    checkout = here.parent.parent / "build" / "plain" / "librastellox.so"
    if checkout.is_file():
        yield str(checkout)


def _load() -> ctypes.CDLL:
    """The first candidate the loader accepts; ImportError naming them all."""
    tried: List[str] = []
    for name in _candidates():
        try:
            return ctypes.CDLL(name)
        except OSError as error:
            tried.append(f"{name}: {error}")
    raise ImportError(
        "rastellox: librastellox could not be loaded; install the package from a built "
        "tree (pip install ./python bundles build/*/librastellox.so) or install the "
        "library itself. Tried:\n  " + "\n  ".join(tried))


lib = _load()
#: The file the library was loaded from, when the loader can tell.
path: Optional[str] = getattr(lib, "_name", None)


def _proto(name: str, restype: object, *argtypes: object) -> None:
    """Declares the C prototype of one export."""
    function = getattr(lib, name)
    function.restype = restype
    function.argtypes = list(argtypes)


# Global memory blocks.
_proto("GlobalAlloc", HGLOBAL, UINT, ctypes.c_size_t)
_proto("GlobalLock", ctypes.c_void_p, HGLOBAL)
_proto("GlobalUnlock", ctypes.c_int, HGLOBAL)
_proto("GlobalFree", HGLOBAL, HGLOBAL)
_proto("GlobalSize", ctypes.c_size_t, HGLOBAL)

# Frame.
_proto("GetLastColorConvertError", ctypes.c_uint32)
_proto("GetRastelloVersion", None, ctypes.c_char_p, ctypes.c_int)

# Conversions.
_proto("ConvertColorSpace", ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int, UINT,
       UINT, UINT, HWND)
_proto("ConvertDIBColorSpace", HGLOBAL, HGLOBAL, UINT, UINT, UINT, HWND)
_proto("SplitColorChannels", ctypes.c_int, HGLOBAL, ctypes.POINTER(HGLOBAL), BYTE)
_proto("MergeColorChannels", ctypes.c_int, HGLOBAL, HGLOBAL, HGLOBAL, HGLOBAL, HGLOBAL, BYTE)

# Adjustments.
_proto("ColorBrightnessContrast", HGLOBAL, HGLOBAL, ctypes.c_short, ctypes.c_short, UINT)
_proto("ColorHueSaturation", HGLOBAL, HGLOBAL, ctypes.c_int, ctypes.c_int, ctypes.c_int, UINT,
       UINT, UINT, HWND)
_proto("ColorCMYKLevels", HGLOBAL, HGLOBAL, ctypes.c_int, ctypes.c_int, ctypes.c_int,
       ctypes.c_int, UINT, HWND)
_proto("GammaCorrection", HGLOBAL, HGLOBAL, UINT, UINT, UINT, UINT, HWND)
_proto("Desaturate", HGLOBAL, HGLOBAL, UINT, HWND)
_proto("ReplaceColor", HGLOBAL, HGLOBAL, RastelloColor, RastelloTolerance, ctypes.c_int,
       ctypes.c_int, ctypes.c_int, UINT, HWND)

# Convolution.
_proto("ColorConvolutionA", HGLOBAL, HGLOBAL, UINT, UINT, ctypes.c_ushort, ctypes.c_ushort,
       ctypes.c_char_p, ctypes.POINTER(ctypes.c_short), ctypes.POINTER(UINT), UINT, HWND)

# Dithering.
for _name in ("DitherFS4", "DitherJJN", "DitherStucki", "DitherBurkes", "DitherSierra",
              "DitherSA", "DitherSharp", "DitherSmooth", "DitherOrdered"):
    _proto(_name, HGLOBAL, HGLOBAL, ctypes.c_int)
for _name in ("DitherFS4Ex", "DitherJJNEx"):
    _proto(_name, HGLOBAL, HGLOBAL, ctypes.c_int, ctypes.c_int)

# Per-pixel conversions, by the model names the exports use.
PIXEL_MODELS = ("RGB", "CMY", "CMYK", "HSI", "HSV", "LAB", "XYZ", "YIQ", "YUV")
for _from in PIXEL_MODELS:
    for _to in PIXEL_MODELS:
        if _from == _to:
            continue
        if _to == "CMYK":
            _proto(f"{_from}to{_to}", ctypes.c_uint32, ctypes.POINTER(BYTE))
        else:
            _proto(f"{_from}to{_to}", ctypes.POINTER(BYTE), ctypes.POINTER(BYTE),
                   ctypes.POINTER(BYTE))

# Fault injection (tests only): the nth allocation or lock from now fails.
if hasattr(lib, "RxFailAllocation"):
    _proto("RxFailAllocation", None, ctypes.c_uint, ctypes.c_int)
    _proto("RxFailLock", None, ctypes.c_uint, ctypes.c_int)
    _proto("RxLiveBlockCount", ctypes.c_size_t)

del _name, _from, _to
