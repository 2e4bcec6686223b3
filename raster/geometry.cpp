/*
 * Converts, clips, joins and measures rectangles held either as a corner with a size (XYWH) or as
 * four edges (LTRB), and adds small helpers for ranges, ratios, 16.16 fixed-point numbers and byte
 * buffers. Right and bottom edges are exclusive, so width is r − l and the last column is r − 1.
 * XYWH operations such as clipping and union convert to LTRB, do the work there and convert back.
 * The functions keep no state between calls; results go into reference parameters, and a bool
 * result often tells whether that output is usable.
 */
#include "raster/geometry.h"

#include <algorithm>
#include <cmath>

namespace kp {

void SizeToRect(const TRasterSize& size, TRectXYWH& rect) { rect = {0, 0, size.Width, size.Height}; }
void SizeToXYWH(const TRasterSize& size, TRectXYWH& rect) { rect = {0, 0, size.Width, size.Height}; }
void SizeToLTRB(const TRasterSize& size, TRectLTRB& rect) { rect = {0, 0, size.Width, size.Height}; }

// With x = 10 and w = 5 the right edge becomes 15, the first column outside the rectangle.
void BoundsToRect(const TRectXYWH& src, TRectLTRB& dst) {
  dst = {src.x, src.y, AddWrap(src.x, src.w), AddWrap(src.y, src.h)};
}
void XYWHToLTRB(const TRectXYWH& src, TRectLTRB& dst) { BoundsToRect(src, dst); }

void RectToBounds(const TRectLTRB& src, TRectXYWH& dst) {
  dst = {src.l, src.t, SubWrap(src.r, src.l), SubWrap(src.b, src.t)};
}
void LTRBToXYWH(const TRectLTRB& src, TRectXYWH& dst) { RectToBounds(src, dst); }

void LTRBSize(const TRectLTRB& rect, TRasterSize& size) {
  size = {SubWrap(rect.r, rect.l), SubWrap(rect.b, rect.t)};
}

void MakeXYWH(TRectXYWH& dst, const TRectLTRB& topLeftOf, const TRasterSize& size) {
  dst = {topLeftOf.l, topLeftOf.t, size.Width, size.Height};
}
void MakeLTRB(TRectLTRB& dst, const TRectLTRB& topLeftOf, const TRasterSize& size) {
  dst = {topLeftOf.l, topLeftOf.t, AddWrap(topLeftOf.l, size.Width), AddWrap(topLeftOf.t, size.Height)};
}

// The points may come in either order. From (10, 4) to (6, 9) the raw size is −4 by 5, which
// normalizing turns into x = 6, y = 4, w = 4, h = 5.
void XYWHFromPoints(TRectXYWH& dst, const TPoint& start, const TPoint& end) {
  dst = {start.x, start.y, SubWrap(end.x, start.x), SubWrap(end.y, start.y)};
  NormalizeXYWH(dst);
}

void NormalizeXYWH(TRectXYWH& rect) {
  if (rect.w < 0) {
    // The corner has to move while the width is still negative; after the sign change it would go
    // the wrong way.
    rect.x = AddWrap(rect.x, rect.w);
    rect.w = SubWrap(0, rect.w);
  }
  if (rect.h < 0) {
    rect.y = AddWrap(rect.y, rect.h);
    rect.h = SubWrap(0, rect.h);
  }
}

void XYWHToFloatRect(const TRectXYWH& rect, TFloatRect& fr) {
  fr.l = static_cast<float>(rect.x);
  fr.t = static_cast<float>(rect.y);
  // The sum is made in 64 bits, so a rectangle reaching past the 32-bit range keeps its true edge
  // before the conversion to float.
  fr.r = static_cast<float>(static_cast<int64_t>(rect.x) + rect.w);
  fr.b = static_cast<float>(static_cast<int64_t>(rect.y) + rect.h);
}

// Near edges go down and far edges go up, so the integer rectangle covers every pixel the float
// one touches in part.
void FloatRectToRect(const TFloatRect& fr, TRectLTRB& rect) {
  rect = {FloorToInt(fr.l), FloorToInt(fr.t), CeilToInt(fr.r), CeilToInt(fr.b)};
}

void FloatRectToBounds(const TFloatRect& fr, TRectXYWH& rect) {
  TRectLTRB r;
  FloatRectToRect(fr, r);
  RectToBounds(r, rect);
}

void FloatRectFromPoints(TFloatRect& fr, const TFloatPoint& p, const TFloatPoint& q) {
  fr.l = p.x < q.x ? p.x : q.x;
  // The extra 1 brings the pixel of the larger point inside the exclusive edge: x values 2 and 5
  // give l = 2 and r = 6.
  fr.r = (p.x > q.x ? p.x : q.x) + 1;
  fr.t = p.y < q.y ? p.y : q.y;
  fr.b = (p.y > q.y ? p.y : q.y) + 1;
}

void PointToFloatPoint(const TPoint& p, TFloatPoint& fp) {
  fp = {static_cast<float>(p.x), static_cast<float>(p.y)};
}

void FloatPointToPoint(const TFloatPoint& fp, TPoint& p) {
  // The small bias lets a coordinate just short of a whole number, such as 2.995, land on 3
  // instead of 2.
  p = {FloorToInt(fp.x + 0.01), FloorToInt(fp.y + 0.01)};
}

// Without an overlap rect is left with crossed edges, not cleared: columns 0 to 4 against 6 to 9
// give l = 6 and r = 4. Use rect only when the result is true.
bool IntersectLTRB(TRectLTRB& rect, const TRectLTRB& other) {
  if (rect.l < other.l) rect.l = other.l;
  if (rect.t < other.t) rect.t = other.t;
  if (rect.r > other.r) rect.r = other.r;
  if (rect.b > other.b) rect.b = other.b;
  return rect.l < rect.r && rect.t < rect.b;
}

// A NaN edge in rect fails each comparison, so it stays there and the result is false.
bool IntersectFloatLTRB(TFloatRect& rect, const TFloatRect& other) {
  if (rect.l < other.l) rect.l = other.l;
  if (rect.t < other.t) rect.t = other.t;
  if (rect.r > other.r) rect.r = other.r;
  if (rect.b > other.b) rect.b = other.b;
  return rect.l < rect.r && rect.t < rect.b;
}

bool ClipLTRBToSize(TRectLTRB& rect, const TRasterSize& size) {
  return IntersectLTRB(rect, {0, 0, size.Width, size.Height});
}

bool IntersectXYWH(TRectXYWH& rect, const TRectLTRB& area) {
  TRectLTRB r;
  XYWHToLTRB(rect, r);
  const bool ok = IntersectLTRB(r, area);
  // Written back even when nothing overlaps; the width or height can then be zero or negative.
  LTRBToXYWH(r, rect);
  return ok;
}

// Finds the column extent of a four-sided shape within the rows top to bottom. The corners must be
// listed in order around the shape, as each one is joined to the next and the last to the first.
// If no part lies in those rows, the result is false and lo and hi keep their values.
bool QuadColumnsInRows(const double* x, const double* y, double top, double bottom, double& lo, double& hi) {
  double l = HUGE_VAL, h = -HUGE_VAL;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) & 3;
    // The corners inside the rows, and where the sides cross their edges.
    if (y[i] >= top && y[i] <= bottom) l = std::min(l, x[i]), h = std::max(h, x[i]);
    for (const double edge : {top, bottom})
      if ((y[i] - edge) * (y[j] - edge) < 0) {
        // The negative product means the two ends lie strictly on opposite sides of the edge, so
        // the divisor is not zero. A side from (0, 0) to (10, 20) crosses row 5 at 0 + 10 × 5 / 20
        // = 2.5.
        const double at = x[i] + (x[j] - x[i]) * (edge - y[i]) / (y[j] - y[i]);
        l = std::min(l, at), h = std::max(h, at);
      }
  }
  if (!(l <= h)) return false;
  lo = l, hi = h;
  return true;
}

