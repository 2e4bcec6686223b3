// IDocumentPicture: the pictures a document keeps of itself.
//
// The canvas image (the visible layers composed over the background), the
// layers' thumbnails and the navigator, and the view image the window shows
// with the selection outline over it: what their readers and painters ask a
// document to compose, render and show. The images themselves are read from
// the document's state (document/paper_state.h). TPaper (document/paper.h)
// is one; a file that holds a TPaper reaches it through Of without seeing
// TPaper's definition.
#pragma once

#include <cstdint>

#include "raster/geometry.h"

namespace kp {

class CLayerData;
class CMaskData;
class TMTC;
class TPaper;
class TPaperView;

class IDocumentPicture {
 public:
  static IDocumentPicture& Of(TPaper& paper);
  virtual ~IDocumentPicture() = default;

  // ---- composition (canvas image) ----
  // rect: x, y, w, h in canvas coordinates.
  virtual void CompositeRect(const TRectXYWH& rect, bool drawGrid) = 0;
  // The whole canvas, then the window.
  virtual void CompositeAll(bool drawGrid) = 0;
  virtual void CompositeRectOverColor(const TRectXYWH& rect, bool drawGrid) = 0;
  // The layer move's cache: the background and the visible layers below
  // layerIndex composed over rect (canvas coordinates; clipped to the
  // canvas on return) into cache, which takes the clipped rect's size.
  // False when the rect misses the canvas or the cache cannot be had.
  virtual bool ComposeLayersBelow(TMTC& cache, TRectXYWH& rect, int32_t layerIndex) = 0;
  // The canvas image over rect (within cacheRect, the rect the cache was
  // made for) := the cache, then the layers from layerIndex upward and the
  // grid composed over it: the same pixels as CompositeRect while the
  // layers below have not changed.
  virtual void ComposeOverCache(const TMTC& cache, const TRectXYWH& cacheRect,
                                const TRectXYWH& rect, int32_t layerIndex) = 0;
  virtual void RedrawGrid() = 0;
  // Shows or hides the grid, with cell sizes of at least 2.
  virtual void SetGrid(bool shown, int32_t width, int32_t height, bool redraw) = 0;
  // Background display: only for the white background; false when nothing
  // changes.
  virtual bool SetBackgroundDisplay(bool showColour, bool checker, bool redraw) = 0;
  // How a composition walks its rect. 0 (the default): a large rect goes in
  // bands of rows sized for the second-level cache, every layer composed
  // into a band before the next band starts (bands on the thread pool). A
  // positive value: bands of that many rows whatever the rect's size.
  // kComposeLayerByLayer: one layer after another over the whole rect. The
  // pixels are the same every way; a stack with a dithering layer always
  // goes layer by layer (its thresholds are drawn in call order).
  static constexpr int32_t kComposeLayerByLayer = -1;
  virtual void SetComposeBandRows(int32_t rows) = 0;
  // One step of the link-level walk: the layer writes its slot; its density
  // times the densities of the slots below its level (0 when hidden).
  struct TLevelSlot {
    int32_t index = 0, level = 0, density = 0;
  };
  static constexpr int32_t kLevelSlots = 255;
  virtual int32_t EffectiveDensity(const CLayerData& layer, TLevelSlot* stack) const = 0;

  // ---- thumbnails and navigator ----
  virtual void UpdateLayerThumbnail(int32_t index) = 0;
  virtual void UpdateAllLayerThumbnails() = 0;
  // The layer's thumbnail and the navigator over a canvas rect.
  virtual void UpdatePreviews(bool skipThumbnail, int32_t layer, int32_t x, int32_t y, int32_t w,
                              int32_t h) = 0;
  // A navigator rect (navigator coordinates) from the canvas image.
  virtual void UpdateNavigatorRect(int32_t x, int32_t y, int32_t w, int32_t h) = 0;
  // The navigator image at a size, rendered whole; false when it cannot be
  // had.
  virtual bool ResizeNavigator(int32_t width, int32_t height) = 0;

  // ---- the view image ----
  // The view the view image is rendered for: the window's, lent to the
  // document (not owned; nullptr takes it off). Without one the document
  // has no view: nothing is rendered (as for an empty client area) and a
  // stroke's rects are shown at its end.
  virtual void SetView(const TPaperView* view) = 0;
  virtual bool UseAntialiasedView(const TPaperView& view) const = 0;
  // Renders the part of the view image that shows the canvas rect (l, t, r,
  // b), with the selection outline, and tells the window.
  virtual void PaintCanvasRect(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  void PaintCanvasRectXYWH(const TRectXYWH& rect) {
    PaintCanvasRect(rect.x, rect.y, rect.x + rect.w, rect.y + rect.h);
  }
  // The view image at the client size, rendered whole; false when the image
  // cannot be had.
  virtual bool RebuildView() = 0;
  // Rebuilds the view (always: it is what the window shows), then has the
  // window repaint, at once while a record plays.
  virtual void RefreshWindow(bool rebuild) = 0;

  // ---- the selection outline ----
  // Rebuilds the outline of the current mask over the canvas.
  virtual bool UpdateSelectionOutline() = 0;
  // The same from a channel of the given size at the canvas origin, or
  // over the mask's whole channel (placed by its offset) when area is null.
  virtual bool UpdateSelectionOutline(const TRasterSize* area) = 0;
  // The drawing offset of the outline while a selection is dragged.
  virtual void SetOutlineOrigin(const TPoint& origin) = 0;
  // The colour of what lies beside the canvas (OutsideColor).
  virtual void SetOutsideColor(uint32_t colour) = 0;
  // One step of the ants' animation, drawn into the view image; true when
  // the ants moved.
  virtual bool StepOutlineAnts() = 0;
  // Draws the marching ants into the view image (within the clip when
  // given) while the outline is shown; false when nothing was drawn.
  virtual bool DrawSelectionOutline(const TRectXYWH* clip = nullptr) = 0;

  // ---- the masks' panel and thumbnails ----
  virtual void RenewMaskThumbnail(CMaskData& mask) = 0;
  // The mask list shown again with the mask at maskIndex; the mask panel;
  // every mask's thumbnail for the canvas.
  virtual void RefreshMaskList(int32_t maskIndex) = 0;
  virtual void RefreshMaskPanel() = 0;
  virtual void RefreshMaskThumbnails() = 0;
};

}  // namespace kp
