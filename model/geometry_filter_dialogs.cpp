/*
 * Turns the fields of the rotation and scaling dialogs into filter parameters and rebuilds such
 * parameters for the repeat command. InitControls sets the opening state, ControlChanged keeps
 * coupled fields in line and answers how soon the preview is due, and ReadControls fills params_.
 * StoreLastValues then writes to DialogMemory, where the LoadLast functions find the values. The
 * rotation record is taken from params_, so ReadControls has to come before it; the scaling record
 * is taken from the fields.
 */
#include "model/geometry_filter_dialogs.h"

#include <algorithm>
#include <cmath>

#include "document/layer.h"
#include "filters/flt4core.h"

namespace kp {

uint8_t RunKeepAlpha(const CFlt4Core* run) {
  const CLayerData* layer = run ? run->Layer() : nullptr;
  return layer && layer->ProtectAlpha ? 1 : 0;
}

namespace {

// Rounded to nearest, halves to even, kept in the 32-bit range (NaN gives 0).
int32_t RoundNearestEven(double x) {
  // NaN is sorted out first because it would pass both limit tests, and converting it to an
  // integer is undefined. In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  if (std::isnan(x)) return 0;
  const double r = std::nearbyint(x);
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

void WrapInto(TNumMngr& num, float limit) {
  num.SetWrapMin(-limit);
  num.SetWrapMax(limit);
  num.SetWrapAround(true);
}

}  // namespace

// ---- rotation -------------------------------------------------------------------------------------

TRotateModel::TRotateModel(DialogMemory& memory, IClock* clock) : TSimpleFilterModel(memory, clock) {
  BindPair(Angle, kAngleMin, kAngleMax, 1);
  WrapInto(Angle.Num, 180);
}

void TRotateModel::ReadControls() {
  ClearParams();
  params_.Angle = -Angle.Value();
  params_.KeepAlpha = RunKeepAlpha(Core());
  params_.Version = 1;
}

void TRotateModel::InitControls() {
  Angle.Set(0);
  SetPreviewChecked(memory_.Rotate.Preview);
}

uint8_t TRotateModel::ControlChanged(TControlId sender) {
  if (SyncPair(Angle, sender)) return kPreviewLater;
  if (sender == ResetId()) {
    Angle.Set(0);
    return kPreviewNow;
  }
  return kNoPreview;
}

void TRotateModel::StoreLastValues() {
  TRotateMemory& m = memory_.Rotate;
  // ReadControls has already reversed the sign (a dial at 30 gives -30), and LoadLastRotate4
  // copies the value as it stands. Negating it there again would turn a repeat the wrong way.
  m.Angle = params_.Angle;
  m.Option2 = params_.Option2;
  m.Option1 = params_.Option1 != 0 ? 1 : 0;
  m.Preview = PreviewChecked();
}

bool LoadLastRotate4(const DialogMemory& memory, SFltRotate& params, const CFlt4Core& run) {
  const TRotateMemory& m = memory.Rotate;
  params = SFltRotate{};
  params.Angle = m.Angle;
  // The flag comes from the run at hand, not from memory, so a repeat on another layer follows
  // that layer.
  params.KeepAlpha = RunKeepAlpha(&run);
  params.Version = 1;
  params.Option1 = m.Option1;
  params.Option2 = m.Option2;
  return true;
}

// ---- scaling --------------------------------------------------------------------------------------

TScaleModel::TScaleModel(DialogMemory& memory, IClock* clock) : TSimpleFilterModel(memory, clock) {
  Width.OnChange = [this](TNumMngr&) { ValueChange(&Width); };
  Height.OnChange = [this](TNumMngr&) { ValueChange(&Height); };
  for (TValuePair* pair : {&WidthPercent, &HeightPercent}) {
    BindPair(*pair, 0, 100, 1);
    pair->Num.SetValueCenter(100);
    pair->Num.SetUseCenter(true);
    pair->Num.SetValueDefault(100);
  }
}

void TScaleModel::SetPercentFocus(int32_t side, bool focused) {
  if (side == 0 || side == 1) percentFocus_[side] = focused;
}

// Takes a width in pixels, whichever field it came from, and brings the other fields into line.
// For a 200 × 100 source with the aspect fixed, 300 gives 150 % for both sides and a height of
// 150. HeightChange does the same from the other side.
void TScaleModel::WidthChange(double x) {
  const double w = sourceWidth_, h = sourceHeight_;
  // Stops the width where the height would pass its own percentage limit: with a limit of 400 %
  // and a source 200 wide, at most 800 gets through.
  if (FixedAspect) x = std::min(x, w * HeightPercent.Num.ValueMax() / 100.0);
  if (static_cast<float>(x) != Width.GetValue()) Width.SetValue(static_cast<float>(x));
  if (!percentFocus_[0]) WidthPercent.Num.SetValue(static_cast<float>(x * 100.0 / w));
  WidthPercent.Track = WidthPercent.Num.GetPosition();
  if (FixedAspect) {
    HeightPercent.Set(WidthPercent.Value());
    Height.SetValue(static_cast<float>(HeightPercent.Value() * h / 100.0));
  }
}

void TScaleModel::HeightChange(double y) {
  const double w = sourceWidth_, h = sourceHeight_;
  if (FixedAspect) y = std::min(y, h * WidthPercent.Num.ValueMax() / 100.0);
  if (static_cast<float>(y) != Height.GetValue()) Height.SetValue(static_cast<float>(y));
  if (!percentFocus_[1]) HeightPercent.Num.SetValue(static_cast<float>(y * 100.0 / h));
  HeightPercent.Track = HeightPercent.Num.GetPosition();
  if (FixedAspect) {
    WidthPercent.Set(HeightPercent.Value());
    Width.SetValue(static_cast<float>(WidthPercent.Value() * w / 100.0));
  }
}

void TScaleModel::ReadControls() {
  ClearParams();
  const int32_t w = RoundHalfAway(Width.GetValue()), h = RoundHalfAway(Height.GetValue());
  params_.Width = MirrorH ? -w : w;
  params_.Height = MirrorV ? -h : h;
  params_.KeepAlpha = RunKeepAlpha(Core());
  params_.Version = 1;
}

void TScaleModel::InitControls() {
  const TRectLTRB* affected = Core() ? &Core()->AffectedRect() : nullptr;
  // An empty rectangle or a missing run counts as 1 pixel, because these sizes are divisors in
  // WidthChange, HeightChange and percentMax.
  sourceWidth_ = affected ? std::max(1, affected->r - affected->l) : 1;
  sourceHeight_ = affected ? std::max(1, affected->b - affected->t) : 1;
  const float maxW = static_cast<float>(std::min<int64_t>(kScaleMaxPixels, int64_t{sourceWidth_} * kScaleMaxFactor));
  const float maxH = static_cast<float>(std::min<int64_t>(kScaleMaxPixels, int64_t{sourceHeight_} * kScaleMaxFactor));
  Width.SetRange(static_cast<float>(sourceWidth_), RangeMin(0), RangeMax(maxW));
  Width.SetValueDefault(static_cast<float>(sourceWidth_));
  Height.SetRange(static_cast<float>(sourceHeight_), RangeMin(0), RangeMax(maxH));
  Height.SetValueDefault(static_cast<float>(sourceHeight_));
  const auto percentMax = [](float pixels, int32_t size) {
    // The limit in per cent follows from the one in pixels: 3000 over a source of 2000 gives 150.
    // It is held at 100 or more, so that the neutral 100 set below fits even a source larger than
    // the pixel limit.
    return std::max(100.0f, std::min(static_cast<float>(kScaleMaxPercent), pixels * 100.0f / size));
  };
  WidthPercent.Num.SetRange(100, RangeMin(0), RangeMax(percentMax(maxW, sourceWidth_)));
  HeightPercent.Num.SetRange(100, RangeMin(0), RangeMax(percentMax(maxH, sourceHeight_)));
  WidthPercent.Set(100);
  HeightPercent.Set(100);
  FixedAspect = memory_.Scale.FixedAspect;
  MirrorH = MirrorV = false;
  SetPreviewChecked(memory_.Scale.Preview);
}

uint8_t TScaleModel::ControlChanged(TControlId sender) {
  if (sender == &Width) {
    WidthChange(Width.GetValue());
    return kPreviewLater;
  }
  if (sender == &Height) {
    HeightChange(Height.GetValue());
    return kPreviewLater;
  }
  if (sender == WidthPercent.TrackId()) WidthPercent.Num.SetPosition(WidthPercent.Track);
  if (sender == WidthPercent.NumId() || sender == WidthPercent.TrackId()) {
    WidthChange(static_cast<double>(WidthPercent.Value()) * sourceWidth_ / 100.0);
    return kPreviewLater;
  }
  if (sender == HeightPercent.TrackId()) HeightPercent.Num.SetPosition(HeightPercent.Track);
  if (sender == HeightPercent.NumId() || sender == HeightPercent.TrackId()) {
    HeightChange(static_cast<double>(HeightPercent.Value()) * sourceHeight_ / 100.0);
    return kPreviewLater;
  }
  if (sender == &MirrorH || sender == &MirrorV) return kPreviewNow;
  if (sender == ResetId()) {
    // With the aspect fixed first, either call below sets both sides. Both are needed: while the
    // width percentage has the focus, the first call keeps its old number and passes that on to
    // the height, and the second brings both back to 100 %.
    FixedAspect = true;
    MirrorH = MirrorV = false;
    WidthChange(sourceWidth_);
    HeightChange(sourceHeight_);
    return kPreviewNow;
  }
  return kNoPreview;
}

void TScaleModel::StoreLastValues() {
  TScaleMemory& m = memory_.Scale;
  // Mirroring is kept as the sign of the percentage, which LoadLastScale4 carries into a negative
  // size: 301 pixels at -50 % make -150.5, rounded to the even -150.
  m.WidthPercent = MirrorH ? -WidthPercent.Value() : WidthPercent.Value();
  m.HeightPercent = MirrorV ? -HeightPercent.Value() : HeightPercent.Value();
  m.FixedAspect = true;
  m.Preview = PreviewChecked();
}

bool LoadLastScale4(const DialogMemory& memory, SFltScale& params, const CFlt4Core& run) {
  const TScaleMemory& m = memory.Scale;
  params = SFltScale{};
  const TRectLTRB& affected = run.AffectedRect();
  params.Width = RoundNearestEven((static_cast<double>(affected.r) - affected.l) * m.WidthPercent / 100.0);
  params.Height = RoundNearestEven((static_cast<double>(affected.b) - affected.t) * m.HeightPercent / 100.0);
  params.KeepAlpha = RunKeepAlpha(&run);
  params.Version = 1;
  return true;
}

}  // namespace kp
