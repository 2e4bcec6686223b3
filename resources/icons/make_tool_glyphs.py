#!/usr/bin/env python3
"""Draws the 87 tool glyphs of 24 x 24 pixels and writes them as one 24-bit
BMP sheet of 24 x 2088 pixels (150,392 bytes) into a C++ header that the
interface kit compiles in (kit/glyph_sheet_bitmap.h).

    python3 resources/icons/make_tool_glyphs.py > kit/glyph_sheet_bitmap.h
    python3 resources/icons/make_tool_glyphs.py --png sheet.png   # a look at it

Glyph g takes the rows g x 24 .. g x 24 + 23 counted from the top of the
picture; the file stores its rows bottom-up, as BMP files do. Each pixel's
red byte is the glyph's alpha and its green byte the ink: 255 is paper,
0 full ink (blue repeats green, so that the sheet looks grey). The kit tints
the ink and the paper in the interface colours of each state.

Shapes are drawn 4 x 4 supersampled onto two planes, coverage and ink, the
ink kept premultiplied by the coverage so that an ink edge against nothing
stays ink and only its alpha falls off."""

import math
import struct
import sys
import zlib

from make_pen_icons import in_capsule, in_circle, in_polygon, rotated_rect

SIZE = 24
COUNT = 87
SS = 4
INK, PAPER, HALF, SOFT = 1.0, 0.0, 0.5, 0.3


class Glyph:
    def __init__(self):
        self.alpha = [[0.0] * SIZE for _ in range(SIZE)]
        self.ink = [[0.0] * SIZE for _ in range(SIZE)]  # premultiplied

    def coverage(self, inside, x, y):
        hits = 0
        for j in range(SS):
            for i in range(SS):
                if inside(x + (i + 0.5) / SS, y + (j + 0.5) / SS):
                    hits += 1
        return hits / (SS * SS)

    def fill(self, inside, ink=INK):
        """Paints the shape in the given ink (1 full ink .. 0 paper);
        ink may also be a function of the pixel centre."""
        for y in range(SIZE):
            for x in range(SIZE):
                c = self.coverage(inside, x, y)
                if c:
                    k = ink(x + 0.5, y + 0.5) if callable(ink) else ink
                    self.alpha[y][x] += (1 - self.alpha[y][x]) * c
                    self.ink[y][x] += (k - self.ink[y][x]) * c

    def cut(self, inside):
        """Makes the shape transparent again."""
        for y in range(SIZE):
            for x in range(SIZE):
                c = self.coverage(inside, x, y)
                if c:
                    self.alpha[y][x] *= 1 - c
                    self.ink[y][x] *= 1 - c

    def pixel(self, x, y):
        """(red = alpha, green = 255 - ink) of one pixel."""
        a = self.alpha[y][x]
        if a <= 0:
            return 0, 255
        ink = min(1.0, self.ink[y][x] / a)
        return min(255, int(a * 255 + 0.5)), 255 - min(255, int(ink * 255 + 0.5))

    # ---- shapes ----

    def poly(self, pts, ink=INK):
        self.fill(in_polygon(pts), ink)

    def outlined(self, pts, ink=PAPER, width=1.0):
        """A polygon with paper (or the given ink) inside and an ink border."""
        self.fill(in_polygon(pts), INK)
        self.fill(inset(pts, width), ink)

    def line(self, x0, y0, x1, y1, width=1.0, ink=INK):
        self.fill(in_capsule(x0, y0, x1, y1, width / 2), ink)

    def polyline(self, pts, width=1.0, ink=INK, closed=False):
        n = len(pts)
        for k in range(n if closed else n - 1):
            (ax, ay), (bx, by) = pts[k], pts[(k + 1) % n]
            self.line(ax, ay, bx, by, width, ink)

    def disc(self, cx, cy, r, ink=INK):
        self.fill(in_circle(cx, cy, r), ink)

    def ring(self, cx, cy, r, width=1.0, ink=INK, fill=None):
        if fill is not None:
            self.disc(cx, cy, r, fill)
        self.fill(lambda x, y: (r - width) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r, ink)

    def oval(self, cx, cy, rx, ry, width=1.0, ink=INK, fill=None):
        outer = lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1
        inner = lambda x, y: ((x - cx) / (rx - width)) ** 2 + ((y - cy) / (ry - width)) ** 2 <= 1
        if fill is not None:
            self.fill(outer, fill)
        self.fill(lambda x, y: outer(x, y) and not inner(x, y), ink)

    def rect(self, x0, y0, x1, y1, ink=INK):
        self.fill(lambda x, y: x0 <= x <= x1 and y0 <= y <= y1, ink)

    def box(self, x0, y0, x1, y1, fill=PAPER, width=1.0):
        """A rectangle with an ink frame of the given width around a fill."""
        self.rect(x0, y0, x1, y1, INK)
        if fill is not None:
            self.rect(x0 + width, y0 + width, x1 - width, y1 - width, fill)
        else:
            self.cut(lambda x, y: x0 + width <= x <= x1 - width and y0 + width <= y <= y1 - width)

    def dashed(self, pts, dash=2.0, width=1.0, closed=True):
        """Marching ants: ink and paper dashes along the path."""
        n = len(pts)
        run = 0.0
        for k in range(n if closed else n - 1):
            (ax, ay), (bx, by) = pts[k], pts[(k + 1) % n]
            length = math.hypot(bx - ax, by - ay)
            steps = max(1, int(length * 4))
            for s in range(steps):
                t0, t1 = s / steps, (s + 1) / steps
                d = run + length * (t0 + t1) / 2
                ink = INK if int(d / dash) % 2 == 0 else PAPER
                self.line(ax + (bx - ax) * t0, ay + (by - ay) * t0,
                          ax + (bx - ax) * t1, ay + (by - ay) * t1, width, ink)
            run += length

    def arrow_head(self, x, y, angle, size=4.0, ink=INK):
        """A filled triangle whose tip is at (x, y), pointing along angle."""
        c, s = math.cos(angle), math.sin(angle)
        bx, by = x - c * size, y - s * size
        self.poly([(x, y), (bx - s * size * 0.7, by + c * size * 0.7),
                   (bx + s * size * 0.7, by - c * size * 0.7)], ink)

    def arrow(self, x0, y0, x1, y1, width=1.5, size=4.0, both=False):
        a = math.atan2(y1 - y0, x1 - x0)
        c, s = math.cos(a), math.sin(a)
        sx, sy = (x0 + c * size * 0.8, y0 + s * size * 0.8) if both else (x0, y0)
        self.line(sx, sy, x1 - c * size * 0.8, y1 - s * size * 0.8, width)
        self.arrow_head(x1, y1, a, size)
        if both:
            self.arrow_head(x0, y0, a + math.pi, size)

    def one(self):
        """The mark of the version-1 tools: a small "1" in the top-left corner."""
        self.rect(0, 0, 5.5, 8.5, PAPER)
        self.rect(2.5, 1, 4, 7.5)
        self.poly([(2.5, 1), (4, 1), (1, 3.2), (1, 2.2)])
        self.rect(1, 6.5, 5, 7.5)


