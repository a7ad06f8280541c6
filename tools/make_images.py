#!/usr/bin/env python3
"""Draws the uninstaller's three images into res/: the program icon (101),
the check mark of the step markers (111) and the side picture (113).
Standard library only; run it again after changing a drawing."""

import math
import os
import struct
import sys

VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


# ---- file formats -------------------------------------------------------

def pack_bits(bits, width):
    """One row of 1-bit pixels, padded to 32 bits."""
    out = bytearray()
    for x in range(0, width, 8):
        byte = 0
        for i in range(8):
            if x + i < width and bits[x + i]:
                byte |= 0x80 >> i
        out.append(byte)
    while len(out) % 4:
        out.append(0)
    return bytes(out)


def pack_nibbles(indices):
    out = bytearray()
    for x in range(0, len(indices), 2):
        hi = indices[x]
        lo = indices[x + 1] if x + 1 < len(indices) else 0
        out.append((hi << 4) | lo)
    while len(out) % 4:
        out.append(0)
    return bytes(out)


def palette_bytes(palette):
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)


def icon_file(size, bit_count, palette, xor_rows, and_rows):
    """An .ico with one image; rows are given top-down."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bit_count, 0,
                         0, 0, 0, 0, 0)
    body = header + palette_bytes(palette)
    body += b"".join(reversed(xor_rows)) + b"".join(reversed(and_rows))
    colours = len(palette) if len(palette) < 256 else 0
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, colours, 0, 1, bit_count,
                        len(body), 6 + 16)
    return directory + entry + body


def rle8_row(row):
    """One row in BI_RLE8 codes, as short as the codes allow: runs of one
    index (count, index), or literal stretches of 3 to 255 indices
    (0, count, indices, padded to an even length)."""
    n = len(row)
    run = [1] * n
    for x in range(n - 2, -1, -1):
        if row[x] == row[x + 1] and run[x + 1] < 255:
            run[x] = run[x + 1] + 1
    # cost[x]: bytes for row[x:]; step[x]: (literal?, length) taken at x.
    cost = [0] * (n + 1)
    step = [None] * (n + 1)
    for x in range(n - 1, -1, -1):
        best = None
        for length in range(1, run[x] + 1):
            c = 2 + cost[x + length]
            if best is None or c < best:
                best, step[x] = c, (False, length)
        for length in range(3, min(255, n - x) + 1):
            c = 2 + length + (length & 1) + cost[x + length]
            if c < best:
                best, step[x] = c, (True, length)
        cost[x] = best
    out = bytearray()
    x = 0
    while x < n:
        literal, length = step[x]
        if literal:
            out += bytes((0, length)) + bytes(row[x:x + length])
            if length & 1:
                out.append(0)
        else:
            out += bytes((length, row[x]))
        x += length
    return bytes(out)


def rle8_rows(data):
    """Decodes BI_RLE8 codes of whole rows (no deltas) back to rows of
    indices, bottom-up."""
    rows, row, i = [], [], 0
    while True:
        count, value = data[i], data[i + 1]
        i += 2
        if count > 0:
            row += [value] * count
        elif value in (0, 1):
            rows.append(row)
            row = []
            if value == 1:
                return rows
        else:
            row += list(data[i:i + value])
            i += value + (value & 1)


def bmp_file(width, height, palette, rows):
    """An 8-bit .bmp stored as BI_RLE8; rows of palette indices given
    top-down."""
    bottom_up = list(reversed(rows))
    # An end-of-line code after each row, an end-of-bitmap code after the last.
    pixels = b"".join(rle8_row(row) + (b"\0\1" if y == height - 1 else b"\0\0")
                      for y, row in enumerate(bottom_up))
    assert rle8_rows(pixels) == [list(row) for row in bottom_up]
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(pixels),
                       2835, 2835, len(palette), len(palette))
    offset = 14 + len(info) + 4 * len(palette)
    head = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return head + info + palette_bytes(palette) + pixels


# ---- drawing helpers ----------------------------------------------------

def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def nearest(colour, palette):
    best, best_d = 0, None
    for i, p in enumerate(palette):
        d = sum((colour[k] - p[k]) ** 2 for k in range(3))
        if best_d is None or d < best_d:
            best, best_d = i, d
    return best


def supersample(shade, x, y, n=4):
    """Averages shade(fx, fy) -> (rgb, alpha) over an n x n grid in a pixel."""
    r = g = b = a = 0.0
    for j in range(n):
        for i in range(n):
            c, al = shade(x + (i + 0.5) / n, y + (j + 0.5) / n)
            r += c[0] * al
            g += c[1] * al
            b += c[2] * al
            a += al
    if a == 0:
        return (0, 0, 0), 0.0
    return (r / a, g / a, b / a), a / (n * n)


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def in_rect(x, y, x0, y0, x1, y1):
    return x0 <= x < x1 and y0 <= y < y1


# ---- icon 101: a computer under a prohibition sign ----------------------

def program_shade(x, y):
    """Layers from the top down; returns (rgb, alpha)."""
    cx, cy, radius = 16.0, 16.0, 15.2
    d = math.hypot(x - cx, y - cy)
    # Red ring and the slash from the upper left to the lower right.
    if radius - 0.9 <= d <= radius:
        return VGA16[1], 1.0
    if 11.6 <= d <= radius:
        return VGA16[9], 1.0
    if d < 11.6 and seg_dist(x, y, 7.2, 7.2, 24.8, 24.8) <= 2.1:
        return VGA16[9], 1.0
    if d > radius:
        return (0, 0, 0), 0.0
    # The computer: a monitor lit from the upper left, on a neck and a foot.
    black, dark, light, white = VGA16[0], VGA16[8], VGA16[7], VGA16[15]
    if in_rect(x, y, 7, 7, 25, 21):
        if not in_rect(x, y, 8, 8, 24, 20):
            return black, 1.0
        if in_rect(x, y, 10, 10, 22, 18):
            # The screen, with a glare across its upper left.
            if (x - 10) + (y - 10) < 7:
                return VGA16[12], 1.0
            return VGA16[4], 1.0
        if in_rect(x, y, 9, 9, 23, 19) and not in_rect(x, y, 9, 9, 22, 18):
            return dark, 1.0   # inner edge of the bezel, in shadow
        if x < 9 or y < 9:
            return white, 1.0
        if x >= 23 or y >= 19:
            return dark, 1.0
        return light, 1.0
    if in_rect(x, y, 14, 21, 18, 23):
        return dark, 1.0
    if in_rect(x, y, 10, 23, 22, 26):
        if not in_rect(x, y, 10.8, 23, 21.2, 25.2):
            return black, 1.0
        if y < 24:
            return white, 1.0
        return light, 1.0
    # White ground inside the sign, so it reads on any background.
    return white, 1.0


def make_program_icon():
    xor_rows, and_rows = [], []
    for y in range(32):
        indices, mask = [], []
        for x in range(32):
            colour, alpha = supersample(program_shade, x, y)
            if alpha < 0.5:
                indices.append(0)
                mask.append(1)
            else:
                indices.append(nearest(colour, VGA16))
                mask.append(0)
        xor_rows.append(pack_nibbles(indices))
        and_rows.append(pack_bits(mask, 32))
    return icon_file(32, 4, VGA16, xor_rows, and_rows)


# ---- icon 111: a check mark in the right half ---------------------------

def check_covered(x, y):
    # A short stroke down to the corner, a long one up to the right.
    return (seg_dist(x, y, 18.0, 17.0, 22.0, 22.0) <= 1.7 or
            seg_dist(x, y, 22.0, 22.0, 29.0, 10.0) <= 1.7)


def make_check_icon():
    xor_rows, and_rows = [], []
    for y in range(32):
        mask = []
        for x in range(32):
            covered = sum(check_covered(x + (i + 0.5) / 4, y + (j + 0.5) / 4)
                          for j in range(4) for i in range(4))
            mask.append(0 if covered >= 7 else 1)
        # Black where drawn (colour 0 under a clear mask bit), clear elsewhere.
        xor_rows.append(pack_bits([0] * 32, 32))
        and_rows.append(pack_bits(mask, 32))
    # Both colours black: a black-and-white palette would make it a
    # monochrome icon, without a colour bitmap, which Wine's Common
    # Controls 6 static control does not draw.
    return icon_file(32, 1, [(0, 0, 0), (0, 0, 0)], xor_rows, and_rows)


# ---- bitmap 113: the side picture ---------------------------------------

WIDTH, HEIGHT = 165, 301
TILE, GAP = 11, 3
TILE_LEFT, TILE_COLUMNS = 40, 6
TILE_BASE = 205          # lowest row of tiles ends here
SOLID_ROWS = 3           # rows that stay whole before the tiles break up


def hash01(*values):
    """A repeatable pseudo-random number in [0, 1) for a tuple of ints."""
    h = 2166136261
    for v in values:
        h = ((h ^ (v & 0xFFFFFFFF)) * 16777619) & 0xFFFFFFFF
    h ^= h >> 13
    h = (h * 1274126177) & 0xFFFFFFFF
    return (h & 0xFFFFFF) / float(1 << 24)


def sky(x, y):
    """Night blue at the top, deep teal towards the sea, a soft light high
    on the left."""
    # Each light is taken in a few even steps: the steps are too faint to
    # see, and a row keeps long runs of one colour, which BI_RLE8 stores
    # in two bytes each.
    c = mix((8, 22, 52), (20, 84, 118), round(48 * (y / HEIGHT) ** 1.25) / 48)
    glow = math.exp(-((x - 30) ** 2 + (y - 40) ** 2) / (2 * 70.0 ** 2))
    c = mix(c, (70, 150, 185), 0.30 * round(14 * glow) / 14)
    # A faint halo behind the tiles.
    halo = math.exp(-((x - 80) ** 2 / (2 * 48.0 ** 2) + (y - 175) ** 2 / (2 * 60.0 ** 2)))
    return mix(c, (60, 140, 175), 0.28 * round(10 * halo) / 10)


WAVES = [
    # base line, amplitude, frequency, phase, crest colour, deep colour
    (226, 7.0, 0.050, 0.3, (30, 104, 142), (16, 66, 104)),
    (246, 6.5, 0.064, 1.9, (40, 126, 162), (20, 80, 118)),
    (266, 5.5, 0.080, 3.4, (64, 154, 186), (26, 94, 132)),
    (285, 4.0, 0.096, 4.6, (112, 192, 212), (38, 116, 150)),
]


def wave_edge(x, wave):
    base, amp, freq, phase = wave[:4]
    return base + amp * math.sin(freq * x + phase) + 0.35 * amp * math.sin(2.3 * freq * x + 1.7 * phase)


def sea(x, y, c):
    for wave in WAVES:
        edge = wave_edge(x, wave)
        if y >= edge:
            c = mix(wave[4], wave[5], (y - edge) / 38.0)
            # A light rim along the crest, fading out over a pixel and a half.
            rim = max(0.0, 1.0 - (y - edge) / 1.5)
            c = mix(c, (205, 238, 244), 0.6 * rim)
    return c


def tiles():
    """The tiles as rectangles (x, y, size, opacity): a solid block low in
    the picture that breaks up, row by row, into smaller fading pieces that
    drift up and to the right, and at last into specks."""
    out = []
    for row in range(16):
        for col in range(TILE_COLUMNS):
            x = TILE_LEFT + col * (TILE + GAP)
            y = TILE_BASE - (row + 1) * (TILE + GAP) + GAP
            if row < SOLID_ROWS:
                out.append((x, y, TILE, 1.0))
                continue
            loose = row - SOLID_ROWS + 1
            if hash01(row, col, 1) > 1.0 - loose / 14.0:
                continue
            if hash01(row, col, 2) < 0.18 * loose ** 0.5:
                continue
            size = max(2.0, TILE - 1.1 * loose)
            drift = (hash01(row, col, 3) - 0.3) * 2.2 * loose
            lift = hash01(row, col, 4) * 1.5 * loose
            opacity = max(0.12, 1.0 - 0.085 * loose)
            out.append((x + drift + (TILE - size) / 2, y - lift + (TILE - size) / 2, size, opacity))
    return out


TILES = tiles()


def tile_cover(x, y):
    """Opacity of the tiles at a point, with slightly rounded corners."""
    best = 0.0
    for tx, ty, size, opacity in TILES:
        if tx - 1 <= x <= tx + size + 1 and ty - 1 <= y <= ty + size + 1:
            dx = max(tx - x, 0.0, x - (tx + size))
            dy = max(ty - y, 0.0, y - (ty + size))
            corner = 1.2 if size > 5 else 0.0
            inside = min(x - tx, tx + size - x, y - ty, ty + size - y)
            if dx == 0 and dy == 0 and inside >= corner:
                cover = 1.0
            elif dx == 0 and dy == 0:
                ex = max(0.0, corner - min(x - tx, tx + size - x))
                ey = max(0.0, corner - min(y - ty, ty + size - y))
                cover = 1.0 if math.hypot(ex, ey) <= corner else 0.0
            else:
                cover = 0.0
            best = max(best, cover * opacity)
    return best


def tile_colour(x, y):
    # Lighter at the top of each tile, so they read as small glass blocks.
    return mix((236, 247, 251), (150, 206, 226), (y - 90) / 130.0)


def specks(x, y):
    """Faint specks rising above the tiles, like dust in the light."""
    level = 0.0
    for i in range(70):
        sx = TILE_LEFT + hash01(i, 7) * (TILE_COLUMNS * (TILE + GAP) + 30) - 5
        sy = 20 + hash01(i, 8) * 115
        r = 0.6 + hash01(i, 9) * 0.9
        d = math.hypot(x - sx, y - sy)
        if d < r + 0.7:
            fade = 0.25 + 0.6 * (sy / 135.0)
            level = max(level, fade * max(0.0, min(1.0, r + 0.5 - d)))
    return level


def side_pixel(x, y):
    c = sea(x, y, sky(x, y))
    if y < WAVES[0][0] + 8:
        cover = 0.0
        n = 3
        for j in range(n):
            for i in range(n):
                cover += tile_cover(x - 0.5 + (i + 0.5) / n, y - 0.5 + (j + 0.5) / n)
        cover /= n * n
        if cover > 0:
            c = mix(c, tile_colour(x, y), 0.9 * cover)
        sp = specks(x, y)
        if sp > 0:
            c = mix(c, (210, 236, 246), sp)
    return c


def median_cut(pixels, count):
    """A palette for the pixels, weighted by how often each colour occurs."""
    boxes = [pixels]
    while len(boxes) < count:
        boxes.sort(key=lambda b: -(len(b) * max(max(p[k] for p in b) - min(p[k] for p in b) for k in range(3))))
        box = boxes.pop(0)
        if len(box) < 2:
            boxes.append(box)
            break
        ranges = [max(p[k] for p in box) - min(p[k] for p in box) for k in range(3)]
        if max(ranges) == 0:
            boxes.append(box)
            break
        k = ranges.index(max(ranges))
        box.sort(key=lambda p: p[k])
        half = len(box) // 2
        boxes.append(box[:half])
        boxes.append(box[half:])
    return [tuple(round(sum(p[k] for p in b) / len(b)) for k in range(3)) for b in boxes if b]


def make_side_bitmap():
    image = [[side_pixel(x + 0.5, y + 0.5) for x in range(WIDTH)] for y in range(HEIGHT)]
    flat = [tuple(int(v) for v in p) for row in image for p in row]
    palette = median_cut(list(flat), 256)
    palette += [(0, 0, 0)] * (256 - len(palette))
    # Each pixel takes its nearest palette colour, without dithering: the
    # smooth areas then keep long runs of one index, which BI_RLE8 stores
    # in two bytes each.
    cache = {}
    indices = []
    for colour in flat:
        if colour not in cache:
            cache[colour] = nearest(colour, palette)
        indices.append(cache[colour])
    rows = [indices[y * WIDTH:(y + 1) * WIDTH] for y in range(HEIGHT)]
    return bmp_file(WIDTH, HEIGHT, palette, rows)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "res")
    images = {
        "program.ico": make_program_icon(),
        "checkmark.ico": make_check_icon(),
        "side.bmp": make_side_bitmap(),
    }
    for name, data in images.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
