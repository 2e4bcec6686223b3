#include "paint/dab_primitives.h"

#include <algorithm>
#include <array>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "paint/falloff.h"
#include "paint/gradation.h"
#include "paint/pentc.h"
#include "paint/plot_inline.h"
#include "raster/blockvmtc.h"
#include "raster/color.h"
#include "raster/memory.h"
#include "raster/rasterops.h"

namespace kp {

namespace {

bool Finite(float a, float b, float c, float d) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// trunc(v) held to a coverage byte (NaN gives 0).
int32_t CoverageOf(float v) {
  if (!(v >= 0.0f)) return 0;
  return v >= 255.0f ? 255 : static_cast<int32_t>(v);
}

int32_t ClampBox(int32_t n) { return std::clamp(n, 1, kMaxBlurBoxHalf); }

}  // namespace

// ---- round dabs ----

bool DabRect(const TRasterSize& image, TRectLTRB& rect, TPoint& offset, float x, float y, float r) {
  const int64_t left = FloorToInt(x - r), top = FloorToInt(y - r);
  TRectLTRB clipped{static_cast<int32_t>(left), static_cast<int32_t>(top), CeilToInt(x + r),
                    CeilToInt(y + r)};
  if (!ClipLTRBToSize(clipped, image)) return false;
  rect = clipped;
  offset = {static_cast<int32_t>(std::min<int64_t>(clipped.l - left, INT32_MAX)),
            static_cast<int32_t>(std::min<int64_t>(clipped.t - top, INT32_MAX))};
  return true;
}

namespace {

// The coverage of the shared falloff table at distance d from the centre
// of a dab of radius r, times the 16.16 opacity o: 0..255.
inline int32_t FalloffCoverage(const int32_t* table, float d, float r, int64_t o) {
  if (!(d < r)) return 0;
  const int32_t index = std::min(static_cast<int32_t>(d * 2047.0f / r), kFalloffEntries - 1);
  return static_cast<int32_t>((int64_t{table[index]} * o) >> 32);
}

// The coverages of count pixels of a row from column i0 (dy2: the row's
// squared distance from the centre), in 32-bit floats. Four pixels at a
// time where SSE2 is there: the same IEEE operations in the same order (the
// conversion, additions, products, square root and quotient are each
// rounded alike), so the same coverages.
inline void RowCoverages(const int32_t* table, int32_t i0, int32_t count, float x, float dy2, float r, int64_t o,
                         int32_t* out) {
  int32_t k = 0;
#if defined(__SSE2__)
  const __m128 half = _mm_set1_ps(0.5f), xv = _mm_set1_ps(x), dy2v = _mm_set1_ps(dy2);
  const __m128 rv = _mm_set1_ps(r), scale = _mm_set1_ps(2047.0f);
  const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
  alignas(16) int32_t index[4];
  alignas(16) float inside[4];
  for (; k + 4 <= count; k += 4) {
    const __m128 fi = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(i0 + k), lanes));
    const __m128 dx = _mm_sub_ps(_mm_add_ps(fi, half), xv);
    const __m128 d = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), dy2v));
    _mm_store_ps(inside, _mm_cmplt_ps(d, rv));
    _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_cvttps_epi32(_mm_div_ps(_mm_mul_ps(d, scale), rv)));
    for (int32_t l = 0; l < 4; ++l) {
      int32_t c = 0;
      if (inside[l] != 0.0f) c = static_cast<int32_t>((int64_t{table[std::clamp(index[l], 0, kFalloffEntries - 1)]} * o) >> 32);
      out[k + l] = c;
    }
  }
#endif
  for (; k < count; ++k) {
    const float dx = static_cast<float>(i0 + k) + 0.5f - x;
    out[k] = FalloffCoverage(table, std::sqrt(dx * dx + dy2), r, o);
  }
}

// Calls pixel(i, j, coverage) for every pixel of the clipped dab rect, row
// by row, distances in 32-bit floats.
template <class Pixel>
void ForRoundDabPixels(const TDrawingContext& context, const TRectLTRB& rect, float x, float y,
                       float r, float opacity, Pixel&& pixel) {
  const int64_t o = RoundToInt(static_cast<double>(std::min(opacity, 1.0f)) * 65536.0);
  const int32_t* table = context.FalloffTable();
  constexpr int32_t kChunk = 64;
  int32_t coverage[kChunk];
  for (int32_t j = rect.t; j < rect.b; ++j) {
    const float dy = static_cast<float>(j) + 0.5f - y;
    const float dy2 = dy * dy;
    for (int32_t i = rect.l; i < rect.r; i += kChunk) {
      const int32_t count = std::min(kChunk, rect.r - i);
      RowCoverages(table, i, count, x, dy2, r, o, coverage);
      for (int32_t k = 0; k < count; ++k) pixel(i + k, j, coverage[k]);
    }
  }
}

}  // namespace

