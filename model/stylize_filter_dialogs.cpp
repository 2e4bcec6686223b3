/*
 * Moves the settings of three filters between the dialogs' controls, the parameter records and the
 * values kept in DialogMemory. InitControls fills the controls from memory, ReadControls builds
 * the record from the controls, and StoreLastValues writes back from the record, so what is
 * remembered is what the last ReadControls produced. ControlChanged decides how soon a change
 * reaches the preview. The LoadLast functions build a record straight from memory, with no
 * controls involved.
 */
#include "model/stylize_filter_dialogs.h"

#include <algorithm>
#include <cmath>

#include "filters/flt4core.h"
#include "raster/host.h"
#include "model/geometry_filter_dialogs.h"

namespace kp {

// ---- diffuse ----------------------------------------------------------------------------------------

TDifuseModel::TDifuseModel(DialogMemory& memory, IClock* clock)
    : TSimpleFilterModel(memory, clock), clock_(clock ? *clock : Clock()) {
  BindPair(Radius, kDifuseRadiusMin, kDifuseRadiusMax, 1);
}

// A mode outside 0 to 2 is ignored and the current one stays. The address of Mode is the sender id
// ControlChanged compares with, which makes the choice preview at once.
void TDifuseModel::SelectMode(int32_t mode) {
  if (mode < 0 || mode > 2) return;
  Mode = mode;
  ValueChange(&Mode);
}

void TDifuseModel::ReadControls() {
  ClearParams();
  params_.Seed = Seed;
  params_.Radius = RoundHalfAway(Radius.Value());
  params_.Mode = Mode;
  params_.Radial = Radial ? 1 : 0;
  params_.KeepAlpha = RunKeepAlpha(Core());
}

void TDifuseModel::InitControls() {
  const TDifuseMemory& m = memory_.Difuse;
  Seed = clock_.Milliseconds();
  Radius.Set(static_cast<float>(m.Radius));
  // A remembered mode is forced into range: 5 becomes 2 and -1 becomes 0.
  Mode = std::clamp(m.Mode, 0, 2);
  Radial = m.Radial;
  SetPreviewChecked(m.Preview);
}

uint8_t TDifuseModel::ControlChanged(TControlId sender) {
  if (SyncPair(Radius, sender)) return kPreviewLater;
  if (sender == &Mode || sender == &Radial) return kPreviewNow;
  if (sender == RecreateId()) {
    // The seed has to change before the preview is requested, since ReadControls merely copies it
    // into the record.
    Seed = clock_.Milliseconds();
    return kPreviewNow;
  }
  return kNoPreview;
}

// The seed and the keep-alpha flag are left out because both are worked out anew for each run.
void TDifuseModel::StoreLastValues() {
  TDifuseMemory& m = memory_.Difuse;
  m.Radius = params_.Radius;
  m.Mode = params_.Mode;
  m.Radial = params_.Radial != 0;
  m.Preview = PreviewChecked();
}

bool LoadLastDifuse4(const DialogMemory& memory, SFltDifuse& params, const CFlt4Core& run) {
  const TDifuseMemory& m = memory.Difuse;
  params = SFltDifuse{};
  // No dialog supplies a seed here, so the clock does, and two runs with the same remembered
  // settings can scatter differently.
  params.Seed = Clock().Milliseconds();
  params.Radius = m.Radius;
  params.Mode = m.Mode;
  params.Radial = m.Radial ? 1 : 0;
  params.KeepAlpha = RunKeepAlpha(&run);
  return true;
}

// ---- emboss ------------------------------------------------------------------------------------------

TEmbossModel::TEmbossModel(DialogMemory& memory, IClock* clock) : TSimpleFilterModel(memory, clock) {
  BindPair(Angle, kAngleMin, kAngleMax, 1);
  // -180 and 180 are the same direction, so the wrap limits sit at these two ends.
  Angle.Num.SetWrapMin(-180);
  Angle.Num.SetWrapMax(180);
  Angle.Num.SetWrapAround(true);
  BindPair(Height, kEmbossHeightMin, kEmbossHeightMax, 0.1f);
  BindPair(Amount, kEmbossAmountMin, kEmbossAmountMax, 1);
  Amount.Num.SetValueCenter(100);
  Amount.Num.SetUseCenter(true);
}

void TEmbossModel::ReadControls() {
  ClearParams();
  // A dial at 30 gives -30 in the record.
  params_.Angle = RoundHalfAway(-static_cast<double>(Angle.Value()));
  params_.Height = Height.Value();
  params_.Amount = RoundHalfAway(Amount.Value());
}

void TEmbossModel::InitControls() {
  const TEmbossMemory& m = memory_.Emboss;
  Angle.Set(m.Angle);
  Height.Set(m.Height);
  Amount.Set(static_cast<float>(m.Amount));
  SetPreviewChecked(m.Preview);
}

uint8_t TEmbossModel::ControlChanged(TControlId sender) {
  if (SyncPair(Angle, sender) || SyncPair(Height, sender) || SyncPair(Amount, sender)) return kPreviewLater;
  return kNoPreview;
}

void TEmbossModel::StoreLastValues() {
  TEmbossMemory& m = memory_.Emboss;
  // Undoes the negation of ReadControls. The value comes from the rounded record, so a dial at
  // 30.4 is remembered as 30.
  m.Angle = static_cast<float>(-params_.Angle);
  m.Height = params_.Height;
  m.Amount = params_.Amount;
  m.Preview = PreviewChecked();
}

bool LoadLastEmboss4(const DialogMemory& memory, SFltEmboss& params) {
  const TEmbossMemory& m = memory.Emboss;
  params = SFltEmboss{};
  // Memory keeps the dial's sign, so this must negate just as ReadControls does, or a repeated run
  // would turn the angle the other way.
  params.Angle = RoundHalfAway(-static_cast<double>(m.Angle));
  params.Height = m.Height;
  params.Amount = m.Amount;
  return true;
}

// ---- custom kernel ---------------------------------------------------------------------------------

TCustomModel::TCustomModel(DialogMemory& memory, IClock* clock) : TFilterPreviewDialogModel(clock), memory_(memory) {
  // The factory kernel supplies only the fields' defaults; the values shown come from memory in
  // InitControls.
  SFltCustomKernel factory;
  CustomKernelDefault(factory);
  SFltCustomKernel empty;
  InitCustomKernel(empty);
  // Both records start with the same element, so Kernel() has a payload to read before the first
  // ReadControls.
  SetPayloadElement(params_, empty);
  SetPayloadElement(shown_, empty);
  for (int32_t i = 0; i < kCells; ++i) {
    TNumMngr& num = Weights[i];
    num.SetRange(0, RangeMin(-999), RangeMax(999));
    num.SetValueDefault(static_cast<float>(factory.Weights[i]));
    num.SetAmount(1);
    // The callback holds this and a reference to the array element, so the model must stay at one
    // address while its fields can fire.
    num.OnChange = [this, &num](TNumMngr&) { ValueChange(&num); };
  }
  Divisor.SetRange(1, RangeMin(1), RangeMax(9999));
  Divisor.SetValueDefault(static_cast<float>(factory.Divisor));
  Offset.SetRange(0, RangeMin(-9999), RangeMax(9999));
  Offset.SetValueDefault(static_cast<float>(factory.Offset));
  for (TNumMngr* num : {&Divisor, &Offset}) {
    num->SetAmount(1);
    // The pointer is captured by value because the loop variable changes on each pass and is gone
    // after the loop.
    num->OnChange = [this, num](TNumMngr&) { ValueChange(num); };
  }
}

void TCustomModel::SetShownParams(const void* params) { shown_ = *static_cast<const SFltParamArray*>(params); }

bool TCustomModel::ParamsChanged() const {
  // The weights, divisor and offset travel in the payload, so it is compared in addition to the
  // base check.
  return TFilterPreviewDialogModel::ParamsChanged() || params_.Payload != shown_.Payload;
}

SFltCustomKernel TCustomModel::Kernel() const {
  SFltCustomKernel kernel;
  ReadPayloadElement(params_, kernel);
  return kernel;
}

void TCustomModel::ReadControls() {
  SFltCustomKernel kernel;
  InitCustomKernel(kernel);
  for (int32_t i = 0; i < kCells; ++i) kernel.Weights[i] = RoundHalfAway(Weights[i].GetValue());
  kernel.Divisor = RoundHalfAway(Divisor.GetValue());
  kernel.Offset = RoundHalfAway(Offset.GetValue());
  SetPayloadElement(params_, kernel);
}

void TCustomModel::InitControls() {
  const TCustomMemory& m = memory_.Custom;
  for (int32_t i = 0; i < kCells; ++i) Weights[i].SetValue(static_cast<float>(m.Kernel.Weights[i]));
  Divisor.SetValue(static_cast<float>(m.Kernel.Divisor));
  Offset.SetValue(static_cast<float>(m.Kernel.Offset));
  SetPreviewChecked(m.Preview);
}

void TCustomModel::StoreLastValues() {
  TCustomMemory& m = memory_.Custom;
  m.Kernel = Kernel();
  m.Preview = PreviewChecked();
}

// Passes on the result of SetPayloadElement, where the other two loaders return true regardless.
bool LoadLastCustom4(const DialogMemory& memory, SFltParamArray& params) {
  params = SFltParamArray{};
  return SetPayloadElement(params, memory.Custom.Kernel);
}

}  // namespace kp
