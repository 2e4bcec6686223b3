/*
 * Rasterises round and elliptic nibs into coverage and normalised distance grids, in 16.16 fixed
 * point. The coverage routines go through NibCoverageLines, which finds the nib's box, reports the
 * origin and hands over one line at a time; the distance routines walk the rows themselves. For
 * each line the chord through the pixel centre is found, then a span routine fills its cells. An
 * ellipse must first go through SetupNibEllipse, whose coefficients the chord and distance
 * routines read. Nothing here clears a grid, so cells outside the nib keep what they held.
 */
#include "paint/nibspans.h"

#include <cmath>
#include <cstdlib>

namespace kp {

namespace {

constexpr int32_t kHalfPixel = 0x8000;
constexpr float kPi = 3.14159265358979f;

// Counts up from the floor for negative values too: −0.25 is −0x4000 and gives 0xC000, that is −1
// + 0.75.
inline int32_t Frac16(int32_t v) { return v & 0xFFFF; }
inline int32_t Narrow(int64_t v) { return static_cast<int32_t>(v); }

// A float in px as 16.16, truncated.
inline int32_t FixedFromFloat(float v) { return SaturateToInt32(static_cast<double>(v) * 65536.0); }

// Null when the grid holds no usable int32 cells; the grid routines then still report the origin
// but write nothing.
int32_t* GridCells(TDynGrid& grid) {
  if (!grid.Data || grid.ElemSize != static_cast<int32_t>(sizeof(int32_t)) || grid.Width <= 0 || grid.Height <= 0)
    return nullptr;
  return static_cast<int32_t*>(grid.Data);
}

// The offset of a pixel row's (or column's) centre from the nib centre, in
// 16.16.
inline int32_t CentreOffset(int32_t pixel, int32_t centre) {
  return Narrow(int64_t{pixel} * 65536 - centre + kHalfPixel);
}

// How much of pixel row (or column) j the nib box covers across it: the
// first row from the box's near edge, the last to its far edge, the rows
// between fully. A single row takes the first-row rule.
int32_t CrossCoverage(int32_t j, const TRange& range, int32_t nearEdge, int32_t farEdge) {
  // For a box from 1.25 to 3.5 the range is 1..3, and the shares are 0.75 for row 1, 1 for row 2
  // and 0.5 for row 3.
  if (j == range.Low) return Narrow((int64_t{range.Low} + 1) * 65536 - nearEdge);
  if (j == range.High) return Narrow(farEdge - int64_t{range.High} * 65536);
  return 0x10000;
}

// One line (pixel row or column) of a nib's coverage grid: its index k in
// the nib's lines, its first cell, the cells along it and their step, the
// index offset of the nib's first pixel along it, and how much of the line
// the nib box covers across it.
struct TNibLine {
  int32_t k;
  int32_t* out;
  int32_t length, step, firstIndex;
  int32_t cross;
};

// The coverage of a nib spanning (cx ± hx, cy ± hy), line by line: rows
// (byRows) or columns. origin gets the grid cell of the nib centre. A nib no
// more than half a pixel long along the lines is one half-covered line;
// otherwise span(line) fills each line of the nib that the grid holds.
template <typename Span>
void NibCoverageLines(TDynGrid& grid, int32_t cx, int32_t cy, int32_t hx, int32_t hy, bool byRows,
                      TPoint& origin, Span&& span) {
  TRange rows, columns;
  TRectLTRB box;
  NibBounds(cx, cy, hx, rows, columns, box, hy);
  const TRange& lines = byRows ? rows : columns;
  const TRange& along = byRows ? columns : rows;
  const int32_t centreAlong = byRows ? cx : cy, centreAcross = byRows ? cy : cx;
  const int32_t halfAlong = byRows ? hx : hy;
  int32_t& originAlong = byRows ? origin.x : origin.y;
  int32_t& originAcross = byRows ? origin.y : origin.x;
  // The box's first pixel is cell 0: a centre at 5.25 with half-length 2 starts at pixel 3 and
  // gives 5 − 3 = 2.
  originAlong = FixedFloor(centreAlong) - along.Low;
  int32_t* cells = GridCells(grid);
  const int32_t length = byRows ? grid.Width : grid.Height;
  const int32_t step = byRows ? 1 : grid.Width;
  if (halfAlong <= 0x7FFF) {
    originAcross = 0;
    if (cells)
      SpanCoverage(SubWrap(centreAlong, halfAlong), AddWrap(centreAlong, halfAlong), kHalfPixel, length,
                   step, cells);
    return;
  }
  originAcross = FixedFloor(centreAcross) - lines.Low;
  if (!cells) return;
  const int32_t lineCount = byRows ? grid.Height : grid.Width;
  const int64_t lineStep = byRows ? grid.Width : 1;
  const int32_t nearEdge = byRows ? box.t : box.l, farEdge = byRows ? box.b : box.r;
  for (int32_t k = lines.Low; k <= lines.High; ++k) {
    const int64_t index = int64_t{k} - lines.Low;
    if (index >= lineCount) break;
    span(TNibLine{k, cells + index * lineStep, length, step, -along.Low,
                  CrossCoverage(k, lines, nearEdge, farEdge)});
  }
}

}  // namespace

// Radius and aspect must not be 0, since both are divided by. Radius 4, aspect 50 and rotation 0
// give Minor 2, A = 4, B = 0, C = 16, D = 64 and Delta = 256, so HalfX = sqrt(4 × 16 × 64 / 256) =
// 4 and HalfY = sqrt(4 × 4 × 64 / 256) = 2.
void SetupNibEllipse(TNibEllipse& e, float radius, float aspectPercent, float rotationDegrees) {
  e.Radius = radius;
  e.K = aspectPercent / 100.0f;
  e.InvK = 100.0f / aspectPercent;
  e.Minor = radius * e.K;
  e.Radians = rotationDegrees * kPi / 180.0f;
  e.Sin = std::sin(e.Radians);
  e.Cos = std::cos(e.Radians);
  const float a2 = e.Radius * e.Radius, b2 = e.Minor * e.Minor;
  const float s2 = e.Sin * e.Sin, c2 = e.Cos * e.Cos;
  e.A = s2 * a2 + c2 * b2;
  e.B = 2.0f * e.Cos * e.Sin * (a2 - b2);
  e.C = c2 * a2 + s2 * b2;
  e.D = a2 * b2;
  e.Delta = 4.0f * e.A * e.C - e.B * e.B;
  if (e.Delta > 0) {
    e.HalfX = std::sqrt(4.0f * e.C * e.D / e.Delta);
    e.HalfY = std::sqrt(4.0f * e.A * e.D / e.Delta);
  } else {
    // Only a degenerate ellipse gets here; its bounding circle keeps the
    // box finite.
    e.HalfX = e.HalfY = radius;
  }
  e.InvRadius = 1.0f / radius;
}

// ---- coverage ----------------------------------------------------------------------------------

int32_t SpanCoverage(int32_t left, int32_t right, int32_t value, int32_t maxCells, int32_t step,
                     int32_t* out) {
  // A span from 1.25 to 3.5 starts in pixel 1 and touches 4 − 1 = 3 cells, which get 0.75, 1 and
  // 0.5 times value. A span within one pixel gets its length times value.
  if (maxCells <= 0) return 0;
  const int32_t f = FixedFloor(left);
  const int64_t cells = int64_t{FixedCeil(right)} - f;
  if (cells <= 1) {
    out[0] = FixedMul(SubWrap(right, left), value);
    return 1;
  }
  out[0] = FixedMul(Narrow((int64_t{f} + 1) * 65536 - left), value);
  int32_t written = 1;
  for (; written < cells - 1 && written < maxCells; ++written) out[int64_t{written} * step] = value;
  if (written < maxCells) {
    // The covered part of the last pixel.
    out[int64_t{written} * step] = FixedMul(Narrow(right - (int64_t{FixedRoundUp(right)} - 65536)), value);
    ++written;
  }
  return written;
}

// q is the squared half-chord: radius 2.5 and a row 1.5 from the centre leave 6.25 − 2.25 = 4, a
// half-chord of 2. A span whose first cell lies outside the line is dropped whole; one that starts
// inside is cut at the line's end, because maxCells is reduced by index.
int32_t CircleRowSpan(int32_t cx, int32_t value, int32_t* out, int32_t maxCells, int32_t step,
                      int32_t firstIndex, float q) {
  const int32_t half = RoundToInt(std::sqrt(q) * 65536.0f);
  const int32_t left = SubWrap(cx, half);
  const int64_t index = int64_t{firstIndex} + FixedFloor(left);
  if (index < 0 || index >= maxCells) return 0;
  return SpanCoverage(left, AddWrap(cx, half), value, Narrow(maxCells - index), step, out + index * step);
}

void NibBounds(int32_t cx, int32_t cy, int32_t rx, TRange& rows, TRange& columns, TRectLTRB& box,
               int32_t ry) {
  box = {SubWrap(cx, rx), SubWrap(cy, ry), AddWrap(cx, rx), AddWrap(cy, ry)};
  // The − 1 after rounding up keeps out a pixel that begins exactly at the edge: a right edge of
  // 7.0 ends in column 6, one of 7.25 in column 7.
  columns = {FixedFloor(box.l), FixedCeil(box.r) - 1};
  rows = {FixedFloor(box.t), FixedCeil(box.b) - 1};
}

void RoundCoverageRows(TDynGrid& grid, int32_t cx, TPoint& origin, int32_t r, int32_t cy) {
  const float radius = r / 65536.0f;
  NibCoverageLines(grid, cx, cy, r, r, true, origin, [&](const TNibLine& line) {
    const float t = static_cast<float>(CentreOffset(line.k, cy)) / 65536.0f;
    // A row the box touches but whose centre lies outside the circle gets nothing. Passing
    // line.cross as the span's value makes a cell's coverage its share along the row times its
    // share across.
    const float q = radius * radius - t * t;
    if (q > 0) CircleRowSpan(cx, line.cross, line.out, line.length, line.step, line.firstIndex, q);
  });
}

// The row form with the axes exchanged: the offset is taken from cx and the chord lies about cy.
// line.step is the grid width, which makes CircleRowSpan write down a column.
void RoundCoverageColumns(TDynGrid& grid, int32_t cx, TPoint& origin, int32_t r, int32_t cy) {
  const float radius = r / 65536.0f;
  NibCoverageLines(grid, cx, cy, r, r, false, origin, [&](const TNibLine& line) {
    const float t = static_cast<float>(CentreOffset(line.k, cx)) / 65536.0f;
    const float q = radius * radius - t * t;
    if (q > 0) CircleRowSpan(cy, line.cross, line.out, line.length, line.step, line.firstIndex, q);
  });
}

// ---- distances ---------------------------------------------------------------------------------

int32_t DistanceValue(int32_t dx, float scale, float q) {
  // dx runs along the line and q is the squared offset across it in px², so the root is the
  // straight distance from the centre.
  const float d = dx / 65536.0f;
  return RoundToInt(std::sqrt(d * d + q) * scale * 65536.0f);
}

// With the centre at 2.25 and a span from 1.25 to 3.25 the cells are measured at 1.625, 2.5 and
// 3.125, that is 0.625, 0.25 and 0.875 px from the centre when q is 0.
int32_t DistanceSpan(int32_t centre, int32_t left, int32_t right, int32_t maxCells, int32_t step,
                     int32_t* out, float scale, float q) {
  if (maxCells <= 0) return 0;
  const int32_t f = FixedFloor(left);
  const int64_t cells = int64_t{FixedCeil(right)} - f;
  if (cells <= 1) {
    out[0] = DistanceValue(Narrow(left + (int64_t{right} - left) / 2 - centre), scale, q);
    return 1;
  }
  // The first cell at the middle of its covered part, the following ones at
  // their centres, the last at the middle of its covered part.
  const int64_t firstEdge = (int64_t{f} + 1) * 65536;
  out[0] = DistanceValue(Narrow(left + (firstEdge - left) / 2 - centre), scale, q);
  int32_t written = 1;
  int64_t position = firstEdge + kHalfPixel;
  for (; written < cells - 1 && written < maxCells; ++written, position += 65536)
    out[int64_t{written} * step] = DistanceValue(Narrow(position - centre), scale, q);
  if (written < maxCells) {
    const int64_t lastEdge = int64_t{FixedRoundUp(right)} - 65536;
    out[int64_t{written} * step] = DistanceValue(Narrow(lastEdge + (right - lastEdge) / 2 - centre), scale, q);
    ++written;
  }
  return written;
}

// h sets the length of the chord, while q, the row's squared offset, enters the distances. The
// first cell is found as in CircleRowSpan, so a chord starts in the same cell in both grids.
int32_t CircleRowDistances(int32_t cx, int32_t* out, int32_t firstIndex, int32_t maxCells, int32_t step,
                           float scale, float q, float h) {
  const int32_t half = RoundToInt(std::sqrt(h) * 65536.0f);
  const int32_t left = SubWrap(cx, half);
  const int64_t index = int64_t{firstIndex} + FixedFloor(left);
  if (index < 0 || index >= maxCells) return 0;
  return DistanceSpan(cx, left, AddWrap(cx, half), Narrow(maxCells - index), step, out + index * step, scale,
                      q);
}

void RoundDistances(TDynGrid& grid, int32_t cx, TPoint& origin, bool rowFlag, int32_t r, int32_t cy) {
  TRange rows, columns;
  TRectLTRB box;
  NibBounds(cx, cy, r, rows, columns, box, r);
  const float radius = r / 65536.0f;
  // Puts the nib's edge at 1.0; r must not be 0.
  const float scale = 1.0f / radius;
  int32_t* cells = GridCells(grid);
  // The threshold and the origins match NibCoverageLines, so a round nib's two grids line up when
  // rowFlag agrees with the coverage form used. Above the threshold rows are walked whatever
  // rowFlag says.
  if (r > 0x7FFF) {
    origin = {FixedFloor(cx) - columns.Low, FixedFloor(cy) - rows.Low};
    if (!cells) return;
    for (int32_t j = rows.Low; j <= rows.High; ++j) {
      const int64_t index = int64_t{j} - rows.Low;
      if (index >= grid.Height) break;
      const float t = static_cast<float>(CentreOffset(j, cy)) / 65536.0f;
      const float q = t * t;
      const float h = radius * radius - q;
      if (h > 0) CircleRowDistances(cx, cells + index * grid.Width, -columns.Low, grid.Width, 1, scale, q, h);
    }
  } else if (rowFlag) {
    origin = {FixedFloor(cx) - columns.Low, 0};
    if (cells) DistanceSpan(cx, SubWrap(cx, r), AddWrap(cx, r), grid.Width, 1, cells, scale, 0.0f);
  } else {
    origin = {0, FixedFloor(cy) - rows.Low};
    if (cells) DistanceSpan(cy, SubWrap(cy, r), AddWrap(cy, r), grid.Height, grid.Width, cells, scale, 0.0f);
  }
}

// ---- ellipses ----------------------------------------------------------------------------------

bool EllipseChord(int32_t offset, const TNibEllipse& e, int32_t& left, int32_t& right, float scale, float p) {
  const float t = offset / 65536.0f;
  // Solves A x² + B t x + C t² = D for x: the discriminant reduces to 4AD − t² × Delta, and scale
  // is the 1 / 2A of the quadratic formula. For radius 4, aspect 50, rotation 0 and t = 0 it is 4
  // × 4 × 64 = 1024, the root is 32 and the chord ±32 / 8 = ±4.
  const float delta = -t * t * e.Delta + 4.0f * p * e.D;
  if (!(delta >= 0)) return false;
  const float root = std::sqrt(delta);
  left = RoundToInt((-t * e.B - root) * scale * 65536.0f);
  right = RoundToInt((-t * e.B + root) * scale * 65536.0f);
  return true;
}

int32_t EllipseRowSpan(int32_t cx, int32_t left, int32_t right, int32_t maxCells, int32_t step,
                       int32_t firstIndex, int32_t* out, int32_t value) {
  // Both ends are needed here, unlike in CircleRowSpan, because the chord of a rotated ellipse
  // need not be symmetric about the centre.
  const int32_t start = AddWrap(cx, left);
  const int64_t index = int64_t{firstIndex} + FixedFloor(start);
  if (index < 0 || index >= maxCells) return 0;
  return SpanCoverage(start, AddWrap(cx, right), value, Narrow(maxCells - index), step, out + index * step);
}

void EllipseCoverageRows(TDynGrid& grid, int32_t cx, TPoint& origin, const TNibEllipse& e, int32_t cy) {
  const int32_t hx = FixedFromFloat(e.HalfX), hy = FixedFromFloat(e.HalfY);
  const float scale = 1.0f / (2.0f * e.A);
  NibCoverageLines(grid, cx, cy, hx, hy, true, origin, [&](const TNibLine& line) {
    const int32_t t = CentreOffset(line.k, cy);
    int32_t left, right;
    if (std::abs(int64_t{t}) < hy && EllipseChord(t, e, left, right, scale, e.A))
      EllipseRowSpan(cx, left, right, line.length, line.step, line.firstIndex, line.out, line.cross);
  });
}

// Exchanging x and y in the ellipse's equation swaps A and C and leaves B and Delta alone, so
// EllipseChord serves for columns with C in place of A, and hx bounds the offset.
void EllipseCoverageColumns(TDynGrid& grid, int32_t cx, TPoint& origin, const TNibEllipse& e, int32_t cy) {
  const int32_t hx = FixedFromFloat(e.HalfX), hy = FixedFromFloat(e.HalfY);
  const float scale = 1.0f / (2.0f * e.C);
  NibCoverageLines(grid, cx, cy, hx, hy, false, origin, [&](const TNibLine& line) {
    const int32_t t = CentreOffset(line.k, cx);
    int32_t top, bottom;
    if (std::abs(int64_t{t}) < hx && EllipseChord(t, e, top, bottom, scale, e.C))
      EllipseRowSpan(cy, top, bottom, line.length, line.step, line.firstIndex, line.out, line.cross);
  });
}

int32_t EllipseDistance(int32_t dx, int32_t dy, const TNibEllipse& e) {
  const float x = dx / 65536.0f, y = dy / 65536.0f;
  // Turns the offset into the ellipse's own axes and stretches the minor one by 1 / K, which makes
  // the outline a circle. With radius 4, K 0.5 and no rotation, the offset (0, 1) gives v = 2 and
  // a distance of 2 / 4 = 0.5.
  const float u = x * e.Cos - y * e.Sin;
  const float v = (x * e.Sin + y * e.Cos) / e.K;
  const int32_t d = RoundToInt(std::sqrt(u * u + v * v) / e.Radius * 65536.0f);
  // A sample in a partly covered edge pixel can lie past the outline; the cap holds it at 1.0.
  return d < 0x10000 ? d : 0x10000;
}

int32_t EllipseDistanceSpan(int32_t a, int32_t b, int32_t t, int32_t maxCells, int32_t step, int32_t* out,
                            const TNibEllipse& e) {
  if (maxCells <= 0) return 0;
  const int32_t lo = FixedFloor(a);
  const int64_t cells = int64_t{FixedCeil(b)} - lo;
  if (cells <= 1) {
    // Measured at half the span's length from the centre.
    out[0] = EllipseDistance(Narrow((int64_t{b} - a) / 2), t, e);
    return 1;
  }
  const int64_t firstEdge = (int64_t{lo} + 1) * 65536;
  out[0] = EllipseDistance(Narrow(a + (firstEdge - a) / 2), t, e);
  int32_t written = 1;
  int64_t position = firstEdge + kHalfPixel;
  for (; written < maxCells && cells - written > 1; ++written, position += 65536)
    out[int64_t{written} * step] = EllipseDistance(Narrow(position), t, e);
  if (written < maxCells && cells - written >= 1) {
    // position − kHalfPixel is the last cell's near edge, and the bracket is the covered length,
    // halved to reach its middle: b = 2.25 covers 0.25 and is measured at 2.125.
    const int64_t last = position - kHalfPixel + (int64_t{b} - FixedRoundUp(b) + 0x10000) / 2;
    out[int64_t{written} * step] = EllipseDistance(Narrow(last), t, e);
    ++written;
  }
  return written;
}

int32_t EllipseRowDistances(int32_t cx, int32_t t, int32_t left, int32_t maxCells, int32_t step,
                            int32_t firstIndex, int32_t* out, const TNibEllipse& e, int32_t right) {
  const int32_t start = AddWrap(cx, left);
  const int32_t g = FixedFloor(start);
  const int64_t index = int64_t{firstIndex} + g;
  if (index < 0 || index >= maxCells) return 0;
  // Taking off the fraction moves the start back to its pixel's left edge: with cx 5.25 and left
  // −2 the chord starts at 3.25, so −2.25 is passed, which is pixel 3 relative to the centre.
  return EllipseDistanceSpan(SubWrap(left, Frac16(start)), right, t, Narrow(maxCells - index), step,
                             out + index * step, e);
}

void EllipseDistances(TDynGrid& grid, int32_t cx, TPoint& origin, bool rowFlag, const TNibEllipse& e,
                      int32_t cy) {
  const int32_t hx = FixedFromFloat(e.HalfX), hy = FixedFromFloat(e.HalfY);
  TRange rows, columns;
  TRectLTRB box;
  NibBounds(cx, cy, hx, rows, columns, box, hy);
  int32_t* cells = GridCells(grid);
  if (hx > 0x7FFF) {
    origin = {FixedFloor(cx) - columns.Low, FixedFloor(cy) - rows.Low};
    if (!cells) return;
    const float scale = 1.0f / (2.0f * e.A);
    for (int32_t j = rows.Low; j <= rows.High; ++j) {
      const int64_t index = int64_t{j} - rows.Low;
      if (index >= grid.Height) break;
      const int32_t t = CentreOffset(j, cy);
      int32_t left, right;
      if (std::abs(int64_t{t}) < hy && EllipseChord(t, e, left, right, scale, e.A))
        EllipseRowDistances(cx, t, left, grid.Width, 1, -columns.Low, cells + index * grid.Width, e, right);
    }
  } else if (rowFlag) {
    // Both thin forms measure along hx.
    origin = {FixedFloor(cx) - columns.Low, 0};
    // Distances are divided by the full radius, so where hx is shorter than the radius the span's
    // ends stay below 1.0.
    if (cells) DistanceSpan(cx, SubWrap(cx, hx), AddWrap(cx, hx), grid.Width, 1, cells, e.InvRadius, 0.0f);
  } else {
    origin = {0, FixedFloor(cy) - rows.Low};
    if (cells)
      DistanceSpan(cy, SubWrap(cy, hx), AddWrap(cy, hx), grid.Height, grid.Width, cells, e.InvRadius, 0.0f);
  }
}

}  // namespace kp