// Narrows the half-open range first to last to the steps k for which start + k × step lies in 0 to
// limit − 1. The range is empty afterwards if first is not below last.
void StepsInside(int64_t start, int64_t step, int64_t limit, int64_t& first, int64_t& last) {
  // Quotients rounded down (the divisor is positive).
  auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  int64_t lo, hi;  // the steps inside, lo <= k < hi
  if (step == 0) {
    // With no movement all steps share one position, so either the whole range stays or, through
    // lo = hi = 0, none of it.
    if (start >= 0 && start < limit) return;
    lo = hi = 0;
  } else if (step > 0) {
    // For start = −7, step = 3 and limit = 10, lo is 9 / 3 = 3 (position 2) and hi is 16 / 3 + 1 =
    // 6, as step 5 reaches 8 and step 6 would reach 11.
    lo = start >= 0 ? 0 : floorDiv(-start + step - 1, step);
    hi = start >= limit ? 0 : floorDiv(limit - 1 - start, step) + 1;
  } else {
    const int64_t t = -step;
    // Walking down from 12 by 5 with limit 10 gives lo = 2 / 5 + 1 = 1 (position 7) and hi = 12 /
    // 5 + 1 = 3, since step 3 would reach −3.
    lo = start < limit ? 0 : floorDiv(start - limit, t) + 1;
    hi = start < 0 ? 0 : floorDiv(start, t) + 1;
  }
  first = std::max(first, lo);
  last = std::min(last, hi);
}

