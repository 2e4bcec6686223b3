// The last-used values of the dialog units.
//
// A dialog unit remembers what its dialog was confirmed with (OK) so that
// the next dialog can open with it and the repeat command can run without a
// dialog. The values live for one run of the program, in one DialogMemory
// that the application owns: never in statics and never in the settings, so
// every test starts from the initial values below.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "document/color_mask.h"
#include "filters/params.h"
#include "filters/render_params.h"

namespace kp {

class TMTC;

struct TBrightnessContrastMemory {
  int32_t Brightness = 0, Contrast = 0;
  bool Linear = false;
  bool Preview = true;
  friend bool operator==(const TBrightnessContrastMemory&, const TBrightnessContrastMemory&) = default;
};

struct TColorBalanceMemory {
  float Red = 1.0f, Green = 1.0f, Blue = 1.0f;
  bool Synchronize = false;
  bool Preview = true;
  friend bool operator==(const TColorBalanceMemory&, const TColorBalanceMemory&) = default;
};

struct THueSaturationMemory {
  int32_t Hue = 0, Saturation = 0, Lightness = 0;
  bool Monotone = false, Linear = false;
  bool Preview = true;
  friend bool operator==(const THueSaturationMemory&, const THueSaturationMemory&) = default;
};

struct TPosterizeMemory {
  int32_t Levels = 4;
  bool Preview = true;
  friend bool operator==(const TPosterizeMemory&, const TPosterizeMemory&) = default;
};

struct TMotionBlurMemory {
  int32_t Angle = 0, Distance = 1;
  bool Preview = false;
  friend bool operator==(const TMotionBlurMemory&, const TMotionBlurMemory&) = default;
};

struct TGaussianBlurMemory {
  float Radius = 1.0f;
  bool Preview = true;
  friend bool operator==(const TGaussianBlurMemory&, const TGaussianBlurMemory&) = default;
};

// ---- levels and threshold ----

// The 20 level bytes as the record holds them (input minimum, midpoint
// × 100, input maximum, output minimum, output maximum; four entries each:
// master, red, green, blue). The dialog always opens neutral; these serve
// the repeat, and the linear box opens as last confirmed.
struct TLevelsMemory {
  std::array<uint8_t, 20> Levels = {0,   0,   0,   0,   100, 100, 100, 100, 255, 255,
                                    255, 255, 0,   0,   0,   0,   255, 255, 255, 255};
  bool Linear = true;
  bool Preview = true;
  friend bool operator==(const TLevelsMemory&, const TLevelsMemory&) = default;
};

struct TThresholdMemory {
  int32_t Threshold = 128;
  bool Preview = true;
  friend bool operator==(const TThresholdMemory&, const TThresholdMemory&) = default;
};

// ---- generated, geometric, stylize, tile and distortion filters ----

struct TCloudsMemory {
  uint32_t Color2 = 0x000000, Color1 = 0xFFFFFF;  // 0xRRGGBB
  bool Rock = false;
  int32_t TileWidth = 256, TileHeight = 256;
  int32_t Contrast[2] = {100, 100};  // clouds, rock
  int32_t Softness = 50;
  bool WrapAround = true;
  bool Preview = true;
  friend bool operator==(const TCloudsMemory&, const TCloudsMemory&) = default;
};

struct TPlasmaMemory {
  bool Monochrome = false;
  int32_t Contrast = 100;  // per cent
  int32_t BlendMode = 0;
  int32_t Opacity = 100;  // per cent
  bool Preview = true;
  friend bool operator==(const TPlasmaMemory&, const TPlasmaMemory&) = default;
};

struct TRotateMemory {
  float Angle = 0;  // as the record holds it: the negated dialog value
  uint8_t Option1 = 0, Option2 = 0;
  bool Preview = true;
  friend bool operator==(const TRotateMemory&, const TRotateMemory&) = default;
};

struct TScaleMemory {
  float WidthPercent = 100, HeightPercent = 100;  // negative when mirrored
  bool FixedAspect = true;
  bool Preview = true;
  friend bool operator==(const TScaleMemory&, const TScaleMemory&) = default;
};

struct TDifuseMemory {
  int32_t Radius = 1, Mode = 0;
  bool Radial = false;
  bool Preview = true;
  friend bool operator==(const TDifuseMemory&, const TDifuseMemory&) = default;
};

struct TEmbossMemory {
  float Angle = 120;  // the dialog's sign
  float Height = 3;
  int32_t Amount = 100;
  bool Preview = true;
  friend bool operator==(const TEmbossMemory&, const TEmbossMemory&) = default;
};

struct THalftoneMemory {
  int32_t Diameter = 8, RedAngle = 18, GreenAngle = 72, BlueAngle = 0;
  bool Preview = true;  // only what the unticked box is measured against
  friend bool operator==(const THalftoneMemory&, const THalftoneMemory&) = default;
};

struct TMosaicMemory {
  int32_t Cell = 16;
  bool Preview = true;
  friend bool operator==(const TMosaicMemory&, const TMosaicMemory&) = default;
};

struct TMedianMemory {
  int32_t Radius = 8;
  bool Preview = true;
  friend bool operator==(const TMedianMemory&, const TMedianMemory&) = default;
};

struct TNoiseMemory {
  int32_t Amount = 1;
  bool Monochrome = false;
  bool Preview = true;
  friend bool operator==(const TNoiseMemory&, const TNoiseMemory&) = default;
};

// The amount serves the repeat; the dialog always opens at 0.3.
struct TSharpenCustomMemory {
  float Amount = 0.3f;
  bool Preview = true;
  friend bool operator==(const TSharpenCustomMemory&, const TSharpenCustomMemory&) = default;
};

struct TCustomMemory {
  TCustomMemory() { CustomKernelDefault(Kernel); }
  SFltCustomKernel Kernel;
  bool Preview = true;
  friend bool operator==(const TCustomMemory& a, const TCustomMemory& b) {
    return a.Kernel.ToBytes() == b.Kernel.ToBytes() && a.Preview == b.Preview;
  }
};

struct TTilesMemory {
  uint8_t Shape = 1;  // 1 squares, 0 triangles
  bool ThirdColor = false;
  int32_t Size = 32;
  uint32_t Colors[3] = {0x000000, 0x000000, 0x000000};  // 0xRRGGBB
  uint8_t Opacities[3] = {255, 255, 255};
  bool Preview = true;
  friend bool operator==(const TTilesMemory&, const TTilesMemory&) = default;
};

struct TPolarMemory {
  uint8_t Mode = 0;
  bool Preview = true;
  friend bool operator==(const TPolarMemory&, const TPolarMemory&) = default;
};

struct TWaveMemory {
  int32_t VerticalCount = 1, VerticalStrength = 10;
  int32_t HorizontalCount = 1, HorizontalStrength = 10;
  float Phase = 0;  // radians
  bool Preview = true;
  friend bool operator==(const TWaveMemory&, const TWaveMemory&) = default;
};

struct TTwirlMemory {
  int32_t Angle = 50;
  bool Preview = true;
  friend bool operator==(const TTwirlMemory&, const TTwirlMemory&) = default;
};

// A plane of the floor filter: on, and its picture when it came from a
// file (the 256 × 256 texture and the size of the file's picture).
struct TFloorPlaneMemory {
  bool On = true, FromFile = false;
  std::shared_ptr<const TMTC> Image;  // null until a file's picture is confirmed
  int32_t SourceWidth = 256, SourceHeight = 256;
  friend bool operator==(const TFloorPlaneMemory&, const TFloorPlaneMemory&) = default;
};

struct TFloorMemory {
  int32_t X = 0, Y = 0, Z = 0, Heading = 0, Tilt = 0;  // the dialog's values
  int32_t ProjectionDistance = 100, CeilingHeight = 100;
  bool TransparentFog = true;
  uint32_t FogColor = 0x000000;
  int32_t FogOpacity = 100, FogDistance = 50;
  bool InfiniteFog = true, KeepLayer = true;
  TFloorPlaneMemory Ceiling, Floor;
  bool Preview = true;
  friend bool operator==(const TFloorMemory&, const TFloorMemory&) = default;
};

struct TLightingMemory {
  uint32_t Ambient = kDefaultAmbientColor;
  int32_t Level = 0, Kind = 0;
  int32_t Intensity = LightPresets[0].Intensity, Range = LightPresets[0].Range;
  uint32_t Color = LightPresets[0].Color;
  float X = 0.5f, Y = 0.5f;
  int32_t Height = LightPresets[0].Height;
  int32_t Angle = 0, Tilt = 0, Spread = 0;  // whole degrees, the angle negated
  bool Preview = true;
  friend bool operator==(const TLightingMemory&, const TLightingMemory&) = default;
};

// ---- gradient map and radial blur ----

// The gradation is the tool window's current one at each run: not kept.
struct TGradientMapMemory {
  bool Reverse = false;
  bool Preview = true;
  friend bool operator==(const TGradientMapMemory&, const TGradientMapMemory&) = default;
};

// The centre is kept with the size of the affected rectangle it was set
// on, so that a repeat on another size keeps its relative place.
struct TRadialBlurMemory {
  int32_t CentreX = 0, CentreY = 0;  // pixels from the middle
  int32_t ReferenceWidth = 256, ReferenceHeight = 256;
  int32_t Amount = 1;
  bool Preview = false;
  friend bool operator==(const TRadialBlurMemory&, const TRadialBlurMemory&) = default;
};

// The colour-range dialog: the range, the display and the target.
struct TColorMaskMemory {
  int32_t Range = kColorRangeDefaultRange;
  int32_t Display = 0;
  int32_t Target = kColorRangeTargetLayer;
  friend bool operator==(const TColorMaskMemory&, const TColorMaskMemory&) = default;
};

// What the text window last held (not in the stored settings).
struct TTextWindowMemory {
  std::string Text;  // the memo; empty before the first use
  friend bool operator==(const TTextWindowMemory&, const TTextWindowMemory&) = default;
};

struct DialogMemory {
  TBrightnessContrastMemory BrightnessContrast;
  TColorBalanceMemory ColorBalance;
  THueSaturationMemory HueSaturation;
  TPosterizeMemory Posterize;
  TMotionBlurMemory MotionBlur;
  TGaussianBlurMemory GaussianBlur;
  TLevelsMemory Levels;
  TThresholdMemory Threshold;
  TCloudsMemory Clouds;
  TPlasmaMemory Plasma;
  TRotateMemory Rotate;
  TScaleMemory Scale;
  TDifuseMemory Difuse;
  TEmbossMemory Emboss;
  TCustomMemory Custom;
  TTilesMemory Tiles;
  TPolarMemory Polar;
  TWaveMemory Wave;
  TTwirlMemory Twirl;
  TFloorMemory Floor;
  TLightingMemory Lighting;
  THalftoneMemory Halftone;
  TMosaicMemory Mosaic;
  TMedianMemory Median;
  TNoiseMemory Noise;
  TSharpenCustomMemory SharpenCustom;
  TColorMaskMemory ColorMask;
  // gradient map and radial blur
  TGradientMapMemory GradientMap;
  TRadialBlurMemory RadialBlur;
  TTextWindowMemory TextWindow;
  friend bool operator==(const DialogMemory&, const DialogMemory&) = default;
};

}  // namespace kp
