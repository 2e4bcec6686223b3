// TPaperState: what a document is, as its readers ask it.
//
// The canvas size and background colour, the layer and mask managers, the
// event record, the canvas, view and navigator images, the display and
// record flags and the file name, the view lent to the document and the
// stroke in hand, with the questions that only read them: the current layer
// and mask, their counts and places, the bounds of the layers, what the
// view shows, whether a layer command could run now. TPaper
// (document/paper.h), the document with its commands, is a TPaperState: a
// file that only reads a document needs no more than this header. No call
// here changes the document (what they hand out, the layers, masks and
// managers, is the document's own).
//
// The calls are plain (not virtual): the document's painting and undo
// interfaces take their answers from here through TPaper.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "raster/banded_ttc.h"
#include "raster/geometry.h"

namespace kp {

class CEventMngr;
class CLayerData;
class CLayerMngr;
class CMaskData;
class CMaskMngr;
class TPaperView;
class TPaperGradation;
class TStrokeInHand;
enum class TBlendRow : uint8_t;

class TPaper;

class TPaperState {
 public:
  // A document is its state: for a reader that sees TPaper only declared
  // (and for a loader, which sets the fields).
  static const TPaperState& Of(const TPaper& paper);
  static TPaperState& Of(TPaper& paper);
  TPaperState(const TPaperState&) = delete;
  TPaperState& operator=(const TPaperState&) = delete;

  // ---- canvas and managers ----
  int32_t CanvasWidth() const { return canvasWidth_; }
  int32_t CanvasHeight() const { return canvasHeight_; }
  // The layer and mask lists: read through a document that is only read,
  // changed only through one that may be changed.
  const CLayerMngr& LayerManager() const { return *layers_; }
  const CMaskMngr& MaskManager() const { return *masks_; }
  CLayerMngr& LayerManager() { return *layers_; }
  CMaskMngr& MaskManager() { return *masks_; }
  // The event record of the document.
  CEventMngr& EventManager() const { return *events_; }
  // The view the view image is rendered for (TPaper::SetView), or an empty
  // one (no client area) without it.
  const TPaperView& View() const;

  // ---- layers ----
  int32_t CurrentLayerIndex() const;
  int32_t LastLayerIndex() const { return LayerCount() - 1; }
  int32_t LayerCount() const;
  bool IsValidLayerIndex(int32_t index) const { return index >= 0 && index <= LastLayerIndex(); }
  // The layer at index; nullptr outside the list.
  CLayerData* LayerAt(int32_t index) const;
  CLayerData* CurrentLayer() const { return LayerAt(CurrentLayerIndex()); }
  // The whole block of the layer at index as (l, t, r, b); empty outside
  // the list.
  TRectLTRB LayerBlockLTRB(int32_t index) const;
  // The largest width and height of the layers' blocks; false (size
  // untouched) without layers.
  bool MaxLayerBlockSize(TRasterSize& size) const;
  // Layers keep their alpha (false only while an older event stream plays).
  bool UsesAlphaLayers() const { return CurrentStrokeProc != 0; }
  // Bounds of the canvas grown to the block bounds of the valid layers of
  // the range (canvas coordinates, l, t, r, b); the number included.
  int32_t LayerBounds(int32_t first, int32_t count, TRectLTRB& rect) const;
  int32_t AllLayerBounds(TRectLTRB& rect) const { return LayerBounds(0, LayerCount(), rect); }
  int32_t LayerBoundsByVisibility(int32_t first, int32_t count, TRectLTRB& rect,
                                  bool visible) const;
  int32_t AllLayerBoundsByVisibility(TRectLTRB& rect, bool visible) const {
    return LayerBoundsByVisibility(0, LayerCount(), rect, visible);
  }
  // A layer's window origin; the conversions between its block and the
  // canvas (block = canvas + origin).
  TPoint LayerOrigin(int32_t index) const;
  void BlockToCanvasRect(int32_t index, TRectLTRB& rect) const;
  void CanvasToBlockRect(int32_t index, TRectLTRB& rect) const;
  // Adds the layer's origin to a float point.
  void CanvasToBlockPoint(int32_t index, float& x, float& y) const;
  // The layer's blend row (standard outside the list) and whether it keeps
  // its transparency.
  TBlendRow LayerBlendRow(int32_t index) const;
  bool LayerProtectsAlpha(int32_t index) const;
  int32_t VisibleLayerCount() const;
  // Bit 0: after the move the block no longer covers the canvas across;
  // bit 1: down.
  uint8_t OffsetOverflow(int32_t layerIndex, int32_t dx, int32_t dy) const;

  // ---- the view ----
  // The zoom of the view is a whole number and the zoomed canvas is below
  // 32768 pixels.
  bool ZoomFits(const TPaperView& view) const;
  // The rect of the view image that shows a canvas rect (x, y, w, h);
  // false when it lies outside the client area.
  bool ViewRectOfCanvasRect(const TPaperView& view, const TRectXYWH& canvasRect,
                            TRectXYWH& viewRect) const;
  // The part of the canvas the view's client area shows (canvas
  // coordinates, l, t, r, b): the client corners mapped back through the
  // view (zoom, scroll, rotation), their bounds clipped to the canvas. False
  // (rect cleared) when the client area is empty or shows no canvas.
  bool VisibleCanvasRect(const TPaperView& view, TRectLTRB& rect) const;
  // −1 without a selection; otherwise the current mask's value at the
  // canvas point under the client point (0 outside its channel).
  int32_t SelectionValueAt(const TPoint& clientPoint) const;
  // The drawing offset of the selection outline while a selection is
  // dragged.
  TPoint GetOutlineOrigin() const;
  // True when the view image holds marching ants (the outline is shown and
  // has points), so that the canvas alone is not what the window shows.
  bool SelectionOutlineVisible() const;
  // True when the view shows the canvas image as it stands: zoom 1, not
  // turned, the background colour shown, no ants, no preview. A window may then copy
  // the canvas (at ViewOriginX − ScrollX, ViewOriginY − ScrollY, the rest in
  // OutsideColor) instead of the view image, which is not rendered.
  bool ShowsCanvasDirectly(const TPaperView& view) const;
  // The colour the view gives to what lies beside the canvas (B, G, R, A
  // layout; the window sets its margins' colour); 0 at first.
  uint32_t OutsideColor() const { return outsideColor_; }

