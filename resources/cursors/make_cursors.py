#!/usr/bin/env python3
"""Draws the program's 33 tool cursors: 32 x 32 PNGs, black strokes with a
white outline so that they read on any canvas. Run from this folder:

    python3 make_cursors.py

The hot spots are in widgets/cursors.cpp (a table by slot); a cursor whose shape
moves here must have its hot spot moved there.
"""

import struct
import zlib

SIZE = 32


class Canvas:
    def __init__(self):
        self.ink = [[False] * SIZE for _ in range(SIZE)]

    def dot(self, x, y):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.ink[y][x] = True

    def line(self, x0, y0, x1, y1):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.dot(x0, y0)
            if x0 == x1 and y0 == y1:
                break
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def rect(self, x0, y0, x1, y1, fill=False):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                if fill or x in (x0, x1) or y in (y0, y1):
                    self.dot(x, y)

    def circle(self, cx, cy, r, fill=False):
        for y in range(SIZE):
            for x in range(SIZE):
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                if d <= r + 0.5 and (fill or d >= r - 0.5):
                    self.dot(x, y)

    def png(self):
        rows = []
        for y in range(SIZE):
            row = bytearray([0])
            for x in range(SIZE):
                if self.ink[y][x]:
                    row += bytes([0, 0, 0, 255])
                elif any(self.ink[y + j][x + i]
                         for j in (-1, 0, 1) for i in (-1, 0, 1)
                         if 0 <= x + i < SIZE and 0 <= y + j < SIZE):
                    row += bytes([255, 255, 255, 255])
                else:
                    row += bytes([0, 0, 0, 0])
            rows.append(bytes(row))

        def chunk(tag, data):
            c = struct.pack(">I", len(data)) + tag + data
            return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

        head = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) +
                chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


# The small marks at the lower right that tell the variants apart.
def plus(c):
    c.line(22, 26, 30, 26)
    c.line(26, 22, 26, 30)


def minus(c):
    c.line(22, 26, 30, 26)


def both(c):  # the intersection mark
    c.line(22, 30, 22, 25)
    c.line(30, 30, 30, 25)
    c.line(23, 24, 29, 24)


def cross(c, cx=8, cy=8):
    c.line(cx - 7, cy, cx - 2, cy)
    c.line(cx + 2, cy, cx + 7, cy)
    c.line(cx, cy - 7, cx, cy - 2)
    c.line(cx, cy + 2, cx, cy + 7)


