#!/usr/bin/python3
"""Builds a corpus of picture files with real writers and checks the tool on it.

Usage: corpus_check.py TOOL WORKDIR SAMPLE.png

Writers: Pillow, ImageMagick's convert, libtiff's tools (tiffcp) and cjpeg. A few
BMP flavours no common writer makes (OS/2 2.x headers, 2 and 64 bits per pixel,
RLE4 with delta codes, RLE streams that end early, odd bit-field masks) are
written here byte by byte from the pixel values this script chooses, which are
then what the tool must give back.

Every readable file goes through `rastello convert FILE OUT.png --to rgb`; OUT is
decoded with Pillow and compared pixel for pixel with Pillow's own decode of the
input (reduced the way the tool documents: 16-bit samples to their high byte,
alpha dropped). Damaged variants must be refused with exit 4 and one line on
stderr, leaving no output. The JPEG and TIFF writers are checked the other way:
the tool writes, Pillow reads.
"""
import os
import shutil
import struct
import subprocess
import sys
import zlib

import numpy as np
from PIL import Image, PngImagePlugin

TOOL, WORK, SAMPLE = sys.argv[1], sys.argv[2], sys.argv[3]
CONVERT = "/usr/bin/convert"  # ImageMagick itself, whatever else is on PATH
failures = []
checked = 0


def path(name):
    return os.path.join(WORK, name)


def run(*args, stdin=None):
    return subprocess.run([TOOL, *args], input=stdin, capture_output=True, timeout=60)


def fail(name, why):
    failures.append(f"{name}: {why}")


def reference(file):
    """Pillow's decode of `file` as the tool documents its reduction."""
    im = Image.open(file)
    im.load()
    if im.mode in ("I", "I;16", "I;16B"):
        a = np.array(im).astype(np.uint32)
        if a.max() > 255 or im.info.get("bits16", True):
            a = a >> 8
        g = a.astype(np.uint8)
        return np.stack([g, g, g], axis=-1)
    return np.array(im.convert("RGB"))


def magick_reference(file):
    """ImageMagick's decode, for the few files Pillow does not open."""
    # (It decodes RLE4 completely yet complains of the end of the file: the
    # pixels count, not the status.)
    r = subprocess.run([CONVERT, file, "-alpha", "off", "-depth", "8", "rgb:-"], capture_output=True)
    w, h = map(int, subprocess.run(["/usr/bin/identify", "-format", "%w %h", file],
                                   capture_output=True).stdout.split())
    return np.frombuffer(r.stdout, np.uint8).reshape(h, w, 3)


