// TPaperState: the document's state and the questions that read it.
#include "document/paper_state.h"

#include <algorithm>
#include <cmath>

#include "document/document_texts.h"
#include "document/layer.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper_gradation.h"
#include "document/paper_view.h"
#include "document/stroke_in_hand.h"
#include "events/event_mngr.h"
#include "raster/blendmodes.h"
#include "raster/blockvch.h"
#include "raster/host.h"

namespace kp {

// Answers questions about the document without changing it: where a canvas rect falls in the view,
// which part of the canvas the window shows, what the layers cover, which layer commands could run
// and what is selected. Layer answers come from layers_, selection answers from masks_, and stroke
// answers from the stroke object made here over the owning TPaper. The view questions branch on
// ZoomFits, which separates plain whole-number scaling from the general turned or fractional case.
// Conversions between canvas and layer block all go through LayerOrigin, so they share one sign
// convention.
TPaperState::TPaperState(TPaper& self) : strokeInHand_(std::make_unique<TStrokeInHand>(self)) {}

// Defined in this file because unique_ptr needs the complete TStrokeInHand type to delete it.
TPaperState::~TPaperState() = default;

namespace {
// What a document without a view renders for: no client area.
const TPaperView kNoView;
}  // namespace

// Callers can use the reference without a null check; with no view attached they read the shared
// empty one.
const TPaperView& TPaperState::View() const { return view_ ? *view_ : kNoView; }

bool TPaperState::InStroke() const { return strokeInHand_->Open(); }
int32_t TPaperState::StrokePoints() const { return strokeInHand_->Points(); }

// ---- the view ------------------------------------------------------------------------------

bool TPaperState::ZoomFits(const TPaperView& view) const {
  const TRatio& Zoom = view.Zoom;
  // The den test comes first so that the remainder never divides by zero. A ratio such as 3/2
  // leaves a remainder and is refused.
  if (Zoom.den <= 0 || Zoom.num % Zoom.den != 0) return false;
  const int64_t longest = std::max(canvasWidth_, canvasHeight_);
  // True while the zoomed longest side stays below 32768. A side of 8000 at 4/1 gives 32000 /
  // 32768 = 0, less than 1, and fits; at 5/1 it gives 40000 / 32768 = 1 and does not. The 64-bit
  // side keeps the product from overflowing.
  return longest * Zoom.num / 32768 < Zoom.den;
}

bool TPaperState::ViewRectOfCanvasRect(const TPaperView& view, const TRectXYWH& canvasRect,
                                       TRectXYWH& viewRect) const {
  const int32_t ClientWidth = view.ClientWidth, ClientHeight = view.ClientHeight;
  if (!ZoomFits(view) || view.IsRotated()) {
    // The square that can hold the rect however the view is turned. The
    // view samples at pixel centres, half a canvas pixel away from where the
    // rect's corners map, so the square reaches half a canvas pixel further,
    // and one view pixel more for the truncations.
    const double z = view.ZoomRatio();
    const double rx = canvasRect.x + canvasRect.w / 2.0, ry = canvasRect.y + canvasRect.h / 2.0;
    // Half the diagonal of a square on the longer side, which covers the rect at any angle. A 10 ×
    // 4 rect at zoom 0.5 gives 11 × 0.5 × 0.707, about 3.9, before the 2 is added.
    const int32_t r =
        SaturateToInt32((std::max(canvasRect.w, canvasRect.h) + 1) * z * std::sqrt(2.0) / 2.0) + 2;
    int32_t vx, vy;
    view.ViewCenter(ClientWidth, ClientHeight, vx, vy);
    const double dx = (rx - vx) * z, dy = (ry - vy) * z;
    // This is the inverse of the turn the renderer applies from view to canvas, hence the plus on
    // the first sine and the minus on the second. The signs here and there must change together.
    const int32_t px = SaturateToInt32(view.AngleCos * dx + view.AngleSin * dy) + ClientWidth / 2;
    const int32_t py = SaturateToInt32(-view.AngleSin * dx + view.AngleCos * dy) + ClientHeight / 2;
    viewRect = {px - r, py - r, 2 * r, 2 * r};
  } else {
    // The division is exact, since ZoomFits has already refused fractional zooms. With f = 3,
    // origin 0 and scroll 10, a rect at x 12 of width 5 covers view columns 6 up to 21.
    const int64_t f = view.Zoom.num / view.Zoom.den;
    const int64_t x = view.ViewOriginX + f * (int64_t{canvasRect.x} - view.ScrollX);
    const int64_t y = view.ViewOriginY + f * (int64_t{canvasRect.y} - view.ScrollY);
    // Clamping in 64 bits comes before the narrowing to 32. The limits lie one pixel outside the
    // client area, so a rect that misses it stays outside and is left to the final clip.
    const int64_t l = std::clamp<int64_t>(x, -1, int64_t{ClientWidth} + 1);
    const int64_t t = std::clamp<int64_t>(y, -1, int64_t{ClientHeight} + 1);
    const int64_t r = std::clamp<int64_t>(x + f * canvasRect.w, -1, int64_t{ClientWidth} + 1);
    const int64_t b = std::clamp<int64_t>(y + f * canvasRect.h, -1, int64_t{ClientHeight} + 1);
    viewRect = {static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r - l),
                static_cast<int32_t>(b - t)};
  }
  return ClipXYWHToSize(viewRect, TRasterSize{ClientWidth, ClientHeight});
}

