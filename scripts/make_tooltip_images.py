#!/usr/bin/env python3
"""Draws the tooltip bubbles of the main scene and writes them as PNG files into resources/res.

Each bubble is a rounded light panel with dark capital letters from a 5 x 7 pixel font, and a pointer on the side
that faces the control it explains (the scene places each image by the anchor point named below):
  tooltip1.png   below the trigger-delay icon, pointer up          anchor (0.5, 1)
  tooltip2.png   left of the trigger-level bubble, pointer right   anchor (1, 0.5)
  tooltip3.png   above the run button at the right, pointer down   anchor (1, 0)
  tooltip4.png   above the demo button, pointer down               anchor (0.5, 0)
  tooltip5_6.png above the menu bar, no pointer                    anchor (0.5, 0)
  tooltip7.png   left of the bar handle, pointer right             anchor (1, 0)
  tooltip8.png   right of the bar handle, pointer left             anchor (0, 0)
Run from anywhere: python3 scripts/make_tooltip_images.py
"""

import pathlib
import struct
import zlib

OUT = pathlib.Path(__file__).resolve().parent.parent / "resources" / "res"

SCALE = 2
PAD = 10
POINTER = 12
RADIUS = 8
PANEL = (250, 240, 170, 255)
EDGE = (120, 110, 60, 255)
INK = (30, 30, 30, 255)

FONT = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "F": ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    "G": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"],
    "H": ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "I": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"],
    "Y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
    "Z": ["#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"],
    ",": [".....", ".....", ".....", ".....", ".....", "..#..", ".#..."],
    ".": [".....", ".....", ".....", ".....", ".....", ".....", "..#.."],
    ":": [".....", "..#..", ".....", ".....", ".....", "..#..", "....."],
    " ": [".....", ".....", ".....", ".....", ".....", ".....", "....."],
}

# name: (lines, pointer side: "up", "down", "left", "right" or None, pointer position along that side 0..1)
TOOLTIPS = {
    "tooltip1.png": (["DRAG THIS MARKER", "TO MOVE THE TRIGGER POINT"], "up", 0.5),
    "tooltip2.png": (["DRAG THIS BUBBLE", "TO SET THE TRIGGER LEVEL"], "right", 0.5),
    "tooltip3.png": (["TAP: PAUSE OR RUN", "HOLD: SINGLE SHOT"], "down", 0.9),
    "tooltip4.png": (["TAP: DEMO SIGNALS", "HOLD: SETTINGS"], "down", 0.5),
    "tooltip5_6.png": (["DRAG A TRACE OR ITS LABEL TO MOVE IT.",
                        "PINCH, SCROLL OR USE THE ARROW KEYS",
                        "TO CHANGE THE TIME AND VOLT SCALES."], None, 0.5),
    "tooltip7.png": (["DRAG THE HANDLE", "TO SHOW THE MENU BAR"], "right", 0.7),
    "tooltip8.png": (["DRAG THE HANDLE", "TO HIDE THE MENU BAR"], "left", 0.7),
}


def png(width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples, top row first."""
    raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def inside_rounded(x, y, left, top, right, bottom, radius):
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def inside_pointer(x, y, side, tip, base_mid, half):
    """A triangle with its tip at `tip` and its base centred on base_mid, perpendicular to the side."""
    tx, ty = tip
    if side in ("up", "down"):
        depth = abs(ty - base_mid[1])
        along = abs(y - base_mid[1])
        if (side == "up" and not (ty <= y <= base_mid[1])) or (side == "down" and not (base_mid[1] <= y <= ty)):
            return False
        return abs(x - tx) <= half * (1.0 - along / depth)
    depth = abs(tx - base_mid[0])
    along = abs(x - base_mid[0])
    if (side == "left" and not (tx <= x <= base_mid[0])) or (side == "right" and not (base_mid[0] <= x <= tx)):
        return False
    return abs(y - ty) <= half * (1.0 - along / depth)


def bubble(lines, side, where):
    char_w, char_h, gap = 6 * SCALE, 7 * SCALE, 3 * SCALE
    text_w = max(len(line) for line in lines) * char_w - SCALE
    text_h = len(lines) * (char_h + gap) - gap
    panel_w, panel_h = text_w + 2 * PAD, text_h + 2 * PAD
    left = POINTER if side == "left" else 0
    top = POINTER if side == "up" else 0
    width = panel_w + (POINTER if side in ("left", "right") else 0)
    height = panel_h + (POINTER if side in ("up", "down") else 0)
    right, bottom = left + panel_w - 1, top + panel_h - 1

    if side in ("up", "down"):
        px = int(round(RADIUS + 2 * POINTER + where * (panel_w - 2 * RADIUS - 4 * POINTER)))
        tip = (px, 0 if side == "up" else height - 1)
        base = (px, top if side == "up" else bottom)
    elif side in ("left", "right"):
        py = int(round(RADIUS + 2 * POINTER + (1.0 - where) * (panel_h - 2 * RADIUS - 4 * POINTER)))
        py = min(max(py, RADIUS + POINTER), panel_h - RADIUS - POINTER)
        tip = (0 if side == "left" else width - 1, py)
        base = (left if side == "left" else right, py)

    def shape(x, y):
        if inside_rounded(x, y, left, top, right, bottom, RADIUS):
            return True
        return side is not None and inside_pointer(x, y, side, tip, base, POINTER)

    pixels = [[(0, 0, 0, 0)] * width for _ in range(height)]
    for y in range(height):
        for x in range(width):
            if shape(x, y):
                edge = not all(shape(x + dx, y + dy) for dx, dy in ((-1, 0), (1, 0), (0, -1), (0, 1)))
                edge = edge or not all(shape(x + dx, y + dy) for dx, dy in ((-2, 0), (2, 0), (0, -2), (0, 2)))
                pixels[y][x] = EDGE if edge else PANEL

    for row, line in enumerate(lines):
        x0 = left + PAD + (text_w - (len(line) * char_w - SCALE)) // 2
        y0 = top + PAD + row * (char_h + gap)
        for index, letter in enumerate(line):
            for gy, glyph_row in enumerate(FONT[letter]):
                for gx, mark in enumerate(glyph_row):
                    if mark != "#":
                        continue
                    for dy in range(SCALE):
                        for dx in range(SCALE):
                            pixels[y0 + gy * SCALE + dy][x0 + index * char_w + gx * SCALE + dx] = INK
    return width, height, pixels


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    for name, (lines, side, where) in TOOLTIPS.items():
        width, height, pixels = bubble(lines, side, where)
        (OUT / name).write_bytes(png(width, height, pixels))


if __name__ == "__main__":
    main()