bool ClipXYWHToSize(TRectXYWH& rect, const TRasterSize& size) {
  return IntersectXYWH(rect, {0, 0, size.Width, size.Height});
}

bool IntersectXYWHRects(TRectXYWH& rect, const TRectXYWH& other) {
  TRectLTRB area;
  XYWHToLTRB(other, area);
  return IntersectXYWH(rect, area);
}

// The size loses n on both sides and is not held at zero: a width of 5 with n = 3 becomes −1. A
// negative n enlarges the rectangle.
void InsetXYWH(TRectXYWH& rect, int32_t n) {
  rect.x = AddWrap(rect.x, n);
  rect.y = AddWrap(rect.y, n);
  rect.w = SubWrap(rect.w, MulWrap(2, n));
  rect.h = SubWrap(rect.h, MulWrap(2, n));
}

// Only the left and top edges move; taking n from the size keeps the right and bottom edges in
// place.
void InsetXYWHTopLeft(TRectXYWH& rect, int32_t n) {
  rect.x = AddWrap(rect.x, n);
  rect.y = AddWrap(rect.y, n);
  rect.w = SubWrap(rect.w, n);
  rect.h = SubWrap(rect.h, n);
}

void InflateLTRB(TRectLTRB& rect, int32_t n) {
  rect.l = SubWrap(rect.l, n);
  rect.t = SubWrap(rect.t, n);
  rect.r = AddWrap(rect.r, n);
  rect.b = AddWrap(rect.b, n);
}

void OffsetLTRB(TRectLTRB& rect, int32_t dx, int32_t dy) {
  rect.l = AddWrap(rect.l, dx);
  rect.r = AddWrap(rect.r, dx);
  rect.t = AddWrap(rect.t, dy);
  rect.b = AddWrap(rect.b, dy);
}

void OffsetXYWH(TRectXYWH& rect, int32_t dx, int32_t dy) {
  rect.x = AddWrap(rect.x, dx);
  rect.y = AddWrap(rect.y, dy);
}

// A point on or past the far edge sets that edge one beyond itself: columns 2 to 5 extended by 7
// get r = 8.
void ExtendLTRBByPoint(TRectLTRB& rect, const TPoint& p) {
  if (p.x < rect.l)
    rect.l = p.x;
  else if (p.x >= rect.r)
    rect.r = AddWrap(p.x, 1);
  if (p.y < rect.t)
    rect.t = p.y;
  else if (p.y >= rect.b)
    rect.b = AddWrap(p.y, 1);
}

void ExtendLTRBByRect(TRectLTRB& rect, const TRectLTRB& other) {
  // The exclusive edges become the last column and row inside, because ExtendLTRBByPoint adds the
  // 1 again.
  const int32_t r1 = SubWrap(other.r, 1), b1 = SubWrap(other.b, 1);
  ExtendLTRBByPoint(rect, {other.l, other.t});
  ExtendLTRBByPoint(rect, {r1, other.t});
  ExtendLTRBByPoint(rect, {other.l, b1});
  ExtendLTRBByPoint(rect, {r1, b1});
}

// Compares edges only, so an empty rectangle still counts: one at 0, 0 joined with columns 5 to 9
// gives 0 to 9.
void UnionLTRB(TRectLTRB& rect, const TRectLTRB& other) {
  if (other.l < rect.l) rect.l = other.l;
  if (other.t < rect.t) rect.t = other.t;
  if (other.r > rect.r) rect.r = other.r;
  if (other.b > rect.b) rect.b = other.b;
}

