// TPaper: composition of the visible layers into the canvas image, the grid,
// the layer thumbnails and the navigator image.
#include <algorithm>
#include <cmath>
#include <vector>

#include "document/canvas_math.h"
#include "document/document_texts.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layercomposite.h"
#include "document/layermngr.h"
#include "document/paper.h"
#include "raster/banded_ttc.h"
#include "raster/blockvmtc.h"
#include "raster/host.h"
#include "raster/scaleimage.h"
#include "raster/thread_pool.h"
#include "raster/ttc.h"

namespace kp {

// The composition's parts on threads start on the composite's bands.
static_assert(TBandedTTC::kDefaultBandRows % kLayerTileSize == 0);

namespace {

// Composition with the background hidden builds alpha: the layer is merged
// as onto a standard layer, skipping pixels of zero coverage, mode 3.
constexpr uint32_t kTransparentComposeFlags = 0x30003;

// One layer of a composition: its effective density, and whether the work
// image stands in for its tiles.
struct TComposeStep {
  CLayerData* layer;
  int32_t density;
  bool fromWork;
};

// Sets a layer's density for one composition step and puts it back on
// every path (the merge routines read it from the layer).
class TDensityScope {
 public:
  TDensityScope(CLayerData& layer, int32_t density) : layer_(layer), saved_(layer.Density) {
    layer.Density = static_cast<uint8_t>(density);
  }
  ~TDensityScope() { layer_.Density = saved_; }
  TDensityScope(const TDensityScope&) = delete;
  TDensityScope& operator=(const TDensityScope&) = delete;

 private:
  CLayerData& layer_;
  uint8_t saved_;
};

// The same for every layer of a composition at once, while its bands are
// walked (on any thread).
class TDensitiesScope {
 public:
  explicit TDensitiesScope(const std::vector<TComposeStep>& steps) : steps_(steps) {
    saved_.reserve(steps.size());
    for (const TComposeStep& step : steps) {
      saved_.push_back(step.layer->Density);
      step.layer->Density = static_cast<uint8_t>(step.density);
    }
  }
  ~TDensitiesScope() {
    for (size_t i = 0; i < saved_.size(); ++i) steps_[i].layer->Density = saved_[i];
  }
  TDensitiesScope(const TDensitiesScope&) = delete;
  TDensitiesScope& operator=(const TDensitiesScope&) = delete;

