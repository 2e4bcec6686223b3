/*
 * Fills rectangles, ellipses and polygons as antialiased horizontal spans, through the stroke's
 * plot procedures, into a target of four bytes per pixel or a one-byte channel. A setup call
 * (SetRect or SetPoints) checks the input, clips the shape to the layer and allocates buffers;
 * Fill then walks the rows, stores each span's ends, edge slopes and row coverage in members, and
 * DrawSpan turns those into one alpha per pixel. The free ellipse functions supply the outline
 * points and can be used without a filler. Without a successful setup, Fill draws nothing and
 * returns 0.
 */
#include "paint/shapefill.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "paint/drawing_context.h"
#include "paint/stroke.h"
#include "raster/blockvmtc.h"

namespace kp {

namespace {

bool Finite(float v) { return std::isfinite(v); }
bool FinitePoint(const TFloatPoint& p) { return Finite(p.x) && Finite(p.y); }

// A float to int32 that is already known to lie in range, or saturates.
int32_t FloorInt(double v) { return FloorToInt(v); }
int32_t CeilInt(double v) { return CeilToInt(v); }

// The ramp step of an edge: the share of a pixel the edge crosses per
// pixel of run; 1000 for a vertical edge.
float RampStep(float slope) {
  // A slope is pixels of x per row, so an edge of slope 4 gives 0.25 and its ramp spreads over
  // four pixels. A result of 1 or more means that no ramp is needed, which is how
  // BuildSpanCoverage reads it; the 1000 also avoids dividing by zero.
  const float s = std::fabs(slope);
  return s == 0.0f ? 1000.0f : 1.0f / s;
}

// Coverage of ramp entry j of an edge with step c (f = j·c).
float RampCoverage(float f, float c) {
  // The ramp rises from f to e across the pixel, so the mean of the two is its coverage. Where it
  // passes 1 inside the pixel, the triangle above 1 is taken off. With c = 0.4 the entries are
  // 0.2, 0.6 and, for f = 0.8 and e = 1.2, 1.0 - 0.04 / 0.8 = 0.95.
  const float e = f + c;
  float v = (f + e) / 2.0f;
  if (e > 1.0f) v -= (e - 1.0f) * (e - 1.0f) / (2.0f * c);
  return ClampFloat(v, 0.0f, 1.0f);
}

// trunc(v) for a coverage product 0..255 (NaN gives 0).
int32_t CoverageByte(float v) { return ClampInt(SaturateToInt32(v), 0, 255); }

}  // namespace

// ---- ellipse geometry ----

bool TFloatPointBuffer::Alloc(int64_t count) {
  // The old points are dropped before the new size is checked, so a refused or failed request
  // leaves an empty buffer. A count of 0 succeeds with no array at all.
  Items.reset();
  Capacity = 0;
  if (count < 0 || count > std::numeric_limits<int32_t>::max()) return false;
  if (count == 0) return true;
  Items = GuardedAllocArray<TFloatPoint>(static_cast<uint64_t>(count));
  if (!Items) return false;
  Capacity = static_cast<int32_t>(count);
  return true;
}

// Takes p0 and p1 as the ends of a diameter and p2 as a point of the outline, and derives the
// equation A·X² + 2B·X·Y + C·Y² = K relative to the centre. On failure g may be partly filled, but
// Valid stays false and the row functions then yield no points.
bool EllipseFromPoints(TEllipseGeom& g, const TFloatPoint& p0, const TFloatPoint& p1,
                       const TFloatPoint& p2) {
  g = TEllipseGeom{};
  g.P0 = p0;
  g.P1 = p1;
  g.P2 = p2;
  if (!FinitePoint(p0) || !FinitePoint(p1) || !FinitePoint(p2)) return false;
  // Doubles in between, so that the sums and squares of coordinates near
  // the float range neither overflow nor lose the small differences.
  const double cx = (double{p0.x} + p1.x) / 2, cy = (double{p0.y} + p1.y) / 2;
  const double ax = p0.x - cx, ay = p0.y - cy;
  const double bx = p2.x - cx, by = p2.y - cy;
  const double cross = ax * by - ay * bx;
  g.Center = {static_cast<float>(cx), static_cast<float>(cy)};
  g.HalfA = {static_cast<float>(ax), static_cast<float>(ay)};
  g.HalfAOpp = {static_cast<float>(p1.x - cx), static_cast<float>(p1.y - cy)};
  g.HalfB = {static_cast<float>(bx), static_cast<float>(by)};
  g.Cross = static_cast<float>(cross);
  // Coinciding diameter ends or a p2 on the line of the diameter enclose no area. Rejecting them
  // here also keeps ll above zero for the divisions below.
  if ((ax == 0 && ay == 0) || cross == 0) return false;

  // The longer half vector (b when they are equally long) is one semi-axis;
  // the other is perpendicular to it, long enough to put the shorter one's
  // end on the outline.
  const double aa = ax * ax + ay * ay, bb = bx * bx + by * by;
  const double lx = aa > bb ? ax : bx, ly = aa > bb ? ay : by;
  const double ll = aa > bb ? aa : bb;
  const double h = ax * bx + ay * by;
  // h·h/ll is the squared length of the shorter vector's projection on the longer one; solving the
  // ellipse equation at the shorter one's end gives the other semi-axis squared. For half vectors
  // (-4, 0) and (0, -2), cross is 8, h is 0, ll is 16 and ss is 64 / 16 = 4. A, B, C and K then
  // come to 4, 0, 16 and 64.
  const double ss = cross * cross / (ll - h * h / ll);
  const double ratio = ss / ll;
  const double A = ly * ly + lx * lx * ratio;
  const double B = lx * ly * (ratio - 1);
  const double C = lx * lx + ly * ly * ratio;
  const double K = ss * ll;
  g.LongSq = static_cast<float>(ll);
  g.ShortSq = static_cast<float>(ss);
  g.A = static_cast<float>(A);
  g.B = static_cast<float>(B);
  g.C = static_cast<float>(C);
  g.K = static_cast<float>(K);
  // M is formed from the rounded floats, the same values that EllipseRowPoints works with later.
  // Rounding can bring it to zero or below for a very thin ellipse, and the negated tests that
  // follow reject that as well as NaN.
  g.M = static_cast<float>(double{g.A} * g.C - double{g.B} * g.B);
  if (!(g.M > 0) || !(g.A > 0)) return false;
  g.E = static_cast<float>(std::sqrt(double{g.A} * g.K / g.M));
  g.Top = static_cast<float>(cy - g.E);
  g.Bottom = static_cast<float>(cy + g.E);
  const float values[] = {g.Center.x, g.Center.y, g.LongSq, g.ShortSq, g.A,   g.B,
                          g.C,        g.K,        g.M,      g.E,       g.Top, g.Bottom};
  for (float v : values)
    if (!Finite(v)) return false;
  // The rows are rounded outwards, so the first and the last one may lie just outside the outline
  // and have no points. Callers must allow for a count of 0 on them.
  g.FirstRow = FloorInt(g.Top);
  g.LastRow = CeilInt(g.Bottom);
  g.Valid = true;
  return true;
}

int32_t EllipseRowPoints(const TEllipseGeom& g, int32_t row, TFloatPoint points[2]) {
  if (!g.Valid || row < g.FirstRow || row > g.LastRow) return 0;
  // In doubles: A·K of an ellipse far out passes the float range.
  const float y = static_cast<float>(row);
  // Solves the outline equation for X at height d from the centre: X = (-B·d ± sqrt(A·K - d²·M)) /
  // A. With A = 4, B = 0, K = 64, M = 64 and d = 1, q is 192 and the points lie about 3.46 to
  // either side of the centre.
  const double d = double{y} - g.Center.y;
  double q = 0;
  // On the row exactly at the half height q stays 0, because the rounding in E could otherwise
  // push it below zero and lose the tangent point.
  if (std::fabs(d) != double{g.E}) q = double{g.A} * g.K - d * d * g.M;
  if (q < 0) return 0;
  const double r = std::sqrt(q);
  if (r != 0) {
    points[0] = {static_cast<float>(g.Center.x + (-d * g.B - r) / g.A), y};
    points[1] = {static_cast<float>(g.Center.x + (-d * g.B + r) / g.A), y};
    return 2;
  }
  points[0] = {static_cast<float>(g.Center.x - d * g.B / g.A), y};
  return 1;
}

bool BuildEllipseRows(const TEllipseGeom& g, TFloatPointBuffer& buffer, int32_t firstRow,
                      int32_t lastRow, int32_t& count) {
  count = 0;
  if (!g.Valid) return false;
  // The requested rows are cut to those of the ellipse, and an empty range succeeds with count 0.
  // The buffer is sized for two points per row, but points are stored without gaps, left before
  // right, so a reader must pair them by equal y and not by index.
  firstRow = std::max(firstRow, g.FirstRow);
  lastRow = std::min(lastRow, g.LastRow);
  const int64_t rows = lastRow >= firstRow ? int64_t{lastRow} - firstRow + 1 : 0;
  if (!buffer.Alloc(2 * rows)) return false;
  TFloatPoint* out = buffer.Data();
  // The 64-bit counter can step past a lastRow at the top of the int32 range without overflowing.
  for (int64_t row = firstRow; row <= lastRow; ++row) {
    TFloatPoint points[2];
    const int32_t n = EllipseRowPoints(g, static_cast<int32_t>(row), points);
    for (int32_t i = 0; i < n; ++i) out[count++] = points[i];
  }
  return true;
}

bool BuildEllipse(TEllipseGeom& geometry, TFloatPointBuffer& buffer, const TFloatPoint& p0,
                  const TFloatPoint& p1, const TFloatPoint& p2, int32_t& count) {
  count = 0;
  if (!EllipseFromPoints(geometry, p0, p1, p2)) return false;
  return BuildEllipseRows(geometry, buffer, geometry.FirstRow, geometry.LastRow, count);
}

bool BuildEllipseOutline(TFloatPointBuffer& buffer, const TFloatPoint& p0, const TFloatPoint& p1,
                         const TFloatPoint& p2, int32_t& count) {
  TEllipseGeom geometry;
  return BuildEllipse(geometry, buffer, p0, p1, p2, count);
}

bool EllipseOutlineToPolygon(TFloatPointBuffer& buffer, int32_t& count) {
  const int32_t n = std::clamp(count, 0, buffer.Capacity);
  const TFloatPoint* in = buffer.Data();
  TFloatPointBuffer out;
  // One entry beyond the input leaves room for the closing point. Two paired rows L0 R0 L1 R1
  // become L0 L1 R1 R0 L0, five points from four.
  if (!out.Alloc(int64_t{n} + 1)) return false;
  TFloatPoint* o = out.Data();
  int32_t emitted = 0;
  auto paired = [in](int32_t a, int32_t b) { return in[a].y == in[b].y; };
  // Down the left side: each row's first point.
  for (int32_t i = 0; i < n;) {
    o[emitted++] = in[i];
    i += (i + 1 < n && paired(i, i + 1)) ? 2 : 1;
  }
  // Up the right side; a single point on the last row was emitted already.
  int32_t i = n - 1;
  if (i >= 1 && !paired(i - 1, i)) --i;
  while (i > 0) {
    o[emitted++] = in[i];
    i -= paired(i - 1, i) ? 2 : 1;
  }
  // Close on the first row's left point when that row is a pair.
  if (n >= 2 && paired(0, 1)) o[emitted++] = in[0];
  // The result replaces the input at the very end, so a failed allocation leaves both buffer and
  // count as they were.
  buffer = std::move(out);
  count = emitted;
  return true;
}

bool EllipseOutlineXRange(const TEllipseGeom& g, float& minX, float& maxX) {
  minX = maxX = 0;
  if (!g.Valid) return false;
  // The outline's leftmost and rightmost points lie at Y = ∓B·X/C with
  // X² = K·C / M; along integer rows the extremes are on the rows next to
  // them.
  const double yOff = std::fabs(double{g.B}) * std::sqrt(double{g.K} / (double{g.C} * g.M));
  bool any = false;
  for (double side : {-yOff, yOff}) {
    const double y = g.Center.y + side;
    for (double row : {std::floor(y), std::ceil(y)}) {
      // Rounding next to the extremes can step outside the ellipse's rows. Clamping brings it
      // back, and keeps the cast to int32 in range.
      const double clamped = std::clamp(row, static_cast<double>(g.FirstRow), static_cast<double>(g.LastRow));
      TFloatPoint points[2];
      const int32_t n = EllipseRowPoints(g, static_cast<int32_t>(clamped), points);
      for (int32_t i = 0; i < n; ++i) {
        if (!any || points[i].x < minX) minX = points[i].x;
        if (!any || points[i].x > maxX) maxX = points[i].x;
        any = true;
      }
    }
  }
  // A flat ellipse lying between two integer rows has no outline points: with its centre at 2.5
  // and a half height of 0.3, rows 2 and 3 both miss it. The range then collapses to the centre.
  if (!any) minX = maxX = g.Center.x;
  return true;
}

void FloorPoints(const TFloatPoint* points, TPoint* out, int32_t count) {
  for (int32_t i = 0; i < count; ++i) out[i] = {FloorInt(points[i].x), FloorInt(points[i].y)};
}

void MinMaxX(float& minX, float& maxX, const TFloatPoint* points, int32_t count) {
  // These zeros survive for an empty list only; otherwise the first point replaces both.
  minX = maxX = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (i == 0 || points[i].x < minX) minX = points[i].x;
    if (i == 0 || points[i].x > maxX) maxX = points[i].x;
  }
}