bool TPaperState::VisibleCanvasRect(const TPaperView& view, TRectLTRB& rect) const {
  const int32_t ClientWidth = view.ClientWidth, ClientHeight = view.ClientHeight;
  // Cleared first, so that each failure below leaves the caller an empty rect.
  rect = {};
  if (ClientWidth <= 0 || ClientHeight <= 0 || CanvasWidth() <= 0 || CanvasHeight() <= 0) return false;
  // The client area's corners (pixel edges) back on the canvas; their
  // bounds widened to whole pixels, one more for the pixel-centre terms.
  double l = 0, t = 0, r = 0, b = 0;
  const float corners[4][2] = {{0, 0},
                               {float(ClientWidth), 0},
                               {0, float(ClientHeight)},
                               {float(ClientWidth), float(ClientHeight)}};
  // All four corners are needed because in a turned view any of them can be the extreme one. The
  // first corner seeds the bounds, as zeros would wrongly pull the canvas origin into them.
  for (int i = 0; i < 4; ++i) {
    float x = corners[i][0], y = corners[i][1];
    view.WindowToCanvas(ClientWidth, ClientHeight, x, y);
    // A NaN would pass through the clamp below, and converting it to an integer is undefined.
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    if (i == 0 || x < l) l = x;
    if (i == 0 || x > r) r = x;
    if (i == 0 || y < t) t = y;
    if (i == 0 || y > b) b = y;
  }
  // Clamped while still a double, because converting a value outside the int32 range is undefined.
  const auto clampTo = [](double v, int32_t hi) {
    return static_cast<int32_t>(std::clamp(v, 0.0, static_cast<double>(hi)));
  };
  // Bounds of 10.3 to 50.2 become 9 to 52, then are limited to the canvas.
  rect = {clampTo(std::floor(l) - 1, CanvasWidth()), clampTo(std::floor(t) - 1, CanvasHeight()),
          clampTo(std::ceil(r) + 1, CanvasWidth()), clampTo(std::ceil(b) + 1, CanvasHeight())};
  // When the view looks wholly past one side of the canvas, both edges clamp to the same value and
  // nothing is visible.
  if (rect.r <= rect.l || rect.b <= rect.t) {
    rect = {};
    return false;
  }
  return true;
}

// Gives -1 without a selection and 0 for a point the mask does not cover. The coordinates are
// floored, not truncated, so that -0.5 falls in pixel -1 and not in pixel 0.
int32_t TPaperState::SelectionValueAt(const TPoint& clientPoint) const {
  const CMaskData* mask = CurrentMask();
  if (!CMaskData::HasMask(mask)) return -1;
  float x = static_cast<float>(clientPoint.x), y = static_cast<float>(clientPoint.y);
  View().ClientToCanvas(x, y);
  // Outside the mask's channel nothing is selected.
  const int32_t v = mask->ValueAtCanvas(FloorToInt(x), FloorToInt(y));
  return v < 0 ? 0 : v;
}

TPoint TPaperState::GetOutlineOrigin() const { return masks_->GetOutlineOffset(); }

// The flag alone is not enough: the outline must also have been built.
bool TPaperState::SelectionOutlineVisible() const {
  return SelectionOutlineShown && masks_->OutlineReady();
}

// True only when view pixels equal canvas pixels: no backdrop, no scaling or turning, and neither
// an outline nor a preview drawn over them. ZoomFits still matters at 1:1, where it refuses a
// canvas whose longer side is 32768 or more.
bool TPaperState::ShowsCanvasDirectly(const TPaperView& view) const {
  return ShowBackgroundColor && view.Zoom.num == view.Zoom.den && ZoomFits(view) &&
         !view.IsRotated() &&
         !SelectionOutlineVisible() && !ViewHoldsPreview && canvasImage_->IsValid();
}

