#include "document/ant_draw.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "document/antpoints.h"
#include "document/paper_view.h"
#include "raster/out_of_memory.h"

namespace kp {

namespace {

// The four lists in drawing order, each with whether its runs start at the
// point (left and top) and the axis it runs along.
struct TAntList {
  CPointList CAntPoints::*list;
  bool leading;
  int32_t direction;
};
constexpr TAntList kAntLists[4] = {
    {&CAntPoints::LeftEdges, true, 0},
    {&CAntPoints::TopEdges, true, 1},
    {&CAntPoints::RightEdges, false, 0},
    {&CAntPoints::BottomEdges, false, 1},
};

struct TAntRun {
  TRectXYWH bounds;  // the whole image: where a run may start
  TRectXYWH clip;    // clip ∩ image: where its pixels are put
  int32_t offsetX, offsetY;
  int32_t zoom, sin, cos;  // 16.16

  // The run of one edge point (already in view coordinates), each pixel
  // handed to put. Left and top edges (leading) start at the point; right
  // and bottom edges lie one pixel before it (after it below zoom 1, where
  // the point's pixel is shared with the next one). Vertical boundaries
  // (direction 0) run along the canvas y axis, horizontal ones along x,
  // both turned with the view.
  template <typename Put>
  void Run(TPoint point, bool leading, int32_t direction, Put&& put) const {
    // A run starts only at a point of the image, as in a draw of the whole
    // image; a part of it gets exactly the pixels such a draw puts there,
    // also those of a run that starts beside the part (the bottom edge of
    // a selection whose last row the part ends with).
    const int64_t px = int64_t{point.x} + offsetX, py = int64_t{point.y} + offsetY;
    if (px < bounds.x || px >= int64_t{bounds.x} + bounds.w || py < bounds.y ||
        py >= int64_t{bounds.y} + bounds.h)
      return;
    TPoint p{static_cast<int32_t>(px), static_cast<int32_t>(py)};
    const int32_t count = zoom < 0x10000 ? 1 : (zoom + 0xA000) >> 16;
    if (!leading) {
      const int32_t d = zoom >= 0x10000 ? 1 : -1;
      (direction == 0 ? p.x : p.y) -= d;
    }
    const int64_t sx = direction == 0 ? sin : cos;
    const int64_t sy = direction == 0 ? cos : -int64_t{sin};
    int64_t fx = int64_t{p.x} * 65536, fy = int64_t{p.y} * 65536;
    for (int32_t i = 0; i < count; ++i) {
      if (PointInXYWH(clip, p)) put(p);
      fx += sx;
      fy += sy;
      p.x = static_cast<int32_t>((fx + 0x6000) / 65536);
      p.y = static_cast<int32_t>((fy + 0x6000) / 65536);
    }
  }
};

TAntRun MakeRun(const CAntPoints& ants, const TPaperView& view, const TMTC& image, const TRectXYWH& area) {
  return {TRectXYWH{0, 0, image.Width, image.Height},
          area,
          ants.OffsetX,
          ants.OffsetY,
          FloatToFixed(view.ZoomRatio()),
          FloatToFixed(view.AngleSin),
          FloatToFixed(view.AngleCos)};
}

// Every point of the list, in order.
template <typename Visit>
void ForEachPoint(const CPointList& list, Visit&& visit) {
  const int32_t blocks = list.BlockCount();
  for (int32_t b = 0; b < blocks; ++b) {
    const TPoint* points = list.Block(b);
    const int32_t n = b == blocks - 1 ? list.LastBlockCount() : CPointList::kBlockPoints;
    for (int32_t i = 0; i < n; ++i) visit(points[i]);
  }
}

uint32_t AntPixel(const CAntPoints& ants, const TPoint& p) {
  return 0xFF000000u | ants.PatternColor(p);
}

template <typename T>
bool SameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The fields that place canvas points in the view, compared bit for bit.
bool SameTransform(const TPaperView& a, const TPaperView& b) {
  return a.Zoom.num == b.Zoom.num && a.Zoom.den == b.Zoom.den &&
         a.ViewOriginX == b.ViewOriginX && a.ViewOriginY == b.ViewOriginY &&
         a.ScrollX == b.ScrollX && a.ScrollY == b.ScrollY && SameBits(a.ViewAngle, b.ViewAngle) &&
         SameBits(a.CenterX, b.CenterX) && SameBits(a.CenterY, b.CenterY) &&
         SameBits(a.AngleSin, b.AngleSin) && SameBits(a.AngleCos, b.AngleCos) &&
         a.ClientWidth == b.ClientWidth && a.ClientHeight == b.ClientHeight;
}

}  // namespace

bool DrawAntPoints(TMTC& image, const CAntPoints& ants, const TPaperView& view,
                   const TRectXYWH& clip) {
  if (!ants.HasPoints() || !image.IsValid()) return false;
  TRectXYWH area = clip;
  if (!image.ClipXYWH(area)) return false;
  const TAntRun run = MakeRun(ants, view, image, area);
  auto put = [&](const TPoint& p) { *PixelAddress32(image, p.x, p.y) = AntPixel(ants, p); };
  for (const TAntList& l : kAntLists)
    ForEachPoint(ants.*l.list, [&](TPoint p) {
      view.CanvasToWindowInt(p);
      run.Run(p, l.leading, l.direction, put);
    });
  return true;
}

// ---- CAntView ---------------------------------------------------------------------------

void CAntView::Clear() {
  pointsValid_ = pixelsValid_ = false;
  for (std::vector<TPoint>& m : mapped_) std::vector<TPoint>().swap(m);
  std::vector<uint32_t>().swap(pixels_);
  std::vector<uint8_t>().swap(marks_);
  pixelBounds_ = {};
}

bool CAntView::PointsCurrent(const CAntPoints& ants, const TPaperView& view) const {
  if (!pointsValid_ || !SameTransform(pointsKey_.view, view)) return false;
  for (size_t i = 0; i < 4; ++i) {
    const CPointList& list = ants.*kAntLists[i].list;
    if (pointsKey_.generations[i] != list.Generation() || pointsKey_.counts[i] != list.PointCount())
      return false;
  }
  return true;
}

bool CAntView::MapPoints(const CAntPoints& ants, const TPaperView& view) {
  pointsValid_ = pixelsValid_ = false;
  if (!TryAllocate([&] {
    for (size_t i = 0; i < 4; ++i) {
      const CPointList& list = ants.*kAntLists[i].list;
      std::vector<TPoint>& mapped = mapped_[i];
      mapped.clear();
      mapped.reserve(static_cast<size_t>(list.PointCount()));
      ForEachPoint(list, [&](TPoint p) {
        view.CanvasToWindowInt(p);
        mapped.push_back(p);
      });
      pointsKey_.generations[i] = list.Generation();
      pointsKey_.counts[i] = list.PointCount();
    }
  })) {
    Clear();
    return false;
  }
  pointsKey_.view = view;
  pointsValid_ = true;
  ++pointsVersion_;
  return true;
}

bool CAntView::PixelsCurrent(const CAntPoints& ants, const TMTC& image) const {
  const TPixelsKey& k = pixelsKey_;
  return pixelsValid_ && k.pointsVersion == pointsVersion_ && k.offsetX == ants.OffsetX &&
         k.offsetY == ants.OffsetY && k.bits == image.Bits && k.rows == image.RowOffsets &&
         k.width == image.Width && k.height == image.Height && k.firstRow == image.RowOffsets[0] &&
         k.lastRow == image.RowOffsets[image.Height - 1];
}

bool CAntView::CollectPixels(const CAntPoints& ants, const TMTC& image, int32_t zoom, int32_t sin,
                             int32_t cos) {
  pixelsValid_ = false;
  const int64_t area = int64_t{image.Width} * image.Height;
  // A pixel's offset times 8 must fit the list's entries.
  const uint32_t* const base = reinterpret_cast<const uint32_t*>(image.Bits);
  for (const int32_t y : {int32_t{0}, image.Height - 1}) {
    const std::ptrdiff_t first = PixelAddress32(image, 0, y) - base;
    if (first < 0 || first + image.Width > int64_t{std::numeric_limits<uint32_t>::max() / 8})
      return false;
  }
  if (!TryAllocate([&] {
    marks_.assign(static_cast<size_t>(area), 0);
    const TRectXYWH whole{0, 0, image.Width, image.Height};
    const TAntRun run{whole, whole, ants.OffsetX, ants.OffsetY, zoom, sin, cos};
    auto mark = [&](const TPoint& p) {
      marks_[static_cast<size_t>(int64_t{p.y} * image.Width + p.x)] = 1;
    };
    for (size_t i = 0; i < 4; ++i)
      for (const TPoint& p : mapped_[i]) run.Run(p, kAntLists[i].leading, kAntLists[i].direction, mark);
    // The marked pixels by their place in memory, so that a step writes
    // the image front to back whatever the rows' order.
    pixels_.clear();
    int32_t l = image.Width, t = image.Height, r = -1, b = -1;
    const bool bottomUp = image.RowOffsets[0] > image.RowOffsets[image.Height - 1];
    for (int32_t j = 0; j < image.Height; ++j) {
      const int32_t y = bottomUp ? image.Height - 1 - j : j;
      const uint8_t* row = marks_.data() + static_cast<size_t>(int64_t{y} * image.Width);
      const uint32_t rowStart = static_cast<uint32_t>(PixelAddress32(image, 0, y) - base);
      bool any = false;
      for (int32_t x = 0; x < image.Width; ++x) {
        if (!row[x]) continue;
        pixels_.push_back((rowStart + static_cast<uint32_t>(x)) * 8 +
                          static_cast<uint32_t>((x + y) & 7));
        l = std::min(l, x);
        r = std::max(r, x);
        any = true;
      }
      if (any) {
        t = std::min(t, y);
        b = std::max(b, y);
      }
    }
    if (!std::is_sorted(pixels_.begin(), pixels_.end())) std::sort(pixels_.begin(), pixels_.end());
    pixelBounds_ = r < 0 ? TRectXYWH{} : TRectXYWH{l, t, r - l + 1, b - t + 1};
  })) {
    Clear();
    return false;
  }
  pixelsKey_ = {pointsVersion_,  ants.OffsetX,         ants.OffsetY,
                image.Bits,      image.RowOffsets,     image.RowOffsets[0],
                image.RowOffsets[image.Height - 1],    image.Width,
                image.Height};
  pixelsValid_ = true;
  return true;
}

bool DrawAntPoints(TMTC& image, const CAntPoints& ants, const TPaperView& view,
                   const TRectXYWH& clip, CAntView& cache, TRectXYWH* drawn) {
  if (!ants.HasPoints()) {
    // No outline (the selection went): what was kept for the last one goes.
    cache.Clear();
    return false;
  }
  if (!image.IsValid()) return false;
  TRectXYWH area = clip;
  if (!image.ClipXYWH(area)) return false;
  if (drawn) *drawn = area;
  if (!cache.PointsCurrent(ants, view) && !cache.MapPoints(ants, view))
    return DrawAntPoints(image, ants, view, clip);  // no memory to keep them
  const TAntRun run = MakeRun(ants, view, image, area);
  const bool whole = area.x == 0 && area.y == 0 && area.w == image.Width && area.h == image.Height;
  if (whole && (cache.PixelsCurrent(ants, image) ||
                cache.CollectPixels(ants, image, run.zoom, run.sin, run.cos))) {
    uint32_t colours[8];
    for (int32_t k = 0; k < 8; ++k) colours[k] = AntPixel(ants, {k, 0});
    uint32_t* const base = reinterpret_cast<uint32_t*>(image.Bits);
    for (const uint32_t e : cache.pixels_) base[e >> 3] = colours[e & 7];
    if (drawn) *drawn = cache.pixelBounds_;
    return true;
  }
  // A part of the image: the runs from the mapped points, each tested
  // against the clip as it stands.
  auto put = [&](const TPoint& p) { *PixelAddress32(image, p.x, p.y) = AntPixel(ants, p); };
  for (size_t i = 0; i < 4; ++i)
    for (const TPoint& p : cache.mapped_[i])
      run.Run(p, kAntLists[i].leading, kAntLists[i].direction, put);
  return true;
}

}  // namespace kp
