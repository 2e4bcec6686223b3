// Drawing into 8-bit channels: outline classification, edge rings, round
// dabs in fifths of a pixel, anti-aliased spans and the anti-aliased polygon
// fill. Float coordinates are truncated toward zero.
#include "raster/channeldraw.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kp {

namespace {


int32_t Trunc(float v) { return SaturateToInt32(v); }

// In max mode a pixel is only raised: it takes v when its value is lower.
inline void RaisePixel(TChannel& channel, int32_t x, int32_t y, int64_t v) {
  if (!PointInSize(x, y, channel.Width, channel.Height)) return;
  uint8_t& b = *PixelAddress8(channel, x, y);
  if (b < v) b = static_cast<uint8_t>(v);
}

inline void SetPixel(TChannel& channel, int32_t x, int32_t y, int64_t v) {
  channel.LerpAt(x, y, static_cast<uint8_t>(v), 255);
}

// Inclusive pixel range [first, last] clipped to [0, size).
struct TIndexRun {
  int64_t first, last;
};
TIndexRun ClipRun(int64_t first, int64_t last, int32_t size) {
  return {first < 0 ? 0 : first, last >= size ? int64_t{size} - 1 : last};
}

// What the round dabs of this file share: the pixel box, the centre and
// radius in fifths of a pixel, and the corner test.
struct TFifthsDab {
  TIndexRun cols, rows;
  int64_t R2, cx, cy;
  bool testCorners;

  TFifthsDab(const TChannel& channel, float x, float y, float r) {
    cols = ClipRun(Trunc(x - r), Trunc(x + r), channel.Width);
    rows = ClipRun(Trunc(y - r), Trunc(y + r), channel.Height);
    const int64_t R = Trunc(5 * r);
    R2 = R * R;
    cx = Trunc(5 * x);
    cy = Trunc(5 * y);
    testCorners = r > 3;
  }
  bool Inside(int64_t e, int64_t b) const { return e * e + b * b < R2; }
  // 4 when every corner is inside, 0 when none is, otherwise (and always for
  // small dabs, whose corners are not tested) something in between.
  int Corners(int64_t e, int64_t b) const {
    if (!testCorners) return 1;
    return Inside(e, b) + Inside(e + 5, b) + Inside(e, b + 5) + Inside(e + 5, b + 5);
  }
  int64_t SubPoints(int64_t e, int64_t b) const {
    int64_t count = 0;
    for (int64_t i = 0; i < 5; ++i)
      for (int64_t k = 0; k < 5; ++k) count += Inside(e + k, b + i);
    return count;
  }
};

// Number of i in 0..63 with |64·px + i − centre| < half.
inline int64_t SpanCoverage(int64_t px, int64_t centre, int64_t half) {
  int64_t lo = centre - half - 64 * px + 1, hi = centre + half - 64 * px - 1;
  if (lo < 0) lo = 0;
  if (hi > 63) hi = 63;
  return hi >= lo ? hi - lo + 1 : 0;
}

// v for each pixel index from first − 1 to last + 1 (truncated) of an
// anti-aliased span, as plot(index, v).
template <class Plot>
void SpanLevels(float first, float last, uint8_t value, float opacity, int32_t size, Plot plot) {
  const TIndexRun run = ClipRun(Trunc(first - 1), Trunc(last + 1), size);
  const int64_t half = Trunc((last - first) / 2 * 64);
  const int64_t centre = Trunc((last + first) / 2 * 64);
  const int64_t level = static_cast<uint8_t>(Trunc(value * opacity));
  for (int64_t p = run.first; p <= run.last; ++p) {
    const int64_t distance = std::llabs(centre - 64 * p);
    const int64_t v = half > distance + 64 ? level : level * SpanCoverage(p, centre, half) / 64;
    plot(static_cast<int32_t>(p), v);
  }
}

struct TCrossing {
  float at;  // x for a row, y for a column
  bool flat;
  float slope;
};

// One edge of the outline as floats, its far end along the scan direction
// pulled in by 0.01 so that a vertex shared by two edges is not counted
// twice; low and high bound what scan lines it can cross.
struct TScanEdge {
  float x1, y1, x2, y2;
  float low, high;
};

template <bool kRows>
std::vector<TScanEdge> ScanEdges(const TPoint* points, int32_t count) {
  std::vector<TScanEdge> edges;
  edges.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i + 1 < count; ++i) {
    TScanEdge e{static_cast<float>(points[i].x), static_cast<float>(points[i].y),
                static_cast<float>(points[i + 1].x), static_cast<float>(points[i + 1].y), 0, 0};
    float& a = kRows ? e.y1 : e.x1;
    float& b = kRows ? e.y2 : e.x2;
    if (a != b) (a > b ? a : b) -= 0.01f;
    e.low = std::min(a, b);
    e.high = std::max(a, b);
    edges.push_back(e);
  }
  return edges;
}

