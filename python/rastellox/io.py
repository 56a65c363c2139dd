"""Reading and writing image files.

BMP files are read and written here, byte for byte as the ``rastello`` tool reads
and writes them (a 14-byte file header and the packed DIB), so they also carry the
colour-model tags of converted images, which other readers do not know.  Every
other format (PNG, JPEG, TIFF, ...) goes through Pillow.  Files are written whole
or not at all: into a temporary file beside the target, then renamed over it.
"""

from __future__ import annotations

import os
import struct
import tempfile
from pathlib import Path
from typing import Callable, Optional, Tuple, Union

import numpy as np

from . import _dib
from .convert import MODELS, model_named
from .errors import ArgumentError, RastelloError, refused

PathLike = Union[str, "os.PathLike[str]"]

#: biClrImportant of a cmyk-ucr result written by the tool ("\0UCR").
UCR_MARK = 0x52435500


class FileError(RastelloError, OSError):
    """A file could not be read or written (the tool exits 4 for these)."""


def _bmp_model(tag: int) -> Optional[str]:
    """The model a BMP colour-model tag names, if any."""
    for model in MODELS.values():
        if model.tag == tag and model.name != "cmyk-ucr":
            return model.name
    return None


def _read_bmp(data: bytes, name: str) -> np.ndarray:
    """Decodes the BMP file in ``data`` (uncompressed, tagged or not)."""
    if len(data) < 54:
        raise FileError("read", f"{name}: truncated BMP header")
    offset, header_size = struct.unpack_from("<II", data, 10)
    if header_size < 40 or 14 + header_size > len(data):
        raise FileError("read", f"{name}: unsupported or truncated BMP header")
    header = _dib.Header.unpack(struct.pack("<I", 40) + data[18:54])
    top_down = header.height < 0
    header.height = abs(header.height)
    if header.width <= 0 or header.height == 0 or header.bits not in (1, 4, 8, 24, 32):
        raise FileError("read", f"{name}: unsupported BMP ({header.width} x {header.height}, "
                                f"{header.bits} bits)")
    if header.compression not in (0,) and _bmp_model(header.compression) is None:
        raise FileError("read", f"{name}: compressed BMP files are not read here")
    rows_end = offset + header.stride * header.height
    if rows_end > len(data) or offset < 14 + header_size:
        raise FileError("read", f"{name}: truncated BMP pixel data")
    rows = np.frombuffer(data, np.uint8, header.stride * header.height, offset)
    rows = rows.reshape(header.height, header.stride)
    if not top_down:
        rows = rows[::-1]
    if header.bits >= 24:
        channels = header.bits // 8
        pixels = rows[:, :header.width * channels].reshape(header.height, header.width,
                                                           channels)
        out = np.ascontiguousarray(pixels[:, :, ::-1])
        if header.compression == 0 and channels == 4:
            out = np.ascontiguousarray(out[:, :, 1:])  # B, G, R, A stored: drop alpha
        return out
    entries = header.table_entries
    if entries > 1 << header.bits or 14 + header_size + 4 * entries > offset:
        raise FileError("read", f"{name}: the BMP colour table does not fit")
    table = np.frombuffer(data, np.uint8, 4 * entries, 14 + header_size).reshape(entries, 4)
    table = table[:, 2::-1]
    bits = header.bits
    if bits == 8:
        indices = rows[:, :header.width]
    elif bits == 4:
        indices = np.empty((header.height, header.width), np.uint8)
        indices[:, 0::2] = rows[:, :(header.width + 1) // 2] >> 4
        indices[:, 1::2] = rows[:, :header.width // 2] & 0x0F
    else:
        indices = np.unpackbits(rows, axis=1)[:, :header.width]
    if int(indices.max(initial=0)) >= entries:
        raise FileError("read", f"{name}: a pixel uses a palette index past the colour table")
    colours = table[indices]
    if (table[:, 0] == table[:, 1]).all() and (table[:, 1] == table[:, 2]).all():
        return np.ascontiguousarray(colours[:, :, 0])
    return colours


def resolution(path: PathLike) -> Tuple[int, int]:
    """Pixels per metre (x, y) the tool carries from an input into its results: a
    BMP's own fields, 2835 (72 dpi) for every other file."""
    try:
        with open(os.fspath(path), "rb") as file:
            head = file.read(14 + 32)
    except OSError:
        head = b""
    if len(head) == 46 and head[:2] == b"BM" and struct.unpack_from("<I", head, 14)[0] >= 40:
        x, y = struct.unpack_from("<ii", head, 38)
        return x, y
    return _dib.PELS_PER_METRE, _dib.PELS_PER_METRE


def file_model(path: PathLike) -> str:
    """The colour model a file holds: a BMP's colour-model tag (``"cmyk-ucr"`` for a
    result the tool marked as such), ``"rgb"`` for every other file."""
    try:
        with open(os.fspath(path), "rb") as file:
            head = file.read(14 + 40)
    except OSError:
        return "rgb"
    if len(head) < 54 or head[:2] != b"BM":
        return "rgb"
    compression = struct.unpack_from("<I", head, 30)[0]
    important = struct.unpack_from("<I", head, 50)[0]
    model = _bmp_model(compression)
    if model == "cmyk" and important == UCR_MARK:
        return "cmyk-ucr"
    return model or "rgb"


def read(path: PathLike) -> np.ndarray:
    """Reads an image file into a uint8 array.

    Colour images give H x W x 3 (R, G, B; alpha is dropped), grey images and
    palette images whose palette is grey give H x W.  16-bit samples are reduced to
    their high byte.  A BMP written by :func:`write` or the tool with a colour-model
    tag gives that model's components (H x W x 4 for CMYK).  Raises
    :class:`FileError` when the file cannot be read or decoded.
    """
    name = os.fspath(path)
    try:
        with open(name, "rb") as file:
            head = file.read(2)
            if head == b"BM":
                return _read_bmp(head + file.read(), name)
    except OSError as error:
        raise FileError("read", f"{name}: {error.strerror or error}") from None
    try:
        from PIL import Image
    except ImportError:  # pragma: no cover - Pillow is a dependency
        raise FileError("read", f"{name}: reading this format needs Pillow") from None
    try:
        with Image.open(name) as picture:
            picture.load()
            mode = picture.mode
            if mode in ("I;16", "I;16B", "I;16L", "I"):
                return (np.asarray(picture).astype(np.uint32) >> 8).astype(np.uint8)
            if mode in ("1", "L", "LA"):
                return np.ascontiguousarray(np.asarray(picture.convert("L")))
            if mode == "P":
                rgb = np.asarray(picture.convert("RGB"))
                if (rgb[:, :, 0] == rgb[:, :, 1]).all() and (rgb[:, :, 1] == rgb[:, :, 2]).all():
                    return np.ascontiguousarray(rgb[:, :, 0])
                return rgb
            return np.ascontiguousarray(np.asarray(picture.convert("RGB")))
    except OSError as error:
        raise FileError("read", f"{name}: {error}") from None
    except (ValueError, SyntaxError) as error:  # Pillow's decoders raise these too
        raise FileError("read", f"{name}: {error}") from None


def _bmp_bytes(img: np.ndarray, palette: Optional[np.ndarray], model: str) -> bytes:
    """The BMP file of an image, as the tool writes one."""
    if palette is not None:
        entries = len(palette)
        bits = 1 if entries <= 2 else 4 if entries <= 16 else 8
        header = _dib.Header(img.shape[1], img.shape[0], bits, 0, entries)
        data = np.zeros(header.total_bytes, np.uint8)
        data[:40] = np.frombuffer(header.pack(), np.uint8)
        table = data[40:header.bits_offset].reshape(entries, 4)
        table[:, 2::-1] = palette
        rows = data[header.bits_offset:].reshape(img.shape[0], header.stride)[::-1]
        if bits == 8:
            rows[:, :img.shape[1]] = img
        elif bits == 4:
            packed = np.zeros((img.shape[0], (img.shape[1] + 1) // 2), np.uint8)
            packed[:, :] = img[:, 0::2] << 4
            packed[:, :img.shape[1] // 2] |= img[:, 1::2]
            rows[:, :packed.shape[1]] = packed
        else:
            packed = np.packbits(img.astype(bool), axis=1)
            rows[:, :packed.shape[1]] = packed
    elif img.ndim == 2:
        header = _dib.Header(img.shape[1], img.shape[0], 8, 0, 256)
        data = np.zeros(header.total_bytes, np.uint8)
        data[:40] = np.frombuffer(header.pack(), np.uint8)
        data[40:header.bits_offset].reshape(256, 4)[:, :3] = _dib.GREY_RAMP
        data[header.bits_offset:].reshape(img.shape[0], header.stride)[::-1, :img.shape[1]] = img
    else:
        channels = img.shape[2]
        header = _dib.Header(img.shape[1], img.shape[0], 8 * channels, MODELS[model].tag)
        if model == "cmyk-ucr":
            # Marked as the tool marks it, in a field 32-bit images do not use: the
            # library converts to this model, never back, and the tool refuses to.
            header.colors_important = UCR_MARK
        data = np.zeros(header.total_bytes, np.uint8)
        data[:40] = np.frombuffer(header.pack(), np.uint8)
        _dib._fill_reversed(_dib.pixel_rows(data, header, channels), img)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + data.size, 0, 0, 14 + header.bits_offset)
    return file_header + data.tobytes()


def write_whole(path: PathLike, write_to: Callable[[str], None]) -> None:
    """Calls ``write_to(temporary path)`` and renames the result over ``path``; on
    any failure the temporary file is removed and ``path`` is left as it was."""
    target = Path(os.fspath(path))
    handle, temporary = tempfile.mkstemp(prefix=f".{target.name}.", suffix=".part",
                                         dir=target.parent)
    os.close(handle)
    try:
        write_to(temporary)
        with open(temporary, "rb+") as file:
            os.fsync(file.fileno())
        os.chmod(temporary, 0o666 & ~_umask())
        os.replace(temporary, target)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def _umask() -> int:
    """The process's file-creation mask."""
    mask = os.umask(0)
    os.umask(mask)
    return mask


def bmp_file(dib: bytes) -> bytes:
    """A BMP file of a packed DIB: the 14-byte file header, then the DIB as it is."""
    header = _dib.Header.unpack(dib[:_dib.HEADER_BYTES])
    return struct.pack("<2sIHHI", b"BM", 14 + len(dib), 0, 0, 14 + header.bits_offset) + dib


def write_dib(path: PathLike, dib: bytes) -> None:
    """Writes a library result as a BMP file, byte for byte as the tool does."""
    name = os.fspath(path)

    def write_bmp(temporary: str) -> None:
        """Writes the BMP bytes to the temporary file."""
        with open(temporary, "wb") as file:
            file.write(bmp_file(dib))

    try:
        write_whole(name, write_bmp)
    except OSError as error:
        raise FileError("write", f"{name}: {error.strerror or error}") from None


def write(path: PathLike, img: np.ndarray, palette: Optional[np.ndarray] = None, *,
          model: str = "rgb") -> None:
    """Writes an image file; the format follows the extension.

    ``img`` is H x W x 3 (R, G, B), grey H x W, or with ``palette`` (N x 3, R, G, B)
    an H x W array of palette indices, as :func:`rastellox.dither` returns them
    (written as a palette image).  ``.bmp`` files are written as the tool writes
    them; a converted image (``model`` other than rgb: H x W x 3, or x 4 for cmyk)
    is written only as BMP, tagged with its model, as the tool does.  Other
    extensions go through Pillow.  The file appears whole or not at all.
    """
    name = os.fspath(path)
    array = np.asarray(img)
    if array.dtype != np.uint8 or array.ndim not in (2, 3):
        raise refused("write", "the image must be a uint8 H x W or H x W x C array")
    target_model = model_named(model, "write")
    is_bmp = name.lower().endswith(".bmp")
    if palette is not None:
        palette = np.asarray(palette)
        if array.ndim != 2 or palette.dtype != np.uint8 or palette.ndim != 2 \
                or palette.shape[1] != 3 or not 1 <= len(palette) <= 256:
            raise refused("write", "a palette image is H x W indices with an N x 3 uint8 "
                                   "palette, N 1..256")
        if int(array.max(initial=0)) >= len(palette):
            raise refused("write", "an index is past the end of the palette")
    elif array.ndim == 3 and array.shape[2] != target_model.components:
        raise refused("write", f"a {target_model.name} image has {target_model.components} "
                               f"components, not {array.shape[2]}")
    if target_model.name != "rgb" and not is_bmp:
        raise refused("write", "an image in another colour model than rgb is written only "
                               "as BMP (only this library reads its tag)")

    def write_bmp(temporary: str) -> None:
        """Writes the BMP bytes to the temporary file."""
        with open(temporary, "wb") as file:
            file.write(_bmp_bytes(array, palette, target_model.name))

    def write_pillow(temporary: str) -> None:
        """Saves through Pillow to the temporary file."""
        from PIL import Image
        if palette is not None:
            picture = Image.fromarray(np.ascontiguousarray(array), "P")
            picture.putpalette(np.ascontiguousarray(palette).reshape(-1).tobytes())
        else:
            picture = Image.fromarray(np.ascontiguousarray(array),
                                      "L" if array.ndim == 2 else "RGB")
        picture.save(temporary, format=_pillow_format(name))

    try:
        write_whole(name, write_bmp if is_bmp else write_pillow)
    except OSError as error:
        raise FileError("write", f"{name}: {error.strerror or error}") from None
    except (ValueError, KeyError) as error:
        raise FileError("write", f"{name}: {error}") from None


def _pillow_format(name: str) -> str:
    """Pillow's format name for the file's extension."""
    from PIL import Image
    Image.init()
    extension = os.path.splitext(name)[1].lower()
    if extension not in Image.EXTENSION:
        raise ArgumentError("write", f"{name}: unknown image file extension")
    return Image.EXTENSION[extension]