 private:
  const std::vector<TComposeStep>& steps_;
  std::vector<uint8_t> saved_;
};

// The rows of a band of a composition over r, or 0 for one layer after
// another over the whole of r. A band of the picture stays in the second-
// level cache while every layer is composed into it (the picture is read
// and written once instead of once per layer), with room left for the
// layers' tiles passing through; whole rows of tiles, since a tile cut in
// two is walked twice (bands of 16 rows measured slower than none). A
// small rect is in the caches anyway.
int32_t ComposeBandRows(const TRectXYWH& r, int32_t chosen) {
  if (chosen < 0 || r.w <= 0 || r.h <= 0) return 0;
  if (chosen > 0) return chosen;
  constexpr int64_t kBandBytes = 512 << 10;
  constexpr int64_t kBandedPixels = 512 * 512;
  if (int64_t{r.w} * r.h < kBandedPixels) return 0;
  const int64_t rows = std::max<int64_t>(
      kLayerTileSize, kBandBytes / (int64_t{r.w} * 4) / kLayerTileSize * kLayerTileSize);
  return rows < r.h ? static_cast<int32_t>(rows) : 0;
}

// The canvas rect r walked in bands of bandRows rows on the thread pool:
// fn(part) for each band's part of r. The bands start on the tile grid of
// the canvas; each is walked on one thread.
template <class Fn>
void ForEachComposeBand(const TRectXYWH& r, int32_t bandRows, const Fn& fn) {
  const int32_t origin = r.y - (r.y % kLayerTileSize + kLayerTileSize) % kLayerTileSize;
  const int64_t end = int64_t{r.y} + r.h;
  const int32_t bands = static_cast<int32_t>((end - origin + bandRows - 1) / bandRows);
  ParallelBands(0, bands, 1, [&](int32_t bandFirst, int32_t bandLast) {
    for (int32_t band = bandFirst; band < bandLast; ++band) {
      const int32_t top = std::max(r.y, origin + band * bandRows);
      const int32_t bottom = static_cast<int32_t>(
          std::min<int64_t>(end, int64_t{origin} + (band + 1) * int64_t{bandRows}));
      if (top < bottom) fn(TRectXYWH{r.x, top, r.w, bottom - top});
    }
  });
}

// One layer composed over the canvas rect r, which target shows at `at`,
// with its effective density in force: from its tiles, or from the work
// image when it is the layer being painted.
void ComposeStep(TMTC& target, TPoint at, const TRectXYWH& r, const TComposeStep& step,
                 const TFlowImage* flow, bool overColour, bool alphaLayers) {
  CLayerData& layer = *step.layer;
  const TRectXYWH block{r.x + layer.WindowX, r.y + layer.WindowY, r.w, r.h};
  if (!overColour) {
    if (step.fromWork)
      CompositeFlatOverStandard(target, flow->Image, layer, kTransparentComposeFlags, at, block);
    else
      CompositeOverStandard(layer, target, at, kTransparentComposeFlags, block);
  } else if (alphaLayers) {
    if (step.fromWork)
      CompositeLayerRaster(target, flow->Image, at, false, layer, block);
    else
      layer.Pixels->CompositeLayerTo(target, layer.Params(), at, block, false);
  } else {
    // The older compositing: the four rows of the combine routines.
    if (step.fromWork)
      CombineRasterByType(target, flow->Image, at, static_cast<int32_t>(layer.BlendRow()), block);
    else
      layer.Pixels->CombineLayerTo(target, layer.Params(), block, at);
  }
}

// The pixel of the canvas flattened onto opaque white (for the grid over a
// transparent canvas).
void FlattenOnWhite(uint32_t* pixel) {
  const uint32_t alpha = *pixel >> 24;
  if (alpha == 255) return;
  uint32_t out = 0xFFFFFFFFu;
  BlendPixel(&out, *pixel, static_cast<int32_t>(alpha));
  *pixel = out;
}

// The navigator's pixels of the clipped area, each the mean of its box of
// the canvas as DownsampleBoxTo places it (cut at the canvas's edges),
// sampled from the composite's reduced level whose pixels are at most a
// quarter of the box's sides: the whole navigator reads a 16th of the
// canvas or less, and a level the view made is read again. False, nothing
// written, when the boxes are too small for a level or the composite keeps
// none.
bool NavigatorFromLevels(TBandedTTC& canvas, TMTC& navigator, const TRectLTRB& area) {
  const int64_t width = canvas.Width, height = canvas.Height;
  const int64_t kx = width / navigator.Width, ky = height / navigator.Height;
  int32_t j = 0;
  while (j < canvas.ReducedLevels() && (int64_t{8} << j) <= std::min(kx, ky) + 1) ++j;
  if (j == 0) return false;
  const uint64_t sx = static_cast<uint64_t>(width) * 1024 / static_cast<uint64_t>(navigator.Width);
  const uint64_t sy = static_cast<uint64_t>(height) * 1024 / static_cast<uint64_t>(navigator.Height);
  auto left = [&](int32_t i) { return static_cast<int64_t>((sx * static_cast<uint64_t>(i)) >> 10); };
  auto top = [&](int32_t o) { return static_cast<int64_t>((sy * static_cast<uint64_t>(o)) >> 10); };
  const int64_t step = int64_t{1} << j;
  const int64_t l = left(area.l) / step, t = top(area.t) / step;
  const int64_t r = (std::min(left(area.r - 1) + kx + 1, width) + step - 1) / step;
  const int64_t b = (std::min(top(area.b - 1) + ky + 1, height) + step - 1) / step;
  const TMTC* level = canvas.ReducedLevel(
      j, {static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r - l),
          static_cast<int32_t>(b - t)});
  if (!level) return false;
  for (int32_t o = area.t; o < area.b; ++o) {
    uint32_t* out = PixelAddress32(navigator, 0, o);
    const int64_t y0 = top(o), y1 = std::min(y0 + ky + 1, height);
    for (int32_t i = area.l; i < area.r; ++i) {
      const int64_t x0 = left(i), x1 = std::min(x0 + kx + 1, width);
      if (!SampleAreaTMTC(out[i], *level, (x0 << 16) >> j, (y0 << 16) >> j, (x1 << 16) >> j,
                          (y1 << 16) >> j))
        out[i] = 0;
    }
  }
  return true;
}

}  // namespace