void PlotRoundDab(const TDrawingContext& context, TMTC& image, uint32_t colour, float x, float y,
                  float r, float opacity) {
  if (!(opacity > 0.0f) || !image.IsValid()) return;
  TRectLTRB rect;
  TPoint offset;
  if (!DabRect(image, rect, offset, x, y, r)) return;
  image.Touch({rect.l, rect.t, rect.r - rect.l, rect.b - rect.t});
  plot::WithImagePlot(context, [&](auto proc) {
    using Proc = decltype(proc);
    ForRoundDabPixels(context, rect, x, y, r, opacity, [&](int32_t i, int32_t j, int32_t coverage) {
      Proc::Plot(context, PixelAddress32(image, i, j), i, j, colour, coverage);
    });
  });
}

void PlotRoundDabFromWindow(const TDrawingContext& context, TMTC& image, uint32_t colour,
                            const CPenTC& window, float x, float y, float r, float opacity) {
  if (!(opacity > 0.0f) || !image.IsValid() || !window.IsValid()) return;
  TPoint at;
  if (!window.WindowOffset(at, r)) return;
  TRectLTRB rect;
  TPoint offset;
  if (!DabRect(image, rect, offset, x, y, r)) return;
  image.Touch({rect.l, rect.t, rect.r - rect.l, rect.b - rect.t});
  const int64_t wx0 = int64_t{at.x} + offset.x - rect.l, wy0 = int64_t{at.y} + offset.y - rect.t;
  const ImagePixelProc proc = context.CurrentImagePixelProc();
  ForRoundDabPixels(context, rect, x, y, r, opacity, [&](int32_t i, int32_t j, int32_t coverage) {
    const int64_t wx = wx0 + i, wy = wy0 + j;
    uint32_t c = colour;
    if (wx >= 0 && wy >= 0 && wx < window.Width && wy < window.Height) {
      const uint32_t w = window.GetPixel(static_cast<int32_t>(wx), static_cast<int32_t>(wy));
      if (ChannelA(w) != 0) c = w;
    }
    proc(context, PixelAddress32(image, i, j), i, j, c, coverage);
  });
}

// ---- spans and dabs in channels ----

namespace {

// One span along a line of the channel: cells first .. of the line
// (columns of a row or rows of a column), pixel(cell, coverage).
template <class Cell>
void SpanCells(int32_t lineLength, float low, float high, float opacity, Cell&& cell) {
  const int64_t first = FloorToInt(low), end = CeilToInt(high);
  const int64_t cells = end - first;
  if (cells <= 1) {
    if (first >= 0 && first < lineLength) cell(static_cast<int32_t>(first), CoverageOf(opacity * (high - low) * 255.0f));
    return;
  }
  const int32_t full = CoverageOf(opacity * 255.0f);
  int32_t firstCoverage = CoverageOf(opacity * (static_cast<float>(first) + 1.0f - low) * 255.0f);
  const int32_t lastCoverage = CoverageOf(opacity * (1.0f - (static_cast<float>(end) - high)) * 255.0f);
  int64_t start = first;
  if (start < 0) {
    // The cells left of the line are dropped; the first one left takes the
    // full coverage, whatever part of it the span covers.
    start = 0;
    firstCoverage = full;
  }
  const int64_t last = end - 1;
  const int64_t stop = std::min<int64_t>(last, int64_t{lineLength} - 1);
  for (int64_t c = start; c <= stop; ++c)
    cell(static_cast<int32_t>(c), c == start ? firstCoverage : (c == last ? lastCoverage : full));
}

}  // namespace

