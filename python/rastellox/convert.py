"""Colour models: whole-image conversion, one pixel, channel split and merge."""

from __future__ import annotations

import ctypes
from dataclasses import dataclass
from typing import Sequence, Tuple

import numpy as np

from . import _dib, _inputs
from ._library import BYTE, HGLOBAL, PIXEL_MODELS, lib
from .errors import COLOR, OperationError, from_status, refused


@dataclass(frozen=True)
class Model:
    """A colour model as the image operations number it."""

    name: str
    id: int
    tag: int  #: biCompression of an image in this model
    channels: Tuple[str, ...]  #: component names, in the model's order

    @property
    def components(self) -> int:
        """Components per pixel."""
        return len(self.channels)


MODELS = {m.name: m for m in (
    Model("rgb", 1, 0, ("red", "green", "blue")),
    Model("yuv", 2, 10, ("Y", "U", "V")),
    Model("cmy", 3, 11, ("cyan", "magenta", "yellow")),
    Model("cmyk", 4, 12, ("cyan", "magenta", "yellow", "black")),
    Model("yiq", 5, 13, ("Y", "I", "Q")),
    Model("hsv", 6, 14, ("hue", "saturation", "value")),
    Model("hsi", 7, 15, ("hue", "saturation", "intensity")),
    Model("xyz", 8, 16, ("X", "Y", "Z")),
    Model("lab", 9, 17, ("L", "a", "b")),
    Model("cmyk-ucr", 10, 12, ("cyan", "magenta", "yellow", "black")),
)}

# SplitColorChannels hands back a four-component model's channels as bytes 2, 1, 0
# and 3 of each stored pixel, that is magenta, yellow, black, cyan; split() gives
# them in the model's order, as merge() takes them.
_FOUR_CHANNEL_SPLIT_ORDER = (3, 0, 1, 2)

# ConvertColorSpace takes a byte count in an int: runs of at most this many pixels.
_MAX_RUN_PIXELS = (2**31 - 1) // 4


def model_named(name: str, command: str) -> Model:
    """The model called ``name`` (any case); refused with the list otherwise."""
    key = name.lower() if isinstance(name, str) else None
    if key not in MODELS:
        raise refused(command, f"unknown colour model {name!r} (one of {', '.join(MODELS)})")
    return MODELS[key]


def version() -> str:
    """The library's version, as ``rastello version`` prints it (``"Version 12.84"``)."""
    buffer = ctypes.create_string_buffer(32)
    lib.GetRastelloVersion(buffer, len(buffer))
    return buffer.value.decode("ascii")


def convert(img: np.ndarray, to: str, frm: str = "rgb") -> np.ndarray:
    """Converts every pixel of ``img`` from model ``frm`` to model ``to``.

    ``img`` is H x W x 3 (H x W x 4 for a ``cmyk`` source; a grey H x W array is
    read as RGB), components in the model's order (R, G, B for RGB).  The result is
    H x W x 3, or H x W x 4 (C, M, Y, K) for ``cmyk`` and ``cmyk-ucr``.  Models:
    rgb, yuv, cmy, cmyk, yiq, hsv, hsi, xyz, lab, and cmyk-ucr (black generation
    with under-colour removal, made from rgb only and never converted back).  The bytes are the library's, as
    ``rastello convert IN OUT --to TO --from FRM`` writes them.
    """
    command = "convert"
    target = model_named(to, command)
    source = model_named(frm, command)
    if source.name == "cmyk-ucr":
        raise refused(command, "cmyk-ucr is a model the library converts to, never from")
    if target.name == "cmyk-ucr" and source.name != "rgb":
        # The library leaves part of each such pixel unwritten.
        raise refused(command, "cmyk-ucr is made from rgb only")
    pixels = _inputs.image(img, command, grey=source.name == "rgb",
                           channels=(source.components,))
    if pixels.ndim == 2:
        pixels = np.repeat(pixels[:, :, None], 3, axis=2)  # the one copy
    else:
        pixels = np.ascontiguousarray(pixels)  # a copy only for strided views
    if target.id == source.id:
        # The image export hands back the source itself for the same model (and the
        # buffer export leaves the target as it was): the result is the pixels.
        return np.array(pixels, np.uint8, copy=True, order="C")
    height, width = pixels.shape[:2]
    out = np.empty((height, width, target.components), np.uint8)
    src = pixels.reshape(-1)
    dst = out.reshape(-1)
    count = height * width
    for start in range(0, count, _MAX_RUN_PIXELS):
        run = min(_MAX_RUN_PIXELS, count - start)
        s = src[start * source.components:]
        d = dst[start * target.components:]
        done = lib.ConvertColorSpace(s.ctypes.data, d.ctypes.data, run * source.components,
                                     source.id, target.id, 0, None)
        if done < 0:
            raise from_status(command, COLOR, lib.GetLastColorConvertError())
    return out