int32_t TPaper::EffectiveDensity(const CLayerData& layer, TLevelSlot* stack) const {
  const int32_t level = ClampInt(layer.LinkLevel(), 0, kLevelSlots - 1);
  stack[level] = {layer.Index(), level, layer.Density};
  if (!layer.Visible) return 0;
  uint32_t density = layer.Density;
  for (int32_t l = level - 1; l >= 0; --l)
    density = MulDiv255(density, static_cast<uint32_t>(stack[l].density));
  return static_cast<int32_t>(density);
}

void TPaper::FillBackgroundAs(TMTC& image, const TRectXYWH& rect, bool overColour) const {
  if (overColour)
    image.BlendFillRect(rect, backgroundColor_ & 0x00FFFFFF, 255);
  else
    image.FillRect(rect, 0x00FFFFFF);
}

void TPaper::ComposeLayers(const TRectXYWH& rect, const TFlowImage* flow, int32_t workLayer,
                           bool overColour) {
  TRectXYWH r = rect;
  if (!canvasImage_->ClipXYWH(r)) return;
  TBandedTTC& canvas = *canvasImage_;
  ComposeLayerRange(
      canvas, {r.x, r.y}, r, 0, LastLayerIndex(), flow, workLayer, overColour,
      [&](const TRectXYWH& part) { FillBackgroundAs(canvas, part, overColour); }, &canvas);
}

void TPaper::ComposeLayerRange(TMTC& target, const TPoint& at, const TRectXYWH& r, int32_t first,
                               int32_t last, const TFlowImage* flow, int32_t workLayer,
                               bool overColour,
                               const std::function<void(const TRectXYWH&)>& bandStart,
                               TBandedTTC* banded) {
  // The layers below the range still fill the link levels' densities.
  TLevelSlot stack[kLevelSlots] = {};
  std::vector<TComposeStep> steps;
  bool dithers = false;
  last = std::min(last, LastLayerIndex());
  for (int32_t i = 0; i <= last; ++i) {
    CLayerData& layer = *LayerAt(i);
    const int32_t density = EffectiveDensity(layer, stack);
    if (i < first || density == 0 || !layer.Pixels) continue;
    steps.push_back({&layer, density, flow && i == workLayer && flow->Image.IsValid()});
    dithers |= layer.Dither != 0;
    // The work image's part is had before the bands read it.
    if (steps.back().fromWork) flow->Image.Touch({r.x + layer.WindowX, r.y + layer.WindowY, r.w, r.h});
  }
  const bool alphaLayers = UsesAlphaLayers();
  // The part of r that a band covers, in target.
  auto inTarget = [&](const TRectXYWH& part) {
    return TRectXYWH{at.x + (part.x - r.x), at.y + (part.y - r.y), part.w, part.h};
  };
  int32_t bandRows = dithers ? 0 : ComposeBandRows(r, composeBandRows_);
  // A band of a banded target is held or given back by one thread at a
  // time: the parts start on its bands' rows.
  const int32_t align = banded && banded->Banded() ? banded->BandRows() : 0;
  if (bandRows > 0 && align > 0) bandRows = (bandRows + align - 1) / align * align;
  // A part whose rows cannot be had is left as it was.
  auto open = [&](const TRectXYWH& to) { return !banded || banded->MakeWritable(to); };
  auto close = [&](const TRectXYWH& to) {
    if (banded) banded->Compact(to);
  };
  if (bandRows == 0) {
    if (!open(inTarget(r))) return;
    if (bandStart) bandStart(inTarget(r));
    for (const TComposeStep& step : steps) {
      TDensityScope scope(*step.layer, step.density);
      ComposeStep(target, at, r, step, flow, overColour, alphaLayers);
    }
    close(inTarget(r));
    return;
  }
  // Every pixel takes the same routines in the same layer order as above;
  // only the part of the picture in use at a time is smaller.
  TDensitiesScope densities(steps);
  ForEachComposeBand(r, bandRows, [&](const TRectXYWH& part) {
    const TRectXYWH to = inTarget(part);
    if (!open(to)) return;
    if (bandStart) bandStart(to);
    for (const TComposeStep& step : steps)
      ComposeStep(target, {to.x, to.y}, part, step, flow, overColour, alphaLayers);
    close(to);
  });
}