// ---- the span engine ----

CFillMngr::CFillMngr(IPaintDocument* document, TStroke& stroke)
    : document_(document),
      ownContext_(document ? nullptr : std::make_unique<TDrawingContext>()),
      context_(document ? &document->DrawingContext() : ownContext_.get()),
      stroke_(&stroke) {
  // Without a document the filler owns its context, and clip_ keeps its initial value when there
  // is no layer. ownContext_ must be declared before context_, since context_ is initialised from
  // it.
  const CBlockVMTC* layer = document ? document->LayerPixels(document->CurrentLayerIndex()) : nullptr;
  if (layer) clip_ = {0, 0, layer->Width(), layer->Height()};
  XYWHToLTRB(clip_, clipLTRB_);
  XYWHToFloatRect(clip_, clipFloat_);
  drawClip_ = clipLTRB_;
  context_->SelectPlotProcs(stroke, document);
}

bool CFillMngr::AllocSpanBuffer(int64_t width) {
  coverage_.reset();
  coverageCount_ = 0;
  if (width < 0) width = 0;
  coverage_ = GuardedAllocArray<float>(static_cast<uint64_t>(width) + 5);
  if (!coverage_) {
    // The flag lets a caller tell refused memory from a shape that was merely invalid or outside
    // the layer, as setup returns false for both.
    outOfMemory_ = true;
    return false;
  }
  coverageCount_ = width + 5;
  return true;
}