def convert_pixel(frm: str, to: str, values: Sequence[int]) -> Tuple[int, ...]:
    """One pixel through a per-pixel conversion, as ``rastello pixel FRM TO B1 B2 B3``.

    Models: RGB, CMY, CMYK, HSI, HSV, LAB, XYZ, YIQ, YUV (any case, different).
    ``values`` are the pixel's bytes in the model's order, 0..255: four for a CMYK
    source (C, M, Y, K), three otherwise.  Returns three bytes, or four for CMYK.
    """
    command = "pixel"
    names = {m.lower(): m for m in PIXEL_MODELS}
    if not isinstance(frm, str) or frm.lower() not in names or not isinstance(to, str) \
            or to.lower() not in names:
        raise refused(command, f"unknown colour model (one of {', '.join(PIXEL_MODELS)})")
    source, target = names[frm.lower()], names[to.lower()]
    if source == target:
        raise refused(command, "FROM and TO must be different models")
    need = 4 if source == "CMYK" else 3
    pixel = _inputs.integers(values, "the pixel", need, 0, 255, command)
    inp = (BYTE * 4)(*pixel)
    function = getattr(lib, f"{source}to{target}")
    if target == "CMYK":
        packed = function(inp)
        return tuple((packed >> shift) & 0xFF for shift in (0, 8, 16, 24))
    out = (BYTE * 3)()
    function(out, inp)
    return tuple(out)


def split(img: np.ndarray, model: str = "rgb") -> Tuple[np.ndarray, ...]:
    """Splits an RGB image into one H x W plane per component of ``model``.

    ``img`` is H x W x 3 RGB (or grey H x W).  Returns 3 planes, or 4 for cmyk and
    cmyk-ucr, in the model's order (C, M, Y, K), as :func:`merge` takes them;
    ``MODELS[model].channels`` names them.  Each plane is what
    ``rastello split IN PREFIX --model MODEL`` writes for that channel.
    """
    command = "split"
    target = model_named(model, command)
    pixels = _inputs.image(img, command)
    channels = (HGLOBAL * 4)()
    with _dib.colour_block(pixels, command) as source:
        count = lib.SplitColorChannels(source.handle, channels, target.id)
        status = lib.GetLastColorConvertError()
    blocks = [_dib.Block(channels[i]) for i in range(4) if channels[i]]
    try:
        if count == 0:
            if status == 0:
                raise OperationError(command, "the image could not be locked", status, COLOR)
            raise from_status(command, COLOR, status)
        planes = [_dib.indexed_arrays(block, command)[0] for block in blocks[:count]]
    finally:
        for block in blocks:
            block.free()
    if count == 4:
        planes = [planes[i] for i in _FOUR_CHANNEL_SPLIT_ORDER]
    return tuple(planes)


def merge(channels: Sequence[np.ndarray], model: str = "rgb") -> np.ndarray:
    """Merges H x W planes, read as the components of ``model`` in its order
    (C, M, Y, K for cmyk), into an H x W x 3 RGB image, as
    ``rastello merge C0 C1 C2 [C3] OUT --model MODEL`` does."""
    command = "merge"
    source = model_named(model, command)
    if isinstance(channels, np.ndarray) and channels.ndim == 3:
        channels = [channels[:, :, i] for i in range(channels.shape[2])]
    planes = [_inputs.plane(c, command, "each channel") for c in channels]
    if len(planes) != source.components:
        raise refused(command, f"{source.name} takes {source.components} channels, "
                               f"not {len(planes)}")
    if any(p.shape != planes[0].shape for p in planes):
        raise refused(command, "the channels must be 8-bit images of one size")
    blocks = []
    try:
        for p in planes:
            blocks.append(_dib.channel_block(p, command))
        height, width = planes[0].shape
        header = _dib.Header(width, height, 24)
        target = _dib.Block.allocate(header.total_bytes, command)
        blocks.append(target)
        data = target.bytes_view(command)
        data[:_dib.HEADER_BYTES] = np.frombuffer(header.pack(), np.uint8)
        target.unlock()
        handles = [b.handle for b in blocks[:-1]] + [None] * (4 - len(planes))
        ok = lib.MergeColorChannels(*handles, target.handle, source.id)
        status = lib.GetLastColorConvertError()
        if not ok:
            if status == 0:
                raise OperationError(command, "a channel or the target could not be locked",
                                     status, COLOR)
            raise from_status(command, COLOR, status)
        return _dib.colour_array(target, command)
    finally:
        for block in blocks:
            block.free()