bool TPaper::CompositeVisibleToFlowImage(TFlowImage& flow, TRectLTRB& bounds) {
  AllLayerBounds(bounds);
  // Composed afresh on every call, also when the work image already holds a
  // composite: a layer hidden, faded, moved or restacked since then leaves
  // nothing in the work image to tell that the kept composite is stale.
  TRasterSize size;
  LTRBSize(bounds, size);
  const bool remake = flow.IsReleased();
  flow.GrowTo(size);
  if (!flow.Image.IsValid() || flow.Image.Width < size.Width || flow.Image.Height < size.Height) {
    if (remake) ReportOutOfMemory(this);
    flow.Invalidate();
    return false;
  }
  // Every pixel is composed afresh: nothing is read from a layer first.
  flow.ClearToWhite();
  TMTC& image = flow.Image;
  const bool overColour = ShowBackgroundColor != 0;
  const uint32_t fill = (overColour ? 0xFF000000u : 0) | (backgroundColor_ & 0x00FFFFFF);
  std::vector<const CLayerData*> layers;
  bool dithers = false;
  for (int32_t i = 0; i <= LastLayerIndex(); ++i) {
    const CLayerData& layer = *LayerAt(i);
    if (!layer.Visible || !layer.Pixels) continue;
    layers.push_back(&layer);
    dithers |= layer.Dither != 0;
  }
  // The block rect of a layer composed with its block's (0, 0) at `at`.
  auto compose = [&](const CLayerData& layer, TPoint at, const TRectXYWH& block) {
    if (overColour)
      layer.Pixels->CompositeLayerTo(image, layer.Params(), at, block, false);
    else
      CompositeOverStandard(layer, image, at, kTransparentComposeFlags, block);
  };
  auto origin = [&](const CLayerData& layer) {
    return TPoint{-layer.WindowX - bounds.l, -layer.WindowY - bounds.t};
  };
  // The image shows the canvas rect from (bounds.l, bounds.t); the bands are
  // walked in canvas rows so that they start on the canvas's tile grid.
  const TRectXYWH shown{bounds.l, bounds.t, image.Width, image.Height};
  const int32_t bandRows = dithers ? 0 : ComposeBandRows(shown, composeBandRows_);
  if (bandRows == 0) {
    image.Fill(fill);
    for (const CLayerData* layer : layers)
      compose(*layer, origin(*layer), layer->Pixels->WholeRect());
  } else {
    // The same routines for every pixel in the same layer order, a band of
    // the image at a time: each layer's block rows that land in the band.
    ForEachComposeBand(shown, bandRows, [&](const TRectXYWH& part) {
      const int32_t top = part.y - bounds.t, bottom = top + part.h;
      image.FillRect({0, top, image.Width, part.h}, fill);
      for (const CLayerData* layer : layers) {
        const TPoint at = origin(*layer);
        const TRectXYWH whole = layer->Pixels->WholeRect();
        const int64_t first = std::max<int64_t>(whole.y, int64_t{top} - at.y);
        const int64_t last = std::min<int64_t>(int64_t{whole.y} + whole.h, int64_t{bottom} - at.y);
        if (first >= last) continue;
        const int32_t y = static_cast<int32_t>(first);
        compose(*layer, {at.x, at.y + (y - whole.y)},
                {whole.x, y, whole.w, static_cast<int32_t>(last - first)});
      }
    });
  }
  flow.ClearChannel();
  flow.Content = fcComposite;
  flow.Window = {-bounds.l, -bounds.t, canvasWidth_, canvasHeight_};
  return true;
}

bool TPaper::ComposeLayersBelow(TMTC& cache, TRectXYWH& rect, int32_t layerIndex) {
  if (!canvasImage_->ClipXYWH(rect)) return false;
  if ((cache.Width != rect.w || cache.Height != rect.h || !cache.IsValid()) &&
      !cache.Resize(rect.w, rect.h))
    return false;
  const bool overColour = ShowBackgroundColor != 0;
  // Each band starts from the canvas's own pixels, as CompositeRect's do:
  // the background colour keeps the alpha under it, and a cache freshly
  // sized holds no pixels of its own to keep.
  const TMTC& canvas = *canvasImage_;
  ComposeLayerRange(cache, {0, 0}, rect, 0, layerIndex - 1, nullptr, -1, overColour,
                    [&](const TRectXYWH& part) {  // part in the cache
                      cache.CopyRectFrom(canvas, {part.x, part.y},
                                         {rect.x + part.x, rect.y + part.y, part.w, part.h});
                      FillBackgroundAs(cache, part, overColour);
                    });
  return true;
}

