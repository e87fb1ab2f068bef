#!/usr/bin/env python3
"""Draws kivo.ico (16, 32 and 48 pixels, 32-bit): a teal disc with a white chevron."""
import math
import struct
import sys


def pixel(x, y, n):
    c = (n - 1) / 2.0
    r = n / 2.0 - 0.5
    d = math.hypot(x - c, y - c)
    if d > r + 0.5:
        return (0, 0, 0, 0)
    alpha = int(255 * max(0.0, min(1.0, r + 0.5 - d)))
    # A ">" chevron: two strokes meeting right of the centre.
    u, v = (x - c) / r, (y - c) / r
    on_chevron = abs(abs(v) - (0.45 - u) * 0.9) < 0.16 and -0.35 < u < 0.45
    if on_chevron:
        return (255, 255, 255, alpha)
    shade = 1.0 - 0.25 * (v + 1) / 2
    return (int(0x1E * shade), int(0xB8 * shade), int(0xA6 * shade), alpha)


def image(n):
    rows = []
    for y in reversed(range(n)):  # bottom-up rows
        row = b""
        for x in range(n):
            r, g, b, a = pixel(x, y, n)
            row += bytes((b, g, r, a))
        rows.append(row)
    xor = b"".join(rows)
    mask_row = ((n + 31) // 32) * 4
    andmask = b"\0" * (mask_row * n)
    header = struct.pack("<IiiHHIIiiII", 40, n, n * 2, 1, 32, 0, len(xor) + len(andmask), 0, 0, 0, 0)
    return header + xor + andmask


def main(path):
    sizes = [16, 32, 48]
    images = [image(n) for n in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for n, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "kivo.ico")
