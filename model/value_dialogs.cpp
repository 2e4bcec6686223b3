/*
 * Sets up the numbers behind small modal dialogs, keeps each in step with a trackbar position, and
 * runs the dialogs through a caller's show function. A runner builds a model from the layout
 * table, adjusts its range, value or caption where needed, shows it, and writes the result out
 * only after the function returns true. Number and trackbar share one guard flag, so a change from
 * either side does not come back to its source.
 */
#include "model/value_dialogs.h"

#include <cmath>

#include "raster/texts.h"

namespace kp {

namespace {

// Indexed by the numeric value of TValueFormKind, so the rows must keep the order of that enum.
const TValueFormLayout kValueForms[] = {
    {TextId::ValueDlgCaption, TextId::ValueDlgLabel, TextId::ValueDlgPercentUnit, "%1.5g", 0, 255, 0, 0, false,
     false, 0, 255, 160, 12},
    {TextId::LogCountCaption, TextId::LogCountLabel, TextId::LogCountUnit, "%1.0f", 0, 50, 10, 25, true, false, 0,
     50, 160, 12},
    {TextId::SplitCaption, TextId::SplitLabel, TextId::SplitUnit, "%1.0f", 2, 16, 2, 10, true, false, 2, 16, 160,
     12},
    {TextId::RotationCaption, TextId::FltAngleLabel, TextId::FltDegreeUnit, "%1.4g", -999, 999, 0, 0, true, true,
     -180, 180, 44, 44},
    {TextId::SelExtCaption, TextId::ValueDlgLabel, TextId::FltPixelUnit, "%1.0f", 1, 32, 1, 16, true, false, 0, 32,
     160, 12},
};

// The wrap limits are set before wrapping is switched on, so it starts with its proper bounds.
// Forms without wrapping leave those settings untouched.
void ApplyRange(TNumMngr& num, float minimum, float maximum, float initial, float center, bool useCenter,
               bool wrapAround, float wrapMin, float wrapMax) {
  num.SetRange(initial, RangeMin(minimum), RangeMax(maximum));
  num.SetValueDefault(initial);
  num.SetAmount(1);
  num.SetUseCenter(useCenter);
  num.SetValueCenter(center);
  if (wrapAround) {
    num.SetWrapMin(wrapMin);
    num.SetWrapMax(wrapMax);
    num.SetWrapAround(true);
  }
}

}  // namespace

const TValueFormLayout& ValueFormLayout(TValueFormKind kind) { return kValueForms[static_cast<int>(kind)]; }

int32_t TruncHalfUp(double x) {
  // Truncation goes toward zero, so 2.5 becomes 3 but -2.5 becomes -2.
  const double v = std::trunc(x + 0.5);
  // Only NaN differs from itself. This and the two limit tests come before the cast, which is
  // undefined for values that do not fit.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

TValueTrackPair::TValueTrackPair() {
  // The callback holds this object's address, which a copied or moved pair would leave pointing at
  // the old one.
  Num.OnChange = [this](TNumMngr&) { NumChanged(); };
}

void TValueTrackPair::NumChanged() {
  if (updating_) return;
  updating_ = true;
  track_ = Num.GetPosition();
  // Called with the guard still up: a view that moves its trackbar here and gets TrackMoved back
  // causes no second change.
  if (OnTrackChanged) OnTrackChanged();
  updating_ = false;
}

void TValueTrackPair::TrackMoved(float position) {
  if (updating_) return;
  updating_ = true;
  track_ = position;
  // A range of one value keeps it: SetPosition then lands on the minimum.
  Num.SetPosition(position);
  // The number may settle elsewhere than asked, so its own position is read back. OnTrackChanged
  // is not called on this path.
  track_ = Num.GetPosition();
  updating_ = false;
}

TValueDialogModel::TValueDialogModel(TValueFormKind kind) : kind_(kind) {
  const TValueFormLayout& s = Layout();
  Caption = Text(s.Caption);
  ApplyRange(Value.Num, s.Minimum, s.Maximum, s.Initial, s.Center, s.UseCenter, s.WrapAround, s.WrapMin, s.WrapMax);
  Value.Num.DoChange();
}

TForceDialogModel::TForceDialogModel() {
  for (TValueTrackPair* pair : {&Width, &Height}) {
    ApplyRange(pair->Num, 16, 256, 16, 144, true, false, 16, 256);
    pair->Num.DoChange();
  }
}

bool RunLogCountModel(int32_t& count, const TShowValueDialog& show) {
  TValueDialogModel model(TValueFormKind::LogCount);
  model.Value.Num.SetRange(static_cast<float>(count), RangeMin(0), RangeMax(50));
  if (!show(model)) return false;
  count = TruncHalfUp(model.Value.Num.GetValue());
  return true;
}

bool RunSplitModel(int32_t& count, int32_t limit, const TShowValueDialog& show) {
  if (limit < 1) return false;
  TValueDialogModel model(TValueFormKind::Split);
  // A limit of 5 gives the range 2..5, 40 gives 2..16 and 1 gives 1..1.
  const float maximum = static_cast<float>(limit < 16 ? limit : 16);
  TNumMngr& num = model.Value.Num;
  // A limit of 1 lowers the minimum with the maximum; the value stays at
  // the form's own 2 where the range allows it.
  num.SetRange(num.GetValue(), RangeMin(num.ValueMin() < maximum ? num.ValueMin() : maximum), RangeMax(maximum));
  if (!show(model)) return false;
  count = TruncHalfUp(num.GetValue());
  return true;
}

bool RunRotationModel(float& angle, const TShowValueDialog& show) {
  TValueDialogModel model(TValueFormKind::Rotation);
  if (!show(model)) return false;
  // Unlike the counts, the angle is not rounded, so fractions of a degree survive.
  angle = model.Value.Num.GetValue();
  return true;
}

bool RunSelExtModel(int32_t& count, const std::string& caption, const TShowValueDialog& show) {
  TValueDialogModel model(TValueFormKind::SelExt);
  model.Caption = caption;
  model.Value.Num.SetValue(static_cast<float>(count));
  if (!show(model)) return false;
  count = TruncHalfUp(model.Value.Num.GetValue());
  return true;
}

bool RunForceModel(int32_t& width, int32_t& height, const TShowForceDialog& show) {
  TForceDialogModel model;
  model.Width.Num.SetValue(static_cast<float>(width));
  model.Height.Num.SetValue(static_cast<float>(height));
  if (!show(model)) return false;
  width = TruncHalfUp(model.Width.Num.GetValue());
  height = TruncHalfUp(model.Height.Num.GetValue());
  return true;
}

}  // namespace kp