// Keeps the clipped float rectangle for the edges and its integer bounds for the buffer width. On
// failure bounds_ is left alone, which is why the setup methods clear it first.
bool CFillMngr::ClipShape(TFloatRect rect) {
  if (!IntersectFloatLTRB(rect, clipFloat_)) return false;
  shapeFloat_ = rect;
  FloatRectToBounds(rect, bounds_);
  return true;
}

bool CFillMngr::SetRect(const TFloatPoint& corner1, const TFloatPoint& corner2) {
  // Cleared before any check, so a failed call also disables the shape set earlier instead of
  // leaving it half replaced.
  prepared_ = false;
  outOfMemory_ = false;
  bounds_ = {};
  if (!FinitePoint(corner1) || !FinitePoint(corner2)) return false;
  TFloatRect rect;
  FloatRectFromPoints(rect, corner1, corner2);
  if (!ClipShape(rect) || !AllocSpanBuffer(bounds_.w)) return false;
  prepared_ = true;
  return true;
}

void CFillMngr::SetImageTarget() {
  channelTarget_ = false;
  // The procedures are chosen afresh from the stroke here, whereas SetChannelTarget keeps those of
  // the last selection.
  context_->SelectPlotProcs(*stroke_, document_);
}

void CFillMngr::SetChannelTarget(uint8_t value) {
  channelTarget_ = true;
  channelValue_ = value;
}

