// TPaper: composition of the visible layers into the canvas image, the grid,
// the layer thumbnails and the navigator image.
#include <algorithm>

#include "document/canvas_math.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layercomposite.h"
#include "document/layermngr.h"
#include "document/paper.h"
#include "raster/blockvmtc.h"
#include "raster/host.h"
#include "raster/ttc.h"

namespace kp {

namespace {

// Composition with the background hidden builds alpha: the layer is merged
// as onto a standard layer, skipping pixels of zero coverage, mode 3.
constexpr uint32_t kTransparentComposeFlags = 0x30003;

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

// The pixel of the canvas flattened onto opaque white (for the grid over a
// transparent canvas).
void FlattenOnWhite(uint32_t* pixel) {
  const uint32_t alpha = *pixel >> 24;
  if (alpha == 255) return;
  uint32_t out = 0xFFFFFFFFu;
  BlendPixel(&out, *pixel, static_cast<int32_t>(alpha));
  *pixel = out;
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

void TPaper::FillBackground(TMTC& image, const TRectXYWH& rect) const {
  FillBackgroundAs(image, rect, ShowBackgroundColor != 0);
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
  FillBackgroundAs(*canvasImage_, r, overColour);
  ComposeLayerRange(*canvasImage_, {r.x, r.y}, r, 0, LastLayerIndex(), flow, workLayer, overColour);
}

void TPaper::ComposeLayerRange(TMTC& target, const TPoint& at, const TRectXYWH& r, int32_t first,
                               int32_t last, const TFlowImage* flow, int32_t workLayer,
                               bool overColour) {
  TLevelSlot stack[kLevelSlots] = {};
  last = std::min(last, LastLayerIndex());
  for (int32_t i = 0; i <= last; ++i) {
    CLayerData& layer = *LayerAt(i);
    // The layers below the range still fill the link levels' densities.
    const int32_t density = EffectiveDensity(layer, stack);
    if (i < first || density == 0 || !layer.Pixels) continue;
    const TRectXYWH block{r.x + layer.WindowX, r.y + layer.WindowY, r.w, r.h};
    const bool fromWork = flow && i == workLayer && flow->Image.IsValid();
    if (!overColour) {
      TDensityScope scope(layer, density);
      if (fromWork)
        CompositeFlatOverStandard(target, flow->Image, layer, kTransparentComposeFlags, at, block);
      else
        CompositeOverStandard(layer, target, at, kTransparentComposeFlags, block);
    } else if (UsesAlphaLayers()) {
      if (fromWork) {
        TDensityScope scope(layer, density);
        CompositeLayerRaster(target, flow->Image, at, false, layer, block);
      } else {
        TLayerBlendParams params = layer.Params();
        params.Density = density;
        layer.Pixels->CompositeLayerTo(target, params, at, block, false);
      }
    } else {
      // The older compositing: the four rows of the combine routines.
      if (fromWork) {
        CombineRasterByType(target, flow->Image, at, static_cast<int32_t>(layer.BlendRow()),
                            block);
      } else {
        TLayerBlendParams params = layer.Params();
        params.Density = density;
        layer.Pixels->CombineLayerTo(target, params, block, at);
      }
    }
  }
}

bool TPaper::ComposeLayersBelow(TMTC& cache, TRectXYWH& rect, int32_t layerIndex) {
  if (!canvasImage_->ClipXYWH(rect)) return false;
  if ((cache.Width != rect.w || cache.Height != rect.h || !cache.IsValid()) &&
      !cache.Resize(rect.w, rect.h))
    return false;
  const bool overColour = ShowBackgroundColor != 0;
  FillBackgroundAs(cache, {0, 0, rect.w, rect.h}, overColour);
  ComposeLayerRange(cache, {0, 0}, rect, 0, layerIndex - 1, nullptr, -1, overColour);
  return true;
}

void TPaper::ComposeOverCache(const TMTC& cache, const TRectXYWH& cacheRect, const TRectXYWH& rect,
                              int32_t layerIndex) {
  TRectXYWH r = rect;
  if (!canvasImage_->ClipXYWH(r) || !IntersectXYWHRects(r, cacheRect) || !cache.IsValid() ||
      cache.Width != cacheRect.w || cache.Height != cacheRect.h)
    return;
  canvasImage_->CopyRectFrom(cache, {r.x, r.y}, {r.x - cacheRect.x, r.y - cacheRect.y, r.w, r.h});
  ComposeLayerRange(*canvasImage_, {r.x, r.y}, r, layerIndex, LastLayerIndex(), nullptr, -1,
                    ShowBackgroundColor != 0);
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
  InvalidateWindow();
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
  TMTC& canvas = *canvasImage_;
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

void TPaper::DrawGridAll() { DrawGrid({0, 0, canvasImage_->Width, canvasImage_->Height}); }

void TPaper::RedrawGrid() {
  DrawGridAll();
  InvalidateWindow();
}

void TPaper::SetGrid(bool shown, int32_t width, int32_t height, bool redraw) {
  GridShown = shown ? 1 : 0;
  GridWidth = std::max(width, 2);
  GridHeight = std::max(height, 2);
  if (redraw)
    CompositeAll(true);
  else
    InvalidateWindow();
}

void TPaper::ApplyGridSettings(bool redraw) {
  SetGrid(GridShown != 0, Settings().IntOr("config", "gridW", 32),
          Settings().IntOr("config", "gridH", 32), redraw);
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
    RenderLayerThumbnailRect(layerIndex, SaturateToInt32(x * fx), SaturateToInt32(y * fy),
                             SaturateToInt32(w * fx) + 1, SaturateToInt32(h * fy) + 1);
    if (!Playing() && window_) window_->RedrawLayerList();
  }
  if (navigatorImage_->IsValid() && canvasWidth_ > 0 && canvasHeight_ > 0) {
    const double gx = static_cast<double>(navigatorImage_->Width) / canvasWidth_;
    const double gy = static_cast<double>(navigatorImage_->Height) / canvasHeight_;
    UpdateNavigatorRect(SaturateToInt32(x * gx), SaturateToInt32(y * gy),
                        SaturateToInt32(w * gx) + 1, SaturateToInt32(h * gy) + 1);
  }
}

void TPaper::UpdateNavigatorRect(int32_t x, int32_t y, int32_t w, int32_t h) {
  TMTC& navigator = *navigatorImage_;
  if (!navigator.IsValid() || !canvasImage_->IsValid()) return;
  canvasImage_->DownsampleBoxTo(navigator, x, y, w, h);
  if (ShowBackgroundColor) return;
  const TRectLTRB area{x, y, x + w, y + h};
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
