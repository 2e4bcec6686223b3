/*
 * Builds six filter forms by hand and pairs each with its model. A constructor passes the model
 * and caption to FilterDialog, then walks y down from ControlsTop(), adding rows bound to the
 * model's values, and ends by giving FitHeight the lowest edge it needs. Three forms pass nullptr
 * for the frame and three pass the model's own preview frame. The runners only name a model and
 * form pair for RunRecordDialog and return its result.
 */
#include "dialogs/simple_filter_dialogs.h"

#include <QCheckBox>
#include <algorithm>

#include "raster/texts.h"
#include "widgets/trackbar.h"

namespace kp {

namespace {

// Pixels from the top of one control row to the top of the next.
constexpr int kRowStep = 44;
// The defaults button, in the right column under the preview box.
constexpr int kDefaultsX = 240, kDefaultsY = 104;

}  // namespace

BrightnessContrastDialog::BrightnessContrastDialog(TBrightnessContrastModel& model, QWidget* owner)
    : FilterDialog(model, TextId::FilterContrast4, nullptr, owner) {
  int y = ControlsTop();
  Brightness = AddValueRow(model.Brightness, TextId::FltBrightnessLabel, "%1.0f", y, true);
  // y moves on inside the argument, so after each call it holds the top of the row just added; the
  // next row and FitHeight rely on that.
  Contrast = AddValueRow(model.Contrast, TextId::FltContrastLabel, "%1.0f", y += kRowStep, true);
  Linear = AddCheck(model.Linear, TextId::FltLinearCheckL, 8, y += kRowStep, 200);
  AddButton(model.DefaultsId(), TextId::FltDefaultsButtonR, kDefaultsX, kDefaultsY);
  // The button ends at 104 + 20 = 124 and the check box at ControlsTop() + 88 + 20, so the rows
  // decide the height only when ControlsTop() is above 16.
  FitHeight(std::max(y + 20, kDefaultsY + 20));
}

ColorBalanceDialog::ColorBalanceDialog(TColorBalanceModel& model, QWidget* owner)
    : FilterDialog(model, TextId::FilterGamma4, nullptr, owner) {
  int y = ControlsTop();
  Red = AddValueRow(model.Red, TextId::FltGammaRedLabel, "%.6g", y, true);
  Green = AddValueRow(model.Green, TextId::FltGammaGreenLabel, "%.6g", y += kRowStep, true);
  Blue = AddValueRow(model.Blue, TextId::FltGammaBlueLabel, "%.6g", y += kRowStep, true);
  Synchronize = AddCheck(model.Synchronize, TextId::FltGammaSyncCheck, 8, y += kRowStep, 216);
  AddButton(model.DefaultsId(), TextId::FltDefaultsButtonE, kDefaultsX, kDefaultsY);
  // No max is needed here: three steps put the foot at ControlsTop() + 152, already below the
  // button's 124.
  FitHeight(y + 20);
}

HueSaturationDialog::HueSaturationDialog(THueSaturationModel& model, QWidget* owner)
    : FilterDialog(model, TextId::FilterHLS4, nullptr, owner) {
  int y = ControlsTop();
  Hue = AddValueRow(model.Hue, TextId::FltHueLabel, "%1.0f", y, true);
  Saturation = AddValueRow(model.Saturation, TextId::FltSaturationLabel, "%1.0f", y += kRowStep, true);
  Lightness = AddValueRow(model.Lightness, TextId::FltLightnessLabel, "%1.0f", y += kRowStep, true);
  // Moved once, outside the calls, because both check boxes share this row: the first spans 8 to
  // 116 and the second starts at 120.
  y += kRowStep;
  Monotone = AddCheck(model.Monotone, TextId::FltMonotoneCheck, 8, y, 108);
  Linear = AddCheck(model.Linear, TextId::FltLinearCheckI, 120, y, 104);
  AddButton(model.DefaultsId(), TextId::FltDefaultsButtonR, kDefaultsX, kDefaultsY);
  FitHeight(y + 20);
}

PosterizeDialog::PosterizeDialog(TPosterizeModel& model, QWidget* owner)
    : FilterDialog(model, TextId::FilterPoster4, &model.Frame(), owner) {
  const int y = ControlsTop();
  Levels = AddValueRow(model.Levels, TextId::FltLevelsLabel, "%1.0f", y, false);
  FitHeight(y + 36);
}

MotionBlurDialog::MotionBlurDialog(TMotionBlurModel& model, QWidget* owner)
    : FilterDialog(model, TextId::FilterBlurMove4, &model.Frame(), owner) {
  int y = ControlsTop();
  // Named variables because AddValueRow takes the unit by pointer, and an enumerator has no
  // address.
  const TextId degrees = TextId::FltDegreeUnit, pixels = TextId::FltPixelUnit;
  Angle = AddValueRow(model.Angle, TextId::FltAngleLabel, "%1.0f", y, false, &degrees);
  // The angle's trackbar is a clockwise dial beside its edit.
  Angle.Track->SetOrientation(gtClockWise);
  // Must come after AddValueRow, which supplies the track, and before y moves on to the distance
  // row. The 36-pixel square is centred at y + 10, the middle of a 20-pixel line.
  Angle.Track->setGeometry(196, y - 8, 36, 36);
  Distance = AddValueRow(model.Distance, TextId::FltDistanceLabel, "%1.0f", y += kRowStep, false, &pixels);
  FitHeight(y + 36);
}

GaussianBlurDialog::GaussianBlurDialog(TGaussianBlurModel& model, QWidget* owner)
    : FilterDialog(model, TextId::FilterGauss, &model.Frame(), owner) {
  const int y = ControlsTop();
  Radius = AddValueRow(model.Radius, TextId::FltRadiusLabel, "%.4g", y, false);
  FitHeight(y + 36);
}

// ---- the runners ----------------------------------------------------------------------------

bool RunDialogBrightnessContrast4(DialogMemory& memory, SFltContrast& params, CFlt4Core& run, QWidget* owner) {
  // The form's constructor must accept exactly the model type named before it; a mismatched pair
  // does not compile.
  return RunRecordDialog<TBrightnessContrastModel, BrightnessContrastDialog>(memory, params, run, owner);
}
bool RunDialogGamma4(DialogMemory& memory, SFltGamma& params, CFlt4Core& run, QWidget* owner) {
  return RunRecordDialog<TColorBalanceModel, ColorBalanceDialog>(memory, params, run, owner);
}
bool RunDialogHueSaturation4(DialogMemory& memory, SFltHLS& params, CFlt4Core& run, QWidget* owner) {
  return RunRecordDialog<THueSaturationModel, HueSaturationDialog>(memory, params, run, owner);
}
bool RunDialogPosterize4(DialogMemory& memory, SFltPoster& params, CFlt4Core& run, QWidget* owner) {
  return RunRecordDialog<TPosterizeModel, PosterizeDialog>(memory, params, run, owner);
}
bool RunDialogMotionBlur4(DialogMemory& memory, SFltBlurMove& params, CFlt4Core& run, QWidget* owner) {
  return RunRecordDialog<TMotionBlurModel, MotionBlurDialog>(memory, params, run, owner);
}
bool RunDialogGaussianBlur4(DialogMemory& memory, SFltGauss& params, CFlt4Core& run, QWidget* owner) {
  return RunRecordDialog<TGaussianBlurModel, GaussianBlurDialog>(memory, params, run, owner);
}

}  // namespace kp
