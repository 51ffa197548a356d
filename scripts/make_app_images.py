#!/usr/bin/env python3
"""Draws the application's own pictures and writes them as PNG files into resources/res.

demo.png: the word "DEMO" in wide white letters on a transparent ground, shown faintly over the traces while no
accessory is connected; the letters are the bundled Roboto Bold, set through FreeType by make_dialog_images.Font and
spaced out. HelloWorld.png, CloseNormal.png and CloseSelected.png belong to the sample scene.
Run from anywhere: python3 scripts/make_app_images.py
"""

import pathlib
import struct
import sys
import zlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from make_dialog_images import Font  # noqa: E402
from make_menu_images import Canvas  # noqa: E402

OUT = pathlib.Path(__file__).resolve().parent.parent / "resources" / "res"

LETTERS = {
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "H": ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "Q": [".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
}


def png(width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples, top row first."""
    raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def canvas(width, height, colour=(0, 0, 0, 0)):
    return [[colour] * width for _ in range(height)]


def text(pixels, word, left, top, scale, colour):
    x = left
    for letter in word:
        for row, line in enumerate(LETTERS[letter]):
            for column, mark in enumerate(line):
                if mark == "#":
                    for dy in range(scale):
                        for dx in range(scale):
                            pixels[top + row * scale + dy][x + column * scale + dx] = colour
        x += 6 * scale


def demo():
    # The picture keeps its size and the place of the D's upright near its left edge, which the program and its
    # end-to-end tests look for.
    width, height = 568, 184
    margin = 8
    word = "DEMO"
    size = 260
    while True:
        font = Font("Roboto-Bold.ttf", size)
        cap = font.cap_height()
        if font.width(word) <= width - 2 * margin and cap <= height - 2 * margin:
            break
        size -= 2
    # The letters are spread so that their ink fills the width between the margins.
    ink = (font.width(word[:-1]) - font.left_bearing(word[0]) + font.left_bearing(word[-1]) +
           font.ink_width(word[-1]))
    spacing = (width - 2 * margin - ink) / (len(word) - 1)
    c = Canvas(width, height)
    # Capitals centred in height: the baseline sits half the cap height below the middle.
    top = round(height / 2.0 + cap / 2.0 - font.ascent)
    left = margin - font.left_bearing(word[0])
    for letter in word:
        font.draw(c, letter, left, top, (255, 255, 255, 255))
        left += font.width(letter) + spacing
    return width, height, c.pixels


def hello_world():
    width, height = 300, 200
    pixels = canvas(width, height, (20, 40, 70, 255))
    for y in range(height):
        for x in range(width):
            if x < 3 or y < 3 or x >= width - 3 or y >= height - 3:
                pixels[y][x] = (200, 200, 200, 255)
    text(pixels, "QELT", 150 - (4 * 6 * 8 - 8) // 2, 100 - 28, 8, (0, 255, 0, 255))
    return width, height, pixels


def close_button(fill):
    size = 40
    pixels = canvas(size, size)
    centre = (size - 1) / 2.0
    for y in range(size):
        for x in range(size):
            if (x - centre) ** 2 + (y - centre) ** 2 <= (size / 2.0 - 1) ** 2:
                pixels[y][x] = fill
            if abs(x - y) <= 2 or abs(x + y - (size - 1)) <= 2:
                if 10 <= x <= size - 11 and 10 <= y <= size - 11:
                    pixels[y][x] = (255, 255, 255, 255)
    return size, size, pixels


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    pictures = {
        "demo.png": demo(),
        "HelloWorld.png": hello_world(),
        "CloseNormal.png": close_button((120, 120, 120, 255)),
        "CloseSelected.png": close_button((200, 60, 60, 255)),
    }
    for name, (width, height, pixels) in pictures.items():
        (OUT / name).write_bytes(png(width, height, pixels))


if __name__ == "__main__":
    main()
