#!/usr/bin/env python3
"""Draws the application's own pictures and writes them as PNG files into resources/res.

demo.png: the word "DEMO" in wide white letters on a transparent ground, shown faintly over the traces while no
accessory is connected. HelloWorld.png, CloseNormal.png and CloseSelected.png belong to the
sample scene. Run from anywhere: python3 scripts/make_app_images.py
"""

import pathlib
import struct
import zlib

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
    scale = 24
    width, height = 4 * 6 * scale - scale + 16, 7 * scale + 16
    pixels = canvas(width, height)
    text(pixels, "DEMO", 8, 8, scale, (255, 255, 255, 255))
    return width, height, pixels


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
