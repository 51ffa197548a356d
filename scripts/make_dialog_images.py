#!/usr/bin/env python3
"""Draws the pictures of the alert, the connection popover and the tooltip bubbles as PNG files into resources/res.

The panels and buttons are nine-sliced by the program, so their corners fit within the outer third of each image.
The bubble texts are set in the bundled Roboto through FreeType (Debian's libfreetype6 and fonts-roboto, both
installed by scripts/install-deps.sh). Shapes come from make_menu_images.Canvas, so the dialogs match the menus.
Run from anywhere: python3 scripts/make_dialog_images.py
With --check it writes nothing and fails when a picture in resources/res is not what it draws, or a tooltip names
a touch gesture (the tests run it so).
"""

import ctypes
import ctypes.util
import math
import pathlib
import re
import struct
import sys
import zlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from make_menu_images import Canvas  # noqa: E402

FONT_FOLDERS = ["/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF", "/usr/share/fonts/truetype/roboto/unhinted",
                "/usr/share/fonts/truetype/roboto/hinted/RobotoTTF", "/usr/share/fonts/truetype/roboto/hinted",
                "/usr/share/fonts/truetype/roboto"]

PANEL = (34, 36, 42, 246)
PANEL_EDGE = (92, 96, 108, 255)
PANEL_HIGHLIGHT = (255, 255, 255, 22)
ACCENT = (0, 122, 204, 255)
ACCENT_EDGE = (64, 170, 240, 255)
BUBBLE = (250, 250, 246, 255)
BUBBLE_EDGE = (0, 122, 204, 255)
BUBBLE_INK = (28, 30, 36, 255)


# --- FreeType, just enough to render one line of grey-scale glyphs -------------------------------------------------

class _Generic(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("finalizer", ctypes.c_void_p)]


class _Vector(ctypes.Structure):
    _fields_ = [("x", ctypes.c_long), ("y", ctypes.c_long)]


class _Bitmap(ctypes.Structure):
    _fields_ = [("rows", ctypes.c_uint), ("width", ctypes.c_uint), ("pitch", ctypes.c_int),
                ("buffer", ctypes.POINTER(ctypes.c_ubyte)), ("num_grays", ctypes.c_ushort),
                ("pixel_mode", ctypes.c_ubyte), ("palette_mode", ctypes.c_ubyte), ("palette", ctypes.c_void_p)]


class _GlyphSlot(ctypes.Structure):
    _fields_ = [("library", ctypes.c_void_p), ("face", ctypes.c_void_p), ("next", ctypes.c_void_p),
                ("glyph_index", ctypes.c_uint), ("generic", _Generic), ("metrics", ctypes.c_long * 8),
                ("linearHoriAdvance", ctypes.c_long), ("linearVertAdvance", ctypes.c_long), ("advance", _Vector),
                ("format", ctypes.c_int), ("bitmap", _Bitmap), ("bitmap_left", ctypes.c_int),
                ("bitmap_top", ctypes.c_int)]


class _Face(ctypes.Structure):
    _fields_ = [("num_faces", ctypes.c_long), ("face_index", ctypes.c_long), ("face_flags", ctypes.c_long),
                ("style_flags", ctypes.c_long), ("num_glyphs", ctypes.c_long), ("family_name", ctypes.c_char_p),
                ("style_name", ctypes.c_char_p), ("num_fixed_sizes", ctypes.c_int),
                ("available_sizes", ctypes.c_void_p), ("num_charmaps", ctypes.c_int), ("charmaps", ctypes.c_void_p),
                ("generic", _Generic), ("bbox", ctypes.c_long * 4), ("units_per_EM", ctypes.c_ushort),
                ("ascender", ctypes.c_short), ("descender", ctypes.c_short), ("height", ctypes.c_short),
                ("max_advance_width", ctypes.c_short), ("max_advance_height", ctypes.c_short),
                ("underline_position", ctypes.c_short), ("underline_thickness", ctypes.c_short),
                ("glyph", ctypes.POINTER(_GlyphSlot))]


FT_LOAD_RENDER = 4