void ChannelHSpan(const TDrawingContext& context, TChannel& channel, uint8_t value, float x,
                  float y, float h, float opacity) {
  if (opacity == 0.0f || !channel.IsValid() || !Finite(x, y, h, opacity)) return;
  const float row = std::floor(y);
  if (!(row >= 0.0f && row < static_cast<float>(channel.Height))) return;
  const int32_t j = static_cast<int32_t>(row);
  const ChannelPixelProc proc = context.CurrentChannelPixelProc();
  SpanCells(channel.Width, x - h, x + h, opacity, [&](int32_t i, int32_t coverage) {
    proc(context, PixelAddress8(channel, i, j), i, j, value, coverage);
  });
}

void ChannelVSpan(const TDrawingContext& context, TChannel& channel, uint8_t value, float x,
                  float y, float h, float opacity) {
  if (opacity == 0.0f || !channel.IsValid() || !Finite(x, y, h, opacity)) return;
  const float column = std::floor(x);
  if (!(column >= 0.0f && column < static_cast<float>(channel.Width))) return;
  const int32_t i = static_cast<int32_t>(column);
  const ChannelPixelProc proc = context.CurrentChannelPixelProc();
  SpanCells(channel.Height, y - h, y + h, opacity, [&](int32_t j, int32_t coverage) {
    proc(context, PixelAddress8(channel, i, j), i, j, value, coverage);
  });
}

namespace {

// The lines of a round dab across the minor axis: line(at, half width,
// opacity) for lines floor(c − r) .. ceil(c + r) − 1 of 0 .. lines − 1,
// where the circle reaches the line's upper (left) edge.
template <class Line>
void DabLines(int32_t lines, float c, float r, float opacity, Line&& line) {
  const int64_t o = FloorToInt(c - r), t = CeilToInt(c + r);
  const int64_t first = std::max<int64_t>(o, 0), last = std::min<int64_t>(t - 1, int64_t{lines} - 1);
  for (int64_t k = first; k <= last; ++k) {
    const float d = static_cast<float>(k) - c;
    const float q = r * r - d * d;
    if (!(q > 0.0f)) continue;
    float op = opacity;
    if (k == o)
      op = opacity * (static_cast<float>(o + 1) - (c - r));
    else if (k == t - 1)
      op = opacity * ((c + r) - static_cast<float>(t - 1));
    line(static_cast<float>(k), std::sqrt(q), op);
  }
}

}  // namespace

void ChannelDabRows(const TDrawingContext& context, TChannel& channel, uint8_t value, float x,
                    float y, float r, float opacity) {
  if (!(opacity > 0.0f) || !channel.IsValid()) return;
  if (r < 0.5f) {
    ChannelHSpan(context, channel, value, x, y, r, opacity * 0.5f);
    return;
  }
  DabLines(channel.Height, y, r, opacity, [&](float row, float w, float op) {
    ChannelHSpan(context, channel, value, x, row, w, op);
  });
}

void ChannelDabColumns(const TDrawingContext& context, TChannel& channel, uint8_t value, float x,
                       float y, float r, float opacity) {
  if (!(opacity > 0.0f) || !channel.IsValid()) return;
  if (r < 0.5f) {
    ChannelVSpan(context, channel, value, x, y, r, opacity * 0.5f);
    return;
  }
  DabLines(channel.Width, x, r, opacity, [&](float column, float w, float op) {
    ChannelVSpan(context, channel, value, column, y, w, op);
  });
}

// ---- falloff blurs ----

