#!/usr/bin/env python3
"""Writes small picture files of every kind the image reader takes, as a starting corpus for its fuzz target.

Usage: scripts/make_image_seeds.py [output folder]   (default build/fuzz-corpus/image)
Only the standard library: PNG and TIFF are packed by hand, JPEG as the smallest baseline files (flat 8 x 8 blocks
with one-code Huffman tables), TGA by its header, and gzip through the gzip module.
"""
import gzip
import os
import struct
import sys
import zlib


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


ADAM7 = ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2))


def png(width, height, bit_depth, color_type, rows, extra=b"", interlace=0):
    """Rows of whole bytes per pixel; an interlaced file stores them pass by pass."""
    if interlace:
        pixel = len(rows[0]) // width
        raw = b""
        for x0, y0, dx, dy in ADAM7:
            for y in range(y0, height, dy):
                line = b"".join(rows[y][x * pixel:(x + 1) * pixel] for x in range(x0, width, dx))
                if line:
                    raw += b"\x00" + line
    else:
        raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, bit_depth, color_type, 0, 0, interlace))
            + extra
            + png_chunk(b"IDAT", zlib.compress(raw))
            + png_chunk(b"IEND", b""))


def jpeg(width, height, components):
    """A baseline JPEG whose every block is flat mid-grey: DC difference 0 and an immediate end of block."""
    out = b"\xff\xd8"
    out += b"\xff\xdb" + struct.pack(">H", 67) + b"\x00" + bytes([1] * 64)
    sof = struct.pack(">BHHB", 8, height, width, components)
    for c in range(components):
        sof += bytes([c + 1, 0x11, 0])
    out += b"\xff\xc0" + struct.pack(">H", len(sof) + 2) + sof
    # One code of length 1 in each table: DC category 0, AC end of block.
    for table_class in (0x00, 0x10):
        table = bytes([table_class, 1] + [0] * 15 + [0])
        out += b"\xff\xc4" + struct.pack(">H", len(table) + 2) + table
    sos = bytes([components]) + b"".join(bytes([c + 1, 0x00]) for c in range(components)) + b"\x00\x3f\x00"
    out += b"\xff\xda" + struct.pack(">H", len(sos) + 2) + sos
    blocks = ((width + 7) // 8) * ((height + 7) // 8) * components
    bits = "00" * blocks
    bits += "1" * (-len(bits) % 8)
    data = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    out += data.replace(b"\xff", b"\xff\x00") + b"\xff\xd9"
    return out


def webp_lossless(width, height, rgba):
    """A lossless WebP of one colour: every prefix code is a simple one-symbol code, so pixels take no bits."""
    bits = []

    def put(value, count):
        bits.extend((value >> i) & 1 for i in range(count))

    put(0x2F, 8)
    put(width - 1, 14)
    put(height - 1, 14)
    put(1 if rgba[3] != 255 else 0, 1)
    put(0, 3)
    put(0, 1)  # no transform
    put(0, 1)  # no colour cache
    put(0, 1)  # no meta prefix codes
    r, g, b, a = rgba
    for symbol in (g, r, b, a, 0):
        put(1, 1)  # simple code
        put(0, 1)  # one symbol
        put(1, 1)  # of eight bits
        put(symbol, 8)
    bits.extend([0] * (-len(bits) % 8))
    data = bytes(sum(bits[i + j] << j for j in range(8)) for i in range(0, len(bits), 8))
    chunk = b"VP8L" + struct.pack("<I", len(data)) + data + (b"\x00" if len(data) % 2 else b"")
    return b"RIFF" + struct.pack("<I", 4 + len(chunk)) + b"WEBP" + chunk


def tiff(width, height, samples, pixels):
    """An uncompressed little-endian TIFF in one strip; four samples carry unassociated alpha."""
    entries = [
        (256, 4, 1, width), (257, 4, 1, height), (258, 3, 1, 8), (259, 3, 1, 1),
        (262, 3, 1, 2 if samples >= 3 else 1), (273, 4, 1, 0), (277, 3, 1, samples), (278, 4, 1, height),
        (279, 4, 1, len(pixels)), (284, 3, 1, 1),
    ]
    if samples == 4:
        entries.append((338, 3, 1, 2))
    ifd_offset = 8
    data_offset = ifd_offset + 2 + 12 * len(entries) + 4
    out = b"II*\x00" + struct.pack("<I", ifd_offset) + struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        if tag == 273:
            value = data_offset
        packed = struct.pack("<H", value) + b"\x00\x00" if kind == 3 else struct.pack("<I", value)
        out += struct.pack("<HHI", tag, kind, count) + packed
    return out + struct.pack("<I", 0) + pixels


def tga(width, height, image_type, bits, descriptor, pixels):
    return struct.pack("<BBBHHBHHHHBB", 0, 0, image_type, 0, 0, 0, 0, 0, width, height, bits, descriptor) + pixels


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "build/fuzz-corpus/image"
    os.makedirs(folder, exist_ok=True)
    rgba_rows = [bytes([x * 60, 255 - y * 60, 30, 128 + x]) * 1 for y in range(3) for x in range(1)]
    seeds = {
        "grey.png": png(4, 2, 8, 0, [bytes([0, 80, 160, 240])] * 2),
        "grey-trns.png": png(3, 1, 8, 0, [bytes([10, 20, 30])], png_chunk(b"tRNS", b"\x00\x14")),
        "grey2.png": png(4, 1, 2, 0, [bytes([0x1B])]),
        "rgb.png": png(2, 2, 8, 2, [bytes([255, 0, 0, 0, 255, 0])] * 2),
        "rgba.png": png(1, 3, 8, 6, rgba_rows),
        "rgba16.png": png(1, 1, 16, 6, [bytes([0xFF, 0xFF, 0x80, 0xFF, 0x10, 0x00, 0x80, 0x00])]),
        "palette-trns.png": png(3, 1, 8, 3, [bytes([2, 0, 1])],
                                png_chunk(b"PLTE", bytes([255, 0, 0, 0, 255, 0, 0, 0, 255]))
                                + png_chunk(b"tRNS", bytes([255, 0, 128]))),
        "grey-alpha.png": png(2, 1, 8, 4, [bytes([50, 60, 70, 80])]),
        "interlaced.png": png(3, 3, 8, 0, [bytes([1, 2, 3]), bytes([4, 5, 6]), bytes([7, 8, 9])], interlace=1),
        "grey.jpg": jpeg(8, 8, 1),
        "colour.jpg": jpeg(16, 8, 3),
        "rgba.tif": tiff(2, 1, 4, bytes([255, 0, 0, 255, 0, 0, 255, 128])),
        "grey.tif": tiff(2, 2, 1, bytes([0, 64, 128, 255])),
        "rgb.tga": tga(1, 2, 2, 24, 0x00, bytes([1, 2, 3, 4, 5, 6])),
        "rgba-top.tga": tga(2, 1, 2, 32, 0x20, bytes([1, 2, 3, 4, 5, 6, 7, 8])),
        "grey.tga": tga(2, 1, 3, 8, 0x00, bytes([7, 9])),
        "rle.tga": tga(4, 1, 10, 24, 0x00, bytes([0x83, 1, 2, 3])),
        "rgb5a1.tga": tga(1, 1, 2, 16, 0x00, bytes([0x1F, 0x80])),
    }
    seeds["rgb.png.gz"] = gzip.compress(seeds["rgb.png"])
    seeds["alpha.webp"] = webp_lossless(3, 2, (200, 100, 50, 128))
    seeds["opaque.webp"] = webp_lossless(2, 2, (10, 20, 30, 255))
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
    print(f"{len(seeds)} seeds in {folder}")


if __name__ == "__main__":
    main()
