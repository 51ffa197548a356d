#!/usr/bin/env python3
"""Draws the scope screen's marker, bubble, icon and popover pictures into resources/images.

The pictures are white where the program tints them, so one file serves every channel colour.
Run from the repository root: python3 scripts/make_scope_images.py
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "images")
SUPER = 4  # samples per pixel side, for smooth edges


def png(path, width, height, pixels):
    raw = b"".join(b"\x00" + bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def render(width, height, shade):
    """shade(x, y) -> (r, g, b, a) floats 0..1 or None, y down; averaged over SUPER x SUPER samples."""
    pixels = []
    for py in range(height):
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SUPER):
                for sx in range(SUPER):
                    c = shade(px + (sx + 0.5) / SUPER, py + (sy + 0.5) / SUPER)
                    if c is not None:
                        acc[0] += c[0] * c[3]
                        acc[1] += c[1] * c[3]
                        acc[2] += c[2] * c[3]
                        acc[3] += c[3]
            n = SUPER * SUPER
            a = acc[3] / n
            if a > 0:
                rgb = [acc[i] / acc[3] for i in range(3)]
            else:
                rgb = [0, 0, 0]
            pixels += [round(rgb[0] * 255), round(rgb[1] * 255), round(rgb[2] * 255), round(a * 255)]
    return pixels


def inside_polygon(x, y, points):
    hit = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


WHITE = (1.0, 1.0, 1.0, 1.0)


def ground_label():
    # 70 x 24: a pointer on the left (the first 13 px, the left inset), a body with a 4 px right cap.
    w, h = 70, 24
    body = [(13, 0), (w - 3, 0), (w, 3), (w, h - 3), (w - 3, h), (13, h), (0, h), (0, h - 4)]

    def shade(x, y):
        # Flat bottom on the zero line, slanted top toward the pointer tip at the bottom-left corner.
        if inside_polygon(x, y, [(13, 0), (w - 3, 0), (w, 3), (w, h), (0, h), (0, h - 2)]):
            return WHITE
        return None

    return w, h, shade


def bubble_map():
    # 64 x 64, four 32 x 32 quarters (origin top-left): a round bubble with a pointer toward the traces.
    # Top-left: pointing up-left (level above the screen); top-right: pointing down-left (below);
    # bottom-right: pointing left (on screen); bottom-left: the same as bottom-right.
    def quarter(x, y, direction):
        cx, cy, r = 19.0, 16.0, 11.0
        if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
            return True
        if direction == "left":
            return inside_polygon(x, y, [(1, 16), (12, 8), (12, 24)])
        if direction == "upleft":
            return inside_polygon(x, y, [(1, 1), (17, 6), (7, 14)])
        return inside_polygon(x, y, [(1, 31), (7, 18), (17, 26)])

    def shade(x, y):
        qx, qy = int(x // 32), int(y // 32)
        lx, ly = x - qx * 32, y - qy * 32
        direction = {(0, 0): "upleft", (1, 0): "downleft"}.get((qx, qy), "left")
        return WHITE if quarter(lx, ly, direction) else None

    return 64, 64, shade


def delay_icon():
    # 32 x 32. Top half: the centre mark, a bar with a short stem down. Bottom half: a triangle pointing down.
    def shade(x, y):
        if y < 16:
            if 2 <= y < 6 and 3 <= x < 29:
                return WHITE
            if 6 <= y < 15 and 14 <= x < 18:
                return WHITE
            return None
        return WHITE if inside_polygon(x, y, [(5, 17), (27, 17), (16, 31)]) else None

    return 32, 32, shade


def delay_icon_sideways():
    # 32 x 32. Left half: a triangle pointing left; right half: pointing right.
    def shade(x, y):
        if x < 16:
            return WHITE if inside_polygon(x, y, [(1, 16), (15, 5), (15, 27)]) else None
        return WHITE if inside_polygon(x, y, [(31, 16), (17, 5), (17, 27)]) else None

    return 32, 32, shade


def magnifier():
    def shade(x, y):
        cx, cy = 26.0, 26.0
        d = math.hypot(x - cx, y - cy)
        if 15 <= d <= 20:
            return WHITE
        # The handle, along the diagonal to the bottom-right.
        u = ((x - cx) + (y - cy)) / math.sqrt(2)
        v = ((x - cx) - (y - cy)) / math.sqrt(2)
        if 20 <= u <= 44 and abs(v) <= 4:
            return WHITE
        return None

    return 64, 64, shade


def popover_background():
    def shade(x, y):
        r = 8.0
        cx = min(max(x, r), 32 - r)
        cy = min(max(y, r), 32 - r)
        if math.hypot(x - cx, y - cy) <= r:
            return (0.1, 0.1, 0.1, 0.8)
        return None

    return 32, 32, shade


def popover_box():
    # 24 x 24, quarters of 12: plain (grey outline), start (white), current and between (cyan).
    def shade(x, y):
        qx, qy = int(x // 12), int(y // 12)
        lx, ly = x - qx * 12, y - qy * 12
        if not (1 <= lx < 11 and 1 <= ly < 11):
            return None
        if qy == 0 and qx == 0:
            edge = lx < 2 or lx >= 10 or ly < 2 or ly >= 10
            return (0.6, 0.6, 0.6, 1.0) if edge else None
        if qy == 0:
            return WHITE
        return (0.0, 1.0, 1.0, 1.0)

    return 24, 24, shade


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, make in [
        ("groundLabel.png", ground_label),
        ("WhiteBubbleTextureMap.png", bubble_map),
        ("PositionAndDelayIcon.png", delay_icon),
        ("PositionAndDelayIconSideways.png", delay_icon_sideways),
        ("magnifying-glass.png", magnifier),
        ("ScalingPopoverBackground.png", popover_background),
        ("ScalingPopoverBox.png", popover_box),
    ]:
        w, h, shade = make()
        png(os.path.join(OUT, name), w, h, render(w, h, shade))


if __name__ == "__main__":
    main()
