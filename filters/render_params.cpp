/*
 * Holds the checks and builders of the filter records that are not written inline. The Valid
 * methods and the two free checks turn away values such as NaN, empty pictures or a narrow spread
 * before a routine works with them. The builders fill records from presets, separate values or
 * packet bytes, and do not run those checks themselves.
 */
#include "filters/render_params.h"

#include <cmath>
#include <numbers>

namespace kp {

bool SFltRotate::Valid() const { return std::isfinite(Angle); }

bool SFltEmboss::Valid() const { return std::isfinite(Height); }

bool SFltWave::Valid() const { return std::isfinite(Phase); }

void CustomKernelDefault(SFltCustomKernel& kernel) {
  static constexpr int32_t kWeights[25] = {0, 0,  0,  0, 0,  //
                                           0, -2, -3, 0, 0,  //
                                           0, -3, 4,  3, 0,  //
                                           0, 0,  3,  2, 0,  //
                                           0, 0,  0,  0, 0};
  for (int i = 0; i < 25; ++i) kernel.Weights[i] = kWeights[i];
  // The weights add up to 4, so this divisor leaves an even area unchanged.
  kernel.Divisor = 4;
  kernel.Offset = 0;
}

SFltLight LightFromPreset(int32_t kind) {
  SFltLight light;
  ClearLightRecord(light);
  // An unknown kind borrows row 0 but is stored as given, so ValidLight still refuses it.
  const TLightPreset& p = LightPresets[kind >= 0 && kind <= 2 ? kind : 0];
  light.Kind = kind;
  light.Intensity = p.Intensity;
  light.Color = p.Color;
  light.Range = p.Range;
  light.X = 0.5f;
  light.Y = 0.5f;
  light.Height = p.Height;
  if (kind != 0) {
    // For 120 degrees the stored angle is about −2.094 radians.
    light.Angle = static_cast<float>(-p.AngleDegrees * std::numbers::pi / 180);
    light.Tilt = static_cast<float>(p.TiltDegrees * std::numbers::pi / 180);
    light.Spread = p.Spread;
  }
  return light;
}

bool ValidLight(const SFltLight& light) {
  if (light.Kind < 0 || light.Kind > 2 || light.Range <= 0) return false;
  for (float f : {light.X, light.Y, light.Angle, light.Tilt})
    if (!std::isfinite(f)) return false;
  // 1 / (1 − cos(spread / 2)) needs a spread away from 0.
  if (light.Kind != 0 && (light.Spread < kLightSpreadMin || light.Spread > 360)) return false;
  return true;
}

bool MakeLightingParams(SFltParamArray& r, uint32_t ambient, int32_t level, const SFltLight& light) {
  if (!SetPayloadElement(r, light)) return false;
  r.Params[0] = ambient;
  r.Params[1] = static_cast<uint32_t>(level);
  return true;
}

bool ValidFloor(const SFltFloor& r) {
  for (float f : {r.EyeDepth, r.Heading, r.Tilt})
    if (!std::isfinite(f)) return false;
  auto plane = [](const SFltTexture& t, uint16_t w, uint16_t h) {
    return t.Image && t.Image->Width > 0 && t.Image->Height > 0 && w > 0 && h > 0;
  };
  // Bit 0 enables the ceiling and bit 1 the floor; a plane that is off may lack a picture.
  if ((r.Planes & 1) && !plane(r.Ceiling, r.CeilingSourceWidth, r.CeilingSourceHeight)) return false;
  if ((r.Planes & 2) && !plane(r.Floor, r.FloorSourceWidth, r.FloorSourceHeight)) return false;
  return true;
}

SFltTilesOld TilesOldFromPacket(const uint8_t bytes[16]) {
  SFltTilesOld r;
  r.Count = bytes[0];
  r.Shape = bytes[1];
  // Little-endian: bytes 0x20, 0x00 give size 32. The colours start at offsets 4, 8 and 12, which
  // uses up the 16 bytes.
  r.Size = GetLE<uint16_t>(bytes + 2);
  for (int i = 0; i < 3; ++i) r.Colors[i] = GetLE<uint32_t>(bytes + 4 + 4 * i);
  return r;
}

}  // namespace kp
