# Prints the base64 text of the scroll bar's two built-in images: a white half-disc cap and a white body row.
import zlib, struct, base64, math
def chunk(t, d): return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
def png(w, h, alphas):
    # palette of white with the given alpha levels
    levels = sorted(set(a for row in alphas for a in row))
    plte = b"".join(b"\xff\xff\xff" for _ in levels)
    trns = bytes(levels)
    raw = b"".join(b"\x00" + bytes(levels.index(a) for a in row) for row in alphas)
    ihdr = struct.pack(">IIBBBBB", w, h, 8, 3, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"PLTE", plte) + chunk(b"tRNS", trns) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
# half disc of radius 6 centred on the bottom edge, 4x4 supersampled coverage; rows top down
rows = []
for y in range(6):
    row = []
    for x in range(12):
        c = 0
        for sy in range(4):
            for sx in range(4):
                px = x + (sx + 0.5) / 4 - 6
                py = 6 - (y + (sy + 0.5) / 4)
                c += (px * px + py * py) <= 36
        row.append(round(255 * c / 16))
    rows.append(row)
rows[5] = [255] * 12
print(rows)
print(base64.b64encode(png(12, 6, rows)).decode())
print(base64.b64encode(png(12, 1, [[255] * 12])).decode())