bool CFillMngr::BeginFill(CDibCore& target) {
  // target_ is set again only once every check has passed, and DrawSpan does nothing while it is
  // null. The pixel size must match the chosen mode: one byte for a channel, four for an image.
  target_ = nullptr;
  if (!prepared_ || !target.IsValid()) return false;
  if (target.BytesPerPixel() != (channelTarget_ ? 1 : 4)) return false;
  // Starts again from the layer's clip on each fill, so that a small target does not leave a
  // narrowed clip behind for a larger one.
  drawClip_ = clipLTRB_;
  if (!IntersectLTRB(drawClip_, {0, 0, target.Width, target.Height})) return false;
  XYWHToLTRB(bounds_, imageLimit_);
  target_ = &target;
  return true;
}

int32_t CFillMngr::Fill(CDibCore& target) {
  if (!BeginFill(target)) return 0;
  // A slope of 0.01 gives a ramp step of 100, so BuildSpanCoverage returns all ones. The soft
  // vertical edges of a rectangle come from the end factors of SpanPixels alone.
  leftSlope_ = rightSlope_ = 0.01f;
  const TFloatRect& r = shapeFloat_;
  const int32_t first = FloorInt(r.t), last = CeilInt(r.b) - 1;
  // The share of the boundary rows that the shape covers: a top at 2.25 gives row 2 a coverage of
  // 0.75, and a bottom at 5.5 gives row 5 a coverage of 0.5. A bottom at exactly 6 ends on row 5
  // with full coverage.
  const float firstCoverage = std::floor(r.t) + 1.0f - r.t;
  const float lastCoverage = 1.0f - (std::ceil(r.b) - r.b);
  int32_t rows = 0;
  for (int32_t row = first; row <= last; ++row) {
    const float coverage = row == first ? firstCoverage : (row == last ? lastCoverage : 1.0f);
    SetSpan(r.l, r.r, row, coverage);
    DrawSpan();
    ++rows;
  }
  return rows;
}