def inset(pts, width):
    """The polygon's inside less a border of the given width."""
    outer = in_polygon(pts)
    n = len(pts)

    def inside(x, y):
        if not outer(x, y):
            return False
        for k in range(n):
            (ax, ay), (bx, by) = pts[k], pts[(k + 1) % n]
            dx, dy = bx - ax, by - ay
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy or 1)))
            if (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 < width * width:
                return False
        return True
    return inside


def rot(cx, cy, pts, degrees):
    a = math.radians(degrees)
    c, s = math.cos(a), math.sin(a)
    return [(cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c) for x, y in pts]


# ---- the drawings --------------------------------------------------------------------


def pencil(g):
    body = rot(12, 12, [(5, 9.5), (17, 9.5), (17, 14.5), (5, 14.5)], -45)
    tip = rot(12, 12, [(5, 9.5), (5, 14.5), (-0.5, 12)], -45)
    end = rot(12, 12, [(17, 9.5), (21, 9.5), (21, 14.5), (17, 14.5)], -45)
    g.outlined(end, HALF)
    g.outlined(body)
    g.outlined(tip)
    lead = rot(12, 12, [(1.8, 11), (1.8, 13), (-0.5, 12)], -45)
    g.poly(lead)


def eraser(g):
    block = rot(12, 13, [(3, 9), (21, 9), (21, 16), (3, 16)], -35)
    sleeve = rot(12, 13, [(3, 9), (10, 9), (10, 16), (3, 16)], -35)
    g.line(2, 22.5, 22, 22.5, 1, HALF)
    g.outlined(block)
    g.outlined(sleeve, HALF)


def seed_eraser(g):
    g.rect(1, 14, 22, 22, SOFT)
    g.cut(in_circle(9, 18, 4.5))
    g.ring(9, 18, 4.5, 1, INK)
    g.line(9, 15.5, 9, 20.5)
    g.line(6.5, 18, 11.5, 18)
    block = rot(15, 8, [(8, 5), (22, 5), (22, 11), (8, 11)], -30)
    g.outlined(block)
    g.outlined(rot(15, 8, [(8, 5), (13, 5), (13, 11), (8, 11)], -30), HALF)


def watercolour(g):
    # a round brush: handle, ferrule and a pointed wet tip
    handle = rot(12, 12, [(11, 10.3), (23, 10.8), (23, 13.2), (11, 13.7)], -45)
    ferrule = rot(12, 12, [(7, 9.5), (11, 9.5), (11, 14.5), (7, 14.5)], -45)
    tip = rot(12, 12, [(7, 9.5), (7, 14.5), (3, 13.5), (-1, 12), (3, 10.5)], -45)
    g.outlined(handle, HALF)
    g.outlined(ferrule)
    g.poly(tip)
    g.fill(lambda x, y: (x - 17) ** 2 / 2 + (y - 19) ** 2 <= 9 * (1 - max(0, 18 - y) / 6.5) and y >= 12, INK)
    g.disc(17, 20, 3.2)
    g.disc(16, 20, 1, PAPER)


def airbrush(g):
    body = [(1, 9), (11, 9), (13, 11), (13, 14), (11, 16), (1, 16)]
    g.outlined(body)
    g.rect(5, 5, 7.5, 9)
    g.rect(4, 4, 8.5, 5.5)
    g.rect(6, 16, 9, 21, HALF)
    g.rect(13, 11.5, 15, 13.5)
    for x, y, r in ((17, 12.5, 0.9), (19.5, 10, 0.8), (19.5, 15, 0.8), (22, 7.5, 0.7), (22, 12.5, 0.8),
                    (22, 17.5, 0.7), (20.5, 12.5, 0.6), (17.5, 9.5, 0.5), (17.5, 15.5, 0.5),
                    (23, 10, 0.5), (23, 15, 0.5)):
        g.disc(x, y, r)


def drop(g, cx, cy, r):
    """A water drop with its point upwards and a highlight."""
    top = cy - r * 2.1
    g.fill(lambda x, y: in_circle(cx, cy, r)(x, y) or (top <= y <= cy and abs(x - cx) <= (y - top) * r / (cy - top) * 1.05))
    g.fill(lambda x, y: in_circle(cx, cy, r - 1.3)(x, y) or
           (top + 2 <= y <= cy and abs(x - cx) <= (y - top - 2) * (r - 1.3) / (cy - top - 2) * 1.05), PAPER)
    g.disc(cx - r * 0.4, cy, r * 0.25, HALF)


def blur(g):
    # a drop within a soft halo
    g.fill(in_circle(12, 13, 11), lambda x, y: 0.35 * max(0.0, 1 - math.hypot(x - 12, y - 13) / 11))
    drop(g, 12, 15, 5.5)


def fingertip(g):
    g.fill(lambda x, y: 2 <= x <= 22 and abs(y - 20) <= 2.5 * (x - 1) / 21, lambda x, y: 0.2 + 0.6 * (22 - x) / 20)
    finger = rot(14, 10, [(10, 1), (18, 1), (18, 14), (10, 14)], 20)
    g.fill(in_polygon(finger), INK)
    g.fill(in_capsule(*rot(14, 10, [(14, 3)], 20)[0], *rot(14, 10, [(14, 13)], 20)[0], 4), INK)
    g.fill(in_capsule(*rot(14, 10, [(14, 3)], 20)[0], *rot(14, 10, [(14, 13)], 20)[0], 3), PAPER)
    g.fill(in_polygon(rot(14, 10, [(11, 1), (17, 1), (17, 6), (11, 6)], 20)), PAPER)
    nail = rot(14, 10, [(12, 10), (16, 10), (16, 13.5), (12, 13.5)], 20)
    g.poly(nail, HALF)


def spread(g):
    g.fill(in_circle(12, 12, 4.5), INK)
    g.disc(12, 12, 3, HALF)
    g.arrow(7, 12, 0.5, 12, 1.5, 3.5)
    g.arrow(17, 12, 23.5, 12, 1.5, 3.5)
    g.arrow(12, 7, 12, 0.5, 1.5, 3.5)
    g.arrow(12, 17, 12, 23.5, 1.5, 3.5)


def burn(g):
    # a flame
    flame = lambda x, y: (((x - 12) / 6.5) ** 2 + ((y - 16) / 6) ** 2 <= 1) or \
        (3 <= y <= 16 and abs(x - 12 - (16 - y) * 0.35) <= (y - 3) * 0.5)
    g.fill(flame, INK)
    inner = lambda x, y: (((x - 12) / 3.5) ** 2 + ((y - 18) / 3.5) ** 2 <= 1) or \
        (10 <= y <= 18 and abs(x - 12 - (18 - y) * 0.25) <= (y - 10) * 0.45)
    g.fill(inner, PAPER)
    g.line(4, 23, 20, 23, 1, HALF)


def dodge(g):
    # a sun
    for k in range(8):
        a = k * math.pi / 4
        g.line(12 + 7.5 * math.cos(a), 12 + 7.5 * math.sin(a), 12 + 11 * math.cos(a), 12 + 11 * math.sin(a), 1.6)
    g.ring(12, 12, 5.5, 1.2, INK, PAPER)


def end_dot(g, x, y):
    g.disc(x, y, 2, INK)
    g.disc(x, y, 1, PAPER)


def draw_locus(g):
    pts = [(3 + t * 0.9, 12 - 6 * math.sin(t * 0.33)) for t in range(21)]
    pts = [(x, y + (x - 12) * 0.35) for x, y in pts]
    g.polyline(pts, 1.5)
    end_dot(g, *pts[0])
    end_dot(g, *pts[-1])


def draw_line(g):
    g.line(4, 20, 20, 4, 1.5)
    end_dot(g, 4, 20)
    end_dot(g, 20, 4)


def draw_multiline(g):
    pts = [(3, 19), (8, 5), (14, 17), (21, 5)]
    g.polyline(pts, 1.5)
    for p in pts:
        end_dot(g, *p)


POLYGON = [(12, 2.5), (21.5, 9.5), (18, 21), (6, 21), (2.5, 9.5)]
LASSO = [(12 + 9.5 * math.cos(a) + 1.5 * math.sin(3 * a), 11 + 7 * math.sin(a) + 1.2 * math.cos(2 * a))
         for a in (k * 2 * math.pi / 40 for k in range(40))]


def draw_rectangle(g):
    g.box(3, 5, 21, 19, None, 1.5)


def draw_ellipse(g):
    g.oval(12, 12, 10, 7.5, 1.5)


def draw_polygon(g):
    g.polyline(POLYGON, 1.5, closed=True)


def fill_rectangle(g):
    g.box(3, 5, 21, 19, HALF, 1.2)


def fill_ellipse(g):
    g.oval(12, 12, 10, 7.5, 1.2, INK, HALF)


def fill_polygon(g):
    g.poly(POLYGON, HALF)
    g.polyline(POLYGON, 1.2, closed=True)


def fill_lasso(g):
    g.poly(LASSO, HALF)
    g.polyline(LASSO, 1.2, closed=True)


def seed_fill(g):
    # a tipped bucket pouring
    bucket = rot(10, 11, [(4, 6), (16, 6), (14.5, 19), (5.5, 19)], -35)
    g.outlined(bucket, PAPER, 1.3)
    g.fill(in_capsule(*rot(10, 11, [(4, 6)], -35)[0], *rot(10, 11, [(16, 6)], -35)[0], 1.2))
    g.ring(*rot(10, 11, [(10, 4)], -35)[0], 4.5, 1.1)
    g.cut(lambda x, y: in_polygon(rot(10, 11, [(3, 6.5), (17, 6.5), (17, 9), (3, 9)], -35))(x, y) and
          not in_polygon(bucket)(x, y))
    g.fill(lambda x, y: in_circle(19.5, 18, 2.8)(x, y) or (13 <= y <= 18 and abs(x - 19.5) <= (y - 13) * 0.55), INK)


def gradient(g):
    g.rect(2, 5, 22, 19, INK)
    g.fill(lambda x, y: 3 <= x <= 21 and 6 <= y <= 18, lambda x, y: (x - 3) / 18)


def sel_rectangle(g):
    g.dashed([(3, 5), (21, 5), (21, 19), (3, 19)])


def sel_ellipse(g):
    g.dashed([(12 + 9.5 * math.cos(a), 12 + 7 * math.sin(a)) for a in (k * 2 * math.pi / 32 for k in range(32))], 2.2)


def sel_polygon(g):
    g.dashed(POLYGON)


def sel_lasso(g):
    loop = [(12 + 9 * math.cos(a), 9 + 6 * math.sin(a)) for a in (k * 2 * math.pi / 32 for k in range(32))]
    g.dashed(loop)
    g.polyline([(7, 14), (5, 17), (7, 20), (10, 21), (11, 23.5)], 1.4)


def star(g, cx, cy, r, ink=INK):
    pts = []
    for k in range(8):
        a = k * math.pi / 4 - math.pi / 2
        rr = r if k % 2 == 0 else r * 0.35
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    g.poly(pts, ink)


def magic_wand(g):
    wand = rot(12, 12, [(8, 10.5), (24, 10.5), (24, 13.5), (8, 13.5)], 45)
    g.outlined(wand, INK)
    g.outlined(rot(12, 12, [(8, 10.5), (12, 10.5), (12, 13.5), (8, 13.5)], 45), PAPER)
    star(g, 6.5, 6.5, 6)
    star(g, 17, 3.5, 2.5)
    star(g, 3.5, 16, 2.5)


def four_arrows(g, cx, cy, r, size=3.5):
    g.arrow(cx, cy, cx - r, cy, 1.4, size)
    g.arrow(cx, cy, cx + r, cy, 1.4, size)
    g.arrow(cx, cy, cx, cy - r, 1.4, size)
    g.arrow(cx, cy, cx, cy + r, 1.4, size)


def move_layer(g):
    four_arrows(g, 12, 12, 11)


def move_with_selection(g):
    g.dashed([(1, 1), (23, 1), (23, 23), (1, 23)], 2)
    four_arrows(g, 12, 12, 8, 3)


def letter_a(g, x, y, h, w, stroke, ink=INK):
    g.line(x, y + h, x + w / 2, y, stroke, ink)
    g.line(x + w, y + h, x + w / 2, y, stroke, ink)
    g.line(x + w * 0.25, y + h * 0.62, x + w * 0.75, y + h * 0.62, stroke * 0.8, ink)


def fill_text(g):
    letter_a(g, 3.5, 3, 18, 17, 3.2)


def select_text(g):
    g.dashed([(1, 1), (23, 1), (23, 23), (1, 23)], 2)
    letter_a(g, 6, 5, 14, 12, 2.2)


def crop(g):
    g.polyline([(6, 1), (6, 18), (23, 18)], 2.2)
    g.polyline([(1, 6), (18, 6), (18, 23)], 2.2)
    g.line(9, 15, 15, 9, 1, HALF)


def spuit(g):
    tube = rot(12, 12, [(3, 10.5), (14, 10.5), (14, 13.5), (3, 13.5)], -45)
    g.outlined(tube, PAPER)
    bulb = rot(12, 12, [(15, 9), (18, 8.5), (21, 9.5), (22.5, 12), (21, 14.5), (18, 15.5), (15, 15)], -45)
    g.poly(bulb)
    g.line(*rot(12, 12, [(14.5, 8)], -45)[0], *rot(12, 12, [(14.5, 16)], -45)[0], 1.8)
    g.line(*rot(12, 12, [(0, 12)], -45)[0], *rot(12, 12, [(3, 12)], -45)[0], 1.2)
    g.fill(lambda x, y: in_polygon(tube)(x, y) and x + y > 24 + 0, HALF)
    g.polyline(tube, 1, closed=True)


def grabber(g):
    # an open hand: four fingers, a thumb and the palm
    for x, top in ((7, 4), (10.5, 2.5), (14, 3), (17.5, 5.5)):
        g.fill(in_capsule(x, top, x, 13, 2.1), INK)
        g.fill(in_capsule(x, top, x, 13, 1.1), PAPER)
    g.fill(in_capsule(4, 11, 7, 16, 2.1), INK)
    g.fill(in_capsule(4, 11, 7, 16, 1.1), PAPER)
    palm = [(5, 12), (19.5, 11), (19.5, 16), (16, 22), (8, 22), (5, 17)]
    g.outlined(palm, PAPER)
    g.cut(lambda x, y: 5.8 < x < 18.6 and 11.5 < y < 13.5 and not any(abs(x - fx) < 1.4 for fx in (7, 10.5, 14, 17.5)))
    g.fill(lambda x, y: in_polygon(palm)(x, y) and y < 14 and any(abs(x - fx) < 1.1 for fx in (7, 10.5, 14, 17.5)), PAPER)


def degree(g):
    g.fill(lambda x, y: 6.5 ** 2 <= (x - 12) ** 2 + (y - 12) ** 2 <= 8.5 ** 2 and not (x > 12 and y < 12 and (x - 12) > (12 - y) * 0.3), INK)
    g.arrow_head(20.5, 13.5, math.radians(95), 5)
    g.line(12, 12, 12, 6, 1.2, HALF)
    g.line(12, 12, 16, 15, 1.2, HALF)


def magnifier(g, sign=0):
    g.line(15, 15, 21.5, 21.5, 3.5)
    g.ring(9.5, 9.5, 7.5, 1.8, INK, PAPER)
    if sign:
        g.line(6, 9.5, 13, 9.5, 1.8)
    if sign == 1:
        g.line(9.5, 6, 9.5, 13, 1.8)


def zoom(g):
    magnifier(g)


def density(g):
    g.poly([(2, 21), (22, 21), (22, 3)], INK)
    g.fill(in_polygon([(4.8, 20), (21, 20), (21, 5.5)]), lambda x, y: (x - 4) / 17)


def create(g):
    sheet = [(4, 1), (15, 1), (20, 6), (20, 23), (4, 23)]
    g.outlined(sheet)
    g.poly([(15, 1), (15, 6), (20, 6)])
    g.line(12, 10, 12, 19, 2)
    g.line(7.5, 14.5, 16.5, 14.5, 2)


def delete(g):
    g.box(3, 4, 21, 7, HALF)
    g.rect(9, 1.5, 15, 4.5)
    body = [(5, 7), (19, 7), (17.5, 23), (6.5, 23)]
    g.outlined(body)
    for x in (9, 12, 15):
        g.line(x, 10, x, 20, 1.2)


def save(g):
    g.outlined([(2, 2), (19, 2), (22, 5), (22, 22), (2, 22)])
    g.box(6, 2, 17, 9, PAPER)
    g.rect(13, 3.5, 15.5, 7.5)
    g.box(5, 13, 19, 22, PAPER)
    g.line(7.5, 16, 16.5, 16, 1, HALF)
    g.line(7.5, 19, 16.5, 19, 1, HALF)


def anti_alias(g):
    # a stair of square pixels on the left, its smooth edge on the right
    for k in range(5):
        g.rect(1 + k * 2, 15 - k * 2, 3 + k * 2, 17 - k * 2)
    g.fill(lambda x, y: x > 12 and y > 1 and y < 22 and y > 25 - x, INK)
    g.fill(lambda x, y: 12 < x < 23 and 2 < y < 21 and y > 25.6 - x, HALF)


def brush_space(g):
    for x in (3.5, 12, 20.5):
        g.disc(x, 9, 3)
    g.arrow(3.5, 18, 12, 18, 1.2, 3, True)
    g.line(3.5, 14, 3.5, 22, 1)
    g.line(12, 14, 12, 22, 1)


def press_arrow(g):
    g.arrow(19, 1, 19, 9, 1.6, 3.5)
    g.line(15, 10.5, 23, 10.5, 1.2)


def prs_density(g):
    press_arrow(g)
    g.rect(1, 14, 23, 22, INK)
    g.fill(lambda x, y: 2 <= x <= 22 and 15 <= y <= 21, lambda x, y: (x - 2) / 20)


def prs_radius(g):
    press_arrow(g)
    g.poly([(1, 18), (23, 12.5), (23, 23.5)])


def nib_radius(g):
    g.ring(12, 12, 10, 1.5, INK, PAPER)
    g.disc(12, 12, 1.8)
    g.line(12, 12, 21, 12, 1.4)


def nib_min_radius(g):
    g.ring(12, 12, 10, 1.2, INK, PAPER)
    g.ring(12, 12, 5.5, 1.5, INK, SOFT)
    g.disc(12, 12, 1.5)
    g.line(12, 12, 17, 12, 1.4)


def swatch_gradient(g):
    g.rect(3, 3, 21, 21, INK)
    g.fill(lambda x, y: 4.5 <= x <= 19.5 and 4.5 <= y <= 19.5, lambda x, y: (x - 4.5) / 15)


def swatch_tone(g):
    g.box(3, 3, 21, 21, PAPER, 1.5)
    for j in range(4):
        for i in range(4):
            g.disc(6 + i * 4 + (j % 2) * 2 - 1, 6.5 + j * 3.7, 0.6 + (i + j % 2) * 0.25)


def none_mark(g):
    g.box(3, 3, 21, 21, PAPER, 1.5)
    g.line(5.5, 18.5, 18.5, 5.5, 1.8)


def unused(g):
    # a slash through the swatch, kept clear of it by a paper rim
    g.line(2, 22, 22, 2, 4.5, PAPER)
    g.line(2, 22, 22, 2, 1.8)


def grad_none(g):
    none_mark(g)


def grad_use(g):
    swatch_gradient(g)


def grad_unuse(g):
    swatch_gradient(g)
    unused(g)


def tone_none(g):
    none_mark(g)
    g.disc(8, 8, 1.2)
    g.disc(16, 16, 1.2)


def tone_use(g):
    swatch_tone(g)


def tone_unuse(g):
    swatch_tone(g)
    unused(g)


def ramp_box(g, shade):
    g.rect(1, 4, 23, 20, INK)
    g.fill(lambda x, y: 2 <= x <= 22 and 5 <= y <= 19, shade)


def grad_linear(g):
    ramp_box(g, lambda x, y: (x - 2) / 20)


def grad_radial(g):
    ramp_box(g, lambda x, y: min(1.0, math.hypot(x - 12, y - 12) / 10))


def grad_circular(g):
    ramp_box(g, lambda x, y: (math.atan2(y - 12, x - 12) + math.pi) / (2 * math.pi))


def grad_return(g):
    ramp_box(g, lambda x, y: 1 - abs(x - 12) / 10)


def grad_repeat(g):
    ramp_box(g, lambda x, y: ((x - 2) % 7) / 7)


def grad_infinity(g):
    ramp_box(g, lambda x, y: min(1.0, (x - 2) / 20) * 0.45)
    g.fill(lambda x, y: in_circle(8, 12, 4.5)(x, y) or in_circle(16, 12, 4.5)(x, y), INK)
    g.fill(lambda x, y: in_circle(8, 12, 2.8)(x, y) or in_circle(16, 12, 2.8)(x, y), PAPER)
    g.fill(lambda x, y: abs(x - 12) < 2.5 and abs((y - 12) - (x - 12) * 0.9) < 1, INK)


def grad_remind(g):
    ramp_box(g, lambda x, y: (x - 2) / 20)
    # a bookmark ribbon over the ramp
    g.poly([(14, 0), (21, 0), (21, 14), (17.5, 11), (14, 14)], INK)
    g.poly([(15.2, 0), (19.8, 0), (19.8, 11.6), (17.5, 9.5), (15.2, 11.6)], PAPER)


def zoom_in(g):
    magnifier(g, 1)


def zoom_out(g):
    magnifier(g, 2)


def display_grid(g):
    for k in (2, 9, 16, 22):
        g.line(k, 1, k, 23, 1.2)
        g.line(1, k, 23, k, 1.2)


def samp_area_s(g):
    g.box(2, 2, 22, 22, PAPER, 1.2)
    for j in range(3):
        for i in range(3):
            g.rect(5 + i * 5.5, 5 + j * 5.5, 8 + i * 5.5, 8 + j * 5.5, INK if (i, j) == (1, 1) else HALF)


def samp_circle_a(g):
    g.ring(12, 12, 10, 1.2, INK, PAPER)
    g.fill(in_circle(12, 12, 8), lambda x, y: max(0.0, 1 - math.hypot(x - 12, y - 12) / 8))


def samp_circle_s(g):
    g.ring(12, 12, 10, 1.2, INK, PAPER)
    for j in range(-2, 3):
        for i in range(-2, 3):
            if i * i + j * j <= 5:
                g.disc(12 + i * 3.3, 12 + j * 3.3, 1.1, INK if i == j == 0 else HALF)


def samp_slider(g):
    g.rect(1, 11, 23, 13, HALF)
    g.outlined([(8, 5), (14, 5), (14, 16), (11, 19.5), (8, 16)])
    for y in (8, 10.5, 13):
        g.line(9.5, y, 12.5, y, 0.8)


def flat(g):
    g.oval(12, 12, 11, 4.5, 1.5, INK, PAPER)
    g.arrow(12, 1, 12, 6.5, 1.4, 3)
    g.arrow(12, 23, 12, 17.5, 1.4, 3)


def add(g):
    g.line(12, 3, 12, 21, 3.5)
    g.line(3, 12, 21, 12, 3.5)


def offset_x(g):
    g.line(2, 20.5, 22, 20.5, 1, HALF)
    g.arrow(1.5, 11, 22.5, 11, 2, 5, True)
    g.line(12, 4, 12, 18, 1, HALF)


def offset_y(g):
    g.line(3.5, 2, 3.5, 22, 1, HALF)
    g.arrow(13, 1.5, 13, 22.5, 2, 5, True)
    g.line(6, 12, 20, 12, 1, HALF)


def invert(g):
    g.ring(12, 12, 10.5, 1.5, INK, PAPER)
    g.fill(lambda x, y: in_circle(12, 12, 9.2)(x, y) and x >= 12, INK)


def padlock(g, cx, cy, s):
    g.fill(lambda x, y: (3.8 * s) ** 2 >= (x - cx) ** 2 + (y - cy + 2.5 * s) ** 2 >= (2.4 * s) ** 2 and y <= cy, INK)
    g.rect(cx - 3.8 * s, cy - 2.5 * s, cx - 2.4 * s, cy, INK)
    g.rect(cx + 2.4 * s, cy - 2.5 * s, cx + 3.8 * s, cy, INK)
    g.box(cx - 5.5 * s, cy, cx + 5.5 * s, cy + 7.5 * s, HALF, 1.2)
    g.disc(cx, cy + 3.2 * s, 1.3 * s)
    g.rect(cx - 0.5 * s, cy + 3.2 * s, cx + 0.5 * s, cy + 5.5 * s)


def protect_alpha(g):
    g.rect(1, 1, 17, 17, INK)
    g.fill(lambda x, y: 2 <= x <= 16 and 2 <= y <= 16, lambda x, y: SOFT if (int((x - 2) / 3.5) + int((y - 2) / 3.5)) % 2 else PAPER)
    g.rect(10, 11, 23.5, 23.5, PAPER)
    padlock(g, 17, 15.5, 0.78)


def extend(g):
    g.box(7, 7, 17, 17, HALF, 1.2)
    for sx in (-1, 1):
        for sy in (-1, 1):
            g.arrow(12 + sx * 6, 12 + sy * 6, 12 + sx * 11, 12 + sy * 11, 1.4, 3.5)


def event_lock(g):
    padlock(g, 12, 10, 1.3)


def play(g):
    g.poly([(6, 3), (20, 12), (6, 21)])


def pause(g):
    g.rect(5, 4, 10, 20)
    g.rect(14, 4, 19, 20)


def step(g):
    g.poly([(4, 4), (15, 12), (4, 20)])
    g.rect(16, 4, 20, 20)


def stop(g):
    g.rect(5, 5, 19, 19)


def menu(g):
    for y in (5, 11, 17):
        g.rect(3, y, 21, y + 2.5)


def version1(draw):
    def drawn(g):
        draw(g)
        g.one()
    return drawn


# In the order of the glyph type (ordinal 0 to 86).
GLYPHS = [
    ("Pencil4", pencil), ("Pencil1", version1(pencil)), ("Eraser4", eraser), ("SeedEraser", seed_eraser),
    ("Eraser1", version1(eraser)), ("WaterColor4", watercolour), ("WaterColor1", version1(watercolour)),
    ("AirBrush4", airbrush), ("AirBrush1", version1(airbrush)), ("Blur4", blur), ("Blur1", version1(blur)),
    ("Fingertip4", fingertip), ("Fingertip1", version1(fingertip)), ("Spread4", spread), ("Burn4", burn),
    ("Burn1", version1(burn)), ("Dodge4", dodge), ("Dodge1", version1(dodge)), ("DrawLocus", draw_locus),
    ("DrawLine", draw_line), ("DrawMultiLine", draw_multiline), ("DrawRectangle", draw_rectangle),
    ("DrawEllipse", draw_ellipse), ("DrawPolygon", draw_polygon), ("FillRectangle", fill_rectangle),
    ("FillEllipse", fill_ellipse), ("FillPolygon", fill_polygon), ("FillLasso", fill_lasso),
    ("SeedFill", seed_fill), ("Gradient", gradient), ("SelectRectangle", sel_rectangle),
    ("SelectEllipse", sel_ellipse), ("SelectPolygon", sel_polygon), ("SelectLasso", sel_lasso),
    ("MagicWand", magic_wand), ("MoveLayer", move_layer), ("MoveLayerWithSelection", move_with_selection),
    ("FillText", fill_text), ("SelectText", select_text), ("Crop", crop), ("Spuit", spuit),
    ("Grabber", grabber), ("Degree", degree), ("Zoom", zoom), ("Density", density), ("Create", create),
    ("Delete", delete), ("Save", save), ("AntiAlias", anti_alias), ("BrushSpace", brush_space),
    ("PrsDensity", prs_density), ("PrsRadius", prs_radius), ("NibRadius", nib_radius),
    ("NibMinRadius", nib_min_radius), ("GradNone", grad_none), ("GradUse", grad_use),
    ("GradUnUse", grad_unuse), ("ToneNone", tone_none), ("ToneUse", tone_use), ("ToneUnUse", tone_unuse),
    ("GradLinear", grad_linear), ("GradRadial", grad_radial), ("GradCircular", grad_circular),
    ("GradReturn", grad_return), ("GradRepeat", grad_repeat), ("GradInfinity", grad_infinity),
    ("GradRemind", grad_remind), ("ZoomIn", zoom_in), ("ZoomOut", zoom_out), ("DisplayGrid", display_grid),
    ("ColSampAreaS", samp_area_s), ("ColSampCircleA", samp_circle_a), ("ColSampCircleS", samp_circle_s),
    ("ColSampSlider", samp_slider), ("Flat", flat), ("Add", add), ("OffsetX", offset_x),
    ("OffsetY", offset_y), ("Invert", invert), ("ProtectAlpha", protect_alpha), ("Extend", extend),
    ("EventLock", event_lock), ("Play", play), ("Pause", pause), ("Step", step), ("Stop", stop),
    ("Menu", menu),
]
assert len(GLYPHS) == COUNT


def sheet_rows():
    """The sheet's rows from the top: lists of (red, green) pairs."""
    rows = []
    for _, draw in GLYPHS:
        g = Glyph()
        draw(g)
        rows += [[g.pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    return rows


def bmp(rows):
    height = len(rows)
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        for red, green in row:
            pixels += bytes((green, green, red))
    assert len(pixels) == SIZE * 3 * height  # 72-byte rows need no padding
    pixels += b"\0\0"  # two bytes after the last row, as the sheet always had
    offset = 14 + 40
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    data = header + info + pixels
    assert len(data) == 150392
    return data


def png(rows, path, columns=10, scale=3):
    """The glyphs as ink over paper on a grey ground, in a grid, enlarged,
    for a look."""
    cell = SIZE + 4
    width, height = columns * cell * scale, (COUNT + columns - 1) // columns * cell * scale
    grey = [[160] * width for _ in range(height)]
    for n in range(COUNT):
        ox, oy = n % columns * cell + 2, n // columns * cell + 2
        for y in range(SIZE):
            for x in range(SIZE):
                red, green = rows[n * SIZE + y][x]
                v = int(160 + (green - 160) * red / 255 + 0.5)
                for j in range(scale):
                    line = grey[(oy + y) * scale + j]
                    for i in range(scale):
                        line[(ox + x) * scale + i] = v
    raw = bytearray()
    for line in grey:
        raw.append(0)
        raw += bytes(line)

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(bytes(raw))) + chunk(b"IEND", b""))


def main():
    rows = sheet_rows()
    if len(sys.argv) == 3 and sys.argv[1] == "--png":
        png(rows, sys.argv[2])
        return
    data = bmp(rows)
    print("// Generated by resources/icons/make_tool_glyphs.py; do not edit.")
    print("// The tool glyph sheet: a complete 24-bit BMP file of 24 x 2088 pixels,")
    print("// rows bottom-up; glyph g takes the rows g x 24 .. g x 24 + 23 from the")
    print("// top. Red is the glyph's alpha, green the ink (255 paper, 0 full ink).")
    print("#pragma once")
    print()
    print("#include <cstdint>")
    print()
    print("namespace kp {")
    print()
    print("inline constexpr int32_t kToolGlyphSheetSize = %d;" % len(data))
    print()
    print("inline constexpr uint8_t kToolGlyphSheet[kToolGlyphSheetSize] = {")
    for k in range(0, len(data), 32):
        print("    " + ",".join(str(b) for b in data[k:k + 32]) + ",")
    print("};")
    print()
    print("}  // namespace kp")


if __name__ == "__main__":
    main()