void MergeLTRB(TRectLTRB& rect, const TRectLTRB& other) { UnionLTRB(rect, other); }

void UnionXYWH(TRectXYWH& rect, const TRectXYWH& other) {
  TRectLTRB a, b;
  XYWHToLTRB(rect, a);
  XYWHToLTRB(other, b);
  ExtendLTRBByRect(a, b);
  LTRBToXYWH(a, rect);
}

// Splits outer minus inner into up to four pieces and returns their number; inner is expected to
// lie within outer. The top and bottom pieces take the full width and the side pieces only the
// rows of inner, so none overlap. For outer 0 to 10 and inner 3 to 6 on both axes the areas are
// 30, 9, 12 and 40, together 100 − 9.
int32_t SubtractLTRB(const TRectLTRB& inner, const TRectLTRB& outer, TRectLTRB rects[4]) {
  int32_t n = 0;
  if (outer.t < inner.t) rects[n++] = {outer.l, outer.t, outer.r, inner.t};
  if (outer.l < inner.l) rects[n++] = {outer.l, inner.t, inner.l, inner.b};
  if (inner.r < outer.r) rects[n++] = {inner.r, inner.t, outer.r, inner.b};
  if (inner.b < outer.b) rects[n++] = {outer.l, inner.b, outer.r, outer.b};
  return n;
}

// Axes that overlap or touch add nothing. Gaps of 3 columns and 4 rows give 9 + 16 = 25. The
// differences are taken in 64 bits because two 32-bit edges can lie further apart than 32 bits
// hold.
int64_t RectGapSquared(const TRectLTRB& a, const TRectLTRB& b) {
  int64_t dx = 0, dy = 0;
  if (a.r < b.l)
    dx = static_cast<int64_t>(b.l) - a.r;
  else if (b.r < a.l)
    dx = static_cast<int64_t>(a.l) - b.r;
  if (a.b < b.t)
    dy = static_cast<int64_t>(b.t) - a.b;
  else if (b.b < a.t)
    dy = static_cast<int64_t>(a.t) - b.b;
  return dx * dx + dy * dy;
}

int64_t LTRBArea(const TRectLTRB& rect) {
  return (static_cast<int64_t>(rect.r) - rect.l) * (static_cast<int64_t>(rect.b) - rect.t);
}

void ClearRect(TRectLTRB& rect) { rect = {}; }
void ClearRect(TRectXYWH& rect) { rect = {}; }

bool PointInLTRB(const TRectLTRB& rect, const TPoint& p) {
  return rect.l <= p.x && p.x < rect.r && rect.t <= p.y && p.y < rect.b;
}

bool PointInXYWH(const TRectXYWH& rect, const TPoint& p) {
  return rect.x <= p.x && static_cast<int64_t>(p.x) < static_cast<int64_t>(rect.x) + rect.w &&
         rect.y <= p.y && static_cast<int64_t>(p.y) < static_cast<int64_t>(rect.y) + rect.h;
}

bool PointAtLeast(const TPoint& p, const TPoint& q) { return p.x >= q.x && p.y >= q.y; }

// Touching the far edge is allowed: x = 6 with w = 4 fits a width of 10.
bool XYWHInsideSize(const TRectXYWH& rect, const TRasterSize& size) {
  return rect.x >= 0 && rect.y >= 0 && static_cast<int64_t>(rect.x) + rect.w <= size.Width &&
         static_cast<int64_t>(rect.y) + rect.h <= size.Height;
}

void ClampPointToSize(TPoint& p, const TRasterSize& size) {
  // The upper limit comes first so that an empty size ends at 0: a width of 0 gives −1 here, which
  // the next line raises.
  if (p.x >= size.Width) p.x = size.Width - 1;
  if (p.x < 0) p.x = 0;
  if (p.y >= size.Height) p.y = size.Height - 1;
  if (p.y < 0) p.y = 0;
}

// Also admits Width and Height themselves, as needed for positions on edges rather than on pixels.
void ClampPointToSizeInclusive(TPoint& p, const TRasterSize& size) {
  if (p.x > size.Width) p.x = size.Width;
  if (p.x < 0) p.x = 0;
  if (p.y > size.Height) p.y = size.Height;
  if (p.y < 0) p.y = 0;
}

