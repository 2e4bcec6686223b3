#!/usr/bin/env python3
"""Draws the ten 32 x 32 pictograms of the pen kinds and writes them as
24-bit BMP files (3,128 bytes each) into a C++ header that the painting
engine compiles in (paint/pen_icon_bitmaps.h).

    python3 resources/icons/make_pen_icons.py > paint/pen_icon_bitmaps.h

The pictures are drawn from simple shapes, 4 x 4 supersampled."""

import math
import random
import struct

SIZE = 32
SS = 4  # samples per pixel along each axis

BACKGROUND = (246, 244, 238)


def clamp(v):
    return max(0, min(255, int(round(v))))


class Canvas:
    def __init__(self):
        self.px = [[BACKGROUND for _ in range(SIZE)] for _ in range(SIZE)]

    def fill(self, inside, colour, alpha=1.0):
        """Paints colour where inside(x, y) holds, by the share of samples."""
        for y in range(SIZE):
            for x in range(SIZE):
                hits = 0
                for j in range(SS):
                    for i in range(SS):
                        if inside(x + (i + 0.5) / SS, y + (j + 0.5) / SS):
                            hits += 1
                if hits:
                    self.blend(x, y, colour, alpha * hits / (SS * SS))

    def shade(self, value):
        """Paints value(x, y) -> (colour, weight) at pixel centres."""
        for y in range(SIZE):
            for x in range(SIZE):
                r = value(x + 0.5, y + 0.5)
                if r:
                    self.blend(x, y, r[0], r[1])

    def blend(self, x, y, colour, a):
        a = max(0.0, min(1.0, a))
        old = self.px[y][x]
        self.px[y][x] = tuple(clamp(o + (c - o) * a) for o, c in zip(old, colour))

    def bmp(self):
        row_bytes = SIZE * 3
        pixels = bytearray()
        for y in range(SIZE - 1, -1, -1):  # bottom-up rows
            for x in range(SIZE):
                r, g, b = self.px[y][x]
                pixels += bytes((b, g, r))
        assert len(pixels) == row_bytes * SIZE
        pixels += b"\0\0"  # two bytes of padding after the last row
        offset = 14 + 40
        file_size = offset + len(pixels)
        header = struct.pack("<2sIHHI", b"BM", file_size, 0, 0, offset)
        info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
        data = header + info + pixels
        assert len(data) == 3128
        return data


def in_polygon(points):
    def inside(x, y):
        c = False
        n = len(points)
        for k in range(n):
            x1, y1 = points[k]
            x2, y2 = points[(k + 1) % n]
            if (y1 > y) != (y2 > y):
                t = (y - y1) / (y2 - y1)
                if x < x1 + t * (x2 - x1):
                    c = not c
        return c
    return inside


def in_circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_capsule(ax, ay, bx, by, r):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= r * r
    return inside


def rotated_rect(cx, cy, w, h, degrees):
    a = math.radians(degrees)
    c, s = math.cos(a), math.sin(a)
    pts = []
    for ux, uy in ((-w / 2, -h / 2), (w / 2, -h / 2), (w / 2, h / 2), (-w / 2, h / 2)):
        pts.append((cx + ux * c - uy * s, cy + ux * s + uy * c))
    return pts


def stroke_line(canvas, colour, r=1.3):
    canvas.fill(in_capsule(5, 26, 27, 22, r), colour)


def pencil():
    c = Canvas()
    stroke_line(c, (40, 40, 40), 0.9)
    # the pencil: a body along the diagonal, a wooden cone and a lead tip
    body = rotated_rect(19, 13, 18, 7, -45)
    c.fill(in_polygon(body), (232, 176, 40))
    c.fill(in_polygon([(9.8, 22.2), (13.6, 13.6), (18.4, 18.4)]), (236, 206, 160))
    c.fill(in_polygon([(9.8, 22.2), (11.1, 19.3), (12.7, 20.9)]), (40, 40, 40))
    c.fill(in_polygon(rotated_rect(26.2, 5.8, 4, 7, -45)), (220, 120, 140))
    return c


def watercolour():
    c = Canvas()
    c.shade(lambda x, y: ((90, 150, 220), 0.35) if (x - 16) ** 2 / 150 + (y - 24) ** 2 / 30 <= 1 else None)
    # a drop: a circle with a pointed top
    drop = lambda x, y: in_circle(16, 18, 7)(x, y) or (4 <= y <= 18 and abs(x - 16) <= (y - 4) * 0.55)
    c.fill(drop, (40, 110, 210))
    c.fill(in_circle(13.5, 17, 2), (180, 215, 250), 0.8)
    return c


