"""numpy arrays into packed DIBs in global memory blocks, and results back out.

A packed DIB is a 40-byte BITMAPINFOHEADER, the colour table, then bottom-up rows
padded to 4 bytes, with the components of a pixel stored in reverse (B, G, R for
RGB; the model's last component first for the others).  Arrays are copied into a
block once, straight from the caller's strides (row flip and component reversal
happen in that one copy: the compiled loop of _pixels.c for packed pixels, numpy
otherwise), and results are copied out once into a new C-contiguous array.  Blocks are freed as soon as the result is out.
"""

from __future__ import annotations

import contextlib
import contextvars
import ctypes
import struct
from pathlib import Path
from typing import Iterator, List, Optional, Tuple

import numpy as np

from . import _library
from ._library import GHND, lib
from .errors import OperationError

HEADER_BYTES = 40
#: Pixels per metre the tool writes into every header it makes (72 dots per inch).
PELS_PER_METRE = 2835
_HEADER = struct.Struct("<IiiHHIIiiII")

GREY_RAMP = np.repeat(np.arange(256, dtype=np.uint8)[:, None], 3, axis=1)


def row_stride(bits: int, width: int) -> int:
    """Bytes per DIB row: whole 32-bit words."""
    return (bits * width + 31) // 32 * 4


class Header:
    """The fields of a BITMAPINFOHEADER that the package reads or writes."""

    __slots__ = ("width", "height", "bits", "compression", "size_image", "x_pels", "y_pels",
                 "colors_used", "colors_important")

    def __init__(self, width: int, height: int, bits: int, compression: int = 0,
                 colors_used: int = 0) -> None:
        self.width = width
        self.height = height
        self.bits = bits
        self.compression = compression
        self.size_image = row_stride(bits, width) * height
        self.x_pels = PELS_PER_METRE
        self.y_pels = PELS_PER_METRE
        self.colors_used = colors_used
        self.colors_important = 0

    def pack(self) -> bytes:
        """The 40 header bytes."""
        return _HEADER.pack(HEADER_BYTES, self.width, self.height, 1, self.bits,
                            self.compression, self.size_image, self.x_pels, self.y_pels,
                            self.colors_used, self.colors_important)

    @classmethod
    def unpack(cls, data: bytes) -> "Header":
        """The header in the first 40 bytes of ``data``."""
        (size, width, height, _planes, bits, compression, size_image, x_pels, y_pels, used,
         important) = _HEADER.unpack(bytes(data[:HEADER_BYTES]))
        header = cls(width, height, bits, compression, used)
        header.size_image, header.x_pels, header.y_pels = size_image, x_pels, y_pels
        header.colors_important = important
        if size != HEADER_BYTES:
            raise OperationError("rastellox", "the library returned an unreadable image")
        return header

    @property
    def table_entries(self) -> int:
        """Colour-table entries, as the library counts them."""
        if self.bits > 8:
            return self.colors_used
        return self.colors_used if self.colors_used else 1 << self.bits

    @property
    def bits_offset(self) -> int:
        """Where the pixel rows start, from the start of the header."""
        return HEADER_BYTES + 4 * self.table_entries

    @property
    def stride(self) -> int:
        """Bytes per row."""
        return row_stride(self.bits, self.width)

    @property
    def total_bytes(self) -> int:
        """Header, colour table and rows."""
        return self.bits_offset + self.stride * self.height


class Block:
    """An owned global memory block; freed by :meth:`free` or on collection."""

    __slots__ = ("handle", "_locked")

    def __init__(self, handle: Optional[int]) -> None:
        self.handle = handle
        self._locked = False

    @classmethod
    def allocate(cls, size: int, command: str) -> "Block":
        """A new zero-filled movable block of ``size`` bytes."""
        handle = lib.GlobalAlloc(GHND, size)
        if not handle:
            raise OperationError(command, "a memory block could not be allocated")
        return cls(handle)

    def bytes_view(self, command: str = "rastellox") -> np.ndarray:
        """The block's bytes as a uint8 array, valid until :meth:`unlock`."""
        size = lib.GlobalSize(self.handle)
        pointer = lib.GlobalLock(self.handle)
        if not pointer:
            raise OperationError(command, "a memory block could not be locked")
        self._locked = True
        if size == 0:
            return np.empty(0, np.uint8)
        return np.ctypeslib.as_array((ctypes.c_uint8 * size).from_address(pointer))

    def unlock(self) -> None:
        """Undoes the lock :meth:`bytes_view` took, if any."""
        if self._locked:
            lib.GlobalUnlock(self.handle)
            self._locked = False

    def free(self) -> None:
        """Unlocks and frees the block (once)."""
        if self.handle:
            self.unlock()
            lib.GlobalFree(self.handle)
            self.handle = None

    def release(self) -> Optional[int]:
        """Gives up ownership (the handle is owned elsewhere now)."""
        handle, self.handle = self.handle, None
        return handle

    def __enter__(self) -> "Block":
        return self

    def __exit__(self, *_: object) -> None:
        self.free()

    def __del__(self) -> None:
        if _library is not None and self.handle:
            self.free()


