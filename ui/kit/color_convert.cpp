/*
 * Converts colours both ways between RGB and the two hue models, in floats or bytes. From RGB, the
 * largest and smallest components give value or lightness and the saturation, and HueOf turns
 * their differences into an angle. Back to RGB, the angle becomes one of 1536 whole units per
 * turn, which selects the sector and the place within it. Greys leave before the hue is used,
 * since they have none. No state is kept between calls.
 */
#include "ui/kit/color_convert.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "raster/geometry.h"

namespace kp {
namespace {

constexpr double kPi = std::numbers::pi;

// The hue of a colour that is not grey, with mx its largest component and d
// the difference between its largest and smallest. Ties go to red, then
// green.
float HueOf(double r, double g, double b, double mx, double d) {
  // Times pi/3 over d, red covers -pi/3..pi/3, green pi/3..pi and blue -pi..-pi/3. Pure green has
  // d = 1 and t = 2, giving 2*pi/3. The caller must rule out d = 0.
  double t;
  if (r == mx)
    t = g - b;
  else if (g == mx)
    t = (b - r) + 2 * d;
  else
    t = (r - g) - 2 * d;
  return static_cast<float>(t * (kPi / 3) / d);
}

uint8_t ByteOf(double x) {
  return static_cast<uint8_t>(ClampInt(SaturateToInt32(x * 255 + 0.5), 0, 255));
}

// HSV to RGB in bytes or in floats: v is the value and chromaFull the chroma
// in the same unit; `amount` turns the sector position (0..255) into the part
// taken off the channel that changes within the sector.
template <class Amount>
void HsvChannels(double& r, double& g, double& b, double v, double chromaFull, int32_t u,
                 Amount amount) {
  // u must already lie in 0..1535, as nothing here wraps it. The place within a sector ends at
  // 255, so 255 and 256 both give full yellow. With v and chroma 255, u = 128 takes amount(127) =
  // 127 off green: 255, 128, 0.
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
double HslChannel(double p, double q, int32_t k) {
  // Red and blue arrive shifted by 512 units: blue at u = 0 comes as -512 and wraps to 1024, where
  // the channel is at its lowest.
  if (k < 0 || k >= 1536) {
    k %= 1536;
    if (k < 0) k += 1536;
  }
  if (k < 256) return p + (q - p) * (k / 256.0);
  if (k < 768) return q;
  if (k < 1024) return p + (q - p) * (4 - k / 256.0);
  return p;
}

void HslPQ(double& p, double& q, double s, double l) {
  // p and q are the lowest and highest channel levels, with l halfway between: s = 1, l = 0.75
  // gives q = 1, p = 0.5.
  q = l > 0.5 ? l + s * (1 - l) : l * (s + 1);
  p = 2 * l - q;
}

}  // namespace

int32_t HueUnits(float h) { return WrapHueUnits(UnwrappedHueUnits(h)); }

void RGBToHSV(float& h, float& s, float& v, float r, float g, float b) {
  // Black leaves here too, so for components in 0..1 neither mx nor d is zero when it divides
  // below.
  if (r == g && g == b) {
    h = 0;
    s = 0;
    v = b;
    return;
  }
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const double d = mx - mn;
  v = static_cast<float>(mx);
  s = static_cast<float>(d / mx);
  h = HueOf(r, g, b, mx, d);
}

void RGBToHSL(float& h, float& s, float& l, float r, float g, float b) {
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  // For components in 0..1, this exit and the next keep both saturation divisors from being zero.
  if (mx <= 0) {
    h = s = l = 0;
    return;
  }
  if (mn >= 1) {
    h = s = 0;
    l = 1;
    return;
  }
  const double d = mx - mn;
  const double lightness = (mx + mn) / 2;
  l = static_cast<float>(lightness);
  s = static_cast<float>(lightness > 0.5 ? d / (2 - mx - mn) : d / (mx + mn));
  // The saturation already set stands; only the hue of a near grey is dropped.
  if (d < 0.0001) {
    h = 0;
    return;
  }
  h = HueOf(r, g, b, mx, d);
}

void HSVToRGBBytes(uint8_t& r, uint8_t& g, uint8_t& b, float h, float s, float v) {
  HSVUnitsToRGBBytes(r, g, b, HueUnits(h), s, v);
}

void HSVUnitsToRGBBytes(uint8_t& r, uint8_t& g, uint8_t& b, int32_t u, float s, float v) {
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
  // k runs to 255, so c * k is already in bytes. It is rounded apart from grey and chroma, hence
  // the clamps before narrowing.
  HsvChannels(rr, gg, bb, grey, chroma, u, [c](int32_t k) {
    return static_cast<double>(RoundToInt(static_cast<double>(c) * k));
  });
  r = static_cast<uint8_t>(ClampInt(static_cast<int32_t>(rr), 0, 255));
  g = static_cast<uint8_t>(ClampInt(static_cast<int32_t>(gg), 0, 255));
  b = static_cast<uint8_t>(ClampInt(static_cast<int32_t>(bb), 0, 255));
}

void HSVToRGB(float& r, float& g, float& b, float h, float s, float v) {
  v = ClampFloat(v, 0, 1);
  s = ClampFloat(s, 0, 1);
  if (s <= 0) {
    r = g = b = v;
    return;
  }
  const float c = v * s;
  double rr, gg, bb;
  HsvChannels(rr, gg, bb, v, c, HueUnits(h),
              [c](int32_t k) { return static_cast<double>(c) * k / 255.0; });
  r = static_cast<float>(rr);
  g = static_cast<float>(gg);
  b = static_cast<float>(bb);
}

void HSLToRGBBytes(uint8_t& r, uint8_t& g, uint8_t& b, float h, float s, float l) {
  HSLUnitsToRGBBytes(r, g, b, HueUnits(h), s, l);
}

void HSLUnitsToRGBBytes(uint8_t& r, uint8_t& g, uint8_t& b, int32_t u, float s, float l) {
  if (s <= 0) {
    r = g = b = ByteOf(l);
    return;
  }
  double p, q;
  HslPQ(p, q, s, l);
  r = ByteOf(HslChannel(p, q, u + 512));
  g = ByteOf(HslChannel(p, q, u));
  b = ByteOf(HslChannel(p, q, u - 512));
}

void HSLToRGB(float& r, float& g, float& b, float h, float s, float l) {
  if (s <= 0) {
    r = g = b = l;
    return;
  }
  double p, q;
  HslPQ(p, q, s, l);
  const int32_t u = HueUnits(h);
  auto unit = [](double x) { return static_cast<float>(x < 0 ? 0 : (x > 1 ? 1 : x)); };
  r = unit(HslChannel(p, q, u + 512));
  g = unit(HslChannel(p, q, u));
  b = unit(HslChannel(p, q, u - 512));
}

}  // namespace kp
