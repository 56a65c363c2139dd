#!/usr/bin/env python3
"""Writes the seed images of fuzz_image_files into fuzz/corpus/image_files:
a small PNG of every colour type and bit depth the format allows (with a
palette, a tRNS chunk and interlacing among them) and a BMP of every flavour
the tool reads or refuses (each depth, top-down, the larger header versions,
a core header, bit fields, RLE). Run it again after changing it; the files are
named after what they hold, so the corpus keeps them apart from found inputs.
"""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "image_files")
W, H = 5, 3


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(colour_type, depth, interlace=0, trns=False):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    bits_per_pixel = channels * depth
    row_bytes = (W * bits_per_pixel + 7) // 8
    raw = bytearray()
    if interlace:
        # Adam7 passes of a 5 x 3 image, each row with filter type 0.
        passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
        for x0, y0, dx, dy in passes:
            cols = len(range(x0, W, dx))
            rows = len(range(y0, H, dy))
            if cols == 0 or rows == 0:
                continue
            pass_bytes = (cols * bits_per_pixel + 7) // 8
            for r in range(rows):
                raw.append(0)
                raw.extend(((r * 31 + i * 17 + x0) & 0xFF) for i in range(pass_bytes))
    else:
        for y in range(H):
            raw.append(y % 5)  # every filter type once
            raw.extend(((y * 53 + i * 29) & 0xFF) for i in range(row_bytes))
    if colour_type == 3:  # palette indices within the palette
        limit = (1 << depth) - 1
        raw = bytearray(b if (i % (row_bytes + 1)) == 0 else b & (0x55 if depth < 8 else limit)
                        for i, b in enumerate(raw))
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, depth, colour_type, 0, 0, interlace))
    if colour_type == 3:
        entries = 1 << depth
        data += chunk(b"PLTE", bytes((i * 40 + c * 90) & 0xFF for i in range(entries) for c in range(3)))
        if trns:
            data += chunk(b"tRNS", bytes(range(0, 255, 255 // entries + 1))[:entries])
    elif trns and colour_type == 0:
        data += chunk(b"tRNS", struct.pack(">H", 1))
    elif trns and colour_type == 2:
        data += chunk(b"tRNS", struct.pack(">HHH", 1, 2, 3))
    data += chunk(b"tEXt", b"Comment\x00seed")
    data += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    data += chunk(b"IEND", b"")
    return data


def bmp(bits, header=40, top_down=False, compression=0, masks=None, pixels=None):
    entries = {1: 2, 4: 16, 8: 256}.get(bits, 0)
    stride = ((bits * W + 31) // 32) * 4
    if pixels is None:
        pixels = bytearray()
        for y in range(H):
            row = bytearray(((y * 71 + i * 13) & 0xFF) for i in range(stride))
            pixels += row
    if header == 12:
        info = struct.pack("<IHHHH", 12, W, H, 1, bits)
        table = b"".join(bytes(((i * 50) & 0xFF, (i * 90) & 0xFF, (i * 20) & 0xFF)) for i in range(entries))
    else:
        info = struct.pack("<IiiHHIIiiII", header, W, -H if top_down else H, 1, bits, compression,
                           len(pixels), 2835, 2835, 0, 0)
        extra = b""
        if masks is not None and header == 40:
            extra = struct.pack("<III", *masks)
        elif header > 40:
            m = masks or (0, 0, 0)
            extra = struct.pack("<IIII", m[0], m[1], m[2], 0) + bytes(header - 56)
        info += extra
        table = b"".join(bytes(((i * 50) & 0xFF, (i * 90) & 0xFF, (i * 20) & 0xFF, 0)) for i in range(entries))
    offset = 14 + len(info) + len(table)
    size = offset + len(pixels)
    return b"BM" + struct.pack("<IHHI", size, 0, 0, offset) + info + table + bytes(pixels)


def rle8():
    # Two encoded runs per row, an absolute run, end of line, end of bitmap.
    data = bytearray()
    for y in range(H):
        data += bytes((2, y + 1, 0, 3, 7, 8, 9, 0, 0, 0)) if y < H - 1 else bytes((5, 4))
    data += bytes((0, 1))
    return data


def rle4():
    data = bytearray()
    for y in range(H):
        data += bytes((5, 0x12, 0, 0))
    data += bytes((0, 1))
    return data


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {}
    for colour_type, depths in {0: (1, 2, 4, 8, 16), 2: (8, 16), 3: (1, 2, 4, 8), 4: (8, 16), 6: (8, 16)}.items():
        for depth in depths:
            seeds[f"seed-png-type{colour_type}-{depth}bit.png"] = png(colour_type, depth)
    seeds["seed-png-type2-8bit-interlaced.png"] = png(2, 8, interlace=1)
    seeds["seed-png-type3-4bit-trns.png"] = png(3, 4, trns=True)
    seeds["seed-png-type0-16bit-trns.png"] = png(0, 16, trns=True)
    seeds["seed-png-type2-8bit-trns.png"] = png(2, 8, trns=True)
    for bits in (1, 4, 8, 24, 32):
        seeds[f"seed-bmp-{bits}bit.bmp"] = bmp(bits)
        seeds[f"seed-bmp-{bits}bit-top-down.bmp"] = bmp(bits, top_down=True)
    for header in (108, 124):
        seeds[f"seed-bmp-24bit-header{header}.bmp"] = bmp(24, header=header)
    seeds["seed-bmp-8bit-core-header.bmp"] = bmp(8, header=12)
    seeds["seed-bmp-24bit-core-header.bmp"] = bmp(24, header=12)
    seeds["seed-bmp-16bit.bmp"] = bmp(16)
    seeds["seed-bmp-16bit-565-bitfields.bmp"] = bmp(16, compression=3, masks=(0xF800, 0x07E0, 0x001F))
    seeds["seed-bmp-32bit-bitfields.bmp"] = bmp(32, compression=3, masks=(0xFF0000, 0xFF00, 0xFF))
    seeds["seed-bmp-32bit-bitfields-v5.bmp"] = bmp(32, header=124, compression=3, masks=(0xFF0000, 0xFF00, 0xFF))
    seeds["seed-bmp-8bit-rle8.bmp"] = bmp(8, compression=1, pixels=rle8())
    seeds["seed-bmp-4bit-rle4.bmp"] = bmp(4, compression=2, pixels=rle4())
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    print(f"{len(seeds)} seeds in {OUT}")


if __name__ == "__main__":
    main()