namespace {

constexpr int32_t kMaxBoxSize = 2 * kMaxBlurBoxHalf + 1;

// One column of a box: the sums of its N layer pixels.
struct TColumnSum {
  uint32_t R = 0, G = 0, B = 0, A = 0;
};

// Sums column x of the layer over rows y − n .. y + n (edges repeated) into
// sum; pixels is room for N pixels. lastAlpha: the alpha of the bottom pixel.
template <bool kKeepAlpha>
inline void SumColumn(const CBlockVMTC& tiles, int32_t x, int32_t y, int32_t n, uint32_t* pixels,
                      TColumnSum& sum, uint32_t& lastAlpha) {
  const int32_t size = 2 * n + 1;
  tiles.GetColumnClamped(x, SubWrap(y, n), size, pixels);
  // Without branches, so that the loop runs four or eight pixels at a time:
  // a transparent pixel adds products of 0 (and its alpha 0), as if
  // skipped; MulDiv255 is the product table's a × c div 255.
  uint32_t r = 0, g = 0, b = 0, alpha = 0;
  for (int32_t k = 0; k < size; ++k) {
    const uint32_t p = pixels[k];
    if (kKeepAlpha) {
      r += ChannelR(p);
      g += ChannelG(p);
      b += ChannelB(p);
    } else {
      const uint32_t a = ChannelA(p);
      r += MulDiv255(a, ChannelR(p));
      g += MulDiv255(a, ChannelG(p));
      b += MulDiv255(a, ChannelB(p));
      alpha += a;
    }
  }
  const TColumnSum s{r, g, b, alpha};
  lastAlpha = ChannelA(pixels[size - 1]);
  sum = s;
}

struct TBoxTotals {
  int64_t R = 0, G = 0, B = 0, A = 0;
  void Add(const TColumnSum& s, int64_t sign) {
    R += sign * s.R;
    G += sign * s.G;
    B += sign * s.B;
    A += sign * s.A;
  }
};

// The blurred colour of a box; false (no pixel) for an alpha box that is
// wholly transparent.
template <bool kKeepAlpha>
inline bool BoxColour(const TBoxTotals& t, int64_t area, uint32_t lastAlpha, uint32_t& colour) {
  if (kKeepAlpha) {
    colour = MakeBGRA(static_cast<uint32_t>(t.B / area), static_cast<uint32_t>(t.G / area),
                      static_cast<uint32_t>(t.R / area), lastAlpha);
    return true;
  }
  if (t.A == 0) return false;
  colour = MakeBGRA(static_cast<uint32_t>(t.B * 255 / t.A), static_cast<uint32_t>(t.G * 255 / t.A),
                    static_cast<uint32_t>(t.R * 255 / t.A), static_cast<uint32_t>(t.A / area));
  return true;
}

// The 16.16 distance of a pixel centre from the dab centre: the rounded
// hypotenuse, or the square root of the two truncated 16.16 squares. The
// squares are not held to 32 bits: beyond 181 pixels from the centre they no
// longer fit, and a wrapped square would put pixels of a large dab inside or
// outside the circle at random.
inline int64_t HypotDistance(int64_t dx, int64_t dy) {
  const double x = static_cast<double>(dx) / 65536.0, y = static_cast<double>(dy) / 65536.0;
  return RoundToInt(std::sqrt(x * x + y * y) * 65536.0);
}
inline int64_t SquaresDistance(int64_t dx, int64_t dy) {
  const __int128 s = ((static_cast<__int128>(dx) * dx) >> 16) + ((static_cast<__int128>(dy) * dy) >> 16);
  if (s <= 0) return 0;
  return RoundToInt(std::sqrt(static_cast<double>(s) / 65536.0) * 65536.0);
}

// The falloff blur over the dab. kSlide: the box slides along the row (ring
// and pixels: the caller's buffer of N sums and N pixels); otherwise the
// whole box is summed at every pixel.
template <bool kSlide, bool kKeepAlpha, bool kHypot>
bool BlurFalloff(const TDrawingContext& context, TMTC& image, const CBlockVMTC& tiles, int32_t n,
                 float opacity, float x, float y, float r, TColumnSum* ring, uint32_t* pixels) {
  TRectLTRB rect;
  TPoint offset;
  if (!image.IsValid() || !DabRect(image, rect, offset, x, y, r)) return false;
  if (!tiles.IsValid() || tiles.Width() <= 0 || tiles.Height() <= 0) return true;
  image.Touch({rect.l, rect.t, rect.r - rect.l, rect.b - rect.t});
  const int32_t size = 2 * n + 1;
  const int64_t area = int64_t{size} * size;
  const int64_t X = RoundToInt(static_cast<double>(x) * 65536.0);
  const int64_t Y = RoundToInt(static_cast<double>(y) * 65536.0);
  const int64_t R = RoundToInt(static_cast<double>(r) * 65536.0);
  const uint32_t a = static_cast<uint32_t>(CoverageOf(opacity * 255.0f));
  std::array<uint32_t, kMaxBoxSize> column;
  for (int32_t j = rect.t; j < rect.b; ++j) {
    const int64_t dy = int64_t{j} * 65536 + 0x8000 - Y;
    bool started = false;
    int32_t head = 0;
    TBoxTotals totals;
    uint32_t lastAlpha = 0;
    for (int32_t i = rect.l; i < rect.r; ++i) {
      const int64_t dx = int64_t{i} * 65536 + 0x8000 - X;
      const int64_t d = kHypot ? HypotDistance(dx, dy) : SquaresDistance(dx, dy);
      if (d >= R) {
        if (kSlide && started) break;
        continue;
      }
      if (kSlide) {
        if (!started) {
          // The N columns around the first pixel of the row inside the circle.
          for (int32_t k = 0; k < size; ++k) {
            SumColumn<kKeepAlpha>(tiles, SubWrap(i, n) + k, j, n, pixels, ring[k], lastAlpha);
            totals.Add(ring[k], +1);
          }
          head = 0;
          started = true;
        } else {
          // The leftmost column out, column i + n in.
          totals.Add(ring[head], -1);
          SumColumn<kKeepAlpha>(tiles, AddWrap(i, n), j, n, pixels, ring[head], lastAlpha);
          totals.Add(ring[head], +1);
          head = head + 1 == size ? 0 : head + 1;
        }
      } else {
        totals = {};
        for (int32_t k = -n; k <= n; ++k) {
          TColumnSum s;
          SumColumn<kKeepAlpha>(tiles, AddWrap(i, k), j, n, column.data(), s, lastAlpha);
          totals.Add(s, +1);
        }
      }
      uint32_t colour;
      if (!BoxColour<kKeepAlpha>(totals, area, lastAlpha, colour)) continue;
      const uint32_t coverage = MulDiv255(static_cast<uint32_t>(255 - d * 255 / R), a);
      ImagePlotChecked(&context, image, i, j, colour, static_cast<int32_t>(coverage));
    }
  }
  return true;
}

// The sliding form with its buffer, or the per-pixel form when the buffer
// cannot be had.
template <bool kKeepAlpha, bool kHypot>
bool BlurFalloffSliding(const TDrawingContext& context, TMTC& image, const CBlockVMTC& tiles,
                        int32_t n, float opacity, float x, float y, float r) {
  n = ClampBox(n);
  const uint64_t size = 2 * static_cast<uint64_t>(n) + 1;
  GuardedPtr<uint8_t> buffer = GuardedAllocArray<uint8_t>(size * (sizeof(TColumnSum) + sizeof(uint32_t)));
  if (!buffer)
    return BlurFalloff<false, kKeepAlpha, false>(context, image, tiles, n, opacity, x, y, r,
                                                 nullptr, nullptr);
  auto* ring = reinterpret_cast<TColumnSum*>(buffer.get());
  auto* pixels = reinterpret_cast<uint32_t*>(buffer.get() + size * sizeof(TColumnSum));
  return BlurFalloff<true, kKeepAlpha, kHypot>(context, image, tiles, n, opacity, x, y, r, ring,
                                               pixels);
}

}  // namespace