// The crossings of the outline with the scan line at `line`, averaged over
// four sub-lines, sorted by position. The list grows as needed: an outline
// from an event file or a lasso can cross one line many times.
template <bool kRows>
void ScanCrossings(const std::vector<TScanEdge>& edges, int32_t line, std::vector<TCrossing>& out) {
  out.clear();
  const float first = static_cast<float>(line), last = first + 0.75f;
  for (const TScanEdge& e : edges) {
    if (e.high < first || e.low > last) continue;  // misses every sub-line
    float sum = 0;
    int hits = 0;
    TCrossing c{0, false, 0};
    for (int s = 0; s < 4; ++s) {
      const float sub = first + 0.25f * static_cast<float>(s);
      float at;
      const bool hit = kRows ? EdgeCrossingX(at, c.flat, c.slope, e.x1, e.y1, e.x2, e.y2, sub)
                             : EdgeCrossingY(at, c.flat, c.slope, e.x1, e.y1, e.x2, e.y2, sub);
      if (hit) {
        sum += at;
        ++hits;
      }
    }
    if (hits == 0) continue;
    // flat and slope are those of the last hit (the same edge for every
    // sub-line).
    c.at = sum / static_cast<float>(hits);
    out.push_back(c);
  }
  std::stable_sort(out.begin(), out.end(), [](const TCrossing& a, const TCrossing& b) { return a.at < b.at; });
}

}  // namespace

void PlotChannelBlend(const void*, TChannel& channel, int32_t x, int32_t y, uint8_t value, uint8_t opacity) {
  channel.BlendAt(x, y, value, opacity);
}

// ---- outlines and rings -----------------------------------------------------------------

bool ScanOutlinePixels(TChannel& channel, TRectXYWH rect, ByteRoutine routine) {
  if (!channel.ClipXYWH(rect)) return false;
  const int32_t right = rect.x + rect.w - 1, bottom = rect.y + rect.h - 1;
  auto at = [&](int32_t x, int32_t y) { return PixelAddress8(channel, x, y); };
  if (rect.h == 1) {
    for (int32_t x = rect.x; x <= right; ++x)
      if (*at(x, rect.y)) routine(at(x, rect.y), 1);
    return true;
  }
  for (int32_t y = rect.y; y <= bottom; ++y)
    for (int32_t x = rect.x; x <= right; ++x) {
      uint8_t* p = at(x, y);
      if (*p == 0) continue;
      uint8_t edge = 1;
      if (y != rect.y && y != bottom && x != rect.x && x != right)
        edge = (*at(x - 1, y) == 0 || *at(x + 1, y) == 0 || *at(x, y - 1) == 0 || *at(x, y + 1) == 0) ? 1 : 0;
      routine(p, edge);
    }
  return true;
}

void FillInteriorOp(uint8_t* byte, uint8_t edge) {
  if (edge == 0) *byte = 255;
}

void SetNonZeroPixels(TChannel& channel, uint8_t value) {
  for (int32_t y = 0; y < channel.Height; ++y) {
    uint8_t* row = PixelAddress8(channel, 0, y);
    // Written unconditionally (0 stays 0), the width held apart from the
    // bytes written, so that the loop vectorises.
    const int32_t width = channel.Width;
    for (int32_t x = 0; x < width; ++x) row[x] = row[x] != 0 ? value : 0;
  }
}

namespace {
// Calls fn(line of n bytes, step between bytes) for every row and then for
// every column of the channel.
template <class Fn>
void ForRowsThenColumns(TChannel& channel, Fn fn) {
  for (int32_t y = 0; y < channel.Height; ++y) fn(PixelAddress8(channel, 0, y), channel.Width, ptrdiff_t{1});
  if (channel.Height == 0) return;
  const ptrdiff_t down = PixelAddress8(channel, 0, channel.Height > 1 ? 1 : 0) - PixelAddress8(channel, 0, 0);
  for (int32_t x = 0; x < channel.Width; ++x) fn(PixelAddress8(channel, x, 0), channel.Height, down);
}
}  // namespace

void MarkEdgePixels(TChannel& channel, uint8_t a, uint8_t b) {
  SetNonZeroPixels(channel, a);
  // Along each line, a zero byte next to a byte that was non-zero before this
  // line was visited becomes b (the marks of one pass do not spread).
  ForRowsThenColumns(channel, [b](uint8_t* p, int32_t n, ptrdiff_t step) {
    bool previousSet = false;
    for (int32_t i = 0; i < n; ++i) {
      uint8_t& v = p[i * step];
      const bool set = v != 0;
      const bool nextSet = i + 1 < n && p[(i + 1) * step] != 0;
      if (!set && (previousSet || nextSet)) v = b;
      previousSet = set;
    }
  });
}

