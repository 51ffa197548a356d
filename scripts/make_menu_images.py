#!/usr/bin/env python3
"""Draws the images of the menu bar and the pop-up menus and writes them as PNG files into resources/res.

Every menu-bar image is ICON_HEIGHT pixels high (the bar scales them all by one factor taken from the handle), and
the menu buttons share one width, so the bar's wide-layout test sees equal buttons. Shapes are drawn from signed
distances with a one-pixel soft edge. Run from anywhere: python3 scripts/make_menu_images.py
"""

import math
import pathlib
import struct
import zlib

ICON_HEIGHT = 96
ICON_WIDTH = 96
HANDLE_WIDTH = 40

BAR = (38, 38, 42, 255)
BAR_SELECTED = (0, 122, 204, 255)
INK = (200, 200, 200, 255)
INK_SELECTED = (255, 255, 255, 255)


class Canvas:
    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width, self.height = width, height
        self.pixels = [[fill] * width for _ in range(height)]

    def blend(self, x, y, colour, coverage):
        if coverage <= 0.0:
            return
        r, g, b, a = colour
        a = a / 255.0 * min(coverage, 1.0)
        dr, dg, db, da = self.pixels[y][x]
        da /= 255.0
        out = a + da * (1.0 - a)
        if out <= 0.0:
            return
        mix = lambda s, d: (s * a + d * da * (1.0 - a)) / out
        self.pixels[y][x] = (round(mix(r, dr)), round(mix(g, dg)), round(mix(b, db)), round(out * 255.0))

    # Fills where distance(x, y) < 0, within the box (x0, y0)-(x1, y1), with a soft one-pixel edge.
    def shape(self, distance, colour, box=None):
        x0, y0, x1, y1 = box if box else (0, 0, self.width, self.height)
        for y in range(max(0, int(y0) - 1), min(self.height, int(y1) + 2)):
            for x in range(max(0, int(x0) - 1), min(self.width, int(x1) + 2)):
                self.blend(x, y, colour, 0.5 - distance(x + 0.5, y + 0.5))

    def rounded_rect(self, x0, y0, x1, y1, radius, colour):
        cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
        hx, hy = (x1 - x0) / 2.0 - radius, (y1 - y0) / 2.0 - radius

        def distance(x, y):
            qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
            outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
            return outside + min(max(qx, qy), 0.0) - radius

        self.shape(distance, colour, (x0, y0, x1, y1))

    def circle(self, cx, cy, radius, colour, ring=None):
        def distance(x, y):
            d = math.hypot(x - cx, y - cy) - radius
            return abs(d + ring / 2.0) - ring / 2.0 if ring else d

        self.shape(distance, colour, (cx - radius, cy - radius, cx + radius, cy + radius))

    def polyline(self, points, width, colour):
        for (ax, ay), (bx, by) in zip(points, points[1:]):
            def distance(x, y, ax=ax, ay=ay, bx=bx, by=by):
                dx, dy = bx - ax, by - ay
                length = dx * dx + dy * dy
                t = 0.0 if length == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length))
                return math.hypot(x - ax - t * dx, y - ay - t * dy) - width / 2.0

            self.shape(distance, colour, (min(ax, bx) - width, min(ay, by) - width, max(ax, bx) + width,
                                          max(ay, by) + width))

    def png(self):
        raw = bytearray()
        for row in self.pixels:
            raw.append(0)
            for pixel in row:
                raw.extend(pixel)
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
                + chunk(b"IEND", b""))


def chunk(kind, payload):
    body = kind + payload
    return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


# The pictogram of each icon sits in the upper two thirds; the bar writes the caption in the lowest quarter.
TOP, BOTTOM, LEFT, RIGHT = 14.0, 58.0, 22.0, 74.0


def sine(c, ink):
    points = [(LEFT + i * (RIGHT - LEFT) / 40.0, 36.0 - 18.0 * math.sin(i / 40.0 * 2.0 * math.pi)) for i in range(41)]
    c.polyline(points, 4.0, ink)


