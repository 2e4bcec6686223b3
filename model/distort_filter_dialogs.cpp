/*
 * Carries the settings of three filter dialogs between the remembered values, the controls and the
 * parameter records. InitControls fills the controls from the DialogMemory, ReadControls builds
 * params_ from the controls, and StoreLastValues writes params_, not the controls, back to the
 * memory, so the controls have to be read before the values are stored. The LoadLast functions
 * build the same records straight from the memory without a dialog; they set KeepAlpha and
 * Saturate themselves, because the memory holds neither.
 */
#include "model/distort_filter_dialogs.h"

#include <algorithm>
#include <numbers>

#include "filters/flt4core.h"
#include "model/geometry_filter_dialogs.h"

namespace kp {

namespace {

// A phase of 90 degrees is recorded as about 1.5708; InitControls divides by the same factor to
// get the 90 back.
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

// Clamping before the cast makes a value outside the byte stick at the end instead of wrapping:
// 300 becomes 255, not 44.
uint8_t ByteOfWaveValue(double x) { return static_cast<uint8_t>(std::clamp(RoundHalfAway(x), 0, 255)); }

}  // namespace

// ---- polar coordinates -----------------------------------------------------------------------

TPolarModel::TPolarModel(DialogMemory& memory, IClock* clock) : TSimpleFilterModel(memory, clock) {}

void TPolarModel::SelectMode(int32_t mode) {
  // Numbers other than 0 and 1 fall to -1, the state with no radio set, which ReadControls records
  // as 255.
  Mode = mode == 0 || mode == 1 ? mode : -1;
  ValueChange(&Mode);
}

void TPolarModel::ReadControls() {
  ClearParams();
  params_.Mode = Mode == 0 || Mode == 1 ? static_cast<uint8_t>(Mode) : 255;
  params_.KeepAlpha = RunKeepAlpha(Core());
}

void TPolarModel::InitControls() {
  const uint8_t mode = memory_.Polar.Mode;
  // A stored 255 opens with no radio set again, so that state survives being confirmed and
  // reopened.
  Mode = mode <= 1 ? mode : -1;
  SetPreviewChecked(memory_.Polar.Preview);
}

void TPolarModel::StoreLastValues() {
  memory_.Polar.Mode = params_.Mode;
  memory_.Polar.Preview = PreviewChecked();
}

bool LoadLastPolarCoordinates4(const DialogMemory& memory, SFltPolar& params, const CFlt4Core& run) {
  params = SFltPolar{};
  params.Mode = memory.Polar.Mode;
  params.KeepAlpha = RunKeepAlpha(&run);
  return true;
}

// ---- wave --------------------------------------------------------------------------------------------

TWaveModel::TWaveModel(DialogMemory& memory, IClock* clock) : TSimpleFilterModel(memory, clock) {
  BindPair(VerticalCount, kWaveCountMin, kWaveCountMax, 1);
  BindPair(VerticalStrength, kWaveStrengthMin, kWaveStrengthMax, 1);
  BindPair(HorizontalCount, kWaveCountMin, kWaveCountMax, 1);
  BindPair(HorizontalStrength, kWaveStrengthMin, kWaveStrengthMax, 1);
  BindPair(Phase, kAngleMin, kAngleMax, 1);
  // The phase is an angle on a full circle, so its number box is set to wrap at half a turn either
  // way.
  Phase.Num.SetWrapMin(-180);
  Phase.Num.SetWrapMax(180);
  Phase.Num.SetWrapAround(true);
}

void TWaveModel::ReadControls() {
  ClearParams();
  params_.HorizontalCount = ByteOfWaveValue(HorizontalCount.Value());
  params_.VerticalCount = ByteOfWaveValue(VerticalCount.Value());
  params_.HorizontalStrength = ByteOfWaveValue(HorizontalStrength.Value());
  params_.VerticalStrength = ByteOfWaveValue(VerticalStrength.Value());
  params_.Phase = static_cast<float>(Phase.Value() * kRadiansPerDegree);
}

void TWaveModel::InitControls() {
  const TWaveMemory& m = memory_.Wave;
  VerticalCount.Set(static_cast<float>(m.VerticalCount));
  VerticalStrength.Set(static_cast<float>(m.VerticalStrength));
  HorizontalCount.Set(static_cast<float>(m.HorizontalCount));
  HorizontalStrength.Set(static_cast<float>(m.HorizontalStrength));
  Phase.Set(static_cast<float>(m.Phase / kRadiansPerDegree));
  SetPreviewChecked(m.Preview);
}

uint8_t TWaveModel::ControlChanged(TControlId sender) {
  // The first pair that accepts the sender ends the search; a sender that belongs to none of them
  // asks for no preview.
  for (TValuePair* pair : {&VerticalCount, &VerticalStrength, &HorizontalCount, &HorizontalStrength, &Phase})
    if (SyncPair(*pair, sender)) return kPreviewLater;
  return kNoPreview;
}

void TWaveModel::StoreLastValues() {
  TWaveMemory& m = memory_.Wave;
  m.VerticalCount = params_.VerticalCount;
  m.VerticalStrength = params_.VerticalStrength;
  m.HorizontalCount = params_.HorizontalCount;
  m.HorizontalStrength = params_.HorizontalStrength;
  m.Phase = params_.Phase;
  m.Preview = PreviewChecked();
}

bool LoadLastWave4(const DialogMemory& memory, SFltWave& params) {
  const TWaveMemory& m = memory.Wave;
  params = SFltWave{};
  // The memory's fields are wider than the record's bytes, hence the clamp; values the dialog
  // stored are already 0 to 255 and pass unchanged.
  params.HorizontalCount = static_cast<uint8_t>(std::clamp(m.HorizontalCount, 0, 255));
  params.VerticalCount = static_cast<uint8_t>(std::clamp(m.VerticalCount, 0, 255));
  params.HorizontalStrength = static_cast<uint8_t>(std::clamp(m.HorizontalStrength, 0, 255));
  params.VerticalStrength = static_cast<uint8_t>(std::clamp(m.VerticalStrength, 0, 255));
  params.Phase = m.Phase;
  return true;
}

// ---- twirl -----------------------------------------------------------------------------------------------

TTwirlModel::TTwirlModel(DialogMemory& memory, IClock* clock) : TSimpleFilterModel(memory, clock) {
  BindPair(Angle, kAngleMin, kAngleMax, 1);
}

void TTwirlModel::ReadControls() {
  ClearParams();
  params_.Angle = static_cast<int16_t>(std::clamp(RoundHalfAway(Angle.Value()), -32768, 32767));
  // No control sets this; LoadLastTwirl4 writes the same 1, so a repeat runs with the same record
  // as the dialog.
  params_.Saturate = 1;
}

void TTwirlModel::InitControls() {
  Angle.Set(static_cast<float>(memory_.Twirl.Angle));
  SetPreviewChecked(memory_.Twirl.Preview);
}

uint8_t TTwirlModel::ControlChanged(TControlId sender) {
  return SyncPair(Angle, sender) ? kPreviewLater : kNoPreview;
}

void TTwirlModel::StoreLastValues() {
  // What is kept is the rounded whole angle, so a fraction in the box does not come back at the
  // next opening.
  memory_.Twirl.Angle = params_.Angle;
  memory_.Twirl.Preview = PreviewChecked();
}

bool LoadLastTwirl4(const DialogMemory& memory, SFltTwirl& params) {
  params = SFltTwirl{};
  params.Angle = static_cast<int16_t>(std::clamp(memory.Twirl.Angle, -32768, 32767));
  params.Saturate = 1;
  return true;
}

}  // namespace kp