bool BlurDabFalloffFast(const TDrawingContext& context, TMTC& image, const CBlockVMTC& tiles,
                        int32_t n, float opacity, float x, float y, float r) {
  return BlurFalloffSliding<false, true>(context, image, tiles, n, opacity, x, y, r);
}

bool BlurDabFalloffKeepAlphaFast(const TDrawingContext& context, TMTC& image,
                                 const CBlockVMTC& tiles, int32_t n, float opacity, float x,
                                 float y, float r) {
  return BlurFalloffSliding<true, false>(context, image, tiles, n, opacity, x, y, r);
}

bool BlurDabFalloff(const TDrawingContext& context, TMTC& image, const CBlockVMTC& tiles, int32_t n,
                    float opacity, float x, float y, float r) {
  return BlurFalloff<false, false, false>(context, image, tiles, ClampBox(n), opacity, x, y, r,
                                          nullptr, nullptr);
}

bool BlurDabFalloffKeepAlpha(const TDrawingContext& context, TMTC& image, const CBlockVMTC& tiles,
                             int32_t n, float opacity, float x, float y, float r) {
  return BlurFalloff<false, true, false>(context, image, tiles, ClampBox(n), opacity, x, y, r,
                                         nullptr, nullptr);
}

// ---- the classic blur ----

