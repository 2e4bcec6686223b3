// Drawing primitives on 32-bit rasters: stepped lines, outlines,
// checkerboards, an anti-aliased line and round dabs. Float coordinates are
// truncated toward zero.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "raster/dib.h"
#include "raster/rasterops.h"

namespace kp {

namespace {


// Coordinates far off the raster end at the int32 limits and are left to the clipping. Truncation
// sends -0.5 to 0, so a dab starting just left of the raster begins in column 0.
int32_t Trunc(float v) { return SaturateToInt32(v); }

// A run of pixel indices clipped to [0, size): first and last inclusive;
// empty when first > last.
struct TIndexRun {
  int64_t first, last;
};
TIndexRun ClipRun(int64_t first, int64_t last, int32_t size) {
  // A run wholly off the raster comes out empty without a special case: 12 to 15 in size 10
  // becomes 12 to 9, and -5 to -2 becomes 0 to -2.
  return {first < 0 ? 0 : first, last >= size ? int64_t{size} - 1 : last};
}

// The box of pixels RoundDabQuarters visits (inside the raster).
TRectXYWH RoundDabBox(const TRasterSize& size, float x, float y, float r) {
  // These bounds must stay the same as in RoundDabQuarters, since the callers Touch this box
  // before the pixels are plotted.
  const TIndexRun cols = ClipRun(Trunc(x - r), Trunc(x + r), size.Width);
  const TIndexRun rows = ClipRun(Trunc(y - r), Trunc(y + r), size.Height);
  if (cols.first > cols.last || rows.first > rows.last) return {};
  return {static_cast<int32_t>(cols.first), static_cast<int32_t>(rows.first),
          static_cast<int32_t>(cols.last - cols.first + 1), static_cast<int32_t>(rows.last - rows.first + 1)};
}

// The round dab of DrawRoundDab in quarter pixels, handing each pixel of its
// box that lies inside the raster to plot(x, y, opacity).
template <class Plot>
void RoundDabQuarters(const TRasterSize& size, bool antiAlias, float x, float y, float r, float opacity,
                      bool soft, Plot plot) {
  const TIndexRun cols = ClipRun(Trunc(x - r), Trunc(x + r), size.Width);
  const TIndexRun rows = ClipRun(Trunc(y - r), Trunc(y + r), size.Height);
  const int64_t R = Trunc(4 * r), R2 = R * R;
  const int64_t cx = Trunc(4 * x), cy = Trunc(4 * y);
  const int64_t level = Trunc(255 * opacity);
  // The radius limit also keeps the division by R2 away from zero: from r = 3 on, R is at least 12
  // and R2 at least 144.
  const bool fadeOn = soft && r >= 3;
  auto inside = [R2](int64_t e, int64_t b) { return e * e + b * b < R2; };
  for (int64_t py = rows.first; py <= rows.last; ++py) {
    const int64_t B = 4 * py - cy;
    for (int64_t px = cols.first; px <= cols.last; ++px) {
      const int64_t E = 4 * px - cx;
      int64_t fade = 255;
      if (fadeOn) {
        // The fade falls with the square of the distance, measured at the pixel's top-left corner.
        // With r = 10, R2 is 1600, and 5 pixels from the centre the fade is 255 - 400 * 255 / 1600
        // = 192. A rim pixel can have that corner outside the circle, hence the limit at 0.
        fade = 255 - (E * E + B * B) * 255 / R2;
        if (fade < 0) fade = 0;
      }
      const int corners = inside(E, B) + inside(E + 4, B) + inside(E, B + 4) + inside(E + 4, B + 4);
      if (corners == 0) continue;
      int64_t o;
      // A disc is convex, so four corners inside mean the whole pixel is, and no samples need
      // counting. The shift divides by 256, so a soft dab of level 255 peaks at 254.
      if (corners == 4) {
        o = fadeOn ? (level * fade) >> 8 : level;
      } else if (!antiAlias) {
        o = level;
      } else {
        int64_t count = 0;
        for (int64_t i = 0; i < 4; ++i)
          for (int64_t k = 0; k < 4; ++k) count += inside(E + k, B + i);
        // The coverage is count out of 16 sample points. Level 255 with 8 points gives 127; with a
        // fade of 128 as well it gives 63, the shift by 12 dividing by 256 and by 16.
        o = fadeOn ? (level * fade * count) >> 12 : level * count / 16;
      }
      plot(static_cast<int32_t>(px), static_cast<int32_t>(py), static_cast<int32_t>(o));
    }
  }
}

}  // namespace

// The plot that DrawRoundDabProc falls back on when given none; it ignores the context.
void PlotPixelBlend(const void*, TMTC& raster, int32_t x, int32_t y, uint32_t colour, int32_t opacity) {
  raster.BlendPixelAt(x, y, colour, opacity);
}

void TMTC::DrawLineProc(int32_t x0, int32_t y0, int32_t startValue, int32_t x1, int32_t y1, int32_t endValue,
                        uint32_t colour, PixelRoutine routine) {
  const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0, dv = int64_t{endValue} - startValue;
  // The longer axis sets the number of steps, so the line has no gaps, and both ends are drawn.
  // From 0,0 to 4,2 with values 0 to 255, y runs 0, 0, 1, 1, 2 and the value 0, 63, 127, 191, 255.
  const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
  auto point = [&](int64_t x, int64_t y, int64_t v) {
    if (x >= 0 && x < Width && y >= 0 && y < Height)
      routine(PixelAddress32(*this, static_cast<int32_t>(x), static_cast<int32_t>(y)), colour, static_cast<int32_t>(v));
  };
  // A single point is drawn apart, as the loop below would divide by 0.
  if (n == 0) {
    point(x0, y0, startValue);
    return;
  }
  for (int64_t i = 0; i <= n; ++i) point(x0 + dx * i / n, y0 + dy * i / n, startValue + dv * i / n);
}

void TMTC::DrawRectOutline(const TRectXYWH& rect, uint32_t colourTopLeft, uint32_t colourBottomRight, int32_t value,
                           PixelRoutine routine) {
  const int32_t x = rect.x, y = rect.y, w = rect.w, h = rect.h;
  if (w <= 0 || h <= 0) return;
  const int32_t r = x + w - 1, b = y + h - 1;
  if (w == 1) {
    DrawLineProc(x, y, value, x, b, value, colourTopLeft, routine);
  } else if (h == 1) {
    DrawLineProc(x, y, value, r, y, value, colourTopLeft, routine);
  } else {
    // Each side stops one pixel short of the next corner, so no pixel is drawn twice; with a
    // translucent colour a doubled corner would show. The top-right and bottom-right corners take
    // colourBottomRight, the other two colourTopLeft.
    DrawLineProc(x, y, value, r - 1, y, value, colourTopLeft, routine);
    DrawLineProc(r, y, value, r, b - 1, value, colourBottomRight, routine);
    DrawLineProc(r, b, value, x + 1, b, value, colourBottomRight, routine);
    DrawLineProc(x, b, value, x, y + 1, value, colourTopLeft, routine);
  }
}

void TMTC::FrameRect(const TRectXYWH& rect, uint32_t colour, int32_t opacity) {
  DrawRectOutline(rect, colour, colour, opacity, BlendPixel);
}

void TMTC::BevelRect(const TRectXYWH& rect, uint32_t colourTopLeft, uint32_t colourBottomRight, int32_t opacity) {
  DrawRectOutline(rect, colourTopLeft, colourBottomRight, opacity, BlendPixel);
}

void TMTC::BevelAll(uint32_t colourTopLeft, uint32_t colourBottomRight, int32_t opacity) {
  BevelRect({0, 0, Width, Height}, colourTopLeft, colourBottomRight, opacity);
}

bool TMTC::FillChecker(TRectXYWH rect, const TRasterSize& cellSize, uint32_t colourEven, uint32_t colourOdd) {
  if (cellSize.Width <= 0 || cellSize.Height <= 0) return false;
  if (!ClipXYWH(rect)) return false;
  // Cells are counted from the corner of the clipped rect, and the last ones are cut to fit: 20
  // pixels with cells of 8 give 8, 8 and 4.
  for (int32_t j = 0, y = 0; y < rect.h; ++j, y += cellSize.Height) {
    const int32_t ch = std::min(cellSize.Height, rect.h - y);
    for (int32_t i = 0, x = 0; x < rect.w; ++i, x += cellSize.Width) {
      const int32_t cw = std::min(cellSize.Width, rect.w - x);
      FillXYWH(rect.x + x, rect.y + y, cw, ch, ((i + j) & 1) == 0 ? colourEven : colourOdd);
    }
  }
  return true;
}

namespace {
// The checker colour of a pixel with the pixel blended over it by its alpha;
// the result keeps the checker's alpha. Opaque pixels stay.
inline void OverBackdrop(uint32_t* pixel, uint32_t backdrop) {
  const uint32_t p = *pixel;
  const uint32_t a = ChannelA(p);
  if (a == 255) return;
  uint32_t out = backdrop;
  BlendPixel(&out, p, static_cast<int32_t>(a));
  *pixel = out;
}
}  // namespace

bool TMTC::CompositeOverChecker(TRectLTRB area, const TPoint& origin, const TRasterSize& cellSize,
                                uint32_t colourEven, uint32_t colourOdd) {
  if (cellSize.Width <= 0 || cellSize.Height <= 0) return false;
  if (!ClipLTRB(area)) return false;
  const int64_t cw = cellSize.Width;
  for (int32_t y = area.t; y < area.b; ++y) {
    const int64_t cellY = (int64_t{y} - origin.y) / cellSize.Height;
    uint32_t* row = PixelAddress32(*this, 0, y);
    // Whole cells of the row at a time. The cell column is the offset from
    // the origin divided with truncation, so the column 0 reaches one cell
    // to either side of the origin.
    for (int64_t x = area.l; x < area.r;) {
      const int64_t offset = x - origin.x, column = offset / cw;
      // With origin.x 20 and cells 8 wide, a row splits into pixels 0 to 4 (column -2), 5 to 12
      // (column -1) and 13 to 27 (column 0). The + 1 ends a negative column just after the pixel
      // at its exact multiple of the cell width.
      const int64_t end = std::min<int64_t>(area.r, origin.x + (column < 0 ? column * cw + 1 : (column + 1) * cw));
      const uint32_t backdrop = ((cellY + column) & 1) == 0 ? colourEven : colourOdd;
      for (; x < end; ++x)
        if (ChannelA(row[x]) != 255) OverBackdrop(row + x, backdrop);
    }
  }
  return true;
}

bool TMTC::CompositeOverColor(TRectLTRB area, uint32_t colour) {
  if (!ClipLTRB(area)) return false;
  for (int32_t y = area.t; y < area.b; ++y) {
    uint32_t* row = PixelAddress32(*this, 0, y);
    for (int32_t x = area.l; x < area.r; ++x) OverBackdrop(row + x, colour);
  }
  return true;
}

void TMTC::DrawLineAA(uint32_t colour, bool antiAlias, float x0, float y0, float x1, float y1) {
  const bool alongX = std::abs(x0 - x1) > std::abs(y0 - y1);
  float major0 = alongX ? x0 : y0, minor0 = alongX ? y0 : x0;
  float major1 = alongX ? x1 : y1, minor1 = alongX ? y1 : x1;
  // The loop below only counts upward, so both coordinates of the ends are swapped together.
  if (major1 < major0) {
    std::swap(major0, major1);
    std::swap(minor0, minor1);
  }
  const float span = major1 - major0;
  // From 0,0 to 3,2 the step is 2 / 4 = 0.5, or 32768. At m = 3, t stands at 1.5, and the
  // anti-aliased line gives row 1 opacity 127 and row 2 opacity 128.
  const int32_t step = span == 0 ? 0 : SaturateToInt32((minor1 - minor0) / (span + 1) * 65536.0);
  int32_t t = SaturateToInt32(minor0 * 65536.0);
  int64_t first = Trunc(major0);
  // Only the major axis is clipped here; the minor index goes to BlendPixelAt as it is.
  const int64_t last = std::min<int64_t>(Trunc(major1), (alongX ? Width : Height) - 1);
  if (first < 0) {  // skip the part before the raster (t wraps as a 32-bit counter)
    // One wrapped multiplication equals that many wrapped additions, so the visible part falls on
    // the same pixels as if the skipped steps had been walked.
    t = AddWrap(t, MulWrap(step, static_cast<int32_t>(-first)));
    first = 0;
  }
  auto plot = [&](int32_t m, uint32_t minorIndex, int32_t opacity) {
    const int32_t n = static_cast<int32_t>(minorIndex);
    if (alongX)
      BlendPixelAt(m, n, colour, opacity);
    else
      BlendPixelAt(n, m, colour, opacity);
  };
  for (int64_t m = first; m <= last; ++m, t = AddWrap(t, step)) {
    const uint32_t ut = static_cast<uint32_t>(t);
    if (!antiAlias) {
      plot(static_cast<int32_t>(m), ut >> 16, 255);
    } else {
      const int32_t f = static_cast<int32_t>((ut & 0xFFFF) >> 8);
      plot(static_cast<int32_t>(m), ut >> 16, 255 - f);
      plot(static_cast<int32_t>(m), (ut >> 16) + 1, f);
    }
  }
}

void TMTC::DrawRoundDab(uint32_t colour, bool antiAlias, float x, float y, float radius, float opacity, bool soft) {
  Touch(RoundDabBox(*this, x, y, radius));
  RoundDabQuarters(*this, antiAlias, x, y, radius, opacity, soft,
                   [&](int32_t px, int32_t py, int32_t o) { BlendPixelAtFast(px, py, colour, o); });
}

void DrawRoundDabProc(TMTC& raster, TDabPlotProc plot, const void* context, uint32_t colour, bool antiAlias,
                      float x, float y, float radius, float opacity, bool soft) {
  if (!plot) plot = PlotPixelBlend;
  raster.Touch(RoundDabBox(raster, x, y, radius));
  // context is handed to each plot call unchanged; nothing here reads it.
  RoundDabQuarters(raster, antiAlias, x, y, radius, opacity, soft,
                   [&](int32_t px, int32_t py, int32_t o) { plot(context, raster, px, py, colour, o); });
}

}  // namespace kp
