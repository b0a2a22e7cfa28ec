#!/usr/bin/env python3
"""Draws the connect control's glow pictures: a disc of radius 130 in the tier's colour, its edge
anti-aliased by 16 x 16 samples a pixel, with a clear margin of 2 px (a scaled drawing spreads the
edge), at 1x and 2x. The window pulses their opacity. Run it again when a tier's colour changes.
Usage: scripts/draw-glow-images.py [folder]   (default: qml/UntitledProject1Content/images)"""
import os
import struct
import sys
import zlib

COLOURS = {"free": (0x00, 0xFF, 0xD9), "vip": (0xFF, 0xEB, 0x3B)}
RADIUS = 130
MARGIN = 2
SAMPLES = 16


def coverage_rows(scale):
    size = (RADIUS + MARGIN) * 2 * scale
    radius = RADIUS * scale
    centre = size / 2
    offsets = [(k + 0.5) / SAMPLES for k in range(SAMPLES)]
    limit = radius * radius
    for y in range(size):
        row = []
        for x in range(size):
            # Pixels wholly inside or outside need no samples.
            dx = max(abs(x + 0.5 - centre) - 0.71, 0)
            dy = max(abs(y + 0.5 - centre) - 0.71, 0)
            far_x = abs(x + 0.5 - centre) + 0.71
            far_y = abs(y + 0.5 - centre) + 0.71
            if dx * dx + dy * dy >= limit:
                row.append(0)
            elif far_x * far_x + far_y * far_y <= limit:
                row.append(255)
            else:
                inside = sum(1 for sy in offsets for sx in offsets
                             if (x + sx - centre) ** 2 + (y + sy - centre) ** 2 < limit)
                row.append(round(255 * inside / (SAMPLES * SAMPLES)))
        yield row


def png(rows, size, colour):
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for alpha in row:
            raw += bytes(colour) + bytes([alpha])

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "qml/UntitledProject1Content/images")
    for scale, suffix in ((1, ""), (2, "@2x")):
        rows = list(coverage_rows(scale))
        for tier, colour in COLOURS.items():
            path = os.path.join(folder, "glow-%s%s.png" % (tier, suffix))
            with open(path, "wb") as file:
                file.write(png(rows, len(rows), colour))
            print("saved", path)


if __name__ == "__main__":
    main()