# When set, the packed DIB of every result read out is kept here too: a batch
# writes BMP outputs from the library's own bytes (colour tables included) exactly
# as the tool writes them.
_raw_results: "contextvars.ContextVar[Optional[List[bytes]]]" = contextvars.ContextVar(
    "rastellox_raw_results", default=None)


@contextlib.contextmanager
def capture_results() -> Iterator[List[bytes]]:
    """Collects the packed DIB of each result read out inside the block."""
    sink: List[bytes] = []
    token = _raw_results.set(sink)
    try:
        yield sink
    finally:
        _raw_results.reset(token)


def _keep_raw(header: Header, data: np.ndarray) -> None:
    """Keeps the packed DIB of a result when a batch collects them."""
    sink = _raw_results.get()
    if sink is not None:
        sink.append(data[:header.total_bytes].tobytes())


def pixel_rows(data: np.ndarray, header: Header, channels: int) -> np.ndarray:
    """The pixels of a locked DIB as a (height, width, channels) view, top row first,
    components in model order (so reversed from the bytes)."""
    rows = data[header.bits_offset:header.bits_offset + header.stride * header.height]
    rows = rows.reshape(header.height, header.stride)[::-1, :header.width * channels]
    return rows.reshape(header.height, header.width, channels)


# Rows per band when components are reversed: a band of both arrays stays in the
# cache while its planes are copied.
_BAND_ROWS = 32


def _load_pixel_copies() -> Optional[ctypes.CDLL]:
    """The compiled reordering copy installed beside the module, if it was built."""
    path = Path(__file__).resolve().parent / "librxpixels.so"
    try:
        copies = ctypes.CDLL(str(path))
    except OSError:
        return None
    copies.rx_reverse_pixels3.restype = None
    copies.rx_reverse_pixels3.argtypes = [ctypes.c_void_p, ctypes.c_ssize_t, ctypes.c_void_p,
                                          ctypes.c_ssize_t, ctypes.c_int64, ctypes.c_int64]
    return copies


_copies = _load_pixel_copies()


def _packed_pixels(array: np.ndarray) -> bool:
    return array.ndim == 3 and array.shape[2] == 3 and array.strides[1] == 3 \
        and array.strides[2] == 1


def _fill_reversed(target: np.ndarray, source: np.ndarray) -> None:
    """Copies ``source`` into ``target`` with the components reversed."""
    if _copies is not None and _packed_pixels(target) and _packed_pixels(source) \
            and target.size:
        _copies.rx_reverse_pixels3(source.ctypes.data, source.strides[0], target.ctypes.data,
                                   target.strides[0], target.shape[1], target.shape[0])
        return
    # One plane at a time: numpy copies a plane with a fixed stride far faster than
    # the whole array through a reversed innermost axis.
    channels = target.shape[2]
    for top in range(0, target.shape[0], _BAND_ROWS):
        band_out, band_in = target[top:top + _BAND_ROWS], source[top:top + _BAND_ROWS]
        for c in range(channels):
            band_out[:, :, c] = band_in[:, :, channels - 1 - c]


def _read_reversed(source: np.ndarray) -> np.ndarray:
    """A new C-contiguous array of ``source`` with the components reversed."""
    out = np.empty(source.shape, np.uint8)
    _fill_reversed(out, source)
    return out