// ---- layers
// --------------------------------------------------------------------------------

int32_t TPaperState::CurrentLayerIndex() const { return layers_->Current; }

int32_t TPaperState::LayerCount() const { return layers_->Count(); }

CLayerData* TPaperState::LayerAt(int32_t index) const { return layers_->Layer(index); }

// In the block's own coordinates, so it starts at 0, 0 wherever the layer lies on the canvas.
TRectLTRB TPaperState::LayerBlockLTRB(int32_t index) const {
  const CLayerData* layer = LayerAt(index);
  if (!layer) return {};
  const TRasterSize size = layer->BlockSize();
  return {0, 0, size.Width, size.Height};
}

// Width and height are maximised separately, so the result may match no single layer: 100 × 20 and
// 30 × 80 give 100 × 80. Without layers, size is left untouched.
bool TPaperState::MaxLayerBlockSize(TRasterSize& size) const {
  if (LayerCount() == 0) return false;
  TRasterSize result{0, 0};
  for (int32_t i = 0; i <= LastLayerIndex(); ++i) {
    const TRasterSize s = LayerAt(i)->BlockSize();
    result.Width = std::max(result.Width, s.Width);
    result.Height = std::max(result.Height, s.Height);
  }
  size = result;
  return true;
}

int32_t TPaperState::LayerBoundsByVisibility(int32_t first, int32_t count, TRectLTRB& rect,
                                             bool visible) const {
  // The union starts from the canvas, so the result is never smaller than it. A return of 0 means
  // that rect is the canvas alone.
  rect = {0, 0, canvasWidth_, canvasHeight_};
  int32_t included = 0;
  for (int32_t i = first; i < first + count && i <= LastLayerIndex(); ++i) {
    const CLayerData* layer = LayerAt(i);
    if (!layer || (layer->Visible != 0) != visible) continue;
    TRectLTRB bounds;
    layer->BlockBounds(bounds);
    UnionLTRB(rect, bounds);
    ++included;
  }
  return included;
}

int32_t TPaperState::LayerBounds(int32_t first, int32_t count, TRectLTRB& rect) const {
  rect = {0, 0, canvasWidth_, canvasHeight_};
  int32_t included = 0;
  // Only the start is raised to 0; the end still counts from the given first. With first -2 and
  // count 5, layers 0 to 2 are visited.
  for (int32_t i = std::max(first, 0); i < first + count && i <= LastLayerIndex(); ++i) {
    TRectLTRB bounds;
    LayerAt(i)->BlockBounds(bounds);
    UnionLTRB(rect, bounds);
    ++included;
  }
  return included;
}

// The origin is the place of canvas point 0, 0 inside the layer's block: with WindowX 30 the
// block's left edge lies at canvas x -30. Going to the block therefore adds it and going to the
// canvas subtracts it. A missing layer gives 0, 0, which leaves coordinates unchanged.
TPoint TPaperState::LayerOrigin(int32_t index) const {
  const CLayerData* layer = LayerAt(index);
  return layer ? TPoint{layer->WindowX, layer->WindowY} : TPoint{0, 0};
}

void TPaperState::BlockToCanvasRect(int32_t index, TRectLTRB& rect) const {
  const TPoint o = LayerOrigin(index);
  OffsetLTRB(rect, -o.x, -o.y);
}

void TPaperState::CanvasToBlockRect(int32_t index, TRectLTRB& rect) const {
  const TPoint o = LayerOrigin(index);
  OffsetLTRB(rect, o.x, o.y);
}

void TPaperState::CanvasToBlockPoint(int32_t index, float& x, float& y) const {
  const TPoint o = LayerOrigin(index);
  x += static_cast<float>(o.x);
  y += static_cast<float>(o.y);
}

TBlendRow TPaperState::LayerBlendRow(int32_t index) const {
  const CLayerData* layer = LayerAt(index);
  return layer ? layer->BlendRow() : TBlendRow::brStandard;
}

bool TPaperState::LayerProtectsAlpha(int32_t index) const {
  const CLayerData* layer = LayerAt(index);
  return layer && layer->ProtectAlpha != 0;
}

int32_t TPaperState::VisibleLayerCount() const { return layers_->VisibleCount(); }