def arrow(c):
    for i in range(12):
        c.line(0, i, i // 2 + 0, i)
    c.line(0, 0, 0, 15)
    c.line(0, 15, 4, 11)
    c.line(4, 11, 8, 17)
    c.line(0, 0, 10, 10)
    c.line(10, 10, 5, 10)
    c.line(5, 10, 9, 16)


def four_way(c, cx=15, cy=15):
    c.line(cx - 10, cy, cx + 10, cy)
    c.line(cx, cy - 10, cx, cy + 10)
    for d in (1, 2, 3):
        c.line(cx - 10 + d, cy - d, cx - 10 + d, cy + d)
        c.line(cx + 10 - d, cy - d, cx + 10 - d, cy + d)
        c.line(cx - d, cy - 10 + d, cx + d, cy - 10 + d)
        c.line(cx - d, cy + 10 - d, cx + d, cy + 10 - d)


def pen(c, tip=1):
    # A pen from the lower right to its tip at (0, 0).
    c.line(1, 1, 18, 18)
    c.line(3, 0, 20, 17)
    c.line(0, 3, 17, 20)
    c.line(20, 17, 17, 20)
    if tip:
        c.line(0, 0, 3, 0)
        c.line(0, 0, 0, 3)


def magnifier(c):
    c.circle(11, 11, 8)
    c.line(17, 17, 25, 25)
    c.line(18, 17, 26, 25)
    c.line(17, 18, 25, 26)


def wand(c):
    c.line(6, 6, 24, 24)
    c.line(7, 6, 25, 24)
    for dx, dy in ((-4, 0), (4, 0), (0, -4), (0, 4), (-3, -3), (3, 3), (-3, 3), (3, -3)):
        c.dot(3 + dx, 3 + dy)
    c.dot(3, 3)


def spuit(c):
    c.line(0, 0, 14, 14)
    c.line(2, 0, 16, 14)
    c.line(0, 2, 14, 16)
    c.rect(14, 14, 19, 19, fill=True)
    c.line(17, 21, 22, 16)


def detail(c):
    c.circle(8, 8, 5)
    c.dot(8, 8)
    cross(c)


def make(name):
    c = Canvas()
    base, _, mark = name.partition("_")
    if base == "select":
        cross(c)
    elif base == "drag":
        arrow(c)
        c.rect(12, 16, 22, 24)
    elif base == "copy":
        arrow(c)
        c.rect(18, 20, 30, 30)
        plus(c)
    elif base == "delete":
        arrow(c)
        c.line(20, 20, 28, 28)
        c.line(28, 20, 20, 28)
    elif base == "pencil":
        pen(c)
    elif base == "eraser":
        c.rect(0, 0, 10, 10)
        c.line(10, 0, 20, 10)
        c.line(10, 10, 20, 20)
        c.line(20, 10, 20, 20)
        c.line(0, 10, 10, 20)
        c.line(10, 20, 20, 20)
    elif base == "brush":
        c.circle(4, 4, 4, fill=True)
        c.line(7, 7, 20, 20)
        c.line(8, 7, 21, 20)
    elif base == "airbrush":
        for x, y in ((0, 0), (3, 1), (1, 3), (5, 4), (4, 6), (7, 2), (2, 7)):
            c.dot(x, y)
        c.rect(10, 10, 16, 22)
        c.line(16, 14, 24, 14)
    elif base == "blur":
        c.line(8, 0, 2, 10)
        c.line(8, 0, 14, 10)
        c.circle(8, 12, 6)
    elif base == "fingertip":
        c.circle(5, 5, 5)
        c.line(9, 9, 20, 20)
        c.line(2, 10, 13, 21)
    elif base == "spread":
        c.circle(4, 4, 3, fill=True)
        for r in (7, 10):
            c.circle(4, 4, r)
    elif base == "burn":
        c.circle(6, 6, 6, fill=True)
        c.line(10, 10, 22, 22)
    elif base == "dodge":
        c.circle(6, 6, 6)
        c.line(10, 10, 22, 22)
    elif base == "bucket":
        c.rect(6, 8, 18, 22)
        c.line(6, 8, 12, 2)
        c.line(12, 2, 18, 8)
        c.line(0, 12, 0, 22)
        c.line(0, 12, 6, 10)
    elif base == "magicwand":
        wand(c)
    elif base == "move":
        four_way(c)
    elif base == "text":
        c.line(12, 2, 12, 26)
        c.line(8, 1, 11, 1)
        c.line(13, 1, 16, 1)
        c.line(8, 27, 11, 27)
        c.line(13, 27, 16, 27)
    elif base == "spuit":
        spuit(c)
    elif base == "grabber":
        c.rect(6, 10, 22, 24)
        for x in (7, 11, 15, 19):
            c.line(x, 4, x, 10)
            c.line(x + 2, 4, x + 2, 10)
            c.line(x, 4, x + 2, 4)
    elif base == "zoomin":
        magnifier(c)
        c.line(7, 11, 15, 11)
        c.line(11, 7, 11, 15)
    elif base == "zoomout":
        magnifier(c)
        c.line(7, 11, 15, 11)
    elif base == "detail":
        detail(c)
    {"plus": plus, "minus": minus, "and": both}.get(mark, lambda c: None)(c)
    return c.png()


NAMES = ["select", "select_plus", "select_minus", "select_and", "drag", "copy", "delete",
         "pencil", "eraser", "brush", "airbrush", "blur", "fingertip", "spread", "burn",
         "dodge", "bucket", "magicwand", "magicwand_plus", "magicwand_minus",
         "magicwand_and", "move", "text", "spuit", "spuit_plus", "spuit_minus", "grabber",
         "zoomin", "zoomout", "detail", "detail_plus", "detail_minus", "detail_and"]

if __name__ == "__main__":
    with open("cursors.qrc", "w") as qrc:
        qrc.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n<qresource prefix="/cursors">\n')
        for name in NAMES:
            with open(name + ".png", "wb") as f:
                f.write(make(name))
            qrc.write("  <file>%s.png</file>\n" % name)
        qrc.write("</qresource>\n</RCC>\n")
