#!/usr/bin/env python3
"""Draws dbsync's program icon (a database with two arrows) as 32-bit PNGs of 16, 24, 32, 48 and 64 pixels."""
import math
import struct
import zlib
from pathlib import Path

SIZES = (16, 24, 32, 48, 64)
SAMPLES = 4  # per axis, for smooth edges


def colour_at(x, y):
    """RGBA of the point (x, y) in the unit square, or None where the icon is transparent."""
    # Rounded blue square.
    r = 0.18
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    if (x - cx) ** 2 + (y - cy) ** 2 > r * r:
        return None
    colour = (int(40 + 60 * y), int(90 + 70 * y), int(190 + 40 * y), 255)
    # The database: a cylinder with two rims.
    left, right, top, bottom, ry = 0.26, 0.74, 0.24, 0.76, 0.08
    mid = (left + right) / 2
    rx = (right - left) / 2
    def in_ellipse(ey):
        return ((x - mid) / rx) ** 2 + ((y - ey) / ry) ** 2 <= 1
    if in_ellipse(top) or (left <= x <= right and top <= y <= bottom) or in_ellipse(bottom):
        colour = (245, 245, 235, 255)
        for rim in (top, (top + bottom) / 2):
            d = ((x - mid) / rx) ** 2 + ((y - rim) / ry) ** 2
            if y >= rim and 0.7 <= d <= 1.0:
                colour = (120, 150, 200, 255)
    # Two green arrows of a circle round the lower right corner: the synchronisation.
    ax, ay, ar = 0.72, 0.72, 0.17
    d = math.hypot(x - ax, y - ay)
    if d <= ar + 0.06:
        colour = (255, 255, 255, 255) if d > ar - 0.02 else (40, 160, 70, 255)
        if d <= ar - 0.06:
            a = math.atan2(y - ay, x - ax)
            if (0.3 < a < 2.6) or (-2.8 < a < -0.5):
                colour = (255, 255, 255, 255)
    return colour


def render(size):
    rows = []
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size)
                    if c:
                        for i in range(3):
                            acc[i] += c[i] * c[3]
                        acc[3] += c[3]
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            rgb = [int(acc[i] / acc[3]) if acc[3] else 0 for i in range(3)]
            row += bytes(rgb + [int(alpha)])
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9))
            + chunk(b"IEND", b""))


if __name__ == "__main__":
    here = Path(__file__).resolve().parent
    for size in SIZES:
        (here / f"mainicon-{size}.png").write_bytes(png(size, render(size)))