class Font:
    def __init__(self, file_name, pixel_size):
        path = next((pathlib.Path(f) / file_name for f in FONT_FOLDERS if (pathlib.Path(f) / file_name).exists()),
                    None)
        if path is None:
            sys.exit(f"{file_name} not found: install Debian's fonts-roboto (scripts/install-deps.sh)")
        self.ft = ctypes.CDLL(ctypes.util.find_library("freetype") or "libfreetype.so.6")
        self.library = ctypes.c_void_p()
        self.face = ctypes.POINTER(_Face)()
        if self.ft.FT_Init_FreeType(ctypes.byref(self.library)) != 0:
            sys.exit("FreeType did not start")
        if self.ft.FT_New_Face(self.library, str(path).encode(), 0, ctypes.byref(self.face)) != 0:
            sys.exit(f"FreeType cannot read {path}")
        self.ft.FT_Set_Pixel_Sizes(self.face, 0, pixel_size)
        face = self.face.contents
        self.ascent = face.ascender * pixel_size / face.units_per_EM
        self.line_height = round(face.height * pixel_size / face.units_per_EM)

    def _glyph(self, character):
        if self.ft.FT_Load_Char(self.face, ord(character), FT_LOAD_RENDER) != 0:
            return None
        return self.face.contents.glyph.contents

    def width(self, text):
        total = 0
        for character in text:
            glyph = self._glyph(character)
            total += glyph.advance.x / 64.0 if glyph else 0
        return math.ceil(total)

    def cap_height(self):
        """The height of a capital H above the baseline, in pixels."""
        glyph = self._glyph("H")
        return glyph.bitmap_top if glyph else round(self.ascent)

    def left_bearing(self, character):
        """How far right of the pen the character's ink starts, in pixels."""
        glyph = self._glyph(character)
        return glyph.bitmap_left if glyph else 0

    def ink_width(self, character):
        """The width of the character's ink, in pixels."""
        glyph = self._glyph(character)
        return glyph.bitmap.width if glyph else 0

    def draw(self, canvas, text, left, top, colour):
        pen = float(left)
        baseline = top + round(self.ascent)
        for character in text:
            glyph = self._glyph(character)
            if glyph is None:
                continue
            bitmap = glyph.bitmap
            x0, y0 = round(pen) + glyph.bitmap_left, baseline - glyph.bitmap_top
            for row in range(bitmap.rows):
                for column in range(bitmap.width):
                    coverage = bitmap.buffer[row * bitmap.pitch + column]
                    x, y = x0 + column, y0 + row
                    if coverage and 0 <= x < canvas.width and 0 <= y < canvas.height:
                        canvas.blend(x, y, colour, coverage / 255.0)
            pen += glyph.advance.x / 64.0


# --- the alert and the popover -----------------------------------------------------------------------------------

def dialog_panel(size, radius):
    c = Canvas(size, size)
    c.rounded_rect(0, 0, size, size, radius, PANEL_EDGE)
    c.rounded_rect(1.5, 1.5, size - 1.5, size - 1.5, radius - 1.5, PANEL)
    # A faint light along the top edge, as on a raised panel.
    c.rounded_rect(1.5, 1.5, size - 1.5, 3.0, 1.0, PANEL_HIGHLIGHT)
    return c


def spotlight(size):
    c = Canvas(size, size)
    centre = (size - 1) / 2.0
    for y in range(size):
        for x in range(size):
            r = math.hypot(x - centre, y - centre) / (size / 2.0)
            if r < 1.0:
                alpha = round(70 * (1.0 - r) ** 2)
                c.pixels[y][x] = (200, 220, 255, alpha)
    return c


def alert_button(fill, edge):
    c = Canvas(48, 32)
    c.rounded_rect(0, 0, 48, 32, 8, edge)
    c.rounded_rect(1.5, 1.5, 46.5, 30.5, 6.5, fill)
    return c


def dialog_images():
    return {
        "AlertViewBackground.png": dialog_panel(60, 14),
        "AlertViewSpotlight.png": spotlight(128),
        "AlertButtonUnselected.png": alert_button(ACCENT, ACCENT_EDGE),
        "AlertButtonSelected.png": alert_button((0, 84, 150, 255), (40, 130, 200, 255)),
        "ConnectionPopoverBackground.png": dialog_panel(48, 12),
    }


# --- the tooltip bubbles ------------------------------------------------------------------------------------------

PADDING = 14
ARROW = 14


def bubble(lines, arrow, font):
    """A rounded bubble holding the lines, with a pointer on the side named by arrow ("up", "down", "left",
    "right" or None) at the middle of that side; the pointer's tip touches the image's edge."""
    text_width = max(font.width(line) for line in lines)
    body_w = text_width + 2 * PADDING
    body_h = len(lines) * font.line_height + 2 * PADDING - 4
    left = ARROW if arrow == "left" else 0
    top = ARROW if arrow == "up" else 0
    width = body_w + (ARROW if arrow in ("left", "right") else 0)
    height = body_h + (ARROW if arrow in ("up", "down") else 0)
    c = Canvas(width, height)

    def pointer(inset):
        mx, my = left + body_w / 2.0, top + body_h / 2.0
        a = ARROW - inset
        half = ARROW - inset * 0.4
        return {
            "up": [(mx - half, top + 2), (mx, top - a), (mx + half, top + 2)],
            "down": [(mx - half, top + body_h - 2), (mx, top + body_h + a), (mx + half, top + body_h - 2)],
            "left": [(left + 2, my - half), (left - a, my), (left + 2, my + half)],
            "right": [(left + body_w - 2, my - half), (left + body_w + a, my), (left + body_w - 2, my + half)],
        }[arrow]

    def triangle(points, colour):
        (ax, ay), (bx, by), (cx, cy) = points

        def distance(x, y):
            # Signed distance to a convex triangle: the largest of the three half-plane distances.
            worst = -1e9
            for (px, py), (qx, qy) in (((ax, ay), (bx, by)), ((bx, by), (cx, cy)), ((cx, cy), (ax, ay))):
                ex, ey = qx - px, qy - py
                length = math.hypot(ex, ey)
                side = ((x - px) * ey - (y - py) * ex) / length
                worst = max(worst, side if orientation > 0 else -side)
            return worst

        orientation = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax)
        c.shape(distance, colour, (min(ax, bx, cx), min(ay, by, cy), max(ax, bx, cx), max(ay, by, cy)))

    c.rounded_rect(left, top, left + body_w, top + body_h, 10, BUBBLE_EDGE)
    if arrow:
        triangle(pointer(0), BUBBLE_EDGE)
    c.rounded_rect(left + 2.5, top + 2.5, left + body_w - 2.5, top + body_h - 2.5, 7.5, BUBBLE)
    if arrow:
        triangle(pointer(3.5), BUBBLE)
    y = top + PADDING - 2
    for line in lines:
        font.draw(c, line, left + (body_w - font.width(line)) / 2.0, y, BUBBLE_INK)
        y += font.line_height
    return c