  // ---- the stroke in hand and the gradation ----
  // (document/stroke_in_hand.h, document/paper_gradation.h)
  TStrokeInHand& StrokeInHand() const { return *strokeInHand_; }
  TPaperGradation& DocumentGradation() const { return *gradation_; }
  // Between a begin and its end.
  bool InStroke() const;
  // The points added to the open stroke since its begin (the last stroke's
  // after its end).
  int32_t StrokePoints() const;

  // ---- whether the layer-list commands could run ----
  // With −1: the count is below the maximum; with a row: only that the row
  // lies in 0..21 (the count is not tested).
  bool CanAddLayer(int32_t blendRow) const;
  bool CanDeleteLayer() const { return LayerCount() - 1 != 0; }
  // At least two layers visible and the bottom one among them (lowest
  // receives the lowest visible position, −1 when none); with kind 0 the
  // bottom row must be 0 or 3 (flags ≠ 0) or not 1 or 2 (flags 0).
  bool CanMergeVisible(int32_t& lowest, int32_t kind, uint32_t flags) const;
  bool CanMergeDown(int32_t layerIndex) const;

  // ---- link groups ----
  bool HasLinkGroups() const;
  // 1 + the members above the layer (1 when it bases no group).
  int32_t LinkGroupSize(int32_t layerIndex) const;
  int32_t CurrentLinkGroupSize() const { return LinkGroupSize(CurrentLayerIndex()); }
  bool CanMergeLinkGroup(int32_t layerIndex) const;
  bool CanDeleteLinkGroup(int32_t layerIndex) const;

  // ---- masks and the selection (the current mask) ----
  int32_t MaskCount() const;
  int32_t CurrentMaskIndex() const;
  // The mask at index; nullptr outside the list.
  CMaskData* MaskAt(int32_t index) const;
  CMaskData* CurrentMask() const { return MaskAt(CurrentMaskIndex()); }
  // A mask exists at the current index.
  bool HasCurrentMask() const { return CurrentMask() != nullptr; }
  // The current mask has content.
  bool HasSelection() const;
  // The current mask has content and its channel is wider or taller than
  // the canvas.
  bool MaskExceedsCanvas() const;
  // Selection use is on, the layer is visible and the current mask has
  // content (the window adds whether the document may be edited).
  bool CanLayerFromSelection() const;

  // ---- background, grid, title ----
  // The colour under all layers (0xRRGGBB; the alpha byte is not used).
  uint32_t BackgroundColor() const { return backgroundColor_; }
  bool GridVisible() const { return GridShown != 0; }
  std::string DocumentTitle() const;

  // ---- images ----
  TTC& CanvasImage() const { return *canvasImage_; }
  // The composite as it holds its memory: writers outside the composition
  // ask it for writable rows first (TBandedTTC::MakeWritable).
  TBandedTTC& CompositeImage() const { return *canvasImage_; }
  TTC& ViewImage() const { return *viewImage_; }
  TMTC& NavigatorImage() const { return *navigatorImage_; }

  // ---- fields ----
  std::string FileName;
  uint8_t ShowBackgroundColor = 1;  // composed over the background colour
  uint8_t CheckerBackdrop = 0;      // hidden background shown over a checkerboard
  uint8_t DocumentKind = 0;         // 1: network document
  int32_t Resolution = 0;
  uint8_t SelectionOutlineShown = 0;
  // The view image holds a preview the canvas does not (the text tool's):
  // the window shows the view image, not the canvas straight.
  uint8_t ViewHoldsPreview = 0;
  uint8_t SelectionEnabled = 0;
  uint8_t EventOutputInvalid = 0;
  uint8_t Protected = 0;
  uint8_t Ready = 0;
  uint8_t GridShown = 0;
  int32_t GridWidth = 25, GridHeight = 25;
  // The stroke procedure in use (0 only while an older event stream plays)
  // and the highest this paper can run.
  uint8_t CurrentStrokeProc = 1, HighestStrokeProc = 1;

 protected:
  // Only a document is made: its commands write what is held here. The
  // stroke in hand is the document's (self, not yet made: kept only).
  explicit TPaperState(TPaper& self);
  ~TPaperState();

  uint32_t backgroundColor_ = 0xFFFFFF;
  int32_t canvasWidth_ = 0, canvasHeight_ = 0;
  std::unique_ptr<TBandedTTC> canvasImage_;
  std::unique_ptr<TTC> viewImage_;
  std::unique_ptr<TMTC> navigatorImage_;
  std::unique_ptr<CLayerMngr> layers_;
  std::unique_ptr<CMaskMngr> masks_;
  std::unique_ptr<CEventMngr> events_;
  const TPaperView* view_ = nullptr;  // SetView
  uint32_t outsideColor_ = 0;
  std::unique_ptr<TStrokeInHand> strokeInHand_;
  std::unique_ptr<TPaperGradation> gradation_;
};

}  // namespace kp