void BlurDabTiles(TMTC& image, const CBlockVMTC& tiles, int32_t n, float x, float y, float r) {
  if (!image.IsValid() || !tiles.IsValid() || tiles.Width() <= 0 || tiles.Height() <= 0) return;
  // Beyond 2^24 px the squares in quarter pixels below would leave 64 bits;
  // no layer is that large.
  constexpr float kFar = 16777216.0f;
  if (!(r > 0.0f && r <= kFar && std::fabs(x) <= kFar && std::fabs(y) <= kFar)) return;
  n = ClampBox(n);
  const int32_t size = 2 * n + 1;
  const int64_t area = int64_t{size} * size;
  // Columns and rows inclusive, within the image (pixels outside are left
  // alone in any case).
  const int64_t i0 = std::max<int64_t>(SaturateToInt32(x - r), 0);
  const int64_t i1 = std::min<int64_t>(SaturateToInt32(x + r + 1.0f), int64_t{image.Width} - 1);
  const int64_t j0 = std::max<int64_t>(SaturateToInt32(y - r), 0);
  const int64_t j1 = std::min<int64_t>(SaturateToInt32(y + r + 1.0f), int64_t{image.Height} - 1);
  if (i0 > i1 || j0 > j1) return;
  image.Touch({static_cast<int32_t>(i0), static_cast<int32_t>(j0), static_cast<int32_t>(i1 - i0 + 1),
               static_cast<int32_t>(j1 - j0 + 1)});
  // In quarter pixels.
  const int64_t R4 = SaturateToInt32(r * 4.0f), X4 = SaturateToInt32(x * 4.0f), Y4 = SaturateToInt32(y * 4.0f);
  const int64_t R42 = R4 * R4;
  auto inside = [R42](int64_t a, int64_t b) { return a * a + b * b < R42; };
  std::array<TColumnSum, kMaxBoxSize> ring;
  std::array<uint32_t, kMaxBoxSize> pixels;
  for (int64_t j = j0; j <= j1; ++j) {
    const int64_t b = 4 * j - Y4;
    const int32_t row = static_cast<int32_t>(j);
    // The blurred pixels of a row are one run; the box slides along it.
    int64_t boxAt = INT64_MIN;
    int32_t head = 0;
    TBoxTotals totals;
    uint32_t lastAlpha = 0;
    for (int64_t i = i0; i <= i1; ++i) {
      const int64_t a = 4 * i - X4;
      if (!inside(a, b) || !inside(a + 4, b) || !inside(a, b + 4) || !inside(a + 4, b + 4)) continue;
      const int32_t column = static_cast<int32_t>(i);
      if (boxAt + 1 != i) {
        totals = {};
        for (int32_t k = 0; k < size; ++k) {
          SumColumn<true>(tiles, column - n + k, row, n, pixels.data(), ring[k], lastAlpha);
          totals.Add(ring[k], +1);
        }
        head = 0;
      } else {
        totals.Add(ring[head], -1);
        SumColumn<true>(tiles, column + n, row, n, pixels.data(), ring[head], lastAlpha);
        totals.Add(ring[head], +1);
        head = head + 1 == size ? 0 : head + 1;
      }
      boxAt = i;
      const int64_t weight = std::max<int64_t>(0, 255 - (a * a + b * b) * 255 / R42);
      const uint32_t colour = MakeBGRA(static_cast<uint32_t>(totals.B / area), static_cast<uint32_t>(totals.G / area),
                                       static_cast<uint32_t>(totals.R / area), 0);
      image.BlendPixelAtFast(column, row, colour, static_cast<int32_t>(weight));
    }
  }
}

void CoverageBlurRect(TMTC& image, const CBlockVMTC& tiles, const TChannel& coverage,
                      const TChannel* second, TRectXYWH rect) {
  if (!image.IsValid() || !coverage.IsValid() || !tiles.IsValid() || tiles.Width() <= 0 ||
      tiles.Height() <= 0 || !image.ClipXYWH(rect))
    return;
  image.Touch(rect);
  const bool useSecond = second && second->IsValid();
  for (int32_t y = rect.y; y < rect.y + rect.h; ++y) {
    for (int32_t x = rect.x; x < rect.x + rect.w; ++x) {
      uint32_t c = coverage.GetPixelClamped(x, y);
      if (useSecond) {
        const uint32_t v = second->GetPixelClamped(x, y);
        if (v != 255) c = (c * v) >> 8;
      }
      uint32_t colour;
      if (c <= 1) {
        colour = tiles.GetPixelClamped(x, y);
      } else {
        const uint32_t centre = 32 - std::min<uint32_t>(c, 31);
        uint32_t r = 0, g = 0, b = 0;
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const uint32_t p = tiles.GetPixelClamped(AddWrap(x, dx), AddWrap(y, dy));
            const uint32_t w = dx == 0 && dy == 0 ? centre : 1;
            r += w * ChannelR(p);
            g += w * ChannelG(p);
            b += w * ChannelB(p);
          }
        const uint32_t total = centre + 8;
        colour = MakeBGRA(b / total, g / total, r / total, 0);
      }
      image.BlendPixelAtFast(x, y, colour, 255);
    }
  }
}

