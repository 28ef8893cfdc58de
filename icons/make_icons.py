#!/usr/bin/env python3
"""Draws Vendrika's shopping-bag icon and writes every file the build and the web favicon use:
32x32.png, 128x128.png, 128x128@2x.png, icon.ico, icon.icns and vendrika.svg.

Only the standard library is used: shapes are sampled on a 4x4 grid per pixel for smooth edges
and PNG files are written with zlib directly. Run it from anywhere; the files land beside it.
"""
import math
import os
import struct
import zlib

GRID = 32.0  # shapes are drawn on a 32-unit square; every size scales from it

GREEN = (31, 122, 92)
DARK_GREEN = (20, 88, 66)
GOLD = (224, 165, 38)
LIGHT_GOLD = (246, 208, 110)


def rounded_rect(left, top, right, bottom, radius):
    def inside(x, y):
        if not (left <= x <= right and top <= y <= bottom):
            return False
        cx = min(max(x, left + radius), right - radius)
        cy = min(max(y, top + radius), bottom - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2
    return inside


def ring_top_half(cx, cy, outer, inner):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        return y <= cy and inner <= d <= outer
    return inside


def disc(cx, cy, radius):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


# Painted in order; a later shape covers an earlier one.
SHAPES = [
    (ring_top_half(16, 12, 7.5, 5.0), GOLD),
    (rounded_rect(4, 11, 28, 30, 3.5), GREEN),
    (rounded_rect(4, 11, 28, 15, 1.5), DARK_GREEN),
    (disc(16, 22.5, 4.5), GOLD),
    (disc(16, 22.5, 2.6), LIGHT_GOLD),
]

SVG = f"""<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32" width="32" height="32">
  <path d="M8.5 12 A7.5 7.5 0 0 1 23.5 12 L21 12 A5 5 0 0 0 11 12 Z" fill="#{'%02x%02x%02x' % GOLD}"/>
  <rect x="4" y="11" width="24" height="19" rx="3.5" fill="#{'%02x%02x%02x' % GREEN}"/>
  <rect x="4" y="11" width="24" height="4" rx="1.5" fill="#{'%02x%02x%02x' % DARK_GREEN}"/>
  <circle cx="16" cy="22.5" r="4.5" fill="#{'%02x%02x%02x' % GOLD}"/>
  <circle cx="16" cy="22.5" r="2.6" fill="#{'%02x%02x%02x' % LIGHT_GOLD}"/>
</svg>
"""


def render(size):
    """RGBA bytes of the icon at size x size pixels (straight, not premultiplied, alpha)."""
    samples = 4
    scale = GRID / size
    pixels = bytearray()
    for py in range(size):
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * scale
                    y = (py + (sy + 0.5) / samples) * scale
                    colour = None
                    for inside, fill in SHAPES:
                        if inside(x, y):
                            colour = fill
                    if colour:
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
                        a += 1
            if a:
                pixels += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / samples ** 2)))
            else:
                pixels += bytes(4)
    return bytes(pixels)


def png(size, rgba):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    stride = size * 4
    raw = b"".join(b"\x00" + rgba[row * stride:(row + 1) * stride] for row in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    """An ICO file whose entries are PNG images (sizes up to 256)."""
    count = len(images)
    out = struct.pack("<HHH", 0, 1, count)
    offset = 6 + 16 * count
    for size, data in images:
        dim = 0 if size == 256 else size  # 0 stands for 256 in the directory
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def icns(images):
    """An Apple icon file with PNG entries of the types that hold the given sizes."""
    types = {16: b"icp4", 32: b"icp5", 64: b"icp6", 128: b"ic07", 256: b"ic08", 512: b"ic09"}
    body = b"".join(types[size] + struct.pack(">I", len(data) + 8) + data for size, data in images)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    pngs = {size: png(size, render(size)) for size in (16, 32, 48, 64, 128, 256)}
    files = {
        "32x32.png": pngs[32],
        "128x128.png": pngs[128],
        "128x128@2x.png": pngs[256],
        "icon.ico": ico([(s, pngs[s]) for s in (16, 32, 48, 256)]),
        "icon.icns": icns([(s, pngs[s]) for s in (16, 32, 64, 128, 256)]),
        "vendrika.svg": SVG.encode(),
    }
    for name, data in files.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