def blur():
    c = Canvas()
    def soft(x, y):
        d = math.hypot(x - 16, y - 16)
        return ((60, 60, 90), max(0.0, 1 - d / 13) ** 1.5)
    c.shade(soft)
    return c


def eraser():
    c = Canvas()
    stroke_line(c, (200, 200, 200), 1.6)
    block = rotated_rect(17, 14, 20, 10, -30)
    c.fill(in_polygon(block), (240, 150, 160))
    c.fill(in_polygon(rotated_rect(11.8, 17, 6, 10, -30)), (90, 110, 200))
    return c


def blur2():
    c = Canvas()
    def smear(x, y):
        d = math.hypot((x - 16) / 1.6, y - 16)
        return ((70, 90, 70), max(0.0, 1 - d / 9) ** 1.2)
    c.shade(smear)
    return c


def airbrush():
    c = Canvas()
    # a nozzle on the left and a spray cone of dots
    c.fill(in_polygon([(2, 13), (9, 13), (9, 19), (2, 19)]), (90, 90, 100))
    c.fill(in_polygon([(9, 14.5), (12, 15.3), (12, 16.7), (9, 17.5)]), (60, 60, 70))
    rng = random.Random(7)
    for _ in range(70):
        t = rng.random() ** 0.7
        x = 13 + t * 17
        y = 16 + (rng.random() - 0.5) * 2 * (1 + t * 11)
        c.fill(in_circle(x, y, 0.55 + rng.random() * 0.4), (200, 60, 60), 0.9)
    return c


def finger():
    c = Canvas()
    # the smear behind the fingertip
    c.shade(lambda x, y: ((120, 80, 180), max(0.0, 1 - abs(y - 25) / 4) * (x / 32)) if 4 <= x <= 28 else None)
    tip = lambda x, y: in_capsule(22, 6, 20, 22, 5.2)(x, y)
    c.fill(tip, (226, 178, 150))
    c.fill(in_capsule(21.4, 17, 21.0, 21.5, 2.4), (245, 220, 210))
    return c


def darken():
    c = Canvas()
    c.fill(in_circle(16, 16, 11), (70, 50, 40))
    # a half-lit rim on the upper left
    c.fill(lambda x, y: in_circle(16, 16, 11)(x, y) and not in_circle(18.5, 18.5, 10.5)(x, y), (170, 120, 80))
    return c


def lighten():
    c = Canvas()
    for k in range(8):
        a = k * math.pi / 4
        c.fill(in_capsule(16 + 9 * math.cos(a), 16 + 9 * math.sin(a),
                          16 + 14 * math.cos(a), 16 + 14 * math.sin(a), 1.1), (240, 190, 40))
    c.fill(in_circle(16, 16, 7), (250, 214, 70))
    return c


def stretch():
    c = Canvas()
    c.fill(in_polygon([(9, 14), (23, 14), (23, 18), (9, 18)]), (50, 130, 90))
    c.fill(in_polygon([(2, 16), (10, 9), (10, 23)]), (50, 130, 90))
    c.fill(in_polygon([(30, 16), (22, 9), (22, 23)]), (50, 130, 90))
    return c


# Order: the pen kinds 0..8, then the icon of the kind without a pen kind
# of its own (the stretch brush).
ICONS = [
    ("pen", pencil), ("wc", watercolour), ("blur", blur), ("eraser", eraser), ("blur2", blur2),
    ("airbrush", airbrush), ("rubpen", finger), ("darken", darken), ("lighten", lighten),
    ("stretch", stretch),
]


def main():
    print("// Generated by resources/icons/make_pen_icons.py; do not edit.")
    print("// The pictograms of the pen kinds: complete 24-bit BMP files of 32 x 32")
    print("// pixels, rows bottom-up. Order: pen, wc, blur, eraser, blur2, airbrush,")
    print("// rubpen, darken, lighten, then the stretch brush's.")
    print("#pragma once")
    print()
    print("#include <cstdint>")
    print()
    print("namespace kp {")
    print()
    print("inline constexpr int32_t kPenIconBitmapCount = %d;" % len(ICONS))
    print("inline constexpr int32_t kPenIconBitmapSize = 3128;")
    print()
    print("inline constexpr uint8_t kPenIconBitmaps[kPenIconBitmapCount][kPenIconBitmapSize] = {")
    for name, draw in ICONS:
        data = draw().bmp()
        print("    // %s" % name)
        print("    {")
        for k in range(0, len(data), 24):
            print("        " + " ".join("0x%02x," % b for b in data[k:k + 24]))
        print("    },")
    print("};")
    print()
    print("}  // namespace kp")


if __name__ == "__main__":
    main()
