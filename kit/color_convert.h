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
// (Inline below: the pickers convert every pixel of a disc with them.)
inline void HSVUnitsToRGBBytes(uint8_t& r, uint8_t& g, uint8_t& b, int32_t u, float s, float v);
inline void HSLUnitsToRGBBytes(uint8_t& r, uint8_t& g, uint8_t& b, int32_t u, float s, float l);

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

// ---- the conversions by hue units, inline --------------------------------------------

namespace color_detail {

inline uint8_t ByteOf(double x) {
  return static_cast<uint8_t>(ClampInt(SaturateToInt32(x * 255 + 0.5), 0, 255));
}

// HSV to RGB in bytes or in floats: v is the value and chromaFull the chroma
// in the same unit; `amount` turns the sector position (0..255) into the part
// taken off the channel that changes within the sector.
template <class Amount>
inline void HsvChannels(double& r, double& g, double& b, double v, double chromaFull, int32_t u,
                        Amount amount) {
  r = g = b = v;
  if (u < 256) {
    g = v - amount(255 - u);
    b = v - chromaFull;
  } else if (u < 512) {
    r = v - amount(u - 256);
    b = v - chromaFull;
  } else if (u < 768) {
    r = v - chromaFull;
    b = v - amount(767 - u);
  } else if (u < 1024) {
    r = v - chromaFull;
    g = v - amount(u - 768);
  } else if (u < 1280) {
    r = v - amount(1279 - u);
    g = v - chromaFull;
  } else {
    g = v - chromaFull;
    b = v - amount(u - 1280);
  }
}

// One channel of HSL to RGB at hue position k (units of 1536 per turn).
inline double HslChannel(double p, double q, int32_t k) {
  if (k < 0 || k >= 1536) {
    k %= 1536;
    if (k < 0) k += 1536;
  }
  if (k < 256) return p + (q - p) * (k / 256.0);
  if (k < 768) return q;
  if (k < 1024) return p + (q - p) * (4 - k / 256.0);
  return p;
}

inline void HslPQ(double& p, double& q, double s, double l) {
  q = l > 0.5 ? l + s * (1 - l) : l * (s + 1);
  p = 2 * l - q;
}

}  // namespace color_detail

inline void HSVUnitsToRGBBytes(uint8_t& r, uint8_t& g, uint8_t& b, int32_t u, float s, float v) {
  v = ClampFloat(v, 0, 1);
  s = ClampFloat(s, 0, 1);
  const int32_t grey = SaturateToInt32(v * 255.0 + 0.5);
  if (s <= 0) {
    r = g = b = static_cast<uint8_t>(grey);
    return;
  }
  const float c = v * s;
  const int32_t chroma = SaturateToInt32(c * 255.0 + 0.5);
  double rr, gg, bb;
  color_detail::HsvChannels(rr, gg, bb, grey, chroma, u, [c](int32_t k) {
    return static_cast<double>(RoundToInt(static_cast<double>(c) * k));
  });
  r = static_cast<uint8_t>(ClampInt(static_cast<int32_t>(rr), 0, 255));
  g = static_cast<uint8_t>(ClampInt(static_cast<int32_t>(gg), 0, 255));
  b = static_cast<uint8_t>(ClampInt(static_cast<int32_t>(bb), 0, 255));
}

inline void HSLUnitsToRGBBytes(uint8_t& r, uint8_t& g, uint8_t& b, int32_t u, float s, float l) {
  if (s <= 0) {
    r = g = b = color_detail::ByteOf(l);
    return;
  }
  double p, q;
  color_detail::HslPQ(p, q, s, l);
  r = color_detail::ByteOf(color_detail::HslChannel(p, q, u + 512));
  g = color_detail::ByteOf(color_detail::HslChannel(p, q, u));
  b = color_detail::ByteOf(color_detail::HslChannel(p, q, u - 512));
}

}  // namespace kp