// Returns the shared coverage buffer with entry 0 belonging to pixel x0; the next call overwrites
// it. The pointer is null if no buffer was allocated.
const float* CFillMngr::BuildSpanCoverage(int32_t x0, int32_t count) {
  float* out = coverage_.get();
  if (!out) return nullptr;
  count = static_cast<int32_t>(std::min<int64_t>(count, coverageCount_));
  // Entry i of the whole span belongs to pixel floor(left) + i; it has
  // n = ceil(right) − floor(left) + 1 entries. The left ramp counts from its
  // first entry, the right one back from its last (and is written last).
  // Only the entries of the pixels asked for are computed, so a span that
  // reaches far outside the layer costs what its part inside costs.
  const double first = std::floor(double{spanLeft_});
  const double n = std::ceil(double{spanRight_}) - first + 1;
  const float cl = RampStep(leftSlope_), cr = RampStep(rightSlope_);
  if (!(cl < 1.0f) && !(cr < 1.0f)) {
    std::fill(out, out + count, 1.0f);
    return out;
  }
  for (int32_t k = 0; k < count; ++k) {
    const double i = static_cast<double>(x0) + k - first;
    float v = 1.0f;
    if (cl < 1.0f && i >= 0 && i < n) {
      const float f = static_cast<float>(i) * cl;
      if (f < 1.0f) v = RampCoverage(f, cl);
    }
    // The last entry belongs to pixel ceil(right), one beyond the last pixel drawn. For a span
    // from 10 to 20, n is 11 and pixel 19 has i = 9 and therefore j = 1.
    const double j = n - 1 - i;
    if (cr < 1.0f && j >= 0 && j < n) {
      const float f = static_cast<float>(j) * cr;
      if (f < 1.0f) v = RampCoverage(f, cr);
    }
    out[k] = v;
  }
  return out;
}

bool CFillMngr::SpanPixels(int32_t& x0, int32_t& x1, float& leftEnd, float& rightEnd) const {
  // The comparisons here and below are written so that NaN fails them too, which matters because
  // the span ends are cast to int32 further down.
  if (!(rowCoverage_ > 0.0f)) return false;
  if (spanRow_ < drawClip_.t || spanRow_ >= drawClip_.b) return false;
  const double first = std::floor(double{spanLeft_});
  const double end = std::ceil(double{spanRight_});
  if (!(end > drawClip_.l) || !(first < drawClip_.r)) return false;
  // The end factors are the covered parts of the outermost pixels: a left end at 3.25 gives 0.75
  // and a right end at 7.5 gives 0.5. An end cut off by the clip gets 1 instead, as the shape goes
  // on beyond it. x1 is exclusive.
  leftEnd = 1.0f - (spanLeft_ - std::floor(spanLeft_));
  rightEnd = 1.0f - (std::ceil(spanRight_) - spanRight_);
  if (first < drawClip_.l) {
    x0 = drawClip_.l;
    leftEnd = 1.0f;
  } else {
    x0 = static_cast<int32_t>(first);
  }
  if (end > drawClip_.r) {
    x1 = drawClip_.r;
    rightEnd = 1.0f;
  } else {
    x1 = static_cast<int32_t>(end);
  }
  // The buffer holds the widest clipped span (+ 5); a span can only pass it
  // by rounding, and then loses its last pixels rather than writing beyond.
  if (int64_t{x1} - x0 > coverageCount_) x1 = static_cast<int32_t>(x0 + coverageCount_);
  return x1 > x0;
}

void CFillMngr::DrawSpan() {
  if (!target_) return;
  if (channelTarget_)
    ChannelSpan();
  else
    ImageSpan();
}

void CFillMngr::ImageSpan() {
  int32_t x0, x1;
  float leftEnd, rightEnd;
  if (!SpanPixels(x0, x1, leftEnd, rightEnd)) return;
  const float* cover = BuildSpanCoverage(x0, x1 - x0);
  if (!cover) return;
  const float o = stroke_->GetEffectiveOpacity() * rowCoverage_;
  const uint32_t colour = stroke_->Color();
  const TDrawingContext& ctx = *context_;
  const ImagePixelProc plot = ctx.CurrentImagePixelProc();
  // The plain procedure only passes the pixel on to the write (the
  // lightness curve goes through the context, which holds its table).
  const ImageWriteRoutine write =
      plot == ImagePixelPlain && ctx.CurrentImageWrite() != LightnessCurvePixel ? ctx.CurrentImageWrite() : nullptr;
  const int32_t row = spanRow_;
  if (row < imageLimit_.t || row >= imageLimit_.b) return;
  // The limits go into separate variables because x0 and x1 must keep marking the true span: x0 is
  // the origin of cover, and the end factors belong to those two pixels.
  const int32_t first = std::max(x0, imageLimit_.l), end = std::min(x1, imageLimit_.r);
  if (first < end) target_->Touch({first, row, end - first, 1});
  // This is the address of column 0, so the loop can index it with absolute x.
  uint32_t* pixels = PixelAddress32(*target_, 0, row);
  for (int32_t x = first; x < end; ++x) {
    float c = cover[x - x0];
    if (x == x0)
      c *= leftEnd;
    else if (x == x1 - 1)
      c *= rightEnd;
    // Truncated, not rounded: opacity 0.5 with coverage 0.75 gives 95.6 and is stored as 95.
    const int32_t alpha = CoverageByte(o * c * 255.0f);
    if (write)
      write(pixels + x, colour, alpha);
    else
      plot(ctx, pixels + x, x, row, colour, alpha);
  }
}

