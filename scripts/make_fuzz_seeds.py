#!/usr/bin/python3
"""Writes the kept inputs of the fuzz targets whose inputs are easier to make than to find: small files of each
format that reach the reader's main paths, so that the replay of tests/fuzz/corpus is a regression test and a
fuzzing run starts deep.

Usage: scripts/make_fuzz_seeds.py [corpus folder]   (default tests/fuzz/corpus)

Every file is made the same way on every run (fixed pseudo-random bytes), so running it again changes nothing.
The font subsets need fontTools (Debian's python3-fonttools, hence Debian's own python3) and the project's fonts
(fonts-roboto, fonts-dejavu-core); the rest needs only the standard library. The picture and texture-container
inputs come from scripts/make_image_seeds.py and scripts/make_texture_container_seeds.py. The results are committed,
so the build and CI need none of this. Files named found-<n> beside them were kept from fuzzing runs (the few that
added most coverage to these), not written here.
"""
import datetime
import gzip
import io
import os
import plistlib
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def noise(seed, count):
    rng = random.Random(seed)
    return bytes(rng.randrange(256) for _ in range(count))


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def block_decoders(out):
    # ATC and S3TC: kind, width, height, then 8 (RGB / DXT1) or 16 bytes a 4 x 4 block.
    for target, kinds in (("atitc", {1: "rgb", 3: "explicit-alpha", 5: "interpolated-alpha"}),
                          ("s3tc", {1: "dxt1", 3: "dxt3", 5: "dxt5"})):
        for kind, label in kinds.items():
            block = 8 if kind == 1 else 16
            for width, height in ((8, 8), (6, 5)):
                blocks = (width // 4) * (height // 4)
                write(os.path.join(out, target), "%s-%dx%d" % (label, width, height),
                      bytes([kind, width, height]) + noise(kind * 100 + width, blocks * block))
    # PVRTC: the two-bit flag, width - 1, height - 1, then at least 2 x 2 words of 8 bytes.
    for two_bit in (0, 1):
        for width, height in ((8, 8), (16, 12)):
            words = max(width // (8 if two_bit else 4), 2) * max(height // 4, 2)
            write(os.path.join(out, "pvr"), "%s-%dx%d" % ("2bpp" if two_bit else "4bpp", width, height),
                  bytes([two_bit, width - 1, height - 1]) + noise(two_bit * 10 + width, words * 8))
    # ETC1 in a PKM file: the encoded size rounds the picture's up to whole blocks.
    for width, height in ((4, 4), (8, 8), (6, 10)):
        encoded_width, encoded_height = (width + 3) // 4 * 4, (height + 3) // 4 * 4
        header = b"PKM 10" + struct.pack(">HHHHH", 0, encoded_width, encoded_height, width, height)
        blocks = (encoded_width // 4) * (encoded_height // 4)
        write(os.path.join(out, "etc1"), "%dx%d.pkm" % (width, height), header + noise(width * height, blocks * 8))


def pictures(out):
    with tempfile.TemporaryDirectory() as scratch:
        images = os.path.join(scratch, "image")
        subprocess.run([sys.executable, os.path.join(HERE, "make_image_seeds.py"), images], check=True,
                       stdout=subprocess.DEVNULL)
        for name in sorted(os.listdir(images)):
            with open(os.path.join(images, name), "rb") as f:
                data = f.read()
            if name.endswith(".gz"):
                # No time stamp in the gzip header, so that every run writes the same bytes.
                data = data[:4] + bytes(4) + data[8:]
            write(os.path.join(out, "image"), name, data)
            if name.endswith(".tga"):
                write(os.path.join(out, "tgalib"), name, data)
        containers = os.path.join(scratch, "texturecontainer")
        subprocess.run([sys.executable, os.path.join(HERE, "make_texture_container_seeds.py"), containers],
                       check=True, stdout=subprocess.DEVNULL)
        for name in sorted(os.listdir(containers)):
            with open(os.path.join(containers, name), "rb") as f:
                data = f.read()
            write(os.path.join(out, "texturecontainer"), name, data)
            if name.startswith("pkm"):
                # The texture-container inputs start with a byte for the device.
                write(os.path.join(out, "etc1"), name + ".pkm", data[1:])


def fixed_zip_info(name, compression):
    info = zipfile.ZipInfo(name, date_time=(2020, 1, 2, 3, 4, 6))
    info.compress_type = compression
    return info


def archives(out):
    for label, compression in (("stored", zipfile.ZIP_STORED), ("deflated", zipfile.ZIP_DEFLATED)):
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w") as archive:
            archive.writestr(fixed_zip_info("res/", compression), b"")
            archive.writestr(fixed_zip_info("res/a.txt", compression), b"alpha " * 8)
            archive.writestr(fixed_zip_info("res/sub/b.bin", compression), noise(7, 40))
            archive.writestr(fixed_zip_info("c.plist", compression), b"<plist><dict/></plist>")
        write(os.path.join(out, "zipfile"), label + ".zip", buffer.getvalue())

    payload = b"Qelt " * 20 + noise(3, 30)
    deflated = zlib.compress(payload, 9)
    gzipped = gzip.compress(payload, mtime=0)
    ccz = b"CCZ!" + struct.pack(">HHII", 0, 2, 0, len(payload)) + deflated
    scrambled = b"CCZp" + struct.pack(">HHII", 0, 0, 0, len(payload)) + deflated
    folder = os.path.join(out, "ziputils")
    write(folder, "zlib", bytes([0]) + deflated)
    write(folder, "gzip-memory", bytes([4]) + gzipped)
    write(folder, "zlib-hint", bytes([1]) + deflated)
    write(folder, "ccz", bytes([2]) + ccz)
    write(folder, "ccz-scrambled", bytes([6]) + scrambled)
    write(folder, "gzip-file", bytes([3]) + gzipped)


SAMPLE_TREE = {
    "name": "Qelt",
    "unicode": "Gr\u00fc\u00dfe \u4e2d",
    "count": 42,
    "negative": -7,
    "large": 2**40,
    "ratio": 0.25,
    "on": True,
    "off": False,
    "blob": b"\x00\x01\x02\xff",
    "when": datetime.datetime(2020, 1, 2, 3, 4, 5),
    "list": [1, "two", 3.5, [True], {}],
    "nested": {"a": {"b": [b"", ""]}},
}


def property_lists(out):
    binary = plistlib.dumps(SAMPLE_TREE, fmt=plistlib.FMT_BINARY, sort_keys=True)
    # The target puts the "bplist00" header in front itself.
    write(os.path.join(out, "binarypropertylist"), "tree", binary[8:])
    write(os.path.join(out, "binarypropertylist"), "array",
          plistlib.dumps([1, 2.0, "x", b"y", [], {"k": "v"}], fmt=plistlib.FMT_BINARY)[8:])
    write(os.path.join(out, "binarypropertylist"), "uid",
          plistlib.dumps({"$objects": [plistlib.UID(1), plistlib.UID(300)]}, fmt=plistlib.FMT_BINARY)[8:])

    defaults = os.path.join(out, "defaults")
    write(defaults, "settings.plist", plistlib.dumps(SAMPLE_TREE, sort_keys=True))
    write(defaults, "settings.bplist", binary)
    write(defaults, "empty.plist", plistlib.dumps({}))


def bmfont(out):
    def block(kind, data):
        return struct.pack("<BI", kind, len(data)) + data

    info = struct.pack("<hBBHHBBBBBBB", 24, 0, 0, 100, 1, 1, 2, 3, 4, 1, 1, 0) + b"Face\0"
    common = struct.pack("<HHHHIBBBB", 28, 22, 64, 64, 1, 0, 0, 0, 0)
    pages = b"page.png\0"
    chars = b"".join(struct.pack("<IHHHHhhhBB", code, x, 0, 10, 12, 1, 2, 11, 0, 15)
                     for code, x in ((65, 0), (86, 10), (0x4E2D, 20)))
    kerning = struct.pack("<IIh", 65, 86, -2) + struct.pack("<IIh", 86, 65, -1)
    folder = os.path.join(out, "bmfontbinary")
    write(folder, "full", block(1, info) + block(2, common) + block(3, pages) + block(4, chars) + block(5, kerning))
    write(folder, "chars-only", block(4, chars))
    write(folder, "unknown-block", block(9, b"xyz") + block(2, common))


def pixel_prefixed(out):
    # Nine-patch pictures: width, height, rotated, float frame or not, the frame, then RGBA rows. The markers are
    # opaque black pixels on the top row and the left column.
    def nine_patch(width, height):
        rgba = bytearray(width * height * 4)
        for x in range(2, width - 2):
            rgba[x * 4:x * 4 + 4] = b"\0\0\0\xff"
        for y in range(2, height - 2):
            rgba[y * width * 4:y * width * 4 + 4] = b"\0\0\0\xff"
        return bytes(rgba)

    folder = os.path.join(out, "ninepatchimageparser")
    small_frame = bytes([0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0])
    write(folder, "whole-8x8", bytes([8, 8, 0, 0]) + small_frame + nine_patch(8, 8))
    write(folder, "rotated-8x8", bytes([8, 8, 1, 0]) + small_frame + nine_patch(8, 8))
    write(folder, "float-frame-12x10",
          bytes([12, 10, 0, 1]) + struct.pack("<4f", 1.0, 1.0, 10.0, 8.0) + nine_patch(12, 10))
    write(folder, "nan-frame",
          bytes([8, 8, 0, 1]) + struct.pack("<4f", float("nan"), 0.0, float("inf"), 8.0) + nine_patch(8, 8))

    # Automatic polygons: width - 1 and height - 1 (mod 64), threshold, epsilon x 4, rectangle or not, the
    # rectangle, content scale index, then the alpha mask (repeated over the picture).
    def disc(size):
        centre = (size - 1) / 2
        return bytes(255 if (x - centre) ** 2 + (y - centre) ** 2 <= (size / 2 - 1) ** 2 else 0
                     for y in range(size) for x in range(size))

    folder = os.path.join(out, "autopolygon")
    write(folder, "disc", bytes([15, 15, 0, 8, 0, 0, 0, 0, 0, 0]) + disc(16))
    write(folder, "disc-in-rect-scale-2", bytes([23, 23, 10, 4, 1, 2, 2, 20, 20, 1]) + disc(24))
    write(folder, "ring", bytes([31, 31, 128, 2, 0, 0, 0, 0, 0, 3]) +
          bytes(a ^ b for a, b in zip(disc(32), bytes(255 if 10 < x < 22 and 10 < y < 22 else 0
                                                        for y in range(32) for x in range(32)))))
    write(folder, "stripes", bytes([9, 19, 0, 0, 0, 0, 0, 0, 0, 0]) + bytes([0, 0, 255, 255, 0]))


def navigation_geometry(out):
    folder = os.path.join(out, "navmeshgeom")
    write(folder, "one-connection.txt", b"c 1 0 1  4 0 4 0.5 1 0 1\n")
    write(folder, "across-tiles.txt",
          b"# connections between the four tiles\n"
          b"c 1 0 1  8.5 0 8.5 0.6 1 0 1\n"
          b"c 8 0 1  1 0 8 0.3 0 5 3\n"
          b"v 1 2 3\n"
          b"c 2.4 0 2.4  7.2 0 2.4 1 1 63 65535\n")
    write(folder, "off-the-mesh.txt", b"c -50 0 -50  50 0 50 2 1 0 1\nc 1 100 1  1 -100 1 0 0 0 0\n")
    write(folder, "short-rows.txt", b"c 1 0 1\nc\nc 1 0 1 4 0 4\n\nc 4 0 4  1 0 1 0.5 1 0 1")
    write(folder, "crlf.txt", b"c 1 0 1  4 0 4 0.5 1 0 1\r\nc 5 0 5  9 0 9 0.5 0 0 1\r\n")
    # Rows with a value that is no finite number are skipped; the sound row after them stays.
    write(folder, "not-finite.txt", b"c nan 0 1  4 0 4 0.5 1 0 1\nc 1 0 1  4 0 inf 0.5 1 0 1\n"
                                    b"c 1 0 1  4 0 4 -inf 1 0 1\nc 1 0 1  4 0 4 0.5 1 0 1\n")


ANIMATION_FORMAT_1 = {
    "animations": {
        "walk": {"frames": ["a.png", "b.png", "c.png", "missing.png"], "delay": 0.1},
        "a": {"frames": ["c.png"], "delay": 0.5},
        "x": "not a dictionary",
    },
}

ANIMATION_FORMAT_2 = {
    "properties": {"format": 2, "spritesheets": ["sheet.plist"]},
    "animations": {
        "dance": {
            "delayPerUnit": 0.2,
            "loops": 3,
            "restoreOriginalFrame": True,
            "frames": [
                {"spriteframe": "a.png", "delayUnits": 1, "notification": {"step": 1}},
                {"spriteframe": "b.png", "delayUnits": 2.5},
                {"spriteframe": "missing.png", "delayUnits": 1},
                {"spriteframe": "c.png", "delayUnits": 0},
            ],
        },
        "b": {"delayPerUnit": 0.05, "frames": []},
    },
}


def animations(out):
    folder = os.path.join(out, "animation")
    write(folder, "format1.plist", plistlib.dumps(ANIMATION_FORMAT_1, sort_keys=True))
    write(folder, "format2.plist", plistlib.dumps(ANIMATION_FORMAT_2, sort_keys=True))
    write(folder, "format2.bplist", plistlib.dumps(ANIMATION_FORMAT_2, fmt=plistlib.FMT_BINARY, sort_keys=True))
    odd = {"properties": {"format": 2},
           "animations": {"walk": {"delayPerUnit": 1e30, "loops": -1,
                                   "frames": [{"spriteframe": "a.png", "delayUnits": 1e30}]}}}
    write(folder, "huge-delays.plist", plistlib.dumps(odd, sort_keys=True))


def prose(count):
    # Words strung into sentences by a fixed pseudo-random sequence, cut to count bytes.
    rng = random.Random(count)
    words = ("the", "trigger", "holds", "trace", "still", "while", "signal", "repeats", "at", "a", "steady",
             "rate", "so", "each", "sweep", "starts", "on", "same", "edge", "of", "its", "waveform", "and",
             "voltage", "level", "channel", "cursor", "measure", "timebase", "delay", "probe")
    text = ""
    while len(text) < count:
        text += rng.choice(words) + rng.choice((" ", " ", " ", " ", " ", ". ", ", "))
    return text[:count]


def rich_text(out):
    # The first byte: bit 0 wraps by character, bits 1-2 the alignment, bits 3-4 the width (none, 1, 100, 400).
    # The second: the default face, 0 the rich text's own (a platform font by name), 1 Roboto, 2 DejaVu Sans (both
    # TrueType files).
    folder = os.path.join(out, "richtext")
    cases = {
        "styles": (0x10, '<font face="DejaVu Sans" size="20" color="#ff8000">big <b>bold <i>both</i></b></font>'
                         '<u>under</u><del>gone</del><small>small</small><big>big</big>'),
        "links-and-breaks": (0x19, 'Go <a href="https://qelt.test/">to the page</a><br/>and back<br/>'
                                   '<img src="pic.png" width="12" height="6"/> done'),
        "effects": (0x12, '<outline color="#00ff00" size="2">out</outline> <shadow color="#000000" '
                          'offsetWidth="2" offsetHeight="-2" blurRadius="1">shade</shadow> <glow color="#ffffff">'
                          'glow</glow>'),
        "wrapped-words": (0x14, "A line of words long enough to wrap several times in a hundred points, "
                                "with \u00e9 and \u4e2d\u6587 characters.\nA second paragraph."),
        "narrow-chars": (0x09, "<b>W</b>ide words in a column one point wide"),
        "bad-attributes": (0x18, '<font size="-3" color="#12">x</font><font size="nan">y</font>'
                                 '<img src="missing.png"/><img src="pic.png" width="-1"/><unknown>z</unknown>'),
        # Runs long enough that a layout measuring the whole rest of the text for every line takes seconds.
        "long-run-per-char": (0x09, "A" * 9900),
        "long-run-of-words": (0x10, "ab " * 3300),
        "long-run-of-words-truetype": (0x10, '<font face="fonts/roboto/Roboto-Regular.ttf">' + "ab " * 3300 +
                                       "</font>"),
        "prose": (0x18, prose(40000)),
        # Many runs of the system font, each under the largest text image, together gigabytes of text images.
        "huge-system-sizes": (0x00, "".join('<font size="%d">W</font>' % (1000 + i) for i in range(411))),
    }
    for name, (layout, markup) in cases.items():
        write(folder, name, bytes([layout, 0]) + markup.encode("utf-8"))
    truetype = {
        "styles-truetype": (0x10, 2, cases["styles"][1]),
        "effects-truetype": (0x12, 1, cases["effects"][1]),
        "wrapped-words-truetype": (0x15, 2, cases["wrapped-words"][1]),
        # Sizes whose glyphs no atlas page holds: refused before any glyph is drawn.
        "huge-size-truetype": (0x00, 1, '<font size="32767">AWgMQ@BHKN</font>'),
        "huge-size-long-text": (0x10, 1, '<font size="16320">' + prose(904) + '</font>'),
        "size-100000": (0x18, 0, '<font size="100000">x</font>'),
        "size-100000-truetype": (0x18, 1, '<font size="100000">x</font>'),
        "size-3e9": (0x00, 0, '<font size="3e9">W</font>'),
        "size-3e9-truetype": (0x00, 2, '<font size="3e9">W</font>'),
        # The largest sizes that fit a page, plain and with an outline ring.
        "largest-sizes-truetype": (0x00, 1, '<font size="510">W</font><outline color="#ff0000" size="5">'
                                            '<font size="500">j</font><font size="501">j</font></outline>'),
    }
    for name, (layout, face, markup) in truetype.items():
        write(folder, name, bytes([layout, face]) + markup.encode("utf-8"))


def prose(length):
    # Sentences of common words picked by a fixed generator, so that the text is the same on every run.
    words = ("the signal probe trigger level rises above each division while cursors measure time and voltage "
             "across channel traces with a steady sweep of samples from the accessory into memory").split()
    state = 12345
    text = ""
    capital = True
    while len(text) < length:
        state = (state * 1103515245 + 12345) % (1 << 31)
        word = words[state % len(words)]
        text += (word.capitalize() if capital else word)
        capital = state % 11 == 0
        text += ". " if capital else (", " if state % 7 == 0 else " ")
    return text[:length]


FONTS = (
    # font file, characters kept, mode byte (0 plain, 1 outlined, 2 distance field)
    ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "AVAg .\u00e9", (0, 1, 2)),
    ("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf", "Ag .\u00e9", (0,)),
    ("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf", "AVg", (1,)),
    ("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "Ag.", (2,)),
    ("/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf", "AVA\u00e9", (0,)),
)


def fonts(out):
    from fontTools import subset
    from fontTools.ttLib import TTFont

    folder = os.path.join(out, "truetype")
    for path, characters, modes in FONTS:
        options = subset.Options()
        # The kerning table FreeType reads, no hinting programs (smaller files, same outlines).
        options.layout_features = ["kern"]
        options.legacy_kern = True
        options.hinting = False
        options.name_IDs = [1, 2]
        options.notdef_outline = True
        font = TTFont(path, recalcTimestamp=False)
        font["head"].modified = font["head"].created
        subsetter = subset.Subsetter(options)
        subsetter.populate(text=characters)
        subsetter.subset(font)
        buffer = io.BytesIO()
        font.save(buffer)
        stem = os.path.splitext(os.path.basename(path))[0]
        for mode in modes:
            write(folder, "%s-mode%d.ttf" % (stem, mode), bytes([mode]) + buffer.getvalue())


# The packet codecs' target reads, when the input is long enough, a common settings record (80 bytes), a demo one
# (44) and a channel one (140) from its head, then frames the rest as a device stream. A first byte with bit 0 set
# (and no sync byte) also hands the codec its own demo device.
SETTINGS_HEAD = 80 + 44 + 140


def device_streams(out):
    def packet(kind, length, seed):
        return bytes([0xAA, kind]) + noise(seed, length - 2)

    settings = bytes((i * 7) % 5 for i in range(SETTINGS_HEAD))
    folder = os.path.join(out, "accessoryprotocolqelt")
    # First generation: the type is the top three bits of the second byte; samples 62, config ack 3, info 104.
    write(folder, "short-stream", bytes([0x01]) + packet(0x40, 3, 1) + packet(0x20, 62, 2))
    write(folder, "settings-and-packets", settings + packet(0x40, 3, 3) + packet(0x20, 62, 4) + packet(0x60, 104, 5) +
          b"\x00\xAA" + packet(0x20, 62, 6))
    write(folder, "incomplete", bytes([0x01]) + packet(0x20, 40, 7))
    folder = os.path.join(out, "accessoryprotocolqelt2")
    # Second generation: the type is the second byte; samples 3008, commands 4, info 188.
    write(folder, "commands", bytes([0x01]) + packet(2, 4, 1) + packet(8, 4, 2) + packet(5, 4, 3))
    write(folder, "settings-and-packets", settings + packet(2, 4, 4) + packet(3, 188, 5) + packet(1, 3008, 6))
    write(folder, "incomplete", bytes([0x01]) + packet(1, 100, 7))


def stored_settings(out):
    # The target takes its choices from both ends of the input (libFuzzer's data provider): a few fixed byte runs
    # of different lengths pick different keys, kinds and record sizes.
    folder = os.path.join(out, "scopepersistence")
    for seed, length in ((1, 64), (2, 600), (3, 2500), (4, 6000)):
        write(folder, "stored-%d" % length, noise(seed, length))
    write(folder, "nothing-stored", bytes(64))


class SceneProgram:
    """A program for the scene-operations target, written the way libFuzzer's data provider reads it: each choice
    is one byte taken from the end of the input, each callback's own program a run of bytes taken from the front
    (after its length, a choice). Every choice here is below 256, so each is the byte itself."""

    # The target's operations, in its order.
    (NEW_BODY, ADD_SHAPE, REMOVE_SHAPE, NEW_JOINT, SET_JOINT, REMOVE_JOINT, SET_BODY, BODY_TO_WORLD, LISTEN,
     STOP_LISTENING, POST_UPDATE, WORLD_SETTINGS, QUERY, NEW_WALKER, WALK, SET_WALKER, NEW_POST, SET_POST, MESH,
     NEW_SOLID, SET_SOLID, SWAP_OBJECT, NEW_LAYOUT, FOCUS, NEW_GROUP, REMOVE_NODE, REMOVE_CHILDREN, MOVE_NODE,
     SET_NODE, REMOVE_COMPONENT, REMOVE_SELF, CLEAR_SELF, REPLACE_SELF, STEP) = range(34)
    # Indices into the target's tables: values, places in the scene, places on the navigation floor.
    V = {0: 0, 1: 1, -1: 2, 0.5: 3, 2: 4, 10: 5, -10: 6, 100: 7, 1e6: 8, -1e6: 9, "max": 10, "lowest": 11,
         "nan": 12, "inf": 13, "-inf": 14, "denorm": 15, 1e-6: 16, 3.25: 17}
    P = {0: 0, 4: 1, 8: 2, 12: 3, 20: 4, 30: 5, -6: 6, 200: 7}
    F = {0.5: 0, 2: 1, 4: 2, 4.8: 3, 7: 4, 9.1: 5, -3: 6, 40: 7, "nan": 8}
    SCENE, OTHER = 0, 3

    def __init__(self, frame_time=0, final_frames=None):
        self.front = []
        self.back = []
        if final_frames is not None:
            self.pick(frame_time)
            self.pick(final_frames)

    def pick(self, *choices):
        for choice in choices:
            assert 0 <= choice < 256
            self.back.append(choice)
        return self

    def data(self):
        return bytes(self.front + self.back[::-1])

    def callback(self, program):
        data = program.data()
        assert len(data) <= 16, "a callback's program holds at most 16 bytes"
        self.pick(len(data))
        self.front.extend(data)
        return self

    # Arguments.
    def value(self, v):
        return self.pick(self.V[v])

    def place(self, x, y):
        return self.pick(self.P[x], self.P[y])

    def any_point(self, x, y):
        return self.pick(1).place(x, y)

    def floor(self, x, z):
        return self.pick(self.F[x], self.F[z])

    def parent(self, slot=None):
        return self.pick(self.SCENE) if slot is None else self.pick(4, slot)

    # Operations.
    def box(self, x, y, dynamic=True, parent=None):
        return self.pick(self.NEW_BODY).place(x, y).pick(0, 1 if dynamic else 0).parent(parent).pick(1)

    def joint(self, a, b, kind, *arguments):
        """arguments: what the kind reads after the choice of kind, as (method, value) pairs."""
        self.pick(self.NEW_JOINT, a, 1, b, kind)
        for method, argument in arguments:
            getattr(self, method)(*argument) if isinstance(argument, tuple) else getattr(self, method)(argument)
        return self.pick(0, 1)

    def listen(self, phases, owner, program, answer=True):
        return self.pick(self.LISTEN, phases, owner).callback(program).pick(1 if answer else 0)

    def step(self, frames):
        return self.pick(self.STEP, frames - 1)


def scene_operations(out):
    folder = os.path.join(out, "sceneoperations")
    S = SceneProgram

    # Two boxes falling on a third, heard in every phase; the begin handler of one listener takes its owner off
    # the stage, another listener's handlers clear themselves and replace themselves.
    p = S(0, 20).box(8, 12).box(8, 4).box(8, 0, dynamic=False)
    p.listen(15, 0, S().pick(S.REMOVE_SELF, 1))
    p.listen(15, 1, S().pick(S.CLEAR_SELF).pick(S.REPLACE_SELF).callback(S().pick(S.REMOVE_SELF, 0)))
    write(folder, "contacts-of-every-phase", p.data())

    # A joint of every kind between three boxes, with ordinary values, then stepped.
    p = S(0, 10).box(0, 0).box(12, 0).box(20, 0)
    p.joint(0, 1, 0, ("any_point", (4, 4)))
    p.joint(0, 1, 1, ("pick", 1), ("any_point", (4, 4)))
    p.joint(1, 2, 2, ("any_point", (0, 0)), ("any_point", (4, 4)), ("value", 1), ("value", 10))
    p.joint(1, 2, 3, ("any_point", (0, 0)), ("any_point", (4, 4)))
    p.joint(0, 2, 4, ("any_point", (0, 0)), ("any_point", (4, 4)), ("value", 10), ("value", 0.5))
    p.joint(0, 2, 5, ("any_point", (0, 0)), ("any_point", (12, 0)), ("any_point", (4, 4)))
    p.joint(0, 1, 6, ("value", 10), ("value", 0.5))
    p.joint(1, 2, 7, ("value", -1), ("value", 1))
    p.joint(0, 1, 8, ("value", 0), ("value", 0.5))
    p.joint(1, 2, 9, ("value", 0), ("value", 2))
    p.joint(0, 2, 10, ("value", 2))
    write(folder, "joints-of-every-kind", p.data())

    # Walkers with move callbacks on a mesh with a connection, an obstacle, and the mesh replaced from a callback.
    p = S(0, 30).pick(S.MESH, 1, 1, 1)
    p.pick(S.NEW_WALKER, 1).floor(2, 2).pick(1).parent()
    p.pick(S.NEW_WALKER, 1).floor(7, 7).pick(0).parent()
    p.pick(S.NEW_POST, 1, 1).floor(4, 4).parent()
    p.pick(S.WALK, 0).floor(9.1, 9.1).pick(1, 0).callback(S().pick(S.MESH, 1, 0, 1).pick(S.REMOVE_SELF, 0))
    p.pick(S.WALK, 1).floor(0.5, 0.5).pick(2, 1).callback(S().pick(S.REPLACE_SELF).callback(S().pick(S.STEP)))
    p.step(4).pick(S.MESH, 0).step(2).pick(S.MESH, 2, 0, 1)
    write(folder, "walkers-on-a-replaced-mesh", p.data())

    # Falling 3D bodies onto a trigger whose callbacks take their owner off the stage; an object swapped meanwhile.
    p = S(0, 30)
    p.pick(S.NEW_SOLID, 2, 1, 1, 1).callback(S().pick(S.REMOVE_SELF, 1)).callback(S().pick(S.CLEAR_SELF))
    p.pick(1).callback(S().pick(S.REMOVE_SELF, 2)).pick(3, S.P[0]).floor(4, 4).parent()
    p.pick(S.NEW_SOLID, 0, 1, 1).floor(4, 4).pick(S.P[4], 1).callback(S().pick(S.REPLACE_SELF).callback(S()))
    p.pick(3, S.P[4]).floor(4, 4).parent()
    p.step(3).pick(S.SWAP_OBJECT, 1, 1, 1, 1, 1).floor(4, 4).pick(S.P[8], 0)
    write(folder, "solids-and-a-trigger", p.data())

    # Layouts of widgets whose focus callbacks take nodes off the stage and empty their layout, searched in every
    # direction.
    p = S(0, 1)
    for kind in (0, 1):
        p.pick(S.NEW_LAYOUT, kind).place(30, 30).place(0, 0).pick(1, 0, 1, 3)
        for child in range(3):
            p.place(4 * child, 0).pick(1, 1).callback(S().pick(S.REMOVE_SELF, 3 if child == 2 else 0))
        p.parent()
    for direction in range(4):
        p.pick(S.FOCUS, 1, direction, 1).pick(S.FOCUS, 3, direction, 1)
    write(folder, "focus-in-layouts", p.data())

    # A body moved to the second world from a contact listener, and a post-update callback that empties the scene.
    p = S(1, 12).box(8, 8).box(8, 12)
    p.listen(1, 0, S().pick(S.BODY_TO_WORLD, 0, 0).pick(S.BODY_TO_WORLD, 1, 1))
    p.pick(S.POST_UPDATE, 1, 1, 1).callback(S().pick(S.STEP).pick(S.REMOVE_CHILDREN, 0))
    p.step(3).pick(S.QUERY, 1, 0).any_point(0, 0).any_point(20, 20).pick(0).callback(S().pick(S.REMOVE_NODE, 0))
    p.pick(1)
    write(folder, "a-second-world", p.data())

    # A 3D body's node put under itself: refused, where it used to make the tree a loop that cleanup never left.
    p = S(0, 2).pick(S.NEW_SOLID, 0, 1, 1).floor(4, 4).pick(S.P[4], 0).pick(3, S.P[4]).floor(4, 4).parent(0)
    p.pick(S.REMOVE_NODE, 0)
    write(folder, "a-node-under-itself", p.data())

    # After a frame (the pool no longer holds them), focus moves right onto a widget whose focus callback takes it
    # off the stage: the hand-over and the search that asked for it finish with the widget still alive.
    p = S(0, 2).pick(S.NEW_LAYOUT, 1).place(30, 30).place(0, 0).pick(1, 0, 1, 3)
    p.place(0, 0).pick(1, 0)
    for child in (1, 2):
        p.place(4 * child, 0).pick(1, 1).callback(S().pick(S.REMOVE_SELF, 0))
    p.parent().step(1)
    for direction in (1, 1, 0):
        p.pick(S.FOCUS, 1, direction, 1)
    write(folder, "focus-callbacks-take-their-widgets-off", p.data())


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "tests", "fuzz", "corpus")
    block_decoders(out)
    pictures(out)
    archives(out)
    property_lists(out)
    bmfont(out)
    pixel_prefixed(out)
    navigation_geometry(out)
    animations(out)
    rich_text(out)
    device_streams(out)
    stored_settings(out)
    scene_operations(out)
    fonts(out)


if __name__ == "__main__":
    main()