void MarkEdgeRings(TChannel& channel, uint8_t a) {
  MarkEdgePixels(channel, a, 42);
  ForRowsThenColumns(channel, [a](uint8_t* p, int32_t n, ptrdiff_t step) {
    auto add = [](uint8_t& v) { v = static_cast<uint8_t>(v > 255 - 42 ? 255 : v + 42); };
    int32_t i = 0;
    while (i < n) {
      const bool shape = p[i * step] == a;
      int32_t j = i;
      while (j + 1 < n && (p[(j + 1) * step] == a) == shape) ++j;
      if (!shape) {
        if (i > 0) add(p[i * step]);
        if (j + 1 < n) add(p[j * step]);
      }
      i = j + 1;
    }
  });
}

// ---- dabs -------------------------------------------------------------------------------

void TChannel::DrawRoundDabAA(uint8_t value, bool antiAlias, float x, float y, float radius, float opacity,
                              bool maxMode, TChannelPlotProc plotProc, const void* context) {
  if (!(radius > 0)) return;
  const TFifthsDab dab(*this, x, y, radius);
  const int64_t full = Trunc(value * opacity);
  const int64_t op = Trunc(255 * opacity);
  const TChannelPlotProc routine = plotProc ? plotProc : PlotChannelBlend;
  const auto plot = [&](TChannel& c, int32_t px, int32_t py, uint8_t v, uint8_t o) { routine(context, c, px, py, v, o); };
  for (int64_t py = dab.rows.first; py <= dab.rows.last; ++py) {
    const int64_t B = 5 * py - dab.cy;
    for (int64_t px = dab.cols.first; px <= dab.cols.last; ++px) {
      const int64_t E = 5 * px - dab.cx;
      const int32_t X = static_cast<int32_t>(px), Y = static_cast<int32_t>(py);
      const int corners = dab.Corners(E, B);
      if (corners == 0) continue;
      if (corners == 4) {
        if (maxMode)
          RaisePixel(*this, X, Y, full);
        else
          plot(*this, X, Y, value, static_cast<uint8_t>(op));
      } else if (!antiAlias) {
        plot(*this, X, Y, value, static_cast<uint8_t>(op));
      } else {
        const int64_t coverage = op * dab.SubPoints(E, B) / 25;
        if (maxMode)
          RaisePixel(*this, X, Y, coverage);
        else
          plot(*this, X, Y, value, static_cast<uint8_t>(coverage));
      }
    }
  }
}

void TChannel::DrawDabGrid(float startX, float startY, float maxX, float maxY, float stepX, float stepY,
                           float radius) {
  // A step that does not advance would never end the walk.
  if (!(stepX > 0) || !(stepY > 0)) return;
  maxX = ClampFloat(maxX, 2, static_cast<float>(Width));
  maxY = ClampFloat(maxY, 2, static_cast<float>(Height));
  for (float y = startY; y <= maxY; y += stepY)
    for (float x = startX; x <= maxX; x += stepX) DrawRoundDabAA(255, true, x, y, radius, 1.0f, false);
}

void TChannel::DrawRoundDabSoft(uint8_t value, bool maxMode, float x, float y, float radius, float opacity,
                                bool soft) {
  const TFifthsDab dab(*this, x, y, radius);
  // A radius under a fifth of a pixel covers no sub-point (and has no
  // extent to fade over).
  if (dab.R2 == 0) return;
  const int64_t full = Trunc(value * opacity);
  for (int64_t py = dab.rows.first; py <= dab.rows.last; ++py) {
    const int64_t B = 5 * py - dab.cy;
    for (int64_t px = dab.cols.first; px <= dab.cols.last; ++px) {
      const int64_t E = 5 * px - dab.cx;
      const int32_t X = static_cast<int32_t>(px), Y = static_cast<int32_t>(py);
      int64_t fade = 255;
      if (soft) fade = std::max<int64_t>(0, 255 - (E * E + B * B) * 255 / dab.R2);
      const int corners = dab.Corners(E, B);
      if (corners == 0) continue;
      if (corners == 4) {
        const int64_t level = soft ? (full * fade) >> 8 : full;
        maxMode ? RaisePixel(*this, X, Y, level) : SetPixel(*this, X, Y, level);
      } else {
        const int64_t count = dab.SubPoints(E, B);
        const int64_t cov = soft ? ((full * count * fade) >> 8) / 25 : full * count / 25;
        if (maxMode)
          RaisePixel(*this, X, Y, cov);
        else
          LerpAt(X, Y, value, static_cast<uint8_t>(cov));
      }
    }
  }
}