void TPaper::ComposeOverCache(const TMTC& cache, const TRectXYWH& cacheRect, const TRectXYWH& rect,
                              int32_t layerIndex) {
  TRectXYWH r = rect;
  if (!canvasImage_->ClipXYWH(r) || !IntersectXYWHRects(r, cacheRect) || !cache.IsValid() ||
      cache.Width != cacheRect.w || cache.Height != cacheRect.h)
    return;
  TBandedTTC& canvas = *canvasImage_;
  ComposeLayerRange(
      canvas, {r.x, r.y}, r, layerIndex, LastLayerIndex(), nullptr, -1, ShowBackgroundColor != 0,
      [&](const TRectXYWH& part) {  // canvas = target
        canvas.CopyRectFrom(cache, {part.x, part.y},
                            {part.x - cacheRect.x, part.y - cacheRect.y, part.w, part.h});
      },
      &canvas);
  DrawGrid(r);
}

void TPaper::CompositeRectOverColor(const TRectXYWH& rect, bool drawGrid) {
  ComposeLayers(rect, nullptr, -1, true);
  if (drawGrid) DrawGrid(rect);
}

void TPaper::CompositeRectTransparent(const TRectXYWH& rect, bool drawGrid) {
  ComposeLayers(rect, nullptr, -1, false);
  if (drawGrid) DrawGrid(rect);
}

void TPaper::CompositeRect(const TRectXYWH& rect, bool drawGrid) {
  if (ShowBackgroundColor)
    CompositeRectOverColor(rect, drawGrid);
  else
    CompositeRectTransparent(rect, drawGrid);
}

void TPaper::CompositeAll(bool drawGrid) {
  CompositeRect({0, 0, canvasImage_->Width, canvasImage_->Height}, drawGrid);
  RefreshWindow(true);
}

void TPaper::ComposeRectWithWork(const TFlowImage& flow, const TRectXYWH& rect,
                                 int32_t workLayer) {
  ComposeLayers(rect, &flow, workLayer, ShowBackgroundColor != 0);
}

// ---- grid --------------------------------------------------------------------------------------

void TPaper::DrawGrid(const TRectXYWH& rect) {
  if (!GridShown) return;
  TRectXYWH r = rect;
  if (!canvasImage_->ClipXYWH(r)) return;
  const uint32_t setting =
      static_cast<uint32_t>(Settings().IntOr("config", "GridColor", static_cast<int32_t>(0x80000000u)));
  const uint32_t colour = setting & 0x00FFFFFF;
  const int32_t opacity = static_cast<int32_t>(setting >> 24);
  const int32_t gw = std::max(GridWidth, 2), gh = std::max(GridHeight, 2);
  TBandedTTC& canvas = *canvasImage_;
  if (!canvas.MakeWritable(r)) return;
  auto plot = [&](int32_t x, int32_t y) {
    uint32_t* p = PixelAddress32(canvas, x, y);
    if (!ShowBackgroundColor) FlattenOnWhite(p);
    BlendPixel(p, colour, opacity);
  };
  for (int32_t x = r.x; x < r.x + r.w; ++x)
    if (x % gw == 0)
      for (int32_t y = r.y; y < r.y + r.h; ++y) plot(x, y);
  for (int32_t y = r.y; y < r.y + r.h; ++y)
    if (y % gh == 0)
      for (int32_t x = r.x; x < r.x + r.w; ++x) plot(x, y);
}

void TPaper::RedrawGrid() {
  DrawGrid({0, 0, canvasImage_->Width, canvasImage_->Height});
  RefreshWindow(true);
}

void TPaper::SetGrid(bool shown, int32_t width, int32_t height, bool redraw) {
  GridShown = shown ? 1 : 0;
  GridWidth = std::max(width, 2);
  GridHeight = std::max(height, 2);
  if (redraw)
    CompositeAll(true);
  else
    RefreshWindow(true);
}