void CFillMngr::ChannelSpan() {
  int32_t x0, x1;
  float leftEnd, rightEnd;
  if (!SpanPixels(x0, x1, leftEnd, rightEnd)) return;
  const float* cover = BuildSpanCoverage(x0, x1 - x0);
  if (!cover) return;
  const float o = stroke_->GetEffectiveOpacity() * rowCoverage_;
  // Inner pixels scale an already truncated byte, so they can come out one lower than a single
  // product would. With o = 0.5 and c = 0.95, 127 · 0.95 gives 120, while 127.5 · 0.95 would give
  // 121.
  const float inner = static_cast<float>(CoverageByte(o * 255.0f));
  const TDrawingContext& ctx = *context_;
  const ChannelPixelProc plot = ctx.CurrentChannelPixelProc();
  const int32_t row = spanRow_;
  uint8_t* bytes = PixelAddress8(*target_, 0, row);
  for (int32_t x = x0; x < x1; ++x) {
    const float c = cover[x - x0];
    int32_t alpha;
    if (x == x0)
      alpha = CoverageByte(o * c * leftEnd * 255.0f);
    else if (x == x1 - 1)
      alpha = CoverageByte(o * c * rightEnd * 255.0f);
    else
      alpha = CoverageByte(inner * c);
    plot(ctx, bytes + x, x, row, channelValue_, alpha);
  }
}

// ---- the ellipse ----

CEllipseFiller::CEllipseFiller(IPaintDocument* document, bool fullBounds, TStroke& stroke)
    : CFillMngr(document, stroke), fullBounds_(fullBounds) {}

bool CEllipseFiller::SetRect(const TFloatPoint& corner1, const TFloatPoint& corner2) {
  prepared_ = false;
  outOfMemory_ = false;
  bounds_ = {};
  outlineCount_ = 0;
  if (!FinitePoint(corner1) || !FinitePoint(corner2)) return false;
  TFloatRect r;
  FloatRectFromPoints(r, corner1, corner2);
  // The ellipse inscribed in the rectangle: a horizontal diameter and the
  // top middle.
  const float midY = static_cast<float>((double{r.t} + r.b) / 2);
  const float midX = static_cast<float>((double{r.l} + r.r) / 2);
  corners_[0] = {r.l, midY};
  corners_[1] = {r.r, midY};
  corners_[2] = {midX, r.t};
  if (!EllipseFromPoints(geometry_, corners_[0], corners_[1], corners_[2])) return false;
  if (!EllipseOutlineXRange(geometry_, minX_, maxX_)) return false;

  const TFloatRect shape{minX_, geometry_.Top, maxX_, geometry_.Bottom};
  FloatRectToBounds(shape, reference_);
  if (!ClipShape(shape)) return false;
  // reference_ is the box from which UpdateSlopes derives the edge slopes: the whole ellipse with
  // fullBounds_, otherwise just its part inside the layer.
  if (!fullBounds_) reference_ = bounds_;

  // The first and last rows with outline points, for the rows' vertical
  // coverage; then the points of the rows inside the layer only.
  TFloatPoint points[2];
  firstOutlineRow_ = geometry_.FirstRow;
  while (firstOutlineRow_ < geometry_.LastRow && EllipseRowPoints(geometry_, firstOutlineRow_, points) == 0)
    ++firstOutlineRow_;
  lastOutlineRow_ = geometry_.LastRow;
  while (lastOutlineRow_ > firstOutlineRow_ && EllipseRowPoints(geometry_, lastOutlineRow_, points) == 0)
    --lastOutlineRow_;
  // The rows are those of the layer: only memory can refuse them here.
  if (!BuildEllipseRows(geometry_, outline_, clipLTRB_.t, clipLTRB_.b - 1, outlineCount_)) {
    outOfMemory_ = true;
    return false;
  }
  if (!AllocSpanBuffer(bounds_.w)) return false;
  prepared_ = true;
  return true;
}