namespace {
int32_t ClampAxis(int32_t v, int32_t start, int32_t length) {
  if (length <= 0) return start;
  if (v < start) return start;
  const int64_t end = static_cast<int64_t>(start) + length;
  // The cast cannot overflow: v is a 32-bit value at or above end, so end − 1 is below it.
  if (v >= end) return static_cast<int32_t>(end - 1);
  return v;
}
}  // namespace

void ClampPointToXYWH(TPoint& p, const TRectXYWH& area) {
  p.x = ClampAxis(p.x, area.x, area.w);
  p.y = ClampAxis(p.y, area.y, area.h);
}

bool MoveXYWHInside(TRectXYWH& rect, const TRectXYWH& area) {
  // An area too small on either axis leaves rect unchanged.
  if (area.w < rect.w || area.h < rect.h) return false;
  TPoint p{rect.x, rect.y};
  ClampPointToXYWH(p, {area.x, area.y, area.w - rect.w, area.h - rect.h});
  rect.x = p.x;
  rect.y = p.y;
  return true;
}

// Scales the image to the box with its proportions kept and centers it on the axis with room to
// spare. A 200 × 100 image in a 50 × 50 box gets h = 100 × 50 / 200 = 25 and y = 25 / 2 = 12.
bool FitSizeInBox(TRectXYWH& rect, const TRasterSize& box, const TRasterSize& image) {
  const float imageAspect = static_cast<float>(image.Width) / static_cast<float>(image.Height);
  const float boxAspect = static_cast<float>(box.Width) / static_cast<float>(box.Height);
  if (imageAspect == boxAspect) {
    rect = {0, 0, box.Width, box.Height};
  } else if (imageAspect > boxAspect) {
    const int64_t h = image.Width ? static_cast<int64_t>(image.Height) * box.Width / image.Width : 1;
    rect.w = box.Width;
    // Very flat images keep one row: 1000 × 1 in a width of 100 would otherwise round down to
    // height 0.
    rect.h = h < 1 ? 1 : static_cast<int32_t>(h);
    rect.x = 0;
    rect.y = (box.Height - rect.h) / 2;
  } else {
    const int64_t w = image.Height ? static_cast<int64_t>(image.Width) * box.Height / image.Height : 1;
    rect.h = box.Height;
    rect.w = w < 1 ? 1 : static_cast<int32_t>(w);
    rect.y = 0;
    rect.x = (box.Width - rect.w) / 2;
  }
  return true;
}

// An image that fits keeps its size and is only centered, so it is not enlarged; FitSizeInBox
// takes over once either side is too long.
bool CenterSizeInBox(TRectXYWH& rect, const TRasterSize& box, const TRasterSize& image) {
  if (box.Width >= image.Width && box.Height >= image.Height) {
    rect = {(box.Width - image.Width) / 2, (box.Height - image.Height) / 2, image.Width, image.Height};
    return true;
  }
  return FitSizeInBox(rect, box, image);
}

void MakeRange(TRange& range, int32_t a, int32_t b) {
  range.Low = a < b ? a : b;
  range.High = a < b ? b : a;
}

// Relies on Low <= High, which MakeRange establishes; both ends belong to the range.
void ExtendRange(TRange& range, int32_t v) {
  if (v < range.Low)
    range.Low = v;
  else if (v > range.High)
    range.High = v;
}

void MinMax3(int32_t& low, int32_t& high, int32_t v) {
  // The two inputs may arrive in the wrong order, so they are sorted into copies first: 9, 4 and v
  // = 12 give 4 and 12.
  int32_t lo = low < high ? low : high;
  int32_t hi = low < high ? high : low;
  if (v < lo) lo = v;
  if (v > hi) hi = v;
  low = lo;
  high = hi;
}

float RatioToFloat(const TRatio& ratio) {
  if (ratio.den == 0) return 32767.0f;
  return static_cast<float>(ratio.num) / static_cast<float>(ratio.den);
}

bool RatioIsWhole(const TRatio& ratio) {
  if (ratio.den == 0) return false;
  return static_cast<int64_t>(ratio.num) % ratio.den == 0;
}

