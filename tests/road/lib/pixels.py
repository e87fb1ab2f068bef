#!/usr/bin/env python3
"""Reads a screenshot's pixels (through ImageMagick's convert, as PPM) for the window roads.

  pixels.py dots FILE Y X0 X1      the page dots on row Y between X0 and X1: "INDEX COUNT",
                                   INDEX the dot drawn in the accent violet (-1 when none)
  pixels.py count FILE X0 Y0 X1 Y1 RRGGBB [TOLERANCE]
                                   how many pixels of the box are within TOLERANCE (per channel,
                                   default 40) of the colour
  pixels.py colour FILE X Y        the pixel's colour as RRGGBB
"""
import subprocess
import sys


def load(path):
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                          stdout=subprocess.PIPE).stdout
    # P6 header: magic, width, height, maxval, each followed by white space.
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos:]


def pixel(image, x, y):
    width, height, raw = image
    x = min(max(x, 0), width - 1)
    y = min(max(y, 0), height - 1)
    i = (y * width + x) * 3
    return raw[i], raw[i + 1], raw[i + 2]


def near(rgb, target, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(rgb, target))


def parse_colour(text):
    return int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16)


ACCENT_LIGHT = (0x9B, 0x7C, 0xFF)


def dots(image, y, x0, x1):
    # Runs of lit pixels along the row; each run is a dot, the violet one is the current page.
    runs = []
    current = None
    for x in range(x0, x1 + 1):
        rgb = pixel(image, x, y)
        lit = max(rgb) > 0x30
        if lit:
            violet = near(rgb, ACCENT_LIGHT, 24)
            if current is None:
                current = [x, x, violet]
            else:
                current[1] = x
                current[2] = current[2] or violet
        elif current is not None:
            runs.append(current)
            current = None
    if current is not None:
        runs.append(current)
    index = next((i for i, run in enumerate(runs) if run[2]), -1)
    return index, len(runs)


def main(argv):
    command, path = argv[1], argv[2]
    image = load(path)
    if command == "dots":
        index, count = dots(image, int(argv[3]), int(argv[4]), int(argv[5]))
        print(index, count)
    elif command == "count":
        x0, y0, x1, y1 = (int(v) for v in argv[3:7])
        target = parse_colour(argv[7])
        tolerance = int(argv[8]) if len(argv) > 8 else 40
        print(sum(1 for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)
                  if near(pixel(image, x, y), target, tolerance)))
    elif command == "colour":
        print("%02X%02X%02X" % pixel(image, int(argv[3]), int(argv[4])))
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)
