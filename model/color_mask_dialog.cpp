/*
 * Turns picked source colours into a mask and draws a small picture of what that mask selects.
 * Setup cuts a region out of the layer or the composite, scales it into work_ and gives mask_ and
 * preview_ the same size. A pick or range change then edits colors_, Recompute brings mask_ up to
 * date through builder_, and RenderPreviewImage combines mask_ with work_. A new target has to
 * rebuild the working image before the mask. The source view keeps its own crop and zoom and
 * serves the dialog by mapping paint-box points to canvas points.
 */
#include "model/color_mask_dialog.h"

#include <algorithm>

#include "document/document_session.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/mask.h"
#include "document/paper_state.h"
#include "filters/filter_helpers.h"
#include "paint/stroke.h"
#include "raster/blockvmtc.h"
#include "raster/host.h"
#include "raster/scaleimage.h"
#include "raster/texts.h"

namespace kp {

namespace {

// The state of the document a model is bound to.
const TPaperState& StateOf(const TPaper* paper) { return TPaperState::Of(*paper); }

// x × y / 255 by the program's rule.
inline uint32_t ColorMaskMul255(uint32_t x, uint32_t y) { return (x * y * 32897u) >> 23; }

// The opaque form of a displayed pixel.
inline uint32_t ColorMaskOpaque(uint32_t pixel) { return pixel | 0xFF000000u; }

}  // namespace

// ---- the source view ------------------------------------------------------------------------

bool TPreviewLayerModel::BindSource(TPaper* paper, TFlowImage* flow, int32_t layerIndex, int32_t target) {
  target_ = target == kColorRangeTargetImage ? kColorRangeTargetImage : kColorRangeTargetLayer;
  // Cleared before BindPreview, so a render started while the base binds finds no canvas: the
  // source size is then the paint box's and FillCrop refuses. A failed bind leaves it false, and
  // SourcePointAt rejects its points.
  canvasBound_ = false;
  if (!paper || StateOf(paper).CanvasWidth() <= 0 || StateOf(paper).CanvasHeight() <= 0)
    return false;
  // The base binds the layer; a selection that leaves nothing of it still
  // shows the canvas.
  BindPreview(paper, flow, layerIndex);
  if (!Bound()) return false;
  canvasBound_ = true;
  // The largest percentage at which the whole canvas fits, held to 100 so that a small canvas is
  // not enlarged. A 202 × 102 paint box and an 800 × 400 canvas give 25 on both sides.
  // canvasBound_ must be set by now: it makes the divisors the canvas sizes tested above zero at
  // the top.
  const double fit = std::min({100.0, (PaintBoxWidth() - 2) * 100.0 / SourceWidth(),
                               (PaintBoxHeight() - 2) * 100.0 / SourceHeight()});
  Zoom().SetRange(100, RangeMin(static_cast<float>(fit)), RangeMax(1600));
  ZoomChanged(false);
  TRectLTRB rect;
  if (GetAffectedCanvasRect(*layer_, StateOf(paper).CurrentMask(), rect)) CentreCropOn(rect);
  RenderPreview();
  return true;
}

void TPreviewLayerModel::SetTarget(int32_t target) {
  target_ = target == kColorRangeTargetImage ? kColorRangeTargetImage : kColorRangeTargetLayer;
  RenderPreview();
}

void TPreviewLayerModel::RenderPreview() {
  if (canvasBound_ && !refitting_) {
    // A new paint box gives the view the whole box: the zoom decides.
    const double z = Zoom().GetValue() / 100.0;
    // One side of the view at this zoom, rounded and held between 1 and the box. At 25 % an
    // 801-pixel canvas gives 200.75, cut to 200. The box is compared in double before the cast, so
    // a huge source at a high zoom cannot overflow int32_t.
    const auto side = [z](int32_t source, int32_t box) {
      const double v = source * z + 0.5;
      return std::clamp(v >= box ? box : static_cast<int32_t>(v), 1, std::max(1, box));
    };
    if (ViewWidth() != side(SourceWidth(), PaintBoxWidth() - 2) ||
        ViewHeight() != side(SourceHeight(), PaintBoxHeight() - 2)) {
      // A render made from within ZoomChanged comes back to this method; the flag sends it
      // straight to the base instead of refitting again without end.
      refitting_ = true;
      ZoomChanged(false);
      refitting_ = false;
      return;
    }
  }
  TPreviewFrameModel::RenderPreview();
}

int32_t TPreviewLayerModel::SourceWidth() const {
  return canvasBound_ ? StateOf(paper_).CanvasWidth() : PaintBoxWidth() - 2;
}

int32_t TPreviewLayerModel::SourceHeight() const {
  return canvasBound_ ? StateOf(paper_).CanvasHeight() : PaintBoxHeight() - 2;
}

bool TPreviewLayerModel::SourcePointAt(int32_t x, int32_t y, TPoint& canvas) const {
  if (!canvasBound_) return false;
  const int32_t vx = x - ViewLeft(), vy = y - ViewTop();
  if (vx < 0 || vy < 0 || vx >= ViewWidth() || vy >= ViewHeight()) return false;
  // Scales by crop over view in 64 bits, rounding down, so the last view pixel stays inside the
  // crop: with a crop 50 wide from 100 in a view 200 wide, vx 199 gives 49 and canvas x 149.
  canvas = {CropLeft() + static_cast<int32_t>(int64_t{vx} * CropWidth() / ViewWidth()),
            CropTop() + static_cast<int32_t>(int64_t{vy} * CropHeight() / ViewHeight())};
  return true;
}

bool TPreviewLayerModel::FillCrop() {
  if (!canvasBound_) return false;
  TMTC& crop = CropRaster();
  // Crop pixels beyond the composite are skipped by the loop below and keep this zero.
  crop.Fill(0);
  const TRectLTRB r = CropRect();
  if (target_ == kColorRangeTargetImage) {
    const TMTC& composite = StateOf(paper_).CanvasImage();
    for (int32_t y = r.t; y < r.b; ++y)
      for (int32_t x = r.l; x < r.r; ++x)
        if (x < composite.Width && y < composite.Height)
          *PixelAddress32(crop, x - r.l, y - r.t) = ColorMaskOpaque(composite.GetPixel(x, y));
  } else {
    const CLayerData* layer = StateOf(paper_).LayerAt(layerIndex_);
    if (!layer || !layer->Pixels) return false;
    for (int32_t y = r.t; y < r.b; ++y)
      for (int32_t x = r.l; x < r.r; ++x)
        *PixelAddress32(crop, x - r.l, y - r.t) =
            layer->Pixels->GetPixelOrDefault(x + layer->WindowX, y + layer->WindowY);
  }
  return true;
}

// ---- the dialog -----------------------------------------------------------------------------

TColorMaskModel::TColorMaskModel(TColorMaskMemory& memory) : memory_(memory) {}

TRasterSize TColorMaskModel::FitPreviewSize(int32_t regionWidth, int32_t regionHeight, int32_t boxWidth,
                                            int32_t boxHeight) {
  boxWidth = std::max(1, boxWidth);
  boxHeight = std::max(1, boxHeight);
  if (regionWidth <= 0 || regionHeight <= 0) return {1, 1};
  // The region's shape scaled to touch the box on its longer side; the
  // other side at least one pixel.
  int64_t w = boxWidth, h = boxHeight;
  // Compares the two shapes by cross products, which avoids fractions. A 100 × 400 region in a 240
  // × 240 box gives 24000 < 96000, so the width becomes 100 * 240 / 400 = 60 and the height stays
  // 240. A 4000 × 10 region gets height 0, which the clamp lifts to 1. Equal shapes fill the box,
  // and small regions are enlarged.
  if (int64_t{regionWidth} * boxHeight < int64_t{regionHeight} * boxWidth)
    w = int64_t{regionWidth} * boxHeight / regionHeight;
  else if (int64_t{regionWidth} * boxHeight > int64_t{regionHeight} * boxWidth)
    h = int64_t{regionHeight} * boxWidth / regionWidth;
  return {static_cast<int32_t>(std::clamp<int64_t>(w, 1, boxWidth)),
          static_cast<int32_t>(std::clamp<int64_t>(h, 1, boxHeight))};
}

bool TColorMaskModel::Setup(TPaper& paper, TFlowImage& flow, int32_t layerIndex, int32_t boxWidth,
                            int32_t boxHeight) {
  paper_ = &paper;
  flow_ = &flow;
  layerIndex_ = layerIndex;
  layer_ = TPaperState::Of(paper).LayerAt(layerIndex);
  boxWidth_ = std::max(1, boxWidth);
  boxHeight_ = std::max(1, boxHeight);
  if (!layer_ || !layer_->Pixels) return false;
  // The target comes first because both the view and BuildWorkImage read it. A view that cannot be
  // bound does not fail the setup; a working image that cannot be built does.
  target_ = memory_.Target == kColorRangeTargetImage ? kColorRangeTargetImage : kColorRangeTargetLayer;
  view_.BindSource(&paper, &flow, layerIndex, target_);
  if (!BuildWorkImage()) return false;
  // The range must stand before ResetColors, which gives it to the first entry; the mask is then
  // computed from that entry.
  range_ = std::clamp(memory_.Range, 1, 255);
  display_ = std::clamp(memory_.Display, kDisplayGray, kDisplayBlack);
  radio_ = kRadioNew;
  UpdateMode();
  ResetColors();
  Recompute();
  lastChange_ = Clock().Milliseconds();
  return true;
}

bool TColorMaskModel::BuildWorkImage() {
  if (!paper_ || !layer_ || !layer_->Pixels) return false;
  const bool image = target_ == kColorRangeTargetImage;
  const int32_t cw = StateOf(paper_).CanvasWidth(), ch = StateOf(paper_).CanvasHeight();
  // The source region: the canvas, in the source's coordinates.
  TRectLTRB source = image ? TRectLTRB{0, 0, cw, ch}
                           : TRectLTRB{layer_->WindowX, layer_->WindowY, layer_->WindowX + cw, layer_->WindowY + ch};
  const TRectLTRB bounds = image ? TRectLTRB{0, 0, StateOf(paper_).CanvasImage().Width, StateOf(paper_).CanvasImage().Height}
                                 : TRectLTRB{0, 0, layer_->Pixels->Width(), layer_->Pixels->Height()};
  // Narrows source in place. A layer window at (10, 20) under a 100 × 50 canvas asks for {10, 20,
  // 110, 70} of the block; when the two do not meet, the whole block is shown instead.
  if (!IntersectLTRB(source, bounds)) source = bounds;
  // The part the selection leaves open, inside that.
  TRectLTRB affected;
  const bool hasAffected = image ? GetAffectedCanvasRect(*layer_, StateOf(paper_).CurrentMask(), affected)
                                 : GetAffectedRect(*layer_, StateOf(paper_).CurrentMask(), affected);
  TRectLTRB region = source;
  // A selection that leaves nothing open here keeps the whole source as the region.
  if (hasAffected && IntersectLTRB(affected, source)) region = affected;
  region_ = {region.l, region.t, std::max(0, region.r - region.l), std::max(0, region.b - region.t)};

  // The region at full size, then scaled into the preview.
  TMTC full;
  // At least one pixel even for an empty region: the copy loops then do not run and the scaler
  // gets a single zero pixel.
  if (!full.Resize(std::max(1, region_.w), std::max(1, region_.h))) return false;
  full.Fill(0);
  if (image) {
    const TMTC& composite = StateOf(paper_).CanvasImage();
    for (int32_t y = 0; y < region_.h; ++y)
      for (int32_t x = 0; x < region_.w; ++x)
        *PixelAddress32(full, x, y) = ColorMaskOpaque(composite.GetPixel(region_.x + x, region_.y + y));
  } else {
    for (int32_t y = 0; y < region_.h; ++y)
      for (int32_t x = 0; x < region_.w; ++x)
        *PixelAddress32(full, x, y) = layer_->Pixels->GetPixelOrDefault(region_.x + x, region_.y + y);
  }
  const TRasterSize size = FitPreviewSize(region_.w, region_.h, boxWidth_, boxHeight_);
  // The three rasters share one size, so a single (x, y) addresses the same point in the working
  // image, the mask and the picture.
  if (!work_.Resize(size.Width, size.Height) || !mask_.Resize(size.Width, size.Height) ||
      !preview_.Resize(size.Width, size.Height))
    return false;
  if (!ScaleImageTo(work_, full, false, 0)) return false;
  mask_.Fill(0);
  TColorRangeParams params = colors_.Params(target_);
  return builder_.Setup(params, static_cast<const CDibCore&>(work_), false, {0, 0}, nullptr, mask_);
}

TPoint TColorMaskModel::PreviewOrigin() const {
  // Centres the picture in the box: a 60-pixel-wide picture in a 240 box starts at 90, and
  // PickInPreview takes this offset off again.
  return {(boxWidth_ - work_.Width) / 2, (boxHeight_ - work_.Height) / 2};
}

void TColorMaskModel::ResetColors() {
  // Without a paper or a current stroke the first entry is opaque black. The mask is merely
  // cleared here, so callers follow with Recompute.
  TStroke* stroke = paper_ ? IDocumentSession::Of(*paper_).CurrentStroke() : nullptr;
  const uint32_t colour = ColorMaskOpaque(stroke ? stroke->Color() : 0);
  colors_.Reset(colour, static_cast<uint8_t>(range_));
  mask_.Fill(0);
}

void TColorMaskModel::ResetClick() {
  SetRadio(kRadioNew);
  range_ = kColorRangeDefaultRange;
  ResetColors();
  Recompute();
}

uint32_t TColorMaskModel::NewestColor() const {
  return colors_.Entries().empty() ? 0 : colors_.Entries().back().Color;
}

bool TColorMaskModel::Pick(uint32_t pixel) {
  if (move_) return false;
  // A result other than Picked leaves the mask and picture alone. True reports the pick itself,
  // whatever Recompute returns.
  if (colors_.Pick(pixel, static_cast<uint8_t>(mode_), static_cast<uint8_t>(range_)) !=
      TColorRangeList::TPick::Picked)
    return false;
  Recompute();
  return true;
}

bool TColorMaskModel::PickInPreview(int32_t x, int32_t y) {
  const TPoint origin = PreviewOrigin();
  x -= origin.x;
  y -= origin.y;
  if (move_ || x < 0 || y < 0 || x >= work_.Width || y >= work_.Height) return false;
  // Reads the working image and not the displayed picture, whose pixels already have the mask and
  // background mixed in.
  return Pick(work_.GetPixel(x, y));
}

uint32_t TColorMaskModel::SourcePixelAt(TPoint canvas) const {
  if (!paper_ || !layer_ || !layer_->Pixels) return 0;
  if (target_ == kColorRangeTargetImage) {
    const TMTC& composite = StateOf(paper_).CanvasImage();
    if (canvas.x < 0 || canvas.y < 0 || canvas.x >= composite.Width || canvas.y >= composite.Height) return 0;
    return ColorMaskOpaque(composite.GetPixel(canvas.x, canvas.y));
  }
  // Canvas points become block points by adding the window origin, as in FillCrop, so a pick gets
  // the pixel the view was filled from. GetPixelOrDefault answers for points outside the block.
  return layer_->Pixels->GetPixelOrDefault(canvas.x + layer_->WindowX, canvas.y + layer_->WindowY);
}

bool TColorMaskModel::PickInView(int32_t x, int32_t y) {
  TPoint canvas;
  if (move_ || !view_.SourcePointAt(x, y, canvas)) return false;
  return Pick(SourcePixelAt(canvas));
}

void TColorMaskModel::SetRadio(int32_t item) {
  radio_ = std::clamp(item, kRadioNew, kRadioMove);
  UpdateMode();
}

void TColorMaskModel::KeysChanged(bool shift, bool ctrl) {
  if (radio_ == kRadioMove) return;
  shift_ = shift;
  ctrl_ = ctrl;
  UpdateMode();
}

void TColorMaskModel::UpdateMode() {
  if (radio_ == kRadioMove) {
    move_ = true;
    mode_ = kRadioNew;
    return;
  }
  // Both keys move the view under the other three radio items too. On the new item Shift is tested
  // before Ctrl, so with both held mode_ reads add while move_ stops the pick; on add or subtract
  // a single key changes nothing.
  move_ = shift_ && ctrl_;
  if (radio_ == kRadioNew)
    mode_ = shift_ ? kRadioAdd : ctrl_ ? kRadioSubtract : kRadioNew;
  else
    mode_ = radio_;
}

TextId TColorMaskModel::ModeLabel() const {
  switch (mode_) {
    case kRadioAdd:
      return TextId::ColorMaskLabelAdd;
    case kRadioSubtract:
      return TextId::ColorMaskLabelSubtract;
    default:
      return TextId::ColorMaskLabelNew;
  }
}

TColorMaskModel::TCursor TColorMaskModel::Cursor() const {
  // Tested before mode_, which can still read add while both keys are held.
  if (move_) return TCursor::Hand;
  return mode_ == kRadioAdd ? TCursor::Add : mode_ == kRadioSubtract ? TCursor::Subtract : TCursor::New;
}

void TColorMaskModel::RangeChanged(int32_t range) {
  range_ = std::clamp(range, 1, 255);
  // The entry takes the range at once but the mask waits for TimerTick. Each further change
  // restarts the wait: changes at 0 and 300 ms bring the recompute no sooner than 800 ms.
  colors_.SetNewestRange(static_cast<uint8_t>(range_));
  lastChange_ = Clock().Milliseconds();
  SetTimer(true);
}

bool TColorMaskModel::TimerTick() {
  // A change at 0xFFFFFF00 and a tick at 0x00000100 differ by 512, which is past the quiet time.
  if (!timerEnabled_) return false;
  // Unsigned: right across the wrap of the 32-bit clock.
  if (Clock().Milliseconds() - lastChange_ < kQuietTime) return false;
  // Asks for a full computation, since the range of an existing entry changed and no new entry was
  // added.
  colors_.MarkFull();
  Recompute();
  SetTimer(false);
  return true;
}

void TColorMaskModel::SetTimer(bool enabled) {
  // The callback runs on a real change of state, so dragging the range does not start the timer
  // again and again.
  if (timerEnabled_ == enabled) return;
  timerEnabled_ = enabled;
  if (OnTimerEnabled) OnTimerEnabled(enabled);
}

void TColorMaskModel::SetDisplay(int32_t display) {
  display_ = std::clamp(display, kDisplayGray, kDisplayBlack);
  RenderPreviewImage();
}

bool TColorMaskModel::SetTarget(int32_t target) {
  target_ = target == kColorRangeTargetImage ? kColorRangeTargetImage : kColorRangeTargetLayer;
  view_.SetTarget(target_);
  if (!BuildWorkImage()) return false;
  // BuildWorkImage has cleared the mask and replaced the pixels, so the kept colours must be
  // applied from the start.
  colors_.MarkFull();
  Recompute();
  return true;
}

bool TColorMaskModel::Recompute() {
  const bool computed = work_.IsValid() && colors_.Recompute(builder_, mask_);
  if (computed) ++recomputes_;
  // Drawn even when nothing was computed, because the mask may have been cleared or replaced since
  // the last picture.
  RenderPreviewImage();
  return computed;
}

void TColorMaskModel::RenderPreviewImage() {
  if (!preview_.IsValid() || !mask_.IsValid()) return;
  const uint32_t background = display_ == kDisplayBlack ? 0u : 0xFFu;
  for (int32_t y = 0; y < preview_.Height; ++y)
    for (int32_t x = 0; x < preview_.Width; ++x) {
      const uint32_t v = mask_.GetPixel(x, y);
      uint32_t out;
      if (display_ == kDisplayGray) {
        out = 0xFF000000u | v * 0x010101u;
      } else {
        const uint32_t pixel = work_.GetPixel(x, y);
        // The mask is weakened by the pixel's own alpha, so transparent source pixels show the
        // background even where selected. Mask 128 and alpha 128 give 64; a channel of 200 over
        // white is then (200 * 64 + 255 * 191) / 255 = 241. The weights add up to 255, so the sum
        // stays within 65025 and its product with 32897 fits 32 bits.
        const uint32_t opacity = ColorMaskMul255(v, pixel >> 24);
        out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
          const uint32_t c = (pixel >> shift) & 0xFF;
          out |= ((c * opacity + background * (255 - opacity)) * 32897u >> 23) << shift;
        }
      }
      *PixelAddress32(preview_, x, y) = out;
    }
  if (OnInvalidate) OnInvalidate();
}

void TColorMaskModel::Confirm() {
  // The settings are written back here and nowhere else in the model, so closing without this call
  // leaves the remembered ones as they were.
  memory_.Range = range_;
  memory_.Display = display_;
  memory_.Target = target_;
}

}  // namespace kp
