// The last-used values of the dialog units.
//
// A dialog unit remembers what its dialog was confirmed with (OK) so that
// the next dialog can open with it and the repeat command can run without a
// dialog. The values live for one run of the program, in one DialogMemory
// that the application owns: never in statics and never in the settings, so
// every test starts from the initial values below.
#pragma once

#include <cstdint>

namespace kp {

struct TBrightnessContrastMemory {
  int32_t Brightness = 0, Contrast = 0;
  bool Linear = false;
  bool Preview = true;
};

struct TColorBalanceMemory {
  float Red = 1.0f, Green = 1.0f, Blue = 1.0f;
  bool Synchronize = false;
  bool Preview = true;
};

struct THueSaturationMemory {
  int32_t Hue = 0, Saturation = 0, Lightness = 0;
  bool Monotone = false, Linear = false;
  bool Preview = true;
};

struct TPosterizeMemory {
  int32_t Levels = 4;
  bool Preview = true;
};

struct TMotionBlurMemory {
  int32_t Angle = 0, Distance = 1;
  bool Preview = false;
};

struct TGaussianBlurMemory {
  float Radius = 1.0f;
  bool Preview = true;
};

struct DialogMemory {
  TBrightnessContrastMemory BrightnessContrast;
  TColorBalanceMemory ColorBalance;
  THueSaturationMemory HueSaturation;
  TPosterizeMemory Posterize;
  TMotionBlurMemory MotionBlur;
  TGaussianBlurMemory GaussianBlur;
};

}  // namespace kp
