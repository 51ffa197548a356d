#!/usr/bin/env python3
"""Writes small compressed-texture containers (PVR 2 and 3, PKM, DDS, KTX) as a starting corpus for their fuzz target.

Usage: scripts/make_texture_container_seeds.py [output folder]   (default build/fuzz-corpus/texturecontainer)
Each file starts with the fuzz target's device byte: bit 0 ETC1, 1 S3TC, 2 ATITC, 3 PVRTC, 4 BGRA8888 sampled by the
device. The block bytes are arbitrary; the readers only size and decode them.
"""
import os
import struct
import sys


def blocks(count, size):
    return bytes((i * 37 + 11) & 0xFF for i in range(count * size))


def pvr2(width, height, pixel_type, data):
    header = struct.pack("<11I", 52, height, width, 0, pixel_type, len(data), 32, 0, 0, 0, 0) + b"PVR!" + \
        struct.pack("<I", 1)
    return header + data


def pvr3(width, height, code, levels, data, flags=0, metadata=b""):
    header = struct.pack("<IIQIIIIIIIII", 0x03525650, flags, code, 0, 0, height, width, 1, 1, 1, levels,
                         len(metadata))
    return header + metadata + data


def pkm(width, height):
    header = b"PKM 10" + struct.pack(">HHHHH", 0, (width + 3) & ~3, (height + 3) & ~3, width, height)
    return header + blocks(((width + 3) // 4) * ((height + 3) // 4), 8)


def dds(width, height, four_cc, levels, data):
    header = bytearray(128)
    header[0:4] = b"DDS "
    struct.pack_into("<I", header, 12, height)
    struct.pack_into("<I", header, 16, width)
    struct.pack_into("<I", header, 28, levels)
    header[84:88] = four_cc
    return bytes(header) + data


def ktx(width, height, internal_format, level_sizes, key_values=b""):
    header = bytearray(64)
    header[0:12] = b"\xabKTX 11\xbb\r\n\x1a\n"
    struct.pack_into("<I", header, 12, 0x04030201)
    struct.pack_into("<I", header, 28, internal_format)
    struct.pack_into("<I", header, 36, width)
    struct.pack_into("<I", header, 40, height)
    struct.pack_into("<I", header, 56, len(level_sizes))
    struct.pack_into("<I", header, 60, len(key_values))
    body = b"".join(struct.pack("<I", size) + blocks(size, 1) for size in level_sizes)
    return bytes(header) + key_values + body


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "build/fuzz-corpus/texturecontainer"
    os.makedirs(out, exist_ok=True)
    seeds = {
        "pvr2_rgba8888": (0, pvr2(4, 4, 0x12, blocks(4 * 4 + 2 * 2 + 2 * 2, 4))),
        "pvr2_pvrtc4": (0, pvr2(8, 8, 0x19, blocks(4, 8))),
        "pvr2_pvrtc2": (0, pvr2(16, 8, 0x18, blocks(4, 8))),
        "pvr2_bgra": (16, pvr2(2, 2, 0x1A, blocks(4, 4))),
        "pvr3_rgb565": (0, pvr3(4, 4, 0x0005060500626772, 2, blocks(16 + 4, 2), metadata=b"META")),
        "pvr3_pvrtc4": (0, pvr3(8, 8, 2, 1, blocks(4, 8), flags=2)),
        "pvr3_etc1": (0, pvr3(8, 8, 6, 1, blocks(4, 8))),
        "pvr3_a8": (0, pvr3(4, 2, 0x0000000800000061, 1, blocks(8, 1))),
        "pkm_soft": (0, pkm(8, 4)),
        "pkm_gpu": (1, pkm(5, 3)),
        "dds_dxt1": (0, dds(8, 8, b"DXT1", 4, blocks(4 + 1 + 1 + 1, 8))),
        "dds_dxt3": (2, dds(4, 4, b"DXT3", 0, blocks(1, 16))),
        "dds_dxt5": (0, dds(8, 4, b"DXT5", 2, blocks(2 + 1, 16))),
        "ktx_rgb": (0, ktx(8, 8, 0x8C92, [32, 8, 8, 8])),
        "ktx_explicit": (4, ktx(4, 4, 0x8C93, [16], b"\x08\x00\x00\x00key\x00val\x00")),
        "ktx_interpolated": (0, ktx(8, 4, 0x87EE, [32, 16])),
    }
    for name, (device, data) in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(bytes([device]) + data)


if __name__ == "__main__":
    main()
