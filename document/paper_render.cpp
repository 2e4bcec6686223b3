// TPaper: rendering the view image from the canvas image, and the selection
// outline over it.
//
// Two paths. When the zoom is a whole number f, the zoomed canvas fits the
// 32768-pixel limit and the view is not rotated, every canvas pixel becomes
// an f × f block at (origin + f × (canvas − scroll)). Otherwise (rotation, a
// fractional zoom, a huge zoomed canvas) every view pixel samples the canvas
// around the view centre: the nearest pixel, or with the anti-aliased view
// the average of the area it covers. With the background colour hidden the
// canvas is shown over a backdrop (white, or an 8 × 8 checkerboard that the
// unrotated view anchors at the canvas origin so that it scrolls with the
// canvas); what lies outside the canvas takes the window's background
// colour (OutsideColor).
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "document/ant_draw.h"
#include "document/canvas_math.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "document/paper_view.h"
#include "raster/banded_ttc.h"
#include "raster/composite_pyramid.h"
#include "raster/desktop.h"
#include "raster/rasterops.h"
#include "raster/scaleimage.h"
#include "raster/thread_pool.h"
#include "raster/ttc.h"

namespace kp {

namespace {

// 16.16 of a double in 64 bits; what is not finite counts as far outside.
int64_t Fixed64(double v) {
  if (!std::isfinite(v)) return INT64_MIN / 4;
  const double f = std::nearbyint(v * 65536.0);
  if (f >= 4.0e18) return INT64_MAX / 4;
  if (f <= -4.0e18) return INT64_MIN / 4;
  return static_cast<int64_t>(f);
}

int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

constexpr int64_t kFixedOne = 0x10000;
// The most view pixels an unturned reduced view reads from the canvas
// itself where a level would give the same bytes (a stroke's dabs).
constexpr int64_t kDirectViewPixels = 64 * 64;

// An anti-aliased view below zoom 1 of a composite that keeps reduced
// levels: what it samples, where its pixels go, and how they are finished.
struct TSampledView {
  TBandedTTC& canvas;
  TMTC& view;
  const TTurnedArea& area;
  uint32_t outside;
  bool backdrop, checker;

