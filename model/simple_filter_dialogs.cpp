/*
 * Moves values between dialog controls, filter records and the shared dialog memory. A model sets
 * its ranges in the constructor, loads its controls in InitControls, answers each change in
 * ControlChanged with when the preview should follow, and writes the memory in StoreLastValues.
 * Hue and saturation, posterize and both blurs store from params_, so ReadControls must have run
 * on the final control values before; the other two read the controls again. The LoadLast
 * functions build the same records from the memory without a dialog.
 */
#include "model/simple_filter_dialogs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kp {

// Halves need the sign test: 2.5 gives 3 and -2.5 gives -3, where adding 0.5 to both would turn
// -2.5 into -2. NaN and the limits are handled while the value is still a double, because casting
// a double that does not fit an int32_t is undefined.
int32_t RoundHalfAway(double x) {
  if (std::isnan(x)) return 0;
  const double r = std::trunc(x >= 0 ? x + 0.5 : x - 0.5);
  if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

namespace {

// A byte field from a rounded value kept in 0..255.
uint8_t ByteOfRounded(double x) { return static_cast<uint8_t>(std::clamp(RoundHalfAway(x), 0, 255)); }
// The clamp comes before the narrowing cast, so 40000 becomes 32767 instead of wrapping to a
// negative number.
int16_t ShortOfRounded(double x) { return static_cast<int16_t>(std::clamp(RoundHalfAway(x), -32768, 32767)); }

// A pair wrapping its typed values (−999..999) into −180..180.
void WrapAngle(TNumMngr& num) {
  num.SetWrapMin(-180);
  num.SetWrapMax(180);
  num.SetWrapAround(true);
}

}  // namespace

// ---- brightness and contrast ---------------------------------------------------------------

TBrightnessContrastModel::TBrightnessContrastModel(DialogMemory& memory, IClock* clock)
    : TSimpleFilterModel(memory, clock) {
  // BindPair leaves a handler in the number that captures this model and the pair by reference, so
  // a model must stay at its address once it is built.
  BindPair(Brightness, -100, 100, 1);
  BindPair(Contrast, -100, 100, 1);
}

void TBrightnessContrastModel::ReadControls() {
  ClearParams();
  params_.Brightness = RoundHalfAway(Brightness.Value());
  params_.Contrast = RoundHalfAway(Contrast.Value());
  params_.Linear = Linear ? 1 : 0;
}

void TBrightnessContrastModel::InitControls() {
  // A default-constructed memory record supplies the slider values, while the two boxes return to
  // their last confirmed state. The defaults button differs: it resets Linear as well and leaves
  // the preview box alone.
  const TBrightnessContrastMemory defaults;
  Brightness.Set(static_cast<float>(defaults.Brightness));
  Contrast.Set(static_cast<float>(defaults.Contrast));
  Linear = memory_.BrightnessContrast.Linear;
  SetPreviewChecked(memory_.BrightnessContrast.Preview);
}

uint8_t TBrightnessContrastModel::ControlChanged(TControlId sender) {
  // The test stops at the first pair that owns the sender. Pair changes ask for a later preview;
  // the box and the defaults button ask for one at once.
  if (SyncPair(Brightness, sender) || SyncPair(Contrast, sender)) return kPreviewLater;
  if (sender == &Linear) return kPreviewNow;
  if (sender == DefaultsId()) {
    const TBrightnessContrastMemory defaults;
    Brightness.Set(static_cast<float>(defaults.Brightness));
    Contrast.Set(static_cast<float>(defaults.Contrast));
    Linear = defaults.Linear;
    return kPreviewNow;
  }
  return kNoPreview;
}

void TBrightnessContrastModel::StoreLastValues() {
  TBrightnessContrastMemory& m = memory_.BrightnessContrast;
  // Rounded from the controls again and not taken from params_, so the stored numbers do not
  // depend on when ReadControls last ran.
  m.Brightness = RoundHalfAway(Brightness.Value());
  m.Contrast = RoundHalfAway(Contrast.Value());
  m.Linear = Linear;
  m.Preview = PreviewChecked();
}

bool LoadLastBrightnessContrast4(const DialogMemory& memory, SFltContrast& params) {
  // Resetting the whole record first gives the fields not assigned here their initial values,
  // whatever the caller passed in.
  params = SFltContrast{};
  params.Brightness = memory.BrightnessContrast.Brightness;
  params.Contrast = memory.BrightnessContrast.Contrast;
  params.Linear = memory.BrightnessContrast.Linear ? 1 : 0;
  return true;
}

// ---- colour balance --------------------------------------------------------------------------

TColorBalanceModel::TColorBalanceModel(DialogMemory& memory, IClock* clock) : TSimpleFilterModel(memory, clock) {
  for (TValuePair* pair : {&Red, &Green, &Blue}) {
    // The centre is set by hand because 1.0 is not the arithmetic middle of 0.5 to 2.0, which
    // would be 1.25.
    BindPair(*pair, 0.5f, 2.0f, 0.01f);
    pair->Num.SetValueCenter(1.0f);
    pair->Num.SetUseCenter(true);
  }
}

void TColorBalanceModel::ReadControls() {
  ClearParams();
  params_.Red = Red.Value();
  params_.Green = Green.Value();
  params_.Blue = Blue.Value();
}

void TColorBalanceModel::InitControls() {
  const TColorBalanceMemory defaults;
  Red.Set(defaults.Red);
  Green.Set(defaults.Green);
  Blue.Set(defaults.Blue);
  Synchronize = memory_.ColorBalance.Synchronize;
  SetPreviewChecked(memory_.ColorBalance.Preview);
}

// SyncPair is not used here because one change may have to reach all three pairs. With Synchronize
// on, an edited number passes its value to the others, while a moved slider passes its position.
uint8_t TColorBalanceModel::ControlChanged(TControlId sender) {
  TValuePair* pairs[] = {&Red, &Green, &Blue};
  for (TValuePair* changed : pairs) {
    if (sender == changed->NumId()) {
      changed->Track = changed->Num.GetPosition();
      if (Synchronize)
        for (TValuePair* other : pairs)
          if (other != changed) other->Set(changed->Value());
      return kPreviewLater;
    }
    if (sender == changed->TrackId()) {
      if (Synchronize) {
        // The other sliders to this one's place, then every value from its
        // slider.
        for (TValuePair* other : pairs) other->Track = changed->Track;
        // Runs after all sliders have been placed. The changed pair is in the list as well, so its
        // own number is updated by this loop too.
        for (TValuePair* pair : pairs) pair->Num.SetPosition(pair->Track);
      } else {
        changed->Num.SetPosition(changed->Track);
      }
      return kPreviewLater;
    }
  }
  // Ticking the box moves no slider by itself; the channels meet at the next change of one of
  // them.
  if (sender == &Synchronize) return kPreviewNow;
  if (sender == DefaultsId()) {
    const TColorBalanceMemory defaults;
    Red.Set(defaults.Red);
    Green.Set(defaults.Green);
    Blue.Set(defaults.Blue);
    Synchronize = defaults.Synchronize;
    return kPreviewNow;
  }
  return kNoPreview;
}

void TColorBalanceModel::StoreLastValues() {
  TColorBalanceMemory& m = memory_.ColorBalance;
  m.Red = Red.Value();
  m.Green = Green.Value();
  m.Blue = Blue.Value();
  m.Synchronize = Synchronize;
  m.Preview = PreviewChecked();
}

bool LoadLastGamma4(const DialogMemory& memory, SFltGamma& params) {
  params = SFltGamma{};
  params.Red = memory.ColorBalance.Red;
  params.Green = memory.ColorBalance.Green;
  params.Blue = memory.ColorBalance.Blue;
  return true;
}

// ---- hue and saturation ----------------------------------------------------------------------

THueSaturationModel::THueSaturationModel(DialogMemory& memory, IClock* clock)
    : TSimpleFilterModel(memory, clock) {
  // The number's range is wider than the wrap limits, so an angle typed beyond 180 can reach the
  // wrapping instead of being cut off at the range.
  BindPair(Hue, -999, 999, 1);
  WrapAngle(Hue.Num);
  BindPair(Saturation, -100, 100, 1);
  BindPair(Lightness, -100, 100, 1);
}

void THueSaturationModel::ApplyMonotone() {
  // A new lower limit changes what a slider position means. The position is kept and the number is
  // worked out from it again, so the saturation value may change when the box is toggled. Reading
  // the position back then leaves slider and number in step.
  Saturation.Num.SetValueMin(Monotone ? 0.0f : -100.0f);
  Saturation.Num.SetPosition(Saturation.Track);
  Saturation.Track = Saturation.Num.GetPosition();
}

void THueSaturationModel::ReadControls() {
  ClearParams();
  params_.Hue = RoundHalfAway(Hue.Value());
  params_.Saturation = RoundHalfAway(Saturation.Value());
  params_.Lightness = RoundHalfAway(Lightness.Value());
  // The box is called Monotone in the dialog and the memory but Colorize in the record;
  // StoreLastValues and LoadLastHueSaturation4 convert between the two.
  params_.Colorize = Monotone ? 1 : 0;
  params_.Linear = Linear ? 1 : 0;
}

void THueSaturationModel::InitControls() {
  const THueSaturationMemory defaults;
  Monotone = defaults.Monotone;
  // The limit goes back to -100 before Saturation is set, so that the value is placed in the full
  // range. ApplyMonotone is not used, since it would derive a value from the old slider position.
  Saturation.Num.SetValueMin(-100);
  Hue.Set(static_cast<float>(defaults.Hue));
  Saturation.Set(static_cast<float>(defaults.Saturation));
  Lightness.Set(static_cast<float>(defaults.Lightness));
  Linear = memory_.HueSaturation.Linear;
  SetPreviewChecked(memory_.HueSaturation.Preview);
}

uint8_t THueSaturationModel::ControlChanged(TControlId sender) {
  if (SyncPair(Hue, sender) || SyncPair(Saturation, sender) || SyncPair(Lightness, sender)) return kPreviewLater;
  if (sender == &Monotone) {
    ApplyMonotone();
    return kPreviewNow;
  }
  if (sender == &Linear) return kPreviewNow;
  if (sender == DefaultsId()) {
    const THueSaturationMemory defaults;
    Monotone = defaults.Monotone;
    // The order matters as in InitControls: the range first, then the value.
    Saturation.Num.SetValueMin(-100);
    Linear = defaults.Linear;
    Hue.Set(static_cast<float>(defaults.Hue));
    Saturation.Set(static_cast<float>(defaults.Saturation));
    Lightness.Set(static_cast<float>(defaults.Lightness));
    return kPreviewNow;
  }
  return kNoPreview;
}

void THueSaturationModel::StoreLastValues() {
  THueSaturationMemory& m = memory_.HueSaturation;
  // These are the values of the last ReadControls, already rounded; only the preview state is read
  // from its control here.
  m.Hue = params_.Hue;
  m.Saturation = params_.Saturation;
  m.Lightness = params_.Lightness;
  m.Monotone = params_.Colorize != 0;
  m.Linear = params_.Linear != 0;
  m.Preview = PreviewChecked();
}

bool LoadLastHueSaturation4(const DialogMemory& memory, SFltHLS& params) {
  params = SFltHLS{};
  const THueSaturationMemory& m = memory.HueSaturation;
  params.Hue = m.Hue;
  params.Saturation = m.Saturation;
  params.Lightness = m.Lightness;
  params.Colorize = m.Monotone ? 1 : 0;
  params.Linear = m.Linear ? 1 : 0;
  return true;
}

// ---- posterize ------------------------------------------------------------------------------------

TPosterizeModel::TPosterizeModel(DialogMemory& memory, IClock* clock) : TSimpleFilterModel(memory, clock) {
  BindPair(Levels, 2, 254, 1);
}

void TPosterizeModel::ReadControls() {
  ClearParams();
  params_.Levels = RoundHalfAway(Levels.Value());
}

void TPosterizeModel::InitControls() {
  Levels.Set(static_cast<float>(memory_.Posterize.Levels));
  SetPreviewChecked(memory_.Posterize.Preview);
}

uint8_t TPosterizeModel::ControlChanged(TControlId sender) {
  // The result of SyncPair is dropped because the answer is the same for any sender: this model
  // asks for a later preview even when its pair did not change.
  SyncPair(Levels, sender);
  return kPreviewLater;
}

void TPosterizeModel::StoreLastValues() {
  memory_.Posterize.Levels = params_.Levels;
  memory_.Posterize.Preview = PreviewChecked();
}

bool LoadLastPosterize4(const DialogMemory& memory, SFltPoster& params) {
  params = SFltPoster{};
  params.Levels = memory.Posterize.Levels;
  return true;
}

// ---- motion blur ------------------------------------------------------------------------------------

TMotionBlurModel::TMotionBlurModel(DialogMemory& memory, IClock* clock) : TSimpleFilterModel(memory, clock) {
  BindPair(Angle, -999, 999, 1);
  WrapAngle(Angle.Num);
  BindPair(Distance, 1, 100, 1);
}

void TMotionBlurModel::ReadControls() {
  ClearParams();
  params_.Distance = ByteOfRounded(Distance.Value());
  // The same constant is written by LoadLastMotionBlur4, so a repeated command gets the Mode that
  // the dialog produced. Change both together.
  params_.Mode = kFormat;
  params_.Angle = ShortOfRounded(Angle.Value());
}

void TMotionBlurModel::InitControls() {
  Angle.Set(static_cast<float>(memory_.MotionBlur.Angle));
  Distance.Set(static_cast<float>(memory_.MotionBlur.Distance));
  SetPreviewChecked(memory_.MotionBlur.Preview);
}

uint8_t TMotionBlurModel::ControlChanged(TControlId sender) {
  // Distance is tried only when Angle was not the sender, as one change has one sender.
  if (!SyncPair(Angle, sender)) SyncPair(Distance, sender);
  return kPreviewLater;
}

void TMotionBlurModel::StoreLastValues() {
  memory_.MotionBlur.Angle = params_.Angle;
  memory_.MotionBlur.Distance = params_.Distance;
  memory_.MotionBlur.Preview = PreviewChecked();
}

bool LoadLastMotionBlur4(const DialogMemory& memory, SFltBlurMove& params) {
  // Clears kSize bytes of the record, gaps between fields included, before the three fields are
  // set. The cast to void* tells the compiler that writing raw bytes over the type is intended.
  std::memset(static_cast<void*>(&params), 0, SFltBlurMove::kSize);
  // The memory holds wider integers than the record, so they are clamped as in ReadControls: a
  // stored 300 becomes 255, where a bare cast would give 44.
  params.Distance = static_cast<uint8_t>(std::clamp(memory.MotionBlur.Distance, 0, 255));
  params.Mode = TMotionBlurModel::kFormat;
  params.Angle = static_cast<int16_t>(std::clamp(memory.MotionBlur.Angle, -32768, 32767));
  return true;
}

// ---- Gaussian blur ------------------------------------------------------------------------------------

TGaussianBlurModel::TGaussianBlurModel(DialogMemory& memory, IClock* clock) : TSimpleFilterModel(memory, clock) {
  BindPair(Radius, 0.1f, 10.0f, 0.1f);
}

void TGaussianBlurModel::ReadControls() {
  ClearParams();
  // The radius is passed on without rounding, unlike the whole-number parameters of the other
  // filters, so the 0.1 steps of its control are kept.
  params_.Radius = Radius.Value();
}

void TGaussianBlurModel::InitControls() {
  Radius.Set(memory_.GaussianBlur.Radius);
  SetPreviewChecked(memory_.GaussianBlur.Preview);
}

uint8_t TGaussianBlurModel::ControlChanged(TControlId sender) {
  SyncPair(Radius, sender);
  return kPreviewLater;
}

void TGaussianBlurModel::StoreLastValues() {
  memory_.GaussianBlur.Radius = params_.Radius;
  memory_.GaussianBlur.Preview = PreviewChecked();
}

bool LoadLastGaussianBlur4(const DialogMemory& memory, SFltGauss& params) {
  params = SFltGauss{};
  params.Radius = memory.GaussianBlur.Radius;
  return true;
}

}  // namespace kp