// Tells whether moving the layer by dx, dy would leave part of the canvas uncovered by its block:
// bit 1 for the horizontal, bit 2 for the vertical. With a canvas 100 wide, a block 120 wide and
// WindowX 10, a dx of 5 puts the block at -5 to 115 and sets nothing, while 15 puts its left edge
// at 5 and sets bit 1.
uint8_t TPaperState::OffsetOverflow(int32_t layerIndex, int32_t dx, int32_t dy) const {
  const CLayerData* layer = LayerAt(layerIndex);
  if (!layer) return 0;
  const TRasterSize size = layer->BlockSize();
  // The block's edges on the canvas after the move.
  const int64_t left = int64_t{dx} - layer->WindowX, top = int64_t{dy} - layer->WindowY;
  uint8_t bits = 0;
  if (left > 0 || left + size.Width < canvasWidth_) bits |= 1;
  if (top > 0 || top + size.Height < canvasHeight_) bits |= 2;
  return bits;
}

// ---- whether the layer-list commands could run
// -------------------------------------------

bool TPaperState::CanAddLayer(int32_t blendRow) const {
  // Only -1 asks the layer list whether it can take another layer; other values are just checked
  // against the range of rows.
  if (blendRow == -1) return layers_->CanAdd();
  return blendRow >= 0 && blendRow <= 21;
}

bool TPaperState::CanMergeVisible(int32_t& lowest, int32_t kind, uint32_t flags) const {
  // Set before any test, so the caller gets the lowest visible layer even when the answer is
  // false.
  lowest = layers_->FirstVisible();
  // Layer 0 must itself be visible, which also makes the LayerAt(0) below valid.
  if (VisibleLayerCount() < 2 || lowest != 0) return false;
  if (kind != 0) return true;
  const int32_t row = RowIndex(LayerAt(0)->BlendRow());
  if (flags != 0) return row == 0 || row == 3;
  return row != 1 && row != 2;
}

bool TPaperState::CanMergeDown(int32_t layerIndex) const {
  // Without alpha layers the index alone decides: layer 0 has nothing beneath it to merge into.
  if (!UsesAlphaLayers()) return layerIndex >= 1 && layerIndex <= LastLayerIndex();
  return layers_->CanMergeDown(layerIndex);
}

// ---- link groups
// ---------------------------------------------------------------------------

bool TPaperState::HasLinkGroups() const { return layers_->MaxLinkLevel() > 0; }

int32_t TPaperState::LinkGroupSize(int32_t layerIndex) const {
  if (!IsValidLayerIndex(layerIndex)) return 1;
  const int32_t members = layers_->LinkedAbove(layerIndex, true);
  // LinkedAbove leaves out the layer itself, hence the one added. An unlinked layer counts as a
  // group of one, as does an invalid index.
  return members > 0 ? members + 1 : 1;
}

bool TPaperState::CanMergeLinkGroup(int32_t layerIndex) const {
  const CLayerData* layer = LayerAt(layerIndex);
  return layer && CurrentLinkGroupSize() > 1 && layer->Visible &&
         layer->BlendRow() == TBlendRow::brStandard;
}

bool TPaperState::CanDeleteLinkGroup(int32_t layerIndex) const {
  const int32_t size = CurrentLinkGroupSize();
  // The group must be smaller than the whole list, so that deleting it leaves at least one layer.
  return IsValidLayerIndex(layerIndex) && size > 1 && size < LayerCount();
}

// ---- masks and the selection
// ---------------------------------------------------------------

int32_t TPaperState::MaskCount() const { return masks_->Count(); }

int32_t TPaperState::CurrentMaskIndex() const { return masks_->Current; }

CMaskData* TPaperState::MaskAt(int32_t index) const { return masks_->Mask(index); }

bool TPaperState::HasSelection() const { return CMaskData::HasMask(CurrentMask()); }

// Compares sizes only; either dimension being larger is enough, and equal sizes do not count.
bool TPaperState::MaskExceedsCanvas() const {
  const CMaskData* mask = CurrentMask();
  if (!CMaskData::HasMask(mask)) return false;
  return mask->Channel->Width() > canvasWidth_ || mask->Channel->Height() > canvasHeight_;
}

bool TPaperState::CanLayerFromSelection() const {
  const CLayerData* layer = CurrentLayer();
  return SelectionEnabled != 0 && layer && layer->Visible != 0 && HasSelection();
}

// ---- title
// ---------------------------------------------------------------------------------

std::string TPaperState::DocumentTitle() const {
  // The full path is used only when the setting asks for it; an unset titleFullpath counts as
  // false.
  return MakeDocumentTitle(FileName, DocumentKind, Protected != 0,
                           Settings().BoolOr("config", "titleFullpath", false));
}

}  // namespace kp
