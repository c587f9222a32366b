#!/usr/bin/env python3
"""Draws dbtrim's program icon MAINICON (a database squeezed by two arrows) as 32-bit RGBA PNGs."""
import struct
import zlib
from pathlib import Path

BACKGROUND = (47, 93, 149)
DRUM = (243, 246, 250)
RIM = (127, 163, 209)
ARROW = (240, 160, 32)


def shade(u, v):
    """The colour at (u, v) of the unit square, or None outside the rounded tile."""
    corner = 0.17
    du = max(corner - u, 0, u - (1 - corner))
    dv = max(corner - v, 0, v - (1 - corner))
    if du * du + dv * dv > corner * corner:
        return None
    colour = BACKGROUND
    cx, half, ry, top, bottom = 0.5, 0.26, 0.09, 0.28, 0.72
    def ellipse(cy):
        return ((u - cx) / half) ** 2 + ((v - cy) / ry) ** 2
    if abs(u - cx) <= half and (top <= v <= bottom or ellipse(top) <= 1 or ellipse(bottom) <= 1):
        colour = DRUM
        for rim in (top, (top + bottom) / 2):
            if v > rim and 0.6 <= ellipse(rim) <= 1.0:
                colour = RIM
    # Arrows pointing down on the drum's top and up under its bottom: squeezing it.
    for tip, direction in ((0.2, 1), (0.8, -1)):
        depth = (v - (tip - direction * 0.14)) * direction
        if 0 <= depth <= 0.14 and abs(u - cx) <= 0.1 * (1 - depth / 0.14) + 0.001:
            colour = ARROW
    return colour


def pixel(size, x, y, samples=4):
    hits, total = 0, [0, 0, 0]
    for sy in range(samples):
        for sx in range(samples):
            c = shade((x + (sx + 0.5) / samples) / size, (y + (sy + 0.5) / samples) / size)
            if c is not None:
                hits += 1
                total = [t + k for t, k in zip(total, c)]
    if not hits:
        return bytes(4)
    return bytes([t // hits for t in total] + [255 * hits // (samples * samples)])


def png(size):
    raw = b"".join(b"\0" + b"".join(pixel(size, x, y) for x in range(size)) for y in range(size))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


here = Path(__file__).resolve().parent
for size in (16, 24, 32, 48, 64):
    (here / f"mainicon-{size}.png").write_bytes(png(size))