// Differentiates the ellipse inscribed in reference_ at this row. With a box 20 wide and 10 high,
// the row 2 below its top has d = -3, r = 4 and slope 10 · -3 / (5 · 4) = -1.5. RampStep drops the
// sign, so both edges get the same ramp.
void CEllipseFiller::UpdateSlopes(int32_t row) {
  const float hw = static_cast<float>(reference_.w) / 2.0f;
  const float hh = static_cast<float>(reference_.h) / 2.0f;
  const float d = static_cast<float>(int64_t{row} - reference_.y) - hh;
  const float q = hh * hh - d * d;
  // At the top of the box q is 0, and the small substitute avoids dividing by zero while still
  // giving a very flat edge with a long ramp.
  const float r = q > 0.0f ? std::sqrt(q) : 0.1f;
  float slope = hw * d / (hh * r);
  if (slope == 0.0f) slope = 0.1f;
  leftSlope_ = -slope;
  rightSlope_ = slope;
}

int32_t CEllipseFiller::Fill(CDibCore& target) {
  if (!BeginFill(target)) return 0;
  const TFloatPoint* p = outline_.Data();
  const float firstCoverage = std::floor(geometry_.Top) + 1.0f - geometry_.Top;
  const float lastCoverage = 1.0f - (std::ceil(geometry_.Bottom) - geometry_.Bottom);
  int32_t rows = 0;
  for (int32_t i = 0; i < outlineCount_;) {
    const float left = p[i].x;
    float right = left;
    const int32_t row = FloorInt(p[i].y);
    if (i + 1 < outlineCount_ && p[i + 1].y == p[i].y) {
      right = p[i + 1].x;
      i += 2;
    } else {
      i += 1;  // a tangent row: one point for both ends
    }
    // The outline rows are those of the whole ellipse. If the layer cuts off its top, the first
    // row drawn is therefore not the first outline row and keeps full coverage.
    const float coverage =
        row == firstOutlineRow_ ? firstCoverage : (row == lastOutlineRow_ ? lastCoverage : 1.0f);
    UpdateSlopes(row);
    SetSpan(left, right, row, coverage);
    DrawSpan();
    ++rows;
  }
  return rows;
}

// ---- the polygon ----

CPolygonFiller::CPolygonFiller(IPaintDocument* document, TStroke& stroke) : CFillMngr(document, stroke) {}

bool CPolygonFiller::SetPoints(const TFloatPoint* points, int32_t count) {
  prepared_ = false;
  outOfMemory_ = false;
  bounds_ = {};
  vertexCount_ = 0;
  activeCount_ = 0;
  if (!points || count < 3) return false;
  for (int32_t i = 0; i < count; ++i)
    if (!FinitePoint(points[i])) return false;
  order_ = GuardedAllocArray<int32_t>(static_cast<uint64_t>(count));
  vertices_ = GuardedAllocArray<TFloatPoint>(static_cast<uint64_t>(count));
  active_ = GuardedAllocArray<TActiveEdge>(static_cast<uint64_t>(count));
  if (!order_ || !vertices_ || !active_) {
    outOfMemory_ = true;
    return false;
  }
  // The points are copied, so the caller's array need not outlive this call.
  std::copy(points, points + count, vertices_.get());

  TFloatRect r;
  FloatRectFromPoints(r, points[0], points[1]);
  // The right and bottom edges act as exclusive: a point on or beyond one moves it to 1 past that
  // point, so x = 10 against a right edge of 10 gives 11.
  for (int32_t i = 2; i < count; ++i) {
    const TFloatPoint& p = points[i];
    if (p.x < r.l)
      r.l = p.x;
    else if (p.x >= r.r)
      r.r = p.x + 1.0f;
    if (p.y < r.t)
      r.t = p.y;
    else if (p.y >= r.b)
      r.b = p.y + 1.0f;
  }
  left_ = FloorInt(r.l);
  right_ = CeilInt(r.r);
  if (!ClipShape(r) || !AllocSpanBuffer(bounds_.w)) return false;
  // Set after everything else has succeeded, since Fill and AddEdge rely on it to match the
  // arrays.
  vertexCount_ = count;
  prepared_ = true;
  return true;
}

// Edge i runs from vertex i to the next one, with the last edge returning to vertex 0. X is
// computed directly at the centre of the row, so an edge that starts above the layer can join at
// any row: from (2, 0) to (6, 8) at row 3 it is 3.5 · 0.5 + 2 = 3.75. The two heights must differ,
// which Fill ensures before calling.
void CPolygonFiller::AddEdge(int32_t edge, int32_t row) {
  if (activeCount_ >= vertexCount_) return;
  const TFloatPoint& a = vertices_.get()[edge];
  const TFloatPoint& b = vertices_.get()[edge + 1 < vertexCount_ ? edge + 1 : 0];
  const TFloatPoint& t = a.y < b.y ? a : b;
  const TFloatPoint& u = a.y < b.y ? b : a;
  const float step = (u.x - t.x) / (u.y - t.y);
  const float x = (static_cast<float>(row) + 0.5f - t.y) * step + t.x;
  active_.get()[activeCount_++] = {x, step, edge};
}