  void Finish(uint32_t& p, int32_t x, int32_t y) const {
    if (backdrop) BackdropPixel(p, x, y, checker);
  }
  // The view pixel's square, averaged from the canvas itself (the exact
  // area average), finished, or the outside colour.
  void SampleExactly(int32_t x, int32_t y, int64_t left, int64_t top) const {
    uint32_t& p = *PixelAddress32(view, x, y);
    if (SampleAreaTMTC(p, canvas, left, top, left + area.Side, top + area.Side))
      Finish(p, x, y);
    else
      p = outside;
  }
};

// Bands of some 64 K view pixels, on the thread pool.
template <class Fn>
void ForViewBands(const TRectXYWH& rect, const Fn& fn) {
  const int32_t minRows = std::max<int32_t>(1, (1 << 16) / std::max<int32_t>(1, rect.w));
  ParallelShrinkingBands(rect.y, rect.y + rect.h, minRows, fn);
}

// The view rows [first, last) of rect sampled from source through area:
// each pixel whose square meets the source finished, the others the
// outside colour. In chunks of some 64 K pixels through a buffer this
// thread keeps: a buffer for a band's rows at once took new pages for
// every step of a scroll.
void SampleTurnedRows(const TMTC& source, const TTurnedArea& area, const TSampledView& r,
                      const TRectXYWH& rect, int32_t first, int32_t last, bool separably = false) {
  thread_local std::vector<uint8_t> inside;
  const int32_t chunk = std::max<int32_t>(1, (1 << 16) / std::max<int32_t>(1, rect.w));
  const size_t bytes = static_cast<size_t>(rect.w) * static_cast<size_t>(std::min(chunk, last - first));
  if (inside.size() < bytes) inside.resize(bytes);
  // The chunks in the order the rows within them go.
  const bool upward = TurnedRowsUpward(area);
  const int32_t chunks = (last - first + chunk - 1) / chunk;
  for (int32_t k = 0; k < chunks; ++k) {
    const int32_t top = first + (upward ? chunks - 1 - k : k) * chunk;
    const int32_t bottom = std::min(last, top + chunk);
    const TRectXYWH part{rect.x, top, rect.w, bottom - top};
    const int64_t written = separably ? SampleUnturnedAreaRect(source, area, r.view, part, inside.data())
                                      : SampleTurnedAreaRect(source, area, r.view, part, inside.data());
    if (written == int64_t{rect.w} * (bottom - top) && !r.backdrop) continue;
    for (int32_t y = top; y < bottom; ++y) {
      uint32_t* row = PixelAddress32(r.view, 0, y);
      const uint8_t* in = inside.data() + static_cast<size_t>(y - top) * static_cast<size_t>(rect.w);
      for (int32_t x = rect.x; x < rect.x + rect.w; ++x) {
        if (in[x - rect.x])
          r.Finish(row[x], x, y);
        else
          row[x] = r.outside;
      }
    }
  }
}

// An unturned view at 1 / s, s whole: view pixel (X, Y) averages the
// canvas square of side s at (l0 + s X, t0 + s Y). The squares are read
// from the source whose blocks make them up whole: a level whose block
// side b divides s and both corners (the halved levels' 2, 4, 8, or a box
// level's 3, 6, 12; the largest, fewest reads), each square t × t of its
// pixels (t = s / b),
// whose mean is the level's block mean: the exact area average where t is
// 1 (the level holds the square's own mean), within one where the level's
// means of the t × t blocks are averaged again. Without such a level the
// canvas itself, t = s (also at 1/2: each view pixel reads four of its
// pixels, and the level that would hold them is a quarter of the
// composite). The squares that reach the canvas's right or bottom edge,
// where the level's last pixels stand for part of a block, are sampled
// from the canvas itself. False when the level cannot be had.
bool RenderReducedUnturned(const TSampledView& r, const TRectXYWH& rect) {
  const TTurnedArea& area = r.area;
  const int64_t g = area.Side;
  // The corners of view pixel (0, 0) and the step between squares.
  const int64_t l0 = area.CentreX - (g / 2) * area.DestWidth;
  const int64_t t0 = area.CentreY - (g / 2) * area.DestHeight;
  const int64_t s = g >> 16, cx = l0 >> 16, cy = t0 >> 16;
  auto onGrid = [&](int64_t b) { return s % b == 0 && cx % b == 0 && cy % b == 0; };
  int64_t b = 1;
  int32_t level = 0;  // 1 .. 3: a halved level; 0: a box level or the canvas
  if (s != 2) {
    for (int32_t k = std::min<int32_t>(r.canvas.ReducedLevels(), 3); k >= 1 && b == 1; --k)
      if (onGrid(int64_t{1} << k)) b = int64_t{1} << k, level = k;
    // A box level whose blocks are larger (12 before 8, 6 before 4, 3
    // before 2), where the picture has it.
    const int32_t largestBox = r.canvas.ReducedLevels() >= 2 ? 12 : r.canvas.ReducedLevels() >= 1 ? 6 : 0;
    for (const int32_t box : {12, 6, 3})
      if (box <= largestBox && box > b && onGrid(box)) {
        b = box, level = 0;
        break;
      }
  }
  const int32_t t = static_cast<int32_t>(s / b);
  const int64_t lx0 = cx / b, ly0 = cy / b;
  // The level's whole pixels (a whole block of the canvas each).
  const int64_t fullW = r.canvas.Width / b, fullH = r.canvas.Height / b;
  // The view columns and rows whose squares are whole pixels of the level.
  auto firstInside = [&](int64_t origin) { return -FloorDiv(origin, t); };
  auto endInside = [&](int64_t origin, int64_t full) { return FloorDiv(full - origin, t); };
  const int32_t x0 = rect.x, x1 = rect.x + rect.w;
  const int32_t xa = static_cast<int32_t>(std::clamp<int64_t>(firstInside(lx0), x0, x1));
  const int32_t xb = static_cast<int32_t>(std::clamp<int64_t>(endInside(lx0, fullW), xa, x1));
  const int32_t ya = static_cast<int32_t>(std::clamp<int64_t>(firstInside(ly0), rect.y, rect.y + rect.h));
  const int32_t yb =
      static_cast<int32_t>(std::clamp<int64_t>(endInside(ly0, fullH), ya, rect.y + rect.h));
  // A few view pixels (a stroke's dabs) whose squares are each one pixel of
  // the level read the canvas itself: the same means, without making the
  // level's tiles around them (some sixteen times the dabs' pixels for the
  // bands and columns they reach). The rows and columns then step through
  // the canvas b times as far.
  const bool direct = b > 1 && t == 1 && s <= 16 && int64_t{xb - xa} * (yb - ya) <= kDirectViewPixels;
  const int64_t d = direct ? b : 1;
  const TMTC* source = &r.canvas;
  if (b > 1 && !direct && xa < xb && ya < yb) {
    const TRectXYWH part{static_cast<int32_t>(lx0 + int64_t{t} * xa), static_cast<int32_t>(ly0 + int64_t{t} * ya),
                         (xb - xa) * t, (yb - ya) * t};
    source = level > 0 ? r.canvas.ReducedLevel(level, part) : r.canvas.BoxLevel(static_cast<int32_t>(b), part);
    if (!source) return false;
  }
  const int64_t limitX = int64_t{r.canvas.Width} << 16, limitY = int64_t{r.canvas.Height} << 16;
  ForViewBands(rect, [&](int32_t first, int32_t last) {
    for (int32_t y = first; y < last; ++y) {
      const int64_t top = t0 + g * y;
      const bool rowOutside = top + g <= 0 || top >= limitY;
      const bool rowInside = y >= ya && y < yb;
      uint32_t* row = PixelAddress32(r.view, 0, y);
      int32_t x = x0;
      // Squares the level does not hold whole: outside the canvas, or cut
      // by its edges.
      auto edge = [&](int32_t end) {
        for (; x < end; ++x) {
          const int64_t left = l0 + g * x;
          if (rowOutside || left + g <= 0 || left >= limitX)
            row[x] = r.outside;
          else
            r.SampleExactly(x, y, left, top);
        }
      };
      if (rowInside && xa < xb) {
        edge(xa);
        ReduceBoxRow(*source, static_cast<int32_t>((lx0 + int64_t{t} * xa) * d),
                     static_cast<int32_t>((ly0 + int64_t{t} * y) * d), static_cast<int32_t>(t * d), xb - xa,
                     row + xa);
        if (r.backdrop)
          for (; x < xb; ++x) r.Finish(row[x], x, y);
        x = xb;
      }
      edge(x1);
    }
  });
  return true;
}

// The parts of a level (bandRows rows a band, width × height) that a turned
// view's squares read, band by band: the squares' corners (in the level's
// pixels) lie in the quadrilateral (x[i], y[i]), i < 4, in order around
// it, their sides `side`; a band's part is the quadrilateral's columns in
// the rows whose squares reach the band, a square and two pixels more
// either side. Made for those parts alone, a turned level at 30 degrees
// holds about half of what its bounding rect would.
std::vector<TRectXYWH> TurnedLevelParts(const double* x, const double* y, double side, int32_t bandRows,
                                        int32_t width, int32_t height) {
  std::vector<TRectXYWH> parts;
  if (bandRows <= 0) return parts;
  const double minY = std::min({y[0], y[1], y[2], y[3]}), maxY = std::max({y[0], y[1], y[2], y[3]});
  const double firstBand = std::max(0.0, std::floor((minY - 1) / bandRows));
  const double lastBand = std::min((height - 1.0) / bandRows, std::floor((maxY + side + 2) / bandRows));
  for (double band = firstBand; band <= lastBand; ++band) {
    const int32_t top = static_cast<int32_t>(band) * bandRows, bottom = std::min(top + bandRows, height);
    double lo, hi;
    if (!QuadColumnsInRows(x, y, top - side - 2, bottom + 1, lo, hi)) continue;
    const double left = std::clamp(std::floor(lo - side - 2), 0.0, static_cast<double>(width));
    const double right = std::clamp(std::floor(hi + side + 2) + 1, 0.0, static_cast<double>(width));
    if (right > left)
      parts.push_back({static_cast<int32_t>(left), top, static_cast<int32_t>(right - left), bottom - top});
  }
  return parts;
}

// A turned view at 1 / s, s of two or more: sampled as the canvas is, from
// level j with 2^j ≤ s, where each square is s / 2^j (1 up to 2) of the
// level's pixels, and the canvas's own edges cut the squares as they do on
// the canvas. A square that straddles pixels of the level weighs each by
// its share, as if the canvas pixels under it were one colour: close to
// the canvas's own area average where the picture is smooth, softer than it
// where lines are finer than the level's pixels. False when the level
// cannot be had.
bool RenderReducedTurned(const TSampledView& r, const TRectXYWH& rect) {
  const TTurnedArea& area = r.area;
  const int32_t j = std::min<int32_t>(r.canvas.ReducedLevels(),
                                      31 - __builtin_clz(static_cast<uint32_t>(area.Side >> 16)));
  if (j <= 0) return false;
  TTurnedArea scaled = area;
  scaled.CentreX = area.CentreX >> j;
  scaled.CentreY = area.CentreY >> j;
  scaled.Side = area.Side >> j;
  scaled.LimitX = (int64_t{r.canvas.Width} << 16) >> j;
  scaled.LimitY = (int64_t{r.canvas.Height} << 16) >> j;
  // The corners of the squares at the rect's corners, in order around it
  // (the corners move linearly across the rect, so the squares between lie
  // inside), and the level's parts under them.
  const int64_t g = scaled.Side, half = g / 2;
  double qx[4], qy[4];
  const int32_t vx[4] = {rect.x, rect.x + rect.w - 1, rect.x + rect.w - 1, rect.x};
  const int32_t vy[4] = {rect.y, rect.y, rect.y + rect.h - 1, rect.y + rect.h - 1};
  for (int i = 0; i < 4; ++i) {
    const int64_t u = ((int64_t{vx[i]} * kFixedOne + 0x8000 - int64_t{area.DestWidth} * 0x8000) * g) >> 16;
    const int64_t v = ((int64_t{vy[i]} * kFixedOne + 0x8000 - int64_t{area.DestHeight} * 0x8000) * g) >> 16;
    qx[i] = static_cast<double>(scaled.CentreX + ((u * area.Cos) >> 16) - ((v * area.Sin) >> 16) - half) / 65536.0;
    qy[i] = static_cast<double>(scaled.CentreY + ((u * area.Sin) >> 16) + ((v * area.Cos) >> 16) - half) / 65536.0;
  }
  const int32_t levelW = static_cast<int32_t>((int64_t{r.canvas.Width} + (1 << j) - 1) >> j);
  const int32_t levelH = static_cast<int32_t>((int64_t{r.canvas.Height} + (1 << j) - 1) >> j);
  const std::vector<TRectXYWH> parts = TurnedLevelParts(qx, qy, static_cast<double>(g) / 65536.0,
                                                        r.canvas.BandRows() >> j, levelW, levelH);
  if (parts.empty()) return false;
  const TMTC* level = r.canvas.ReducedLevel(j, parts);
  if (!level) return false;
  ForViewBands(rect, [&](int32_t first, int32_t last) { SampleTurnedRows(*level, scaled, r, rect, first, last); });
  return true;
}

// The anti-aliased view below zoom 1 of a composite with reduced levels,
// in proportion to the view's pixels rather than the canvas's: turned from
// zoom 1/2 on, from the level that serves the zoom; unturned at every zoom
// below 1, from a level or the canvas. False where it does not apply (a
// composite without levels, the turned view above 1/2) and the canvas is
// sampled as it is at other zooms.
bool RenderReducedRect(const TSampledView& r, const TRectXYWH& rect) {
  if (r.canvas.ReducedLevels() == 0 || r.area.Side <= kFixedOne || r.area.Side >= (kFixedOne << 15))
    return false;
  if (r.area.Sin != 0 || r.area.Cos != kFixedOne)
    return r.area.Side >= 2 * kFixedOne && RenderReducedTurned(r, rect);
  // Unturned, where the squares lie on whole pixels of the canvas: from a
  // level whose blocks make them up, or from the canvas itself. Where a
  // side or a corner falls between pixels (2/3; 1/3 of an odd client), the
  // canvas's columns and rows weighed by their shares, one after the other.
  const int64_t g = r.area.Side;
  const int64_t l0 = r.area.CentreX - (g / 2) * r.area.DestWidth;
  const int64_t t0 = r.area.CentreY - (g / 2) * r.area.DestHeight;
  if (((g | l0 | t0) & (kFixedOne - 1)) == 0) return RenderReducedUnturned(r, rect);
  ForViewBands(rect, [&](int32_t first, int32_t last) { SampleTurnedRows(r.canvas, r.area, r, rect, first, last, true); });
  return true;
}

}  // namespace

bool TPaper::UseAntialiasedView(const TPaperView& view) const {
  if (ZoomFits(view) && !view.IsRotated()) return false;
  return services_.settings && services_.settings->AntialiasedView();
}

void TPaper::ViewChanged(const TRectXYWH* rect) {
  if (!window_) return;
  window_->ViewChanged(rect);
  if (Playing()) window_->UpdateNow();
}

void TPaper::RenderZoomedRect(const TPaperView& shown, const TRectXYWH& rect) {
  TMTC& view = *viewImage_;
  const TMTC& canvas = *canvasImage_;
  const int64_t f = shown.Zoom.num / shown.Zoom.den;
  const int64_t ox = shown.ViewOriginX - f * shown.ScrollX;
  const int64_t oy = shown.ViewOriginY - f * shown.ScrollY;
  const uint32_t outside = outsideColor_;
  const bool backdrop = !ShowBackgroundColor;
  for (int32_t y = rect.y; y < rect.y + rect.h; ++y) {
    uint32_t* row = PixelAddress32(view, 0, y);
    const int64_t cy = FloorDiv(y - oy, f);
    const bool rowInside = cy >= 0 && cy < canvas.Height;
    if (!backdrop) {
      // Without the backdrop a row is three spans: outside, the canvas row
      // (each pixel f times), outside.
      const int64_t left = rect.x, right = int64_t{rect.x} + rect.w;
      const int64_t first = rowInside ? std::clamp<int64_t>(ox, left, right) : right;
      const int64_t last = rowInside ? std::clamp<int64_t>(ox + f * canvas.Width, first, right) : right;
      std::fill(row + left, row + first, outside);
      std::fill(row + last, row + right, outside);
      if (first < last) {
        const uint32_t* source = PixelAddress32(canvas, 0, static_cast<int32_t>(cy));
        if (f == 1) {
          std::copy(source + (first - ox), source + (last - ox), row + first);
        } else {
          // first − ox ≥ 0: the column and the place inside its block.
          int64_t column = (first - ox) / f, inBlock = (first - ox) % f;
          for (int64_t x = first; x < last; ++column, inBlock = 0) {
            const uint32_t pixel = source[column];
            for (; inBlock < f && x < last; ++inBlock, ++x) row[x] = pixel;
          }
        }
      }
      continue;
    }
    for (int32_t x = rect.x; x < rect.x + rect.w; ++x) {
      const int64_t cx = FloorDiv(x - ox, f);
      if (!rowInside || cx < 0 || cx >= canvas.Width) {
        row[x] = outside;
        continue;
      }
      uint32_t p = canvas.GetPixel(static_cast<int32_t>(cx), static_cast<int32_t>(cy));
      // The checkerboard is anchored at the canvas origin in the view.
      if (backdrop)
        BackdropPixel(p, static_cast<int32_t>(x - ox), static_cast<int32_t>(y - oy),
                      CheckerBackdrop != 0);
      row[x] = p;
    }
  }
}

void TPaper::RenderRotatedRect(const TPaperView& shown, const TRectXYWH& rect) {
  TMTC& view = *viewImage_;
  const TMTC& canvas = *canvasImage_;
  int32_t cx, cy;
  shown.ViewCenter(view.Width, view.Height, cx, cy);
  const double iz = 1.0 / shown.ZoomRatio();
  const double c = shown.AngleCos, s = shown.AngleSin;
  const uint32_t outside = outsideColor_;
  const bool backdrop = !ShowBackgroundColor, checker = CheckerBackdrop != 0;
  const int64_t limitX = int64_t{canvas.Width} << 16, limitY = int64_t{canvas.Height} << 16;
  auto finish = [&](uint32_t& p, int32_t x, int32_t y) {
    if (backdrop) BackdropPixel(p, x, y, checker);
  };
  if (!UseAntialiasedView(shown)) {
    // Nearest sampling: the view pixel (X, Y) shows the canvas pixel at
    // centre + 0.5 + R(angle) × (X − W div 2, Y − H div 2) / zoom, stepped
    // in 16.16 along each row.
    // Zoomed out and turned, each pixel reads a line of the canvas no
    // other pixel near it reads, and waits for memory: bands of rows on the
    // thread pool wait together.
    const int32_t halfW = view.Width / 2, halfH = view.Height / 2;
    const int64_t stepX = Fixed64(iz * c), stepY = Fixed64(iz * s);
    // Zoomed out to 1/2 and below, a composite with reduced levels is read
    // from the level that serves the zoom (2^j pixels of the canvas to one
    // of the level, at most 1 / zoom): the block of the nearest canvas
    // pixel, each view pixel reading within a 4^j-th of the memory.
    const TMTC* level = nullptr;
    const int64_t side = Fixed64(iz);
    int32_t j = side >= (int64_t{2} << 16) && side < (int64_t{1} << 31)
                    ? std::min<int32_t>(canvasImage_->ReducedLevels(), 31 - __builtin_clz(static_cast<uint32_t>(side >> 16)))
                    : 0;
    if (j > 0) {
      // The level's parts the rect's corners read, band by band (the points
      // move linearly across the rect, so those between lie inside).
      const double scale = 1.0 / static_cast<double>(1 << j);
      double qx[4], qy[4];
      const int32_t vx[4] = {rect.x, rect.x + rect.w - 1, rect.x + rect.w - 1, rect.x};
      const int32_t vy[4] = {rect.y, rect.y, rect.y + rect.h - 1, rect.y + rect.h - 1};
      for (int i = 0; i < 4; ++i) {
        const double u = static_cast<double>(vx[i]) - halfW, v = static_cast<double>(vy[i]) - halfH;
        qx[i] = (cx + 0.5 + iz * (c * u - s * v)) * scale;
        qy[i] = (cy + 0.5 + iz * (s * u + c * v)) * scale;
      }
      const int32_t levelW = static_cast<int32_t>((int64_t{canvas.Width} + (1 << j) - 1) >> j);
      const int32_t levelH = static_cast<int32_t>((int64_t{canvas.Height} + (1 << j) - 1) >> j);
      const std::vector<TRectXYWH> parts =
          std::all_of(qx, qx + 4, [](double v) { return std::isfinite(v); }) &&
                  std::all_of(qy, qy + 4, [](double v) { return std::isfinite(v); })
              ? TurnedLevelParts(qx, qy, 0.0, canvasImage_->BandRows() >> j, levelW, levelH)
              : std::vector<TRectXYWH>{};
      if (!parts.empty()) level = canvasImage_->ReducedLevel(j, parts);
      if (!level) j = 0;
    }
    // The band's loop on copies of what it reads, which its writes to the
    // view cannot change.
    const TRasterAddr source = level ? *level : canvas;
    // Turned between 0 and 90 degrees, the rows go from the bottom up (as
    // the area sampling's do, TurnedRowsUpward): a row then starts where
    // the caches hold what the row before it read.
    const bool upward = shown.AngleSin > 0 && shown.AngleCos > 0;
    ForViewBands(rect, [&, source, stepX, stepY, outside, limitX, limitY, j](int32_t first, int32_t last) {
      const int32_t x0 = rect.x, x1 = rect.x + rect.w;
      for (int32_t i = first; i < last; ++i) {
        const int32_t y = upward ? first + last - 1 - i : i;
        const double u = static_cast<double>(x0) - halfW, v = static_cast<double>(y) - halfH;
        int64_t sx = Fixed64(cx + 0.5 + iz * (c * u - s * v));
        int64_t sy = Fixed64(cy + 0.5 + iz * (s * u + c * v));
        uint32_t* row = PixelAddress32(view, 0, y);
        for (int32_t x = x0; x < x1; ++x, sx += stepX, sy += stepY) {
          if (sx >= 0 && sx < limitX && sy >= 0 && sy < limitY) {
            uint32_t p = *PixelAddress32(source, static_cast<int32_t>(sx >> (16 + j)), static_cast<int32_t>(sy >> (16 + j)));
            finish(p, x, y);
            row[x] = p;
          } else {
            row[x] = outside;
          }
        }
      }
    });
    return;
  }
  // Area sampling: the square of side 1 / zoom around the canvas point of
  // the view pixel's centre, averaged; bands of rows on the thread pool,
  // shrinking so that a thread slowed by other work on the machine holds
  // up no one for long (every pixel depends on nothing but the canvas).
  TTurnedArea area;
  area.CentreX = int64_t{cx} << 16;
  area.CentreY = int64_t{cy} << 16;
  area.Sin = Fixed64(s);
  area.Cos = Fixed64(c);
  area.Side = Fixed64(iz);
  area.DestWidth = view.Width;
  area.DestHeight = view.Height;
  // Below zoom 1 the reduced levels stand in for the canvas.
  const TSampledView sampled{*canvasImage_, view, area, outside, backdrop, checker};
  if (RenderReducedRect(sampled, rect)) return;
  ForViewBands(rect, [&](int32_t first, int32_t last) { SampleTurnedRows(canvas, area, sampled, rect, first, last); });
}

void TPaper::RenderViewRect(const TPaperView& view, TRectXYWH rect) {
  if (!viewImage_->IsValid() || !canvasImage_->IsValid() || !viewImage_->ClipXYWH(rect)) return;
  canvasImage_->NoteReads();
  if (!ZoomFits(view) || view.IsRotated())
    RenderRotatedRect(view, rect);
  else
    RenderZoomedRect(view, rect);
}

void TPaper::PaintCanvasRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const TPaperView& view = View();
  const int32_t ClientWidth = view.ClientWidth, ClientHeight = view.ClientHeight;
  TRectLTRB area{std::max(left, 0), std::max(top, 0), std::min(right, canvasWidth_),
                 std::min(bottom, canvasHeight_)};
  if (area.r <= area.l || area.b <= area.t) return;
  if (viewImage_->Width != ClientWidth || viewImage_->Height != ClientHeight ||
      !viewImage_->IsValid()) {
    // The view image does not match the window: render all of it.
    if (RebuildView()) ViewChanged(nullptr);
    return;
  }
  TRectXYWH canvasRect, viewRect;
  LTRBToXYWH(area, canvasRect);
  if (!ViewRectOfCanvasRect(view, canvasRect, viewRect)) return;
  RenderViewRect(view, viewRect);
  DrawSelectionOutline(&viewRect);
  ViewChanged(&viewRect);
}

