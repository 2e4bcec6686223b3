/*
 * Moves filter settings between the dialog controls, the parameter record and the remembered
 * values. InitControls fills the controls from memory_, ControlChanged syncs the edited pair and
 * says how soon to preview, ReadControls builds params_ from the controls, and StoreLastValues
 * copies params_ back to memory_. StoreLastValues therefore relies on an earlier ReadControls. The
 * LoadLast functions build the same records straight from the memory, without a dialog.
 */
#include "model/effect_filter_dialogs.h"

#include "raster/host.h"
#include "model/geometry_filter_dialogs.h"
#include "model/value_dialogs.h"

namespace kp {

// ---- colour halftone ------------------------------------------------------------------------------

THalftoneModel::THalftoneModel(DialogMemory& memory, IClock* clock) : TSimpleFilterModel(memory, clock) {
  BindPair(Diameter, 3, 255, 1);
  for (TValuePair& angle : Angles) {
    BindPair(angle, kAngleMin, kAngleMax, 1);
    // Wrapping is set on the number side of each angle, so stepping past 180 carries on from -180
    // instead of stopping there.
    angle.Num.SetWrapMin(-180);
    angle.Num.SetWrapMax(180);
    angle.Num.SetWrapAround(true);
  }
}

void THalftoneModel::ReadControls() {
  ClearParams();
  params_.Dot = RoundHalfAway(Diameter.Value());
  // The order of Angles is fixed as red, green, blue; InitControls and this method must index it
  // alike or the channels swap angles.
  params_.RedAngle = RoundHalfAway(Angles[0].Value());
  params_.GreenAngle = RoundHalfAway(Angles[1].Value());
  params_.BlueAngle = RoundHalfAway(Angles[2].Value());
}

void THalftoneModel::InitControls() {
  const THalftoneMemory& m = memory_.Halftone;
  Diameter.Set(static_cast<float>(m.Diameter));
  Angles[0].Set(static_cast<float>(m.RedAngle));
  Angles[1].Set(static_cast<float>(m.GreenAngle));
  Angles[2].Set(static_cast<float>(m.BlueAngle));
  SetPreviewReference(m.Preview);
}

// SyncPair both tells whether the sender belongs to the pair and brings the pair in step, so the
// search ends at the first match. A sender that belongs to no pair asks for no preview.
uint8_t THalftoneModel::ControlChanged(TControlId sender) {
  if (SyncPair(Diameter, sender)) return kPreviewLater;
  for (TValuePair& angle : Angles)
    if (SyncPair(angle, sender)) return kPreviewLater;
  return kNoPreview;
}

void THalftoneModel::StoreLastValues() {
  THalftoneMemory& m = memory_.Halftone;
  // Values come from params_, not from the controls, so the memory holds the whole numbers the
  // filter was given. The preview box has no place in the record and is read directly.
  m.Diameter = params_.Dot;
  m.RedAngle = params_.RedAngle;
  m.GreenAngle = params_.GreenAngle;
  m.BlueAngle = params_.BlueAngle;
  m.Preview = PreviewChecked();
}

bool LoadLastColorHalftone4(const DialogMemory& memory, SFltHalftone& params) {
  const THalftoneMemory& m = memory.Halftone;
  // Resetting first keeps values from the caller's earlier use of the record out of the fields not
  // assigned below.
  params = SFltHalftone{};
  params.Dot = m.Diameter;
  params.RedAngle = m.RedAngle;
  params.GreenAngle = m.GreenAngle;
  params.BlueAngle = m.BlueAngle;
  return true;
}

// ---- mosaic ------------------------------------------------------------------------------------------

TMosaicModel::TMosaicModel(DialogMemory& memory, IClock* clock) : TSimpleFilterModel(memory, clock) {
  BindPair(Cell, 2, 255, 1);
}

void TMosaicModel::ReadControls() {
  ClearParams();
  params_.Cell = TruncHalfUp(Cell.Value());
  // The flag comes from the run object, not from memory_, so StoreLastValues leaves it out and a
  // repeat asks its own run again.
  params_.KeepAlpha = RunKeepAlpha(Core());
}

void TMosaicModel::InitControls() {
  Cell.Set(static_cast<float>(memory_.Mosaic.Cell));
  SetPreviewChecked(memory_.Mosaic.Preview);
}

uint8_t TMosaicModel::ControlChanged(TControlId sender) {
  return SyncPair(Cell, sender) ? kPreviewLater : kNoPreview;
}

void TMosaicModel::StoreLastValues() {
  memory_.Mosaic.Cell = params_.Cell;
  memory_.Mosaic.Preview = PreviewChecked();
}

bool LoadLastMosaic4(const DialogMemory& memory, SFltMosaic& params, const CFlt4Core& run) {
  params = SFltMosaic{};
  params.Cell = memory.Mosaic.Cell;
  params.KeepAlpha = RunKeepAlpha(&run);
  return true;
}

// ---- median ------------------------------------------------------------------------------------------

TMedianModel::TMedianModel(DialogMemory& memory, IClock* clock) : TSimpleFilterModel(memory, clock) {
  BindPair(Radius, 1, 100, 1);
}

void TMedianModel::ReadControls() {
  ClearParams();
  // The narrowing cast relies on the upper bound of 100 set in the constructor. A bound above 255
  // would wrap: 256 would become 0.
  params_.Radius = static_cast<uint8_t>(TruncHalfUp(Radius.Value()));
  params_.KeepAlpha = RunKeepAlpha(Core());
}

void TMedianModel::InitControls() {
  Radius.Set(static_cast<float>(memory_.Median.Radius));
  SetPreviewChecked(memory_.Median.Preview);
}

uint8_t TMedianModel::ControlChanged(TControlId sender) {
  return SyncPair(Radius, sender) ? kPreviewLater : kNoPreview;
}

void TMedianModel::StoreLastValues() {
  memory_.Median.Radius = params_.Radius;
  memory_.Median.Preview = PreviewChecked();
}

bool LoadLastMedian4(const DialogMemory& memory, SFltMedian& params, const CFlt4Core& run) {
  params = SFltMedian{};
  // A radius stored by the dialog came from the record's field, so it fits the narrower type here.
  params.Radius = static_cast<uint8_t>(memory.Median.Radius);
  params.KeepAlpha = RunKeepAlpha(&run);
  return true;
}

// ---- noise --------------------------------------------------------------------------------------------

TNoiseModel::TNoiseModel(DialogMemory& memory, IClock* clock)
    : TSimpleFilterModel(memory, clock), clock_(clock ? *clock : Clock()) {
  BindPair(Amount, 0, 512, 1);
}

void TNoiseModel::ReadControls() {
  ClearParams();
  params_.Amount = RoundHalfAway(Amount.Value());
  params_.Gray = Monochrome ? 1 : 0;
  // The seed is copied, not renewed, so changing the amount or the monochrome box keeps the same
  // seed between previews.
  params_.Seed = Seed;
}

void TNoiseModel::InitControls() {
  const TNoiseMemory& m = memory_.Noise;
  // The memory holds no seed, so each opening takes one. clock_ is the clock passed to the
  // constructor, or the host's when that was null.
  Seed = clock_.Milliseconds();
  Amount.Set(static_cast<float>(m.Amount));
  Monochrome = m.Monochrome;
  SetPreviewChecked(m.Preview);
}

uint8_t TNoiseModel::ControlChanged(TControlId sender) {
  if (SyncPair(Amount, sender)) return kPreviewLater;
  // Senders are told apart by address: the box by its bool, the button by the address of
  // recreateButton_, whose value is not used. Both ask for the preview at once, while edits of the
  // amount let it wait.
  if (sender == &Monochrome) return kPreviewNow;
  if (sender == RecreateId()) {
    // The new seed must be in place before the return value asks for a preview, as ReadControls
    // copies it into the record.
    Seed = clock_.Milliseconds();
    return kPreviewNow;
  }
  return kNoPreview;
}

void TNoiseModel::StoreLastValues() {
  TNoiseMemory& m = memory_.Noise;
  m.Amount = params_.Amount;
  // The record keeps this choice as 1 or 0 and the memory as a bool; LoadLastNoise4 turns it back.
  m.Monochrome = params_.Gray != 0;
  m.Preview = PreviewChecked();
}

bool LoadLastNoise4(const DialogMemory& memory, SFltNoise& params) {
  params = SFltNoise{};
  params.Amount = memory.Noise.Amount;
  params.Gray = memory.Noise.Monochrome ? 1 : 0;
  // There is no dialog here, so the seed comes from the host's clock even if a model was given
  // another one.
  params.Seed = Clock().Milliseconds();
  return true;
}

// ---- custom sharpen ----------------------------------------------------------------------------------

TSharpenCustomModel::TSharpenCustomModel(DialogMemory& memory, IClock* clock) : TSimpleFilterModel(memory, clock) {
  BindPair(Amount, 0, 1, 0.01f);
  // Gives the pair its opening amount already at construction; InitControls sets it again, which
  // discards edits made before.
  Amount.Set(kOpeningAmount);
}

void TSharpenCustomModel::ReadControls() {
  ClearParams();
  // The amount is a fraction from 0 to 1 and stays a float; rounding it to a whole number, as the
  // other models do, would leave only 0 and 1.
  params_.Amount = Amount.Value();
}

void TSharpenCustomModel::InitControls() {
  Amount.Set(kOpeningAmount);
  SetPreviewChecked(memory_.SharpenCustom.Preview);
}

uint8_t TSharpenCustomModel::ControlChanged(TControlId sender) {
  return SyncPair(Amount, sender) ? kPreviewLater : kNoPreview;
}

void TSharpenCustomModel::StoreLastValues() {
  memory_.SharpenCustom.Amount = params_.Amount;
  memory_.SharpenCustom.Preview = PreviewChecked();
}

bool LoadLastSharpenCustom4(const DialogMemory& memory, SFltSharpCustom& params) {
  params = SFltSharpCustom{};
  params.Amount = memory.SharpenCustom.Amount;
  return true;
}

}  // namespace kp