def bitfield_reference(file):
    """A bit-field BMP Pillow does not open, decoded here from its masks: each
    channel of n bits widened as v * 255 // (2^n - 1), as Pillow does for the
    layouts it knows (ImageMagick shifts 4-bit channels instead of scaling)."""
    data = open(file, "rb").read()
    size, w, h, _, bits, compression = struct.unpack("<IiiHHI", data[14:34])
    assert compression in (3, 6) and size >= 56, f"{file}: not a bit-field BMP with masks in its header"
    masks = struct.unpack("<3I", data[54:66])
    offset = struct.unpack("<I", data[10:14])[0]
    stride = (bits * w + 31) // 32 * 4
    rows = []
    for y in range(abs(h)):
        row = np.frombuffer(data[offset + y * stride:offset + y * stride + w * bits // 8], f"<u{bits // 8}")
        rows.append(np.stack([(row & m) >> ((m & -m).bit_length() - 1) for m in masks], axis=-1).astype(np.int64))
    a = np.array(rows if h < 0 else rows[::-1])
    tops = np.array([m >> ((m & -m).bit_length() - 1) for m in masks])
    return np.where(tops > 255, a >> 8, a * 255 // tops).astype(np.uint8)


def expect_decode(name, file, expected=None):
    """The tool reads `file` and writes the same RGB pixels as `expected`."""
    global checked
    checked += 1
    tolerance = 0
    if expected is None:
        try:
            expected = reference(file)
        except OSError:
            expected = bitfield_reference(file)
    out = path(name + ".out.png")
    r = run("convert", file, out, "--to", "rgb", "--quiet")
    if r.returncode != 0:
        return fail(name, f"exit {r.returncode}: {r.stderr.decode().strip()}")
    got = np.array(Image.open(out).convert("RGB"))
    want = expected
    if got.shape != want.shape:
        return fail(name, f"shape {got.shape} != {want.shape}")
    if np.abs(got.astype(int) - want.astype(int)).max() > tolerance:
        bad = np.argwhere(np.any(got != want, axis=-1))
        y, x = bad[0]
        fail(name, f"{len(bad)} pixels differ, first at ({x},{y}): {got[y, x]} != {want[y, x]}")


def expect_refused(name, data):
    global checked
    checked += 1
    file = path(name)
    with open(file, "wb") as f:
        f.write(data)
    out = path(name + ".out.png")
    r = run("convert", file, out, "--to", "rgb")
    lines = r.stderr.decode().strip().splitlines()
    if r.returncode != 4:
        fail(name, f"exit {r.returncode} (wanted 4): {r.stderr.decode().strip()}")
    elif len(lines) != 1:
        fail(name, f"wanted one line on stderr, got {lines}")
    if os.path.exists(out):
        fail(name, "an output was written")


# ---------------------------------------------------------------- sources
shutil.rmtree(WORK, ignore_errors=True)  # a fresh corpus every run
os.makedirs(WORK)
photo = Image.open(SAMPLE).convert("RGB").resize((61, 37))  # odd sizes exercise row padding
photo.save(path("photo.png"))
grey = photo.convert("L")
alpha = Image.linear_gradient("L").resize((61, 37))
rgba = photo.copy()
rgba.putalpha(alpha)

# ---------------------------------------------------------------- PNG (Pillow)
png = {}
png["grey1"] = photo.convert("1")
png["grey8"] = grey
png["greyalpha8"] = Image.merge("LA", (grey, alpha))
png["rgb8"] = photo
png["rgba8"] = rgba
png["grey16"] = Image.fromarray((np.array(grey).astype(np.uint16) * 257 + 3).astype(np.uint16), "I;16")
for name, im in png.items():
    im.save(path(f"pil-{name}.png"))
for bits in (1, 2, 4, 8):
    colours = {1: 2, 2: 4, 4: 16, 8: 256}[bits]
    p = photo.quantize(colours)
    p.save(path(f"pil-palette{bits}.png"), bits=bits)
    p.save(path(f"pil-palette{bits}-trns.png"), bits=bits, transparency=1)
photo.quantize(250).save(path("pil-palette8-short.png"))
photo.quantize(3).save(path("pil-palette2-short.png"), bits=2)
info = PngImagePlugin.PngInfo()
info.add_text("Comment", "plain text chunk")
info.add_text("Story", "compressed " * 200, zip=True)
info.add_itxt("Title", "international", lang="en", tkey="Title")
info.add(b"prVt", b"a private chunk the tool must skip")
photo.save(path("pil-ancillary.png"), pnginfo=info, dpi=(300, 300),
           icc_profile=b"\0" * 128)

# ---------------------------------------------------------------- PNG (ImageMagick)
def magick(name, *args, source="photo.png"):
    subprocess.run([CONVERT, path(source), *args, path(name)], check=True, capture_output=True)


magick("im-grey2.png", "-colorspace", "Gray", "-define", "png:bit-depth=2", "-define", "png:color-type=0")
magick("im-grey4.png", "-colorspace", "Gray", "-define", "png:bit-depth=4", "-define", "png:color-type=0")
magick("im-grey16.png", "-colorspace", "Gray", "-depth", "16", "-define", "png:color-type=0")
magick("im-greyalpha16.png", "-colorspace", "Gray", "-alpha", "set", "-channel", "A", "-evaluate", "set", "60%",
       "+channel", "-depth", "16", "-define", "png:color-type=4")
magick("im-rgb16.png", "-depth", "16", "-define", "png:color-type=2")
magick("im-rgba16.png", "-alpha", "set", "-depth", "16", "-define", "png:color-type=6")
magick("im-interlaced.png", "-interlace", "PNG")
magick("im-interlaced-palette.png", "-colors", "13", "-interlace", "PNG", "-define", "png:color-type=3")
magick("im-interlaced-grey16.png", "-colorspace", "Gray", "-depth", "16", "-interlace", "PNG")
magick("im-chunks.png", "-set", "comment", "made with ImageMagick", "-define", "png:include-chunk=all")

# ---------------------------------------------------------------- BMP (Pillow, ImageMagick)
photo.save(path("pil-rgb24.bmp"))
photo.convert("1").save(path("pil-bits1.bmp"))
grey.save(path("pil-grey8.bmp"))
photo.quantize(256).save(path("pil-palette8.bmp"))
rgba.save(path("pil-rgba32.bmp"))
magick("im-bits4.bmp", "-colors", "16", "-type", "Palette", "-define", "bmp:format=bmp3")
magick("im-rle8.bmp", "-colors", "200", "-compress", "RLE", "-define", "bmp:format=bmp3")
magick("im-os2-v1.bmp", "-colors", "200", "-define", "bmp:format=bmp2")
magick("im-os2-v1-24.bmp", "-define", "bmp:format=bmp2", "-type", "TrueColor")
magick("im-rgb565.bmp", "-define", "bmp:subtype=RGB565")
magick("im-rgb555.bmp", "-define", "bmp:subtype=RGB555")
magick("im-v5-24.bmp", "-type", "TrueColor")
magick("im-v4-24.bmp", "-type", "TrueColor", "-define", "bmp:format=bmp4")
magick("im-argb32.bmp", "-alpha", "set", "-define", "bmp:subtype=ARGB32")
magick("im-argb4444.bmp", "-alpha", "set", "-define", "bmp:subtype=ARGB4444")
magick("im-argb1555.bmp", "-alpha", "set", "-define", "bmp:subtype=ARGB1555")

# ---------------------------------------------------------------- BMP (byte by byte)
def bmp_file(header, table, pixels):
    offset = 14 + len(header) + len(table)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + header + table + pixels


def info_header(size, w, h, bits, compression=0, image=0, used=0, extra=b""):
    core = struct.pack("<IiiHHIIiiII", size, w, h, 1, bits, compression, image, 2835, 2835, used, 0)
    return (core + extra).ljust(size, b"\0")[:size]


def rows_bytes(rows, bits):
    """Packs index or sample rows (bottom-up) into padded BMP rows."""
    out = b""
    for row in rows:
        if bits < 8:
            per = 8 // bits
            packed = bytearray((len(row) + per - 1) // per)
            for x, v in enumerate(row):
                packed[x // per] |= v << (8 - bits * (x % per + 1))
            b = bytes(packed)
        else:
            b = bytes(row)
        out += b + b"\0" * (-len(b) % 4)
    return out


W, H = 13, 7
rng = np.random.default_rng(7)
table4 = [(int(b), int(g), int(r), 0) for b, g, r in rng.integers(0, 256, (16, 3))]


def table_bytes(entries, size=4):
    return b"".join(bytes(e[:size]) for e in entries)


def expected_from_indices(rows_bottom_up, entries):
    """The RGB picture (top row first) an indexed image shows."""
    a = np.array([[entries[i][2::-1] for i in row] for row in rows_bottom_up[::-1]], dtype=np.uint8)
    return a


def hand(name, data, expected):
    with open(path(name), "wb") as f:
        f.write(data)
    hand_made[name] = expected


hand_made = {}

# 2 bits per pixel, a 4-entry table (a depth only a few readers take).
idx2 = rng.integers(0, 4, (H, W)).tolist()
hand("hand-bits2.bmp", bmp_file(info_header(40, W, H, 2, used=4), table_bytes(table4[:4]), rows_bytes(idx2, 2)),
     expected_from_indices(idx2, table4))

# OS/2 2.x headers: the full 64-byte one and the 16-byte short form.
idx8 = rng.integers(0, 16, (H, W)).tolist()
hand("hand-os2-v2-64.bmp", bmp_file(info_header(64, W, H, 8, used=16), table_bytes(table4), rows_bytes(idx8, 8)),
     expected_from_indices(idx8, table4))
short16 = struct.pack("<IIIHH", 16, W, H, 1, 8)
hand("hand-os2-v2-16.bmp", bmp_file(short16, table_bytes(table4) + table_bytes(table4[:1]) * 240,
                                    rows_bytes(idx8, 8)), expected_from_indices(idx8, table4))

# Top-down 4-bit with a colour table shorter than the depth allows.
idx4 = rng.integers(0, 9, (H, W)).tolist()
hand("hand-topdown-short.bmp", bmp_file(info_header(40, W, -H, 4, used=9), table_bytes(table4[:9]),
                                        rows_bytes(idx4[::-1], 4)), expected_from_indices(idx4, table4))

# RLE8 and RLE4 with encoded runs, absolute runs, end-of-line and delta codes.
def rle_image(four):
    """A stream, and the bottom-up index rows it describes (untouched pixels 0)."""
    rows = [[0] * W for _ in range(H)]
    s = bytearray()
    # row 0: a run of 5, then an absolute run of 4, then end of line
    a, b = (3, 5) if four else (7, 9)
    s += bytes([5, (a << 4) | b if four else a])
    for x in range(5):
        rows[0][x] = (a if x % 2 == 0 else b) if four else a
    lit = [1, 2, 3, 4]
    s += bytes([0, 4]) + (bytes([0x12, 0x34]) if four else bytes(lit))
    for k in range(4):
        rows[0][5 + k] = lit[k]
    s += bytes([0, 0])
    # row 1: delta right 3, up 2 -> (3 + x, 3), then a run of 6
    s += bytes([0, 2, 3, 2])
    s += bytes([6, 0x66 if four else 6])
    for x in range(6):
        rows[3][3 + x] = 6
    s += bytes([0, 0])
    # row 4: run of 13 then end of bitmap
    s += bytes([13, 0x88 if four else 8])
    for x in range(13):
        rows[4][x] = 8
    s += bytes([0, 1])
    s += b"\0" * (-len(s) % 4)  # writers pad the stream to whole 32-bit words
    return bytes(s), rows


for four in (False, True):
    bits = 4 if four else 8
    stream, rows = rle_image(four)
    header = info_header(40, W, H, bits, compression=2 if four else 1, image=len(stream), used=16)
    name = f"hand-rle{bits}-delta.bmp"
    hand(name, bmp_file(header, table_bytes(table4), stream), expected_from_indices(rows, table4))
    # The same stream cut before its end: what is there is shown, the rest is index 0.
    cut = stream[:stream.index(bytes([0, 2, 3, 2]))]
    early = [list(r) for r in rows]
    early[3] = [0] * W
    early[4] = [0] * W
    header = info_header(40, W, H, bits, compression=2 if four else 1, image=len(cut), used=16)
    hand(f"hand-rle{bits}-early.bmp", bmp_file(header, table_bytes(table4), cut),
         expected_from_indices(early, table4))

# Bit fields with masks no writer uses: 32-bit 10-10-10 (with 2 bits of alpha as
# BI_ALPHABITFIELDS) and 16-bit 4-4-4 with the red channel in the low bits.
samples = rng.integers(0, 1024, (H, W, 3))
v32 = (samples[..., 0] << 20) | (samples[..., 1] << 10) | samples[..., 2] | (2 << 30)
masks = struct.pack("<4I", 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000)
hand("hand-alphabitfields-10.bmp",
     bmp_file(info_header(40, W, H, 32, compression=6), masks, v32.astype("<u4")[::-1].tobytes()),
     (samples[..., :3] >> 2).astype(np.uint8))
s4 = rng.integers(0, 16, (H, W, 3))
v16 = (s4[..., 0]) | (s4[..., 1] << 4) | (s4[..., 2] << 8)
row16 = b"".join(r.astype("<u2").tobytes() + b"\0" * (-(2 * W) % 4) for r in v16[::-1])
hand("hand-bitfields-444.bmp",
     bmp_file(info_header(40, W, H, 16, compression=3), struct.pack("<3I", 0x000F, 0x00F0, 0x0F00), row16),
     (s4 * 255 // 15).astype(np.uint8))
# V5 header with its masks inside the header.
hand("hand-v5-bitfields-565.bmp",
     bmp_file(info_header(124, W, H, 16, compression=3, extra=struct.pack("<4I", 0xF800, 0x07E0, 0x001F, 0)), b"",
              b"".join(((r >> 3 << 11) | (r >> 2 << 5) | (r >> 3)).astype("<u2").tobytes() + b"\0" * (-(2 * W) % 4)
                       for r in np.tile(np.arange(0, 256, 20, dtype=np.uint16)[:W], (H, 1)))),
     np.stack([np.tile((np.arange(0, 256, 20)[:W] >> 3) * 255 // 31, (H, 1)),
               np.tile((np.arange(0, 256, 20)[:W] >> 2) * 255 // 63, (H, 1)),
               np.tile((np.arange(0, 256, 20)[:W] >> 3) * 255 // 31, (H, 1))], axis=-1).astype(np.uint8))

# 64 bits: linear s2.13 samples, shown through the sRGB curve.
lin = rng.integers(0, 8193, (H, W, 3))
v64 = np.concatenate([lin[..., ::-1], np.full((H, W, 1), 8192)], axis=-1).astype("<i2")
def srgb(x):
    x = np.clip(x / 8192.0, 0, 1)
    return np.where(x <= 0.0031308, 12.92 * x, 1.055 * x ** (1 / 2.4) - 0.055)
hand("hand-bits64.bmp", bmp_file(info_header(40, W, H, 64), b"", v64[::-1].tobytes()),
     np.floor(srgb(lin) * 255 + 0.5).astype(np.uint8))

# ---------------------------------------------------------------- JPEG and TIFF
photo.save(path("photo.ppm"))
grey.save(path("grey.pgm"))
subprocess.run(["cjpeg", "-quality", "85", "-outfile", path("cjpeg-baseline.jpg"), path("photo.ppm")], check=True)
subprocess.run(["cjpeg", "-progressive", "-outfile", path("cjpeg-progressive.jpg"), path("photo.ppm")], check=True)
subprocess.run(["cjpeg", "-grayscale", "-outfile", path("cjpeg-grey.jpg"), path("photo.ppm")], check=True)
subprocess.run(["cjpeg", "-sample", "1x1", "-restart", "2", "-outfile", path("cjpeg-444-restart.jpg"),
                path("photo.ppm")], check=True)
photo.save(path("pil-quality.jpg"), quality=60, subsampling=2)
# Stray bytes before a marker, as some cameras write: libjpeg warns, the picture is whole.
baseline = open(path("cjpeg-baseline.jpg"), "rb").read()
at = baseline.index(b"\xff\xdb")
with open(path("cjpeg-stray-bytes.jpg"), "wb") as f:
    f.write(baseline[:at] + b"\0\0\0" + baseline[at:])
magick("im-cmyk.jpg", "-colorspace", "CMYK")
photo.save(path("pil-rgb-raw.tif"))
photo.save(path("pil-rgb-lzw.tif"), compression="tiff_lzw")
photo.save(path("pil-rgb-deflate.tif"), compression="tiff_adobe_deflate")
grey.save(path("pil-grey-packbits.tif"), compression="packbits")
photo.convert("1").save(path("pil-bilevel-g4.tif"), compression="group4")
photo.quantize(16).save(path("pil-palette.tif"))
rgba.save(path("pil-rgba.tif"))
png["grey16"].save(path("pil-grey16.tif"))
subprocess.run(["tiffcp", "-t", "-w", "16", "-l", "16", "-c", "zip", path("pil-rgb-raw.tif"),
                path("tiffcp-tiled.tif")], check=True)
subprocess.run(["tiffcp", "-p", "separate", "-c", "lzw", path("pil-rgb-raw.tif"), path("tiffcp-planar.tif")],
               check=True)
subprocess.run(["tiffcp", "-c", "jpeg:r", path("pil-rgb-raw.tif"), path("tiffcp-jpeg.tif")], check=True)
magick("im-minwhite.tif", "-colorspace", "Gray", "-define", "tiff:photometric=min-is-white")
magick("im-rgb16.tif", "-depth", "16")

# ---------------------------------------------------------------- decoding checks
exact_only_tool = set()
for name in sorted(os.listdir(WORK)):
    if name.endswith(".out.png") or name.endswith((".ppm", ".pgm")) or name == "photo.png":
        continue
    file = path(name)
    if name in hand_made:
        expected = hand_made[name]
        expect_decode(name, file, expected)
        # The real readers that open the file must agree with the pixels it was
        # made of; at least one (Pillow 9.4 misreads RLE delta codes, so one
        # is enough).
        readers = []
        for reader in (reference, magick_reference):
            try:
                readers.append(np.array_equal(reader(file), expected))
            except (OSError, subprocess.CalledProcessError, ValueError):
                pass
        # (ImageMagick shifts 4-bit channels rather than scaling them, and
        # neither reads 64-bit files.)
        if "bits64" not in name and "444" not in name and readers and not any(readers):
            fail(name, "no real reader shows the pixels this hand-made file was made of")
    elif name.endswith("tiffcp-jpeg.tif") or name.endswith("im-cmyk.jpg"):
        # Colour conversion of YCbCr/CMYK data is the decoder's own arithmetic: within 2 levels.
        out = path(name + ".out.png")
        r = run("convert", file, out, "--to", "rgb", "--quiet")
        checked += 1
        if r.returncode != 0:
            fail(name, f"exit {r.returncode}: {r.stderr.decode().strip()}")
            continue
        got = np.array(Image.open(out).convert("RGB")).astype(int)
        want = reference(file).astype(int)
        if got.shape != want.shape or np.abs(got - want).max() > 2:
            fail(name, f"differs from Pillow by up to {np.abs(got - want).max() if got.shape == want.shape else '?'}")
    else:
        expect_decode(name, file)

# ---------------------------------------------------------------- damaged files
def png_chunks(data):
    out, i = [], 8
    while i < len(data):
        n = struct.unpack(">I", data[i:i + 4])[0]
        out.append((i, data[i + 4:i + 8], n))
        i += 12 + n
    return out


good_png = open(path("pil-rgb8.png"), "rb").read()
idat = next(c for c in png_chunks(good_png) if c[1] == b"IDAT")
bad_crc = bytearray(good_png)
bad_crc[idat[0] + 8 + idat[2]] ^= 0xFF
expect_refused("bad-crc.png", bytes(bad_crc))
expect_refused("truncated-header.png", good_png[:20])
expect_refused("truncated-data.png", good_png[:idat[0] + 8 + idat[2] // 2])
ihdr = bytearray(good_png)
ihdr[16:24] = struct.pack(">II", 40000, 40000)
ihdr[29:33] = struct.pack(">I", zlib.crc32(bytes(ihdr[12:29])))
expect_refused("dimensions-beyond-data.png", bytes(ihdr))
pal = bytearray(open(path("pil-palette8-short.png"), "rb").read())
# Point every pixel past the 250-entry table by rewriting the image data.
raw = b"".join(b"\0" + bytes([0xFF] * 61) for _ in range(37))
chunks = png_chunks(bytes(pal))
start = next(c for c in chunks if c[1] == b"IDAT")[0]
end_chunk = next(c for c in chunks if c[1] == b"IEND")[0]
body = zlib.compress(raw)
idat_chunk = struct.pack(">I", len(body)) + b"IDAT" + body + struct.pack(">I", zlib.crc32(b"IDAT" + body))
expect_refused("palette-index-past-table.png", bytes(pal[:start]) + idat_chunk + bytes(pal[end_chunk:]))

good_bmp = open(path("pil-palette8.bmp"), "rb").read()
expect_refused("truncated-header.bmp", good_bmp[:30])
expect_refused("truncated-rows.bmp", good_bmp[:-40])
huge = bytearray(good_bmp)
huge[18:26] = struct.pack("<ii", 30000, 30000)
expect_refused("dimensions-beyond-data.bmp", bytes(huge))
few = bytearray(good_bmp)
few[46:50] = struct.pack("<I", 2)  # a 2-entry table for indices up to 255
expect_refused("palette-index-past-table.bmp", bytes(few[:54 + 8]) + bytes(few[54 + 1024:]))
rle = open(path("hand-rle8-delta.bmp"), "rb").read()
rle_bad = bytearray(rle)
rle_bad[rle.index(bytes([5, 7]), 54 + 64) + 1] = 200  # a run of index 200 in a 16-entry table
expect_refused("rle-index-past-table.bmp", bytes(rle_bad))
jpeg = open(path("cjpeg-baseline.jpg"), "rb").read()
expect_refused("truncated.jpg", jpeg[:len(jpeg) // 2])
expect_refused("truncated-header.jpg", jpeg[:40])
tif = open(path("pil-rgb-raw.tif"), "rb").read()
expect_refused("truncated.tif", tif[:len(tif) // 3])
expect_refused("not-a-picture.png", b"GIF89a" + b"\0" * 40)

# ---------------------------------------------------------------- writers: the tool writes, Pillow reads
src = np.array(photo)
for ext, extra in ((".tif", []), (".tiff", []), (".jpg", ["--quality", "95"]), (".jpeg", ["--quality", "40"])):
    checked += 1
    out = path("written" + ext)
    r = run("convert", path("photo.png"), out, "--to", "rgb", "--quiet", *extra)
    if r.returncode != 0:
        fail(out, f"exit {r.returncode}: {r.stderr.decode().strip()}")
        continue
    got = np.array(Image.open(out).convert("RGB")).astype(int)
    worst = np.abs(got - src.astype(int)).max()
    if ext.startswith(".tif") and worst != 0:
        fail(out, f"TIFF output differs from its source by up to {worst}")
    if ext == ".jpg" and (np.abs(got - src).mean() > 3 or Image.open(out).format != "JPEG"):
        fail(out, f"JPEG at quality 95 differs by {np.abs(got - src).mean():.2f} on average")
checked += 1
small = os.path.getsize(path("written.jpeg")) < os.path.getsize(path("written.jpg"))
if not small:
    fail("--quality", "quality 40 does not give a smaller file than 95")
# Palette results (brightness-contrast keeps a palette image's depth) written
# as TIFF keep their palette exactly; as JPEG they are widened first.
for src_name in ("pil-palette4.png", "pil-palette8.png", "pil-grey1.png"):
    for ext in (".tif", ".jpg"):
        checked += 1
        out, ref = path(src_name + ext), path(src_name + ".ref.bmp")
        args = ["brightness-contrast", path(src_name), "--brightness", "10", "--quiet", "--quality", "100"]
        r = run(*args[:2], out, *args[2:])
        run(*args[:2], ref, *args[2:])
        if r.returncode != 0:
            fail(out, f"exit {r.returncode}: {r.stderr.decode().strip()}")
            continue
        got = np.array(Image.open(out).convert("RGB")).astype(int)
        want = np.array(Image.open(ref).convert("RGB")).astype(int)
        worst, mean = np.abs(got - want).max(), np.abs(got - want).mean()
        if (ext == ".tif" and worst != 0) or (ext == ".jpg" and mean > 4):
            fail(out, f"the written picture differs from the BMP of the same result (max {worst}, mean {mean:.2f})")

# Standard input and output, with --format where there is no extension.
checked += 1
r = run("convert", "-", "-", "--to", "rgb", "--format", "png", stdin=open(path("cjpeg-baseline.jpg"), "rb").read())
if r.returncode != 0 or r.stdout[:8] != b"\x89PNG\r\n\x1a\n":
    fail("stdin/stdout", f"exit {r.returncode}: {r.stderr.decode().strip()}")
else:
    with open(path("piped.png"), "wb") as f:
        f.write(r.stdout)
    if not np.array_equal(np.array(Image.open(path("piped.png")).convert("RGB")), reference(path("cjpeg-baseline.jpg"))):
        fail("stdin/stdout", "piped result differs from Pillow's decode")
checked += 1
r = run("convert", path("photo.png"), "-", "--to", "rgb")
if r.returncode != 2 or r.stdout:
    fail("stdout without --format", f"exit {r.returncode}, {len(r.stdout)} bytes written")

print(f"{checked} checks, {len(failures)} failures")
for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
