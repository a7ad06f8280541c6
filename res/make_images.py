#!/usr/bin/env python3
"""Draws the uninstaller's own icon into res/: the program icon (101),
which Explorer shows for the executable. The windows draw their pictures
at run time at every DPI (ui/SidePicture.cpp, ui/StepIcons.cpp). Standard
library only; run it again after changing the drawing."""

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


# ---- drawing helpers ----------------------------------------------------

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


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    images = {
        "program.ico": make_program_icon(),
    }
    for name, data in images.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
