// Conversions between RGB and the HSV and HSL models in floats, as the colour
// fields and the colour manager use them.
//
// Red, green, blue, saturation, value and lightness run 0..1. Hue is an angle
// in radians: the conversions from RGB return it in -pi..pi, the conversions
// to RGB accept any angle. Outputs come first, then inputs.
#pragma once

#include <cstdint>
#include <numbers>

#include "raster/geometry.h"

namespace kp {

void RGBToHSV(float& h, float& s, float& v, float r, float g, float b);
void RGBToHSL(float& h, float& s, float& l, float r, float g, float b);
void HSVToRGB(float& r, float& g, float& b, float h, float s, float v);
void HSLToRGB(float& r, float& g, float& b, float h, float s, float l);
void HSVToRGBBytes(uint8_t& r, uint8_t& g, uint8_t& b, float h, float s, float v);
void HSLToRGBBytes(uint8_t& r, uint8_t& g, uint8_t& b, float h, float s, float l);
// The byte conversions take the hue only as its units (HueUnits): these take
// the units themselves, so a caller that knows them needs no angle.
void HSVUnitsToRGBBytes(uint8_t& r, uint8_t& g, uint8_t& b, int32_t u, float s, float v);
void HSLUnitsToRGBBytes(uint8_t& r, uint8_t& g, uint8_t& b, int32_t u, float s, float l);

// The hue as an integer of 1536 units per turn (six sectors of 256: red,
// yellow, green, cyan, blue, magenta), in 0..1535.
int32_t HueUnits(float h);
// HueUnits in two steps: the units before they wrap into one turn (which
// never decrease as h grows), then the wrap.
inline int32_t UnwrappedHueUnits(float h) {
  return SaturateToInt32(static_cast<double>(h) * (1536.0 / (2 * std::numbers::pi)));
}
inline int32_t WrapHueUnits(int32_t u) {
  u %= 1536;
  if (u < 0) u += 1536;
  return u;
}

}  // namespace kp