// Closes the gap and keeps the order of the remaining edges. An edge that is not in the list is
// ignored, which Fill needs because it also asks for edges that never joined.
void CPolygonFiller::RemoveEdge(int32_t edge) {
  TActiveEdge* list = active_.get();
  for (int32_t i = 0; i < activeCount_; ++i) {
    if (list[i].Edge != edge) continue;
    std::copy(list + i + 1, list + activeCount_, list + i);
    --activeCount_;
    return;
  }
}

int32_t CPolygonFiller::Fill(CDibCore& target) {
  if (vertexCount_ < 3 || !BeginFill(target)) return 0;
  const int32_t n = vertexCount_;
  const TFloatPoint* v = vertices_.get();
  int32_t* order = order_.get();
  TActiveEdge* list = active_.get();
  // Indices are sorted instead of the vertices, because the edges depend on the vertices' original
  // order.
  for (int32_t i = 0; i < n; ++i) order[i] = i;
  QuickSort(order, n, sizeof(int32_t), [v](const void* a, const void* b) {
    const float ya = v[*static_cast<const int32_t*>(a)].y, yb = v[*static_cast<const int32_t*>(b)].y;
    return ya < yb ? -1 : (ya > yb ? 1 : 0);
  });
  // Rows count by their centres: a top vertex at 2.3 starts at ceil(1.8) = row 2, whose centre 2.5
  // is the first at or below it.
  const int32_t first = std::max(clipLTRB_.t, CeilInt(double{v[order[0]].y} - 0.5));
  const int32_t last = std::min(clipLTRB_.b, FloorInt(double{v[order[n - 1]].y} - 0.5));
  if (last < first) return 0;
  const int64_t result = int64_t{last} - first + 1;

  activeCount_ = 0;
  int32_t next = 0;
  for (int32_t row = first; row <= last; ++row) {
    const float centre = static_cast<float>(row) + 0.5f;
    const float above = static_cast<float>(row) - 0.5f;
    // Vertices reached by this row's centre: the edges that end above the
    // previous centre leave, those that reach below this one join; an edge
    // between the two (horizontal ones included) never joins.
    while (next < n && centre >= v[order[next]].y) {
      const int32_t vi = order[next++];
      const int32_t previous = vi > 0 ? vi - 1 : n - 1;
      const int32_t following = vi + 1 < n ? vi + 1 : 0;
      const struct {
        int32_t edge;
        int32_t other;
      } ends[2] = {{previous, previous}, {vi, following}};
      // Each vertex settles the two edges that meet in it. An edge counts from its upper end
      // inclusive to its lower end exclusive: between y 2.5 and 5.5 it is active on rows 2, 3 and
      // 4 and leaves at row 5. This keeps a vertex shared by two edges from being counted twice.
      for (const auto& e : ends) {
        const float oy = v[e.other].y;
        if (above >= oy)
          RemoveEdge(e.edge);
        else if (centre < oy)
          AddEdge(e.edge, row);
      }
    }
    if (activeCount_ == 0) continue;
    // Sorted again on every row, as edges can cross between two centres and new ones are appended
    // at the end.
    QuickSort(list, activeCount_, sizeof(TActiveEdge), [](const void* a, const void* b) {
      const float xa = static_cast<const TActiveEdge*>(a)->X, xb = static_cast<const TActiveEdge*>(b)->X;
      return xa < xb ? -1 : (xa > xb ? 1 : 0);
    });
    // Consecutive crossings bound the inside, which is the even-odd rule: areas that the outline
    // encloses twice stay empty.
    for (int32_t k = 0; k + 1 < activeCount_; k += 2) {
      if (!(list[k].X < list[k + 1].X)) continue;
      SetSpan(list[k].X, list[k + 1].X, row, 1.0f);
      leftSlope_ = list[k].Step;
      rightSlope_ = list[k + 1].Step;
      DrawSpan();
    }
    // Moves each edge to the next row's centre. This must follow the drawing, and edges joining on
    // the next row are computed for that row by AddEdge, so they are not stepped twice.
    for (int32_t k = 0; k < activeCount_; ++k) list[k].X += list[k].Step;
  }
  return static_cast<int32_t>(std::min<int64_t>(result, std::numeric_limits<int32_t>::max()));
}

}  // namespace kp