// ---- coverage channels onto the image ----

bool PlotChannelCoverage(const TDrawingContext& context, TMTC& image, const TChannel& channel,
                         TPoint point, int32_t opacity, uint32_t colour, TRectXYWH rect) {
  if (!image.IsValid() || !channel.IsValid() || !ClipBlitRects(image, channel, point, rect)) return false;
  image.Touch({point.x, point.y, rect.w, rect.h});
  const uint32_t o = static_cast<uint32_t>(std::clamp(opacity, 0, 255));
  plot::WithImagePlot(context, [&](auto proc) {
    using Proc = decltype(proc);
    for (int32_t cy = rect.y; cy < rect.y + rect.h; ++cy) {
      const uint8_t* source = PixelAddress8(channel, rect.x, cy);
      uint32_t* target = PixelAddress32(image, point.x, point.y + (cy - rect.y));
      for (int32_t k = 0; k < rect.w; ++k)
        Proc::Plot(context, target + k, rect.x + k, cy, colour,
                   static_cast<int32_t>(MulDiv255(source[k], o)));
    }
  });
  return true;
}

bool PlotChannelGradation(const TDrawingContext& context, TMTC& image, const TChannel& channel,
                          const CGradation& gradation, int32_t opacity, TRectXYWH rect,
                          TRectXYWH destRect, ImageWriteRoutine routine) {
  if (!routine) routine = context.CurrentImageWrite();
  rect.w = std::min(rect.w, destRect.w);
  rect.h = std::min(rect.h, destRect.h);
  TPoint point{destRect.x, destRect.y};
  if (!image.IsValid() || !channel.IsValid() || !ClipBlitRects(image, channel, point, rect)) return false;
  image.Touch({point.x, point.y, rect.w, rect.h});
  const uint32_t o = static_cast<uint32_t>(std::clamp(opacity, 0, 255));
  for (int32_t cy = rect.y; cy < rect.y + rect.h; ++cy) {
    const int32_t y = point.y + (cy - rect.y);
    const uint8_t* source = PixelAddress8(channel, rect.x, cy);
    uint32_t* target = PixelAddress32(image, point.x, y);
    for (int32_t k = 0; k < rect.w; ++k) {
      if (source[k] == 0) continue;
      const uint32_t g = SwapRB(gradation.ColorAt(point.x + k, y));
      routine(target + k, g, static_cast<int32_t>(MulDiv255(MulDiv255(source[k], o), ChannelA(g))));
    }
  }
  return true;
}

// ---- compositing wrappers ----

bool CombineOntoBySrcAlpha(TMTC& destination, const TMTC& source, int32_t srcX, int32_t srcY,
                           int32_t srcW, int32_t srcH, int32_t dstX, int32_t dstY,
                           int32_t parameter) {
  return source.CombineOnto(destination, srcX, srcY, srcW, srcH, dstX, dstY, parameter, BlendPixelBySrcAlpha);
}

bool MultiplyOntoSwapped(TMTC& destination, const TMTC& source, int32_t srcX, int32_t srcY,
                         int32_t srcW, int32_t srcH, int32_t dstX, int32_t dstY, int32_t opacity) {
  return source.MultiplyOnto(destination, srcX, srcY, srcW, srcH, dstX, dstY, opacity);
}

bool AddOntoSwapped(TMTC& destination, const TMTC& source, int32_t srcX, int32_t srcY,
                    int32_t srcW, int32_t srcH, int32_t dstX, int32_t dstY, int32_t opacity) {
  return source.AddOnto(destination, srcX, srcY, srcW, srcH, dstX, dstY, opacity);
}

bool SubtractOntoSwapped(TMTC& destination, const TMTC& source, int32_t srcX, int32_t srcY,
                         int32_t srcW, int32_t srcH, int32_t dstX, int32_t dstY, int32_t opacity) {
  return source.SubtractOnto(destination, srcX, srcY, srcW, srcH, dstX, dstY, opacity);
}

}  // namespace kp