int32_t FixedDiv(int32_t a, int32_t b) {
  // Division by zero gives the extreme value with the sign of a, and 0 / 0 gives 0.
  if (b == 0) return a == 0 ? 0 : (a > 0 ? INT32_MAX : INT32_MIN);
  // The quotient of two 16.16 values has lost their scale, so 65536 restores it: 3.0 / 2.0 becomes
  // 98304, which is 1.5.
  return RoundToInt(static_cast<double>(a) / b * 65536.0);
}

int32_t FixedSqrt(int32_t a) {
  if (a <= 0) return 0;
  return RoundToInt(std::sqrt(a / 65536.0) * 65536.0);
}

int32_t FixedHypot(int32_t a, int32_t b) {
  const double x = a / 65536.0, y = b / 65536.0;
  // Working in double keeps the squares from overflowing; 3.0 and 4.0 give 5.0, stored as 327680.
  return RoundToInt(std::sqrt(x * x + y * y) * 65536.0);
}

void FillBytes(void* buffer, uint8_t value, int64_t count) {
  if (count <= 0) return;
  std::memset(buffer, value, static_cast<size_t>(count));
}

bool AllZeroBytes(const uint8_t* p, int64_t n) {
  // 32 bytes per step while they last.
  int64_t i = 0;
  for (; i + 32 <= n; i += 32) {
    uint64_t w[4];
    // Copying into w lets p have any alignment.
    std::memcpy(w, p + i, sizeof w);
    if ((w[0] | w[1] | w[2] | w[3]) != 0) return false;
  }
  for (; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

// count is in bytes. A remainder of one to three bytes is filled with the lowest byte of value: 10
// bytes of 0x11223344 are two whole words and then 0x44 twice.
void FillDWords(void* buffer, uint32_t value, int64_t count) {
  if (count <= 0) return;
  unsigned char* p = static_cast<unsigned char*>(buffer);
  const int64_t words = count / 4;
  for (int64_t i = 0; i < words; ++i) std::memcpy(p + i * 4, &value, 4);
  std::memset(p + words * 4, static_cast<int>(value & 0xFF), static_cast<size_t>(count % 4));
}

void FillDWordsLoop(void* buffer, uint32_t value, int64_t count) { FillDWords(buffer, value, count); }

void FillBytesByDWords(void* buffer, uint8_t value, int64_t count) {
  // The product repeats the byte in all four places, 0xAB becoming 0xABABABAB, so the remainder
  // gets the right byte too.
  FillDWords(buffer, value * 0x01010101u, count);
}

// Copies upward one byte at a time, which makes overlap well defined: a destination one byte after
// the source spreads the first byte over the whole range. CopyBytes needs separate ranges.
void MoveBytes(void* destination, const void* source, int64_t count) {
  if (count <= 0) return;
  unsigned char* d = static_cast<unsigned char*>(destination);
  const unsigned char* s = static_cast<const unsigned char*>(source);
  for (int64_t i = 0; i < count; ++i) d[i] = s[i];
}

void CopyBytes(void* destination, const void* source, int64_t count) {
  if (count <= 0) return;
  std::memcpy(destination, source, static_cast<size_t>(count));
}

void CopyBlock(void* destination, const void* source, int64_t count) {
  CopyBytes(destination, source, count);
}

int32_t CompareBytes(const void* a, const void* b, int64_t count) {
  if (count <= 0) return 0;
  const int c = std::memcmp(a, b, static_cast<size_t>(count));
  // memcmp() promises only a sign, so it is reduced to −1, 0 or 1.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void ReverseBytes(void* buffer, int64_t count) {
  if (count <= 1) return;
  unsigned char* p = static_cast<unsigned char*>(buffer);
  // Stops when the indexes meet, leaving the middle byte of an odd count in place.
  for (int64_t i = 0, j = count - 1; i < j; ++i, --j) std::swap(p[i], p[j]);
}

void InitRandom(TRandomGen& gen, uint32_t seed, uint32_t low, uint32_t high) {
  gen.Seed = seed;
  gen.Low = low;
  gen.High = high;
  gen.Count = 0;
  // State starts from the seed, while Seed keeps the starting value.
  gen.State = seed;
}

void SwapBlocks(unsigned char* a, unsigned char* b, size_t size) {
  // Identical blocks need no work; blocks that overlap only in part would have bytes swapped more
  // than once.
  if (a == b) return;
  for (size_t i = 0; i < size; ++i) std::swap(a[i], b[i]);
}

}  // namespace kp