# Where each bubble stands beside the control it explains decides the side of its pointer. The texts name what a
# mouse and its wheel do: a trace is moved by dragging its marker and scaled with the wheel, and the bar's handle
# shows or hides the bar when dragged (a click on it only peeks).
TOOLTIPS = {
    "tooltip1.png": (["Drag the trigger marker", "to move the trigger point in time"], "up"),
    "tooltip2.png": (["Drag the level marker", "to set the trigger level"], "right"),
    "tooltip3.png": (["Click to start or stop", "the acquisition"], "down"),
    "tooltip4.png": (["Click to turn the demo", "signals on or off"], "down"),
    "tooltip5.png": (["Turn the wheel to change", "the selected trace's scale"], None),
    "tooltip6.png": (["Drag a trace's marker to move it"], None),
    "tooltip5_6.png": (["Drag a trace's marker to move it,", "turn the wheel to change its scale"], None),
    "tooltip7.png": (["Drag the handle to the left", "to show the menu bar"], "right"),
    "tooltip8.png": (["Drag the handle to the right", "to hide the menu bar"], "left"),
}

# Gestures of a touch screen that a mouse cannot make, or that mean something else with one.
TOUCH_WORDS = re.compile(r"\b(tap|taps|tapping|pinch|pinches|swipe|swipes|touch)\b", re.IGNORECASE)


def tooltip_images():
    font = Font("Roboto-Regular.ttf", 18)
    return {name: bubble(lines, arrow, font) for name, (lines, arrow) in TOOLTIPS.items()}


def read_png(data):
    """Width, height and RGBA rows of a PNG as Canvas.png writes it (8-bit RGBA, no row filters)."""
    width = height = 0
    compressed = b""
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        payload = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", payload[:10])
            if (depth, colour) != (8, 6):
                raise ValueError("not an 8-bit RGBA picture")
        elif kind == b"IDAT":
            compressed += payload
        at += 12 + length
    raw = zlib.decompress(compressed)
    stride = 1 + 4 * width
    rows = []
    for y in range(height):
        row = raw[y * stride:(y + 1) * stride]
        if row[0] != 0:
            raise ValueError("filtered rows")
        rows.append(row[1:])
    return width, height, rows


def differs(canvas, data):
    """Why the picture in data is not the canvas, or None. Glyph edges may differ a little with the FreeType in
    use; a picture drawn from other words or shapes differs in far more pixels."""
    try:
        width, height, rows = read_png(data)
    except (ValueError, struct.error, zlib.error) as error:
        return "cannot be read ({})".format(error)
    if (width, height) != (canvas.width, canvas.height):
        return "is {} x {}, drawn {} x {}".format(width, height, canvas.width, canvas.height)
    far = 0
    for y in range(height):
        stored = rows[y]
        for x, pixel in enumerate(canvas.pixels[y]):
            if max(abs(stored[4 * x + k] - pixel[k]) for k in range(4)) > 64:
                far += 1
    if far > width * height // 100:
        return "differs in {} of {} pixels".format(far, width * height)
    return None


def check(folder):
    """Whether the pictures in folder are what this script draws and every tooltip speaks of mouse and wheel."""
    problems = []
    for name, (lines, _) in TOOLTIPS.items():
        for line in lines:
            if TOUCH_WORDS.search(line):
                problems.append("{}: \"{}\" names a touch gesture".format(name, line))
    for name, canvas in {**dialog_images(), **tooltip_images()}.items():
        path = folder / name
        if not path.exists():
            problems.append("{}: missing".format(name))
            continue
        reason = differs(canvas, path.read_bytes())
        if reason:
            problems.append("{}: {}; run scripts/make_dialog_images.py".format(name, reason))
    for problem in problems:
        print(problem)
    return not problems


def main():
    folder = pathlib.Path(__file__).resolve().parent.parent / "resources" / "res"
    if sys.argv[1:] == ["--check"]:
        sys.exit(0 if check(folder) else 1)
    folder.mkdir(parents=True, exist_ok=True)
    for name, canvas in {**dialog_images(), **tooltip_images()}.items():
        (folder / name).write_bytes(canvas.png())


if __name__ == "__main__":
    main()