def square(c, ink):
    c.polyline([(LEFT, BOTTOM), (34, BOTTOM), (34, TOP), (50, TOP), (50, BOTTOM), (62, BOTTOM), (62, TOP),
                (RIGHT, TOP)], 4.0, ink)


def cursors(c, ink):
    c.polyline([(36, TOP), (36, BOTTOM)], 4.0, ink)
    c.polyline([(60, TOP), (60, BOTTOM)], 4.0, ink)
    c.polyline([(40, 36), (56, 36)], 2.0, ink)


def measure(c, ink):
    c.polyline([(LEFT, 44), (RIGHT, 44)], 4.0, ink)
    for i, x in enumerate(range(int(LEFT), int(RIGHT) + 1, 13)):
        c.polyline([(x, 44), (x, 44 - (14 if i % 2 == 0 else 8))], 3.0, ink)


def trigger(c, ink):
    c.polyline([(LEFT, BOTTOM), (44, BOTTOM), (52, TOP), (RIGHT, TOP)], 4.0, ink)
    c.polyline([(48, 30), (48, 20)], 3.0, ink)
    c.polyline([(42, 28), (48, 20), (54, 28)], 3.0, ink)


def demo(c, ink):
    c.circle(48, 36, 21, ink, ring=4.0)
    c.polyline([(42, 26), (42, 46), (58, 36), (42, 26)], 3.0, ink)


def settings(c, ink):
    for k in range(8):
        angle = k * math.pi / 4.0
        c.polyline([(48 + 15 * math.cos(angle), 36 + 15 * math.sin(angle)),
                    (48 + 22 * math.cos(angle), 36 + 22 * math.sin(angle))], 6.0, ink)
    c.circle(48, 36, 14, ink, ring=5.0)


def pause(c, ink):
    c.rounded_rect(36, TOP + 4, 44, BOTTOM - 4, 2, ink)
    c.rounded_rect(52, TOP + 4, 60, BOTTOM - 4, 2, ink)


def play(c, ink):
    c.polyline([(38, 20), (38, 52), (62, 36), (38, 20)], 4.0, ink)


def single(c, ink):
    c.polyline([(LEFT, BOTTOM), (40, BOTTOM), (40, TOP), (56, TOP), (56, BOTTOM), (RIGHT, BOTTOM)], 4.0, ink)
    c.circle(48, 30, 4, ink)


ICONS = {
    "AnalogIcon": sine, "DigitalIcon": square, "CursorIcon": cursors, "MeasureIcon": measure,
    "TriggerIcon": trigger, "DemoIcon": demo, "SettingsIcon": settings, "PauseIcon": pause, "PlayIcon": play,
    "SingleShotIcon": single,
}


def icon(draw, selected):
    c = Canvas(ICON_WIDTH, ICON_HEIGHT, BAR)
    if selected:
        c.rounded_rect(3, 3, ICON_WIDTH - 3, ICON_HEIGHT - 3, 12, BAR_SELECTED)
    draw(c, INK_SELECTED if selected else INK)
    return c


def handle(pointing_left):
    c = Canvas(HANDLE_WIDTH, ICON_HEIGHT, BAR)
    c.rounded_rect(6, 8, HANDLE_WIDTH - 6, ICON_HEIGHT - 8, 6, (62, 62, 68, 255))
    tip, back = (12, 28) if pointing_left else (28, 12)
    for y in (36, 60):
        c.polyline([(back, y - 8), (tip, y), (back, y + 8)], 4.0, INK)
    return c


def connection(connected):
    c = Canvas(ICON_HEIGHT, ICON_HEIGHT)
    colour = (64, 200, 96, 255) if connected else (200, 64, 64, 255)
    c.circle(48, 48, 40, colour, ring=8.0)
    if connected:
        c.polyline([(28, 50), (42, 64), (68, 32)], 9.0, colour)
    else:
        c.polyline([(32, 32), (64, 64)], 9.0, colour)
        c.polyline([(64, 32), (32, 64)], 9.0, colour)
    return c