def colour_block(img: np.ndarray, command: str, tag: int = 0, reverse: bool = True) -> Block:
    """A 24-bit (32-bit for 4 components) DIB of ``img``; a grey H x W array is
    widened to three equal components in the same copy.

    ``reverse=False`` copies the components in the array's order (R, G, B where
    the block expects B, G, R): a plain row copy, several times faster, for
    operations that treat every component alike, whose results are then read back
    with ``reverse=False`` too."""
    height, width = img.shape[:2]
    channels = 3 if img.ndim == 2 else img.shape[2]
    reverse = reverse or _raw_results.get() is not None  # kept results must be true DIBs
    header = Header(width, height, 8 * channels, tag)
    block = Block.allocate(header.total_bytes, command)
    try:
        data = block.bytes_view(command)
        data[:HEADER_BYTES] = np.frombuffer(header.pack(), np.uint8)
        target = pixel_rows(data, header, channels)
        if not reverse and img.ndim == 3:
            target[...] = img
        elif img.ndim == 2:
            for top in range(0, height, _BAND_ROWS):
                for c in range(3):
                    target[top:top + _BAND_ROWS, :, c] = img[top:top + _BAND_ROWS]
        else:
            _fill_reversed(target, img)
        block.unlock()
    except BaseException:
        block.free()
        raise
    return block


def grey_block(img: np.ndarray, command: str) -> Block:
    """An 8-bit DIB of a grey H x W array, with a grey-ramp colour table (index =
    brightness), as the tool reads grey files."""
    height, width = img.shape
    header = Header(width, height, 8, 0, 256)
    block = Block.allocate(header.total_bytes, command)
    try:
        data = block.bytes_view(command)
        data[:HEADER_BYTES] = np.frombuffer(header.pack(), np.uint8)
        table = data[HEADER_BYTES:header.bits_offset].reshape(256, 4)
        table[:, :3] = GREY_RAMP
        rows = data[header.bits_offset:].reshape(height, header.stride)[::-1, :width]
        rows[...] = img
        block.unlock()
    except BaseException:
        block.free()
        raise
    return block


def channel_block(plane: np.ndarray, command: str) -> Block:
    """An 8-bit channel image (grey ramp) of an H x W plane, as the tool reads one."""
    return grey_block(plane, command)


def read_header(block: Block, command: str) -> Tuple[Header, np.ndarray]:
    """The header of a result block and its locked bytes; checks the rows fit."""
    data = block.bytes_view(command)
    if data.size < HEADER_BYTES:
        raise OperationError(command, "the library returned an unreadable image")
    header = Header.unpack(data[:HEADER_BYTES].tobytes())
    if header.width < 0 or header.height < 0 or header.total_bytes > data.size:
        raise OperationError(command, "the library returned an image shorter than its header")
    return header, data


def colour_array(block: Block, command: str, reverse: bool = True) -> np.ndarray:
    """The pixels of a 24- or 32-bit result, H x W x 3 (or 4), model order (with
    ``reverse=False``, in the block's order: see :func:`colour_block`)."""
    header, data = read_header(block, command)
    if header.bits not in (24, 32):
        raise OperationError(command, f"the library returned a {header.bits}-bit image")
    rows = pixel_rows(data, header, header.bits // 8)
    if reverse or _raw_results.get() is not None:  # as colour_block made it
        out = _read_reversed(rows)
    else:
        out = np.empty(rows.shape, np.uint8)
        out[...] = rows
    _keep_raw(header, data)
    block.unlock()
    return out


def palette_of(header: Header, data: np.ndarray) -> np.ndarray:
    """The colour table as an N x 3 array, R, G, B."""
    table = data[HEADER_BYTES:header.bits_offset].reshape(header.table_entries, 4)
    return np.ascontiguousarray(table[:, 2::-1])


def indexed_arrays(block: Block, command: str) -> Tuple[np.ndarray, np.ndarray]:
    """Palette indices (H x W uint8) and the palette (N x 3) of a 1-, 4- or 8-bit result."""
    header, data = read_header(block, command)
    rows = data[header.bits_offset:header.bits_offset + header.stride * header.height]
    rows = rows.reshape(header.height, header.stride)[::-1]
    width = header.width
    if header.bits == 8:
        indices = np.ascontiguousarray(rows[:, :width])
    elif header.bits == 4:
        indices = np.empty((header.height, width), np.uint8)
        packed = rows[:, :(width + 1) // 2]
        indices[:, 0::2] = packed[:, :(width + 1) // 2] >> 4
        indices[:, 1::2] = packed[:, :width // 2] & 0x0F
    elif header.bits == 1:
        indices = np.unpackbits(rows, axis=1, count=width)
    else:
        raise OperationError(command, f"the library returned a {header.bits}-bit image")
    palette = palette_of(header, data)
    _keep_raw(header, data)
    block.unlock()
    return indices, palette