bool TPaper::SetBackgroundDisplay(bool showColour, bool checker, bool redraw) {
  if ((backgroundColor_ & 0x00FFFFFF) != 0xFFFFFF) return false;
  if ((ShowBackgroundColor != 0) == showColour && (CheckerBackdrop != 0) == checker) return false;
  ShowBackgroundColor = showColour ? 1 : 0;
  CheckerBackdrop = checker ? 1 : 0;
  if (redraw) RedrawLayerWhole(CurrentLayerIndex());
  return true;
}

// ---- thumbnails and navigator ------------------------------------------------------------------

void TPaper::RenderLayerThumbnailRect(int32_t index, int32_t x, int32_t y, int32_t w, int32_t h) {
  CLayerData* layer = LayerAt(index);
  if (!layer || !layer->Pixels || !layer->Thumbnail || !layer->Thumbnail->IsValid()) return;
  layer->Pixels->RenderBoxTo(*layer->Thumbnail, {x, y, w, h},
                             {layer->WindowX, layer->WindowY, layer->WindowWidth,
                              layer->WindowHeight});
}

void TPaper::UpdateLayerThumbnail(int32_t index) {
  if (CLayerData* layer = LayerAt(index)) layer->UpdateThumbnail();
}

void TPaper::UpdateAllLayerThumbnails() {
  for (int32_t i = 0; i <= LastLayerIndex(); ++i) UpdateLayerThumbnail(i);
}

void TPaper::UpdatePreviews(bool skipThumbnail, int32_t layerIndex, int32_t x, int32_t y,
                            int32_t w, int32_t h) {
  const CLayerData* layer = LayerAt(layerIndex);
  if (!skipThumbnail && layer && layer->Thumbnail && layer->WindowWidth > 0 &&
      layer->WindowHeight > 0) {
    const double fx = static_cast<double>(layer->Thumbnail->Width) / layer->WindowWidth;
    const double fy = static_cast<double>(layer->Thumbnail->Height) / layer->WindowHeight;
    // Every thumbnail pixel whose samples the rect reaches, its far edge
    // included (a rect that ends past a pixel's start changes that pixel).
    const int32_t l = SaturateToInt32(x * fx), t = SaturateToInt32(y * fy);
    const int32_t r = SaturateToInt32(std::ceil((double(x) + w) * fx)),
                  b = SaturateToInt32(std::ceil((double(y) + h) * fy));
    RenderLayerThumbnailRect(layerIndex, l, t, std::max(r - l, 0) + 1, std::max(b - t, 0) + 1);
    if (!Playing() && window_) window_->RedrawLayerList();
  }
  if (navigatorImage_->IsValid() && canvasWidth_ > 0 && canvasHeight_ > 0) {
    const double gx = static_cast<double>(navigatorImage_->Width) / canvasWidth_;
    const double gy = static_cast<double>(navigatorImage_->Height) / canvasHeight_;
    // Every navigator pixel whose box the rect reaches: a box reaches one
    // pixel into the next pixel's, so the one before the rect's first, and
    // the one its far edge falls in.
    const int32_t l = SaturateToInt32(x * gx) - 1, t = SaturateToInt32(y * gy) - 1;
    const int32_t r = SaturateToInt32(std::ceil((double(x) + w) * gx)),
                  b = SaturateToInt32(std::ceil((double(y) + h) * gy));
    UpdateNavigatorRect(l, t, std::max(r - l, 0) + 1, std::max(b - t, 0) + 1);
  }
}

void TPaper::UpdateNavigatorRect(int32_t x, int32_t y, int32_t w, int32_t h) {
  TMTC& navigator = *navigatorImage_;
  if (!navigator.IsValid() || !canvasImage_->IsValid()) return;
  canvasImage_->NoteReads();
  TRectLTRB area{x, y, AddWrap(x, w), AddWrap(y, h)};
  if (!navigator.ClipLTRB(area)) return;
  if (!NavigatorFromLevels(*canvasImage_, navigator, area))
    canvasImage_->DownsampleBoxTo(navigator, x, y, w, h);
  if (ShowBackgroundColor) return;
  if (CheckerBackdrop)
    navigator.CompositeOverChecker(area, {0, 0}, {kCheckerCell, kCheckerCell}, kCheckerEven,
                                   kCheckerOdd);
  else
    navigator.CompositeOverColor(area, 0xFFFFFF);
}

bool TPaper::ResizeNavigator(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return false;
  if (!navigatorImage_->Resize(width, height)) return false;
  UpdateNavigatorRect(0, 0, width, height);
  return true;
}

}  // namespace kp
