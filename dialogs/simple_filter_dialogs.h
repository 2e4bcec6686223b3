// The simple filter dialogs: brightness and contrast, colour balance, hue
// and saturation (plain forms), posterize, motion blur and Gaussian blur
// (with the preview frame). Each is a thin form over its model
// (model/simple_filter_dialogs.h) and a runner, RunDialog X, which
// shows it through the kit's modal runner and on OK fills the record and
// stores the last-used values in the DialogMemory.
#pragma once

#include "dialogs/filter_dialog.h"
#include "model/simple_filter_dialogs.h"

class QCheckBox;

namespace kp {

class BrightnessContrastDialog final : public FilterDialog {
  Q_OBJECT
 public:
  BrightnessContrastDialog(TBrightnessContrastModel& model, QWidget* owner = nullptr);
  TValueRow Brightness, Contrast;
  QCheckBox* Linear;
};

class ColorBalanceDialog final : public FilterDialog {
  Q_OBJECT
 public:
  ColorBalanceDialog(TColorBalanceModel& model, QWidget* owner = nullptr);
  TValueRow Red, Green, Blue;
  QCheckBox* Synchronize;
};

class HueSaturationDialog final : public FilterDialog {
  Q_OBJECT
 public:
  HueSaturationDialog(THueSaturationModel& model, QWidget* owner = nullptr);
  TValueRow Hue, Saturation, Lightness;
  QCheckBox* Monotone;
  QCheckBox* Linear;
};

class PosterizeDialog final : public FilterDialog {
  Q_OBJECT
 public:
  PosterizeDialog(TPosterizeModel& model, QWidget* owner = nullptr);
  TValueRow Levels;
};

class MotionBlurDialog final : public FilterDialog {
  Q_OBJECT
 public:
  MotionBlurDialog(TMotionBlurModel& model, QWidget* owner = nullptr);
  TValueRow Angle, Distance;
};

class GaussianBlurDialog final : public FilterDialog {
  Q_OBJECT
 public:
  GaussianBlurDialog(TGaussianBlurModel& model, QWidget* owner = nullptr);
  TValueRow Radius;
};

// True on OK with the record filled; false when cancelled or when the run
// object is not ready (nothing shown then).
bool RunDialogBrightnessContrast4(DialogMemory& memory, SFltContrast& params, CFlt4Core& run,
                                  QWidget* owner = nullptr);
bool RunDialogGamma4(DialogMemory& memory, SFltGamma& params, CFlt4Core& run, QWidget* owner = nullptr);
bool RunDialogHueSaturation4(DialogMemory& memory, SFltHLS& params, CFlt4Core& run, QWidget* owner = nullptr);
bool RunDialogPosterize4(DialogMemory& memory, SFltPoster& params, CFlt4Core& run, QWidget* owner = nullptr);
bool RunDialogMotionBlur4(DialogMemory& memory, SFltBlurMove& params, CFlt4Core& run, QWidget* owner = nullptr);
bool RunDialogGaussianBlur4(DialogMemory& memory, SFltGauss& params, CFlt4Core& run, QWidget* owner = nullptr);

}  // namespace kp
