/*
 * Turns a zoom value and a crop position into a finished picture of one layer. Binding sets the
 * zoom range, ZoomChanged derives the view from the zoom and the crop from the view, and
 * RenderPreview fills the crop raster through the virtual FillCrop before ComposePicture scales
 * and paints it. The filter model replaces only the filling step and holds rendering back until
 * its run object is there. Mouse and trackbar handlers just change state; while panning, the
 * timer's ticks do the drawing.
 */
#include "model/preview_frame.h"

#include <algorithm>
#include <cmath>

#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "filters/filter_helpers.h"
#include "filters/flt4core.h"
#include "raster/blockvmtc.h"
#include "raster/pixelops.h"
#include "raster/scaleimage.h"
#include "kit/ui_colors.h"

namespace kp {

namespace {

constexpr uint32_t kFrameCheckerDark = 0xFFC8C8C8u;   // RGB 200, 200, 200
constexpr uint32_t kFrameCheckerLight = 0xFFE0E0E0u;  // RGB 224, 224, 224
constexpr int32_t kFrameCheckerCell = 8;

// x + 0.5 truncated, for the non-negative sizes of the zoom; 0 for NaN.
int32_t RoundSize(double v) {
  if (!(v > 0)) return 0;
  // Capped before the cast, because converting a double outside the int32 range is undefined.
  if (v >= 1e9) return 1000000000;
  return static_cast<int32_t>(v + 0.5);
}

}  // namespace

// The callback is attached after the zoom's setup, so none of these calls can reach ZoomChanged
// while the rasters still have no size. View and crop start 2 pixels smaller than the paint box,
// one for the frame on each side: 206 of 208.
TPreviewFrameModel::TPreviewFrameModel() {
  zoom_.SetValueDefault(100);
  zoom_.SetRange(1600, RangeMin(6.25f), RangeMax(1600));
  zoom_.SetAmount(1);
  zoom_.SetUseCenter(false);
  zoom_.SetAmountLow(1);
  zoom_.SetAmountHigh(1);
  zoom_.SetWrapMax(255);
  zoom_.OnChange = [this](TNumMngr&) { ZoomChanged(false); };
  paint_.Resize(paintWidth_, paintHeight_);
  view_.Resize(paintWidth_ - 2, paintHeight_ - 2);
  crop_.Resize(paintWidth_ - 2, paintHeight_ - 2);
}

// zoom_ is declared before the rasters and so is destroyed after them; its callback, which uses
// them through this, is dropped first.
TPreviewFrameModel::~TPreviewFrameModel() { zoom_.OnChange = nullptr; }

void TPreviewFrameModel::SetPaintBoxSize(int32_t width, int32_t height) {
  paintWidth_ = std::max(1, width);
  paintHeight_ = std::max(1, height);
  paint_.Resize(paintWidth_, paintHeight_);
  SetViewWidth(paintWidth_ - 2);
  SetViewHeight(paintHeight_ - 2);
  RenderPreview();
}

int32_t TPreviewFrameModel::SourceWidth() const {
  return layer_ && layer_->Pixels ? layer_->Pixels->Width() : paintWidth_ - 2;
}
int32_t TPreviewFrameModel::SourceHeight() const {
  return layer_ && layer_->Pixels ? layer_->Pixels->Height() : paintHeight_ - 2;
}

int32_t TPreviewFrameModel::ViewLeft() const { return std::max(0, (paintWidth_ - ViewWidth()) / 2); }
int32_t TPreviewFrameModel::ViewTop() const { return std::max(0, (paintHeight_ - ViewHeight()) / 2); }

void TPreviewFrameModel::SetCropLeft(int32_t x) {
  if (!Bound()) {
    cropLeft_ = 0;
    return;
  }
  x = std::max(x, 0);
  cropLeft_ = std::min(x, SourceWidth() - CropWidth());
}

void TPreviewFrameModel::SetCropTop(int32_t y) {
  if (!Bound()) {
    cropTop_ = 0;
    return;
  }
  y = std::max(y, 0);
  cropTop_ = std::min(y, SourceHeight() - CropHeight());
}

void TPreviewFrameModel::SetViewWidth(int32_t w) {
  // The inner max keeps the bounds in order for a box of 1 or 2 pixels, where paintWidth_ - 2
  // would fall below the lower bound and std::clamp would be undefined.
  view_.Resize(std::clamp(w, 1, std::max(1, paintWidth_ - 2)), ViewHeight());
}
void TPreviewFrameModel::SetViewHeight(int32_t h) {
  view_.Resize(ViewWidth(), std::clamp(h, 1, std::max(1, paintHeight_ - 2)));
}

TRectLTRB TPreviewFrameModel::CropRect() const {
  return {cropLeft_, cropTop_, cropLeft_ + CropWidth(), cropTop_ + CropHeight()};
}

// For a rectangle from 100 to 300 and a crop 100 wide, (100 + 300 - 100) / 2 puts the crop at
// 150..250, around the same middle of 200. The setters then clamp it into the source.
void TPreviewFrameModel::CentreCropOn(const TRectLTRB& rect) {
  SetCropLeft((rect.l + rect.r - CropWidth()) / 2);
  SetCropTop((rect.t + rect.b - CropHeight()) / 2);
}

bool TPreviewFrameModel::BindPreview(TPaper* paper, TFlowImage* flow, int32_t layerIndex) {
  paper_ = paper;
  flow_ = flow;
  // Cleared before the checks, so a failed binding leaves Bound() false instead of keeping the
  // previous layer.
  layer_ = nullptr;
  layerIndex_ = layerIndex;
  if (!paper || !flow) return false;
  const TPaperState& state = TPaperState::Of(*paper);
  CLayerData* layer = state.LayerAt(layerIndex);
  if (!layer || !layer->Pixels) return false;
  // The fit zoom divides by the layer's size: a layer without pixels binds
  // nothing.
  const int32_t sw = layer->Pixels->Width(), sh = layer->Pixels->Height();
  if (sw <= 0 || sh <= 0) return false;
  layer_ = layer;
  // The tighter side decides: a layer of 824 × 412 in a view of 206 × 206 gives 25 and 50, so the
  // range starts at 25 %. Small layers stop at 100.
  const double fit = std::min({100.0, ViewWidth() * 100.0 / sw, ViewHeight() * 100.0 / sh});
  // layer_ must already be set here, since the zoom's change callback sizes view and crop from
  // SourceWidth() and SourceHeight().
  zoom_.SetRange(100, RangeMin(static_cast<float>(fit)), RangeMax(1600));
  // A layer that fits at 100 % has nothing below 100, so the trackbar is not bent and has no
  // middle to mark.
  centerLine_ = zoom_.ValueMin() != 100;
  if (OnZoomChanged) OnZoomChanged();
  TRectLTRB rect;
  const bool result = GetAffectedRect(*layer, state.CurrentMask(), rect);
  CentreCropOn(rect);
  return result;
}

// a is the zoom factor at the linear position, running from b to c; the fraction maps b to 0, 1 to
// 0.5 and c to 1. For 25..1600 %, d = 20 and e = 5, so a = 1 gives 15 / 30 = 0.5.
void TPreviewFrameModel::TrackInFilter(float& p) const {
  p = std::clamp(p, 0.0f, 1.0f);
  const float b = zoom_.ValueMin() / 100, c = zoom_.ValueMax() / 100;
  // With the range starting at 100 %, 1 - b is 0 and d could not be computed; the position stays
  // linear.
  if (b == 1) return;
  const float d = (c - 1) / (1 - b), e = b * d;
  const float a = b + (c - b) * p;
  p = (a * d - e) / (a * (d - 1) + (c - e));
}

void TPreviewFrameModel::TrackOutFilter(float& t) const {
  t = std::clamp(t, 0.0f, 1.0f);
  const float b = zoom_.ValueMin() / 100, c = zoom_.ValueMax() / 100;
  if (b == 1) return;
  const float d = (c - 1) / (1 - b), e = b * d;
  // The fraction of TrackInFilter solved for a: with d = 20, e = 5, c = 16 and t = 0.5 it is 10.5
  // / 10.5 = 1, which is 100 %.
  const float a = (e + (c - e) * t) / (d - t * (d - 1));
  t = (a - b) / (c - b);
}

void TPreviewFrameModel::TrackChanged(float position) {
  trackPosition_ = position;
  ZoomChanged(true);
}

void TPreviewFrameModel::ZoomChanged(bool fromTrack) {
  // Setting the zoom from the trackbar fires the zoom's own callback, which leads back here; the
  // flag stops that inner call. Reset clears it on every way out, exceptions included.
  if (updating_) return;
  updating_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{updating_};
  if (fromTrack)
    zoom_.SetPosition(trackPosition_);
  else
    trackPosition_ = zoom_.GetPosition();
  const int32_t oldWidth = CropWidth(), oldHeight = CropHeight();
  const double z = zoom_.GetValue() / 100.0;
  // The order matters: the view follows from the zoom, the crop from the view, and the crop
  // setters clamp with the new crop size. A layer 400 wide in a box of 208 has view 100 and crop
  // 400 at 25 %, but view 206 and crop 206 at 100 %.
  SetViewWidth(std::min(paintWidth_ - 2, RoundSize(SourceWidth() * z)));
  SetViewHeight(std::min(paintHeight_ - 2, RoundSize(SourceHeight() * z)));
  const double zi = 100.0 / zoom_.GetValue();
  crop_.Resize(std::max(1, RoundSize(ViewWidth() * zi)), std::max(1, RoundSize(ViewHeight() * zi)));
  // Half the growth is taken off the left edge to keep the middle in place: from 400 to 206 wide,
  // the crop moves from 0 to 97 and still centres on 200.
  SetCropLeft(cropLeft_ - (CropWidth() - oldWidth) / 2);
  SetCropTop(cropTop_ - (CropHeight() - oldHeight) / 2);
  if (OnZoomChanged) OnZoomChanged();
  RenderPreview();
}

void TPreviewFrameModel::TrackMouseUp() {
  // The flag is cleared before rendering, since both FillCrop and ComposePicture choose the quick
  // path by it.
  trackDragging_ = false;
  SetTimer(false);
  RenderPreview();
}

void TPreviewFrameModel::MouseDown(int32_t x, int32_t y, bool left) {
  if (!left) return;
  dragX_ = x;
  dragY_ = y;
  SetTimer(true);
}

void TPreviewFrameModel::MouseMove(int32_t x, int32_t y, bool leftDown) {
  if (!leftDown) return;
  dragging_ = true;
  const int32_t oldLeft = cropLeft_, oldTop = cropTop_;
  // Converts view pixels to source pixels, in 64 bits for the product. With a view of 206 and a
  // crop of 52, a drag of 3 pixels gives 156 / 206 = 0 and leaves the anchor alone; the fourth
  // gives 208 / 206 = 1.
  SetCropLeft(static_cast<int32_t>(int64_t{dragX_ - x} * CropWidth() / ViewWidth()) + cropLeft_);
  SetCropTop(static_cast<int32_t>(int64_t{dragY_ - y} * CropHeight() / ViewHeight()) + cropTop_);
  // Moves under one source pixel add up until they make one.
  if (cropLeft_ != oldLeft) dragX_ = x;
  if (cropTop_ != oldTop) dragY_ = y;
}

void TPreviewFrameModel::MouseUp() {
  dragging_ = false;
  SetTimer(false);
  RenderPreview();
}

void TPreviewFrameModel::SetTimer(bool enabled) {
  if (timerEnabled_ == enabled) return;
  timerEnabled_ = enabled;
  if (OnTimerEnabled) OnTimerEnabled(enabled);
}

bool TPreviewFrameModel::CopyCropFromWork() {
  // Cleared to transparent first, so whatever the copy does not cover shows the checkerboard and
  // not the previous render.
  crop_.Fill(0);
  const TRectLTRB r = CropRect();
  crop_.CopyRectFrom(flow_->Image, {0, 0}, {r.l, r.t, r.r - r.l, r.b - r.t});
  return true;
}

bool TPreviewFrameModel::FillCrop() { return CopyCropFromWork(); }

void TPreviewFrameModel::RenderPreview() {
  if (!flow_) return;
  if (!FillCrop()) return;
  ComposePicture();
}

void TPreviewFrameModel::ComposePicture() {
  const TUIColors& colors = UIColors();
  const TRectXYWH whole{0, 0, ViewWidth(), ViewHeight()};
  if (dragging_ || trackDragging_ || !smooth_)
    view_.StretchRectFrom(crop_, whole, {0, 0, CropWidth(), CropHeight()});
  else
    ScaleImageTo(view_, crop_, false, 0);
  // Painted from back to front: face, frame, checkerboard, then the view blended by its alpha. The
  // frame lies one pixel outside the view, in the margin the view's size limit leaves free.
  paint_.Fill(colors.BtnFace);
  const int32_t vl = ViewLeft(), vt = ViewTop();
  paint_.FrameRect({vl - 1, vt - 1, ViewWidth() + 2, ViewHeight() + 2}, colors.WindowFrame, 255);
  paint_.FillChecker({vl, vt, ViewWidth(), ViewHeight()}, {kFrameCheckerCell, kFrameCheckerCell}, kFrameCheckerDark,
                     kFrameCheckerLight);
  view_.CombineRectOnto(paint_, {vl, vt}, whole, 255, BlendPixelBySrcAlpha);
  ++renders_;
  if (OnInvalidate) OnInvalidate();
}

// ---- the filter preview ------------------------------------------------------------------

bool TPreviewFilterModel::BindFilter(CFlt4Core* core, const void* params, int32_t size) {
  core_ = core;
  if (!core || !core->IsReady()) return false;
  if (!BindPreview(&core->Paper(), &core->Flow(), core->LayerIndex())) return false;
  CentreCropOn(core->AffectedRect());
  // Only the pointer is kept: the record must stay alive as long as the model renders, and each
  // render passes on its current contents.
  params_ = params;
  paramsSize_ = size;
  paramsBound_ = true;
  return true;
}

void TPreviewFilterModel::RenderPreview() {
  if (!core_) return;
  TPreviewFrameModel::RenderPreview();
}

bool TPreviewFilterModel::FillCrop() {
  if (Dragging() || TrackDragging()) return CopyCropFromWork();
  // Until the dialog's record is bound the routine has nothing to run with:
  // the picture stays as it is.
  if (!paramsBound_) return false;
  const TRectLTRB crop = CropRect();
  // Run before the crop raster is touched, so a failure leaves the last crop as it was.
  if (!core_->RenderPreviewInto(filtered_, crop, params_, paramsSize_)) return false;
  CopyCropFromWork();
  // The filtered part is the crop cut to the affected rectangle.
  const TRectLTRB& affected = core_->AffectedRect();
  // Where the filtered part starts inside the crop: a crop from 100 and an affected rectangle from
  // 150 give 50; an affected rectangle starting left of the crop gives 0.
  const int32_t x = std::max(crop.l, affected.l) - crop.l, y = std::max(crop.t, affected.t) - crop.t;
  CropRaster().CopyRectFrom(filtered_, {x, y}, {0, 0, filtered_.Width, filtered_.Height});
  return true;
}

}  // namespace kp