// ---- spans and polygons ------------------------------------------------------------------------

void TChannel::DrawSpanAA(int32_t y, uint8_t value, float left, float right, float opacity, bool maxMode) {
  if (y < 0 || y >= Height) return;
  SpanLevels(left, right, value, opacity, Width, [&](int32_t x, int64_t v) {
    maxMode ? RaisePixel(*this, x, y, v) : SetPixel(*this, x, y, v);
  });
}

void TChannel::DrawVSpanAA(int32_t x, uint8_t value, float top, float bottom, float opacity, bool maxMode) {
  if (x < 0 || x >= Width) return;
  SpanLevels(top, bottom, value, opacity, Height, [&](int32_t y, int64_t v) {
    maxMode ? RaisePixel(*this, x, y, v) : SetPixel(*this, x, y, v);
  });
}

bool EdgeCrossingX(float& x, bool& flat, float& slope, float x1, float y1, float x2, float y2, float scanY) {
  if (y1 == y2) return false;
  if (y1 > y2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  if (scanY < y1 || scanY > y2) return false;
  flat = std::fabs(x1 - x2) >= std::fabs(y1 - y2);
  x = x1 + (scanY - y1) * (x2 - x1) / (y2 - y1);
  slope = std::fabs((x2 - x1) / (y2 - y1));
  return true;
}

bool EdgeCrossingY(float& y, bool& flat, float& slope, float x1, float y1, float x2, float y2, float scanX) {
  if (!EdgeCrossingX(y, flat, slope, y1, x1, y2, x2, scanX)) return false;
  flat = std::fabs(x1 - x2) >= std::fabs(y1 - y2);  // the same test as for rows
  return true;
}

void TChannel::FillPolygonAA(TPoint* points, int32_t count) {
  if (!points || count < 4 || !IsValid()) return;
  // Drop repeated points, the last repeat first.
  for (;;) {
    int32_t last = -1;
    for (int32_t i = 0; i + 1 < count; ++i)
      if (points[i] == points[i + 1]) last = i;
    if (last < 0) break;
    std::copy(points + last + 2, points + count, points + last + 1);
    --count;
    if (count < 4) return;
  }
  int32_t minX = 10000, minY = 10000, maxX = 0, maxY = 0;
  for (int32_t i = 0; i < count; ++i) {
    minX = std::min(minX, points[i].x);
    maxX = std::max(maxX, points[i].x);
    minY = std::min(minY, points[i].y);
    maxY = std::max(maxY, points[i].y);
  }
  minX = std::max(minX, 0);
  minY = std::max(minY, 0);
  maxX = std::min(maxX, Width - 1);  // columns and rows from Width and Height on are outside
  maxY = std::min(maxY, Height - 1);
  std::vector<TCrossing> crossings;
  crossings.reserve(64);
  const std::vector<TScanEdge> rowEdges = ScanEdges<true>(points, count);
  for (int32_t y = minY; y <= maxY; ++y) {
    ScanCrossings<true>(rowEdges, y, crossings);
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
      const TCrossing &a = crossings[i], &b = crossings[i + 1];
      float left = a.at < 0 ? 0 : a.at, right = b.at > static_cast<float>(Width) ? static_cast<float>(Width) : b.at;
      if (a.flat) left += a.slope / 2;
      if (b.flat) right -= b.slope / 2;
      if (right > left) DrawSpanAA(y, 255, left, right, 1.0f, true);
    }
  }
  const std::vector<TScanEdge> columnEdges = ScanEdges<false>(points, count);
  for (int32_t x = minX; x <= maxX; ++x) {
    ScanCrossings<false>(columnEdges, x, crossings);
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
      const TCrossing &a = crossings[i], &b = crossings[i + 1];
      float top = a.at < 0 ? 0 : a.at, bottom = b.at > static_cast<float>(Height) ? static_cast<float>(Height) : b.at;
      if (!a.flat) top += a.slope / 2;
      if (!b.flat) bottom -= b.slope / 2;
      if (bottom > top) DrawVSpanAA(x, 255, top, bottom, 1.0f, true);
    }
  }
}

void TChannel::FillPolygon(const TPoint* points, int32_t count) {
  if (!points || count <= 0) return;
  // The outline is closed in a copy with room for the closing point, so the
  // caller's array is neither written past its end nor changed.
  auto closed = GuardedAllocArray<TPoint>(static_cast<uint64_t>(count) + 1);
  if (!closed) return;
  std::copy(points, points + count, closed.get());
  closed.get()[count] = points[0];
  FillPolygonAA(closed.get(), count + 1);
}

}  // namespace kp