bool TPaper::RebuildView() {
  const TPaperView& view = View();
  const int32_t ClientWidth = view.ClientWidth, ClientHeight = view.ClientHeight;
  if (ClientWidth <= 0 || ClientHeight <= 0) {
    viewImage_->Release();
    return false;
  }
  std::optional<ScopedWaitCursor> wait;
  if (UseAntialiasedView(view)) wait.emplace();
  if ((viewImage_->Width != ClientWidth || viewImage_->Height != ClientHeight ||
       !viewImage_->IsValid()) &&
      !viewImage_->Resize(ClientWidth, ClientHeight))
    return false;
  RenderViewRect(view, {0, 0, ClientWidth, ClientHeight});
  DrawSelectionOutline();
  return true;
}

void TPaper::RefreshWindow(bool) {
  // The window shows nothing but the view image, so it is rendered again
  // whatever the caller asks.
  RebuildView();
  ViewChanged(nullptr);
}

// ---- the selection outline ---------------------------------------------------------------------

bool TPaper::UpdateSelectionOutline() {
  return masks_->BuildOutline({canvasWidth_, canvasHeight_}, -1);
}

bool TPaper::UpdateSelectionOutline(const TRasterSize* area) {
  if (area) return masks_->BuildOutline(*area, -1);
  return masks_->BuildOutlineLocal(-1);
}

void TPaper::SetOutlineOrigin(const TPoint& origin) { masks_->SetOutlineOffset(origin); }

bool TPaper::DrawSelectionOutline(const TRectXYWH* clip) {
  TRectXYWH drawn;
  return DrawSelectionOutlineAt(clip, drawn);
}

bool TPaper::DrawSelectionOutlineAt(const TRectXYWH* clip, TRectXYWH& drawn) {
  if (!SelectionOutlineShown || !viewImage_->IsValid()) return false;
  const TRectXYWH whole{0, 0, viewImage_->Width, viewImage_->Height};
  return DrawAntPoints(*viewImage_, masks_->Outline, View(), clip ? *clip : whole, *antView_,
                       &drawn);
}

bool TPaper::StepOutlineAnts() {
  if (!masks_->OutlineReady()) return false;
  masks_->StepOutline();
  // Only the ants' pixels changed.
  TRectXYWH drawn;
  if (DrawSelectionOutlineAt(nullptr, drawn)) ViewChanged(&drawn);
  return true;
}

}  // namespace kp