def panel(width, height, fill, border, radius):
    c = Canvas(width, height)
    c.rounded_rect(0, 0, width, height, radius, border)
    c.rounded_rect(2, 2, width - 2, height - 2, radius - 2, fill)
    return c


SEGMENT_CORNERS = {"Start": (True, False), "Middle": (False, False), "End": (False, True), "Single": (True, True)}


def segment(position, fill, border):
    left, right = SEGMENT_CORNERS[position]
    c = Canvas(48, 32)
    # A rounded rectangle wider than the image on a square side leaves that side straight.
    x0 = 0 if left else -12
    x1 = 48 if right else 60
    c.rounded_rect(x0, 0, x1, 32, 8, border)
    c.rounded_rect(x0 + 2, 2, x1 - 2, 30, 6, fill)
    return c


def menu_images():
    images = {"MenuBackground.png": panel(48, 48, (30, 30, 34, 242), (96, 96, 104, 255), 10)}
    looks = {"Unselected": ((52, 52, 58, 255), (96, 96, 104, 255)),
             "Selected": ((0, 122, 204, 255), (64, 170, 240, 255)),
             "Disabled": ((36, 36, 40, 255), (56, 56, 60, 255))}
    for look, (fill, border) in looks.items():
        images[f"Button{look}.png"] = panel(48, 32, fill, border, 8)
        for position in SEGMENT_CORNERS:
            images[f"SegmentedControl{position}{look}.png"] = segment(position, fill, border)
    images["sliderwhite.png"] = panel(24, 16, (255, 255, 255, 255), (200, 200, 200, 255), 6)
    images["sliderlightblue.png"] = panel(24, 16, (120, 190, 240, 255), (80, 160, 220, 255), 6)
    ball = Canvas(28, 28)
    ball.circle(14, 14, 13, (20, 60, 140, 255))
    ball.circle(14, 14, 13, (200, 220, 255, 255), ring=2.0)
    images["balldarkblue.png"] = ball
    edge = lambda width: panel(width, 48, (70, 70, 76, 255), (110, 110, 118, 255), 4)
    images["left-edge.png"] = edge(12)
    images["middle-edge.png"] = edge(8)
    images["right-edge.png"] = edge(12)
    wheel = Canvas(48, 48)
    for y in range(48):
        shade = round(40 + 190 * math.sin(math.pi * (y + 0.5) / 48))
        for x in range(48):
            wheel.pixels[y][x] = (shade // 4, shade // 4, shade // 3, 255)
    images["wheel.png"] = wheel
    info = Canvas(40, 40)
    info.circle(20, 20, 18, (0, 122, 204, 255))
    info.circle(20, 11, 3, (255, 255, 255, 255))
    info.polyline([(20, 18), (20, 31)], 5.0, (255, 255, 255, 255))
    images["InfoButton.png"] = info
    # The menu separator: a grey line the menus stretch to their width and two window pixels high.
    images["LineBar-grey.png"] = Canvas(32, 2, (110, 110, 118, 255))
    return images


def bar_images():
    images = {}
    for name, draw in ICONS.items():
        images[f"{name}Unselected.png"] = icon(draw, False)
        images[f"{name}Selected.png"] = icon(draw, True)
    images["BlankIcon.png"] = Canvas(ICON_WIDTH, ICON_HEIGHT, BAR)
    images["FlyinUnselected.png"] = handle(False)
    images["FlyoutUnselected.png"] = handle(True)
    images["connectedIcon.png"] = connection(True)
    images["disconnectedIcon.png"] = connection(False)
    return images


def main():
    folder = pathlib.Path(__file__).resolve().parent.parent / "resources" / "res"
    folder.mkdir(parents=True, exist_ok=True)
    for name, canvas in {**menu_images(), **bar_images()}.items():
        (folder / name).write_bytes(canvas.png())


if __name__ == "__main__":
    main()
