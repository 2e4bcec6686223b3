/*
 * Converts colours between RGB floats and the HSV and HSL models. From RGB, both functions share
 * HueOf for the angle; towards RGB, the angle first becomes one of 1536 hue units, and the channel
 * formulas in the header work on those. The float and byte versions thus place a hue in the same
 * unit.
 */
#include "kit/color_convert.h"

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
  // t counts sixths of a turn, scaled by d: red is centred on 0, green on 2, blue on -2. Cyan (0,
  // 1, 1) takes the green branch: 1 + 2 = 3, which gives pi. d must not be 0.
  double t;
  if (r == mx)
    t = g - b;
  else if (g == mx)
    t = (b - r) + 2 * d;
  else
    t = (r - g) - 2 * d;
  return static_cast<float>(t * (kPi / 3) / d);
}

}  // namespace

int32_t HueUnits(float h) { return WrapHueUnits(UnwrappedHueUnits(h)); }

void RGBToHSV(float& h, float& s, float& v, float r, float g, float b) {
  // Leaving here for greys keeps d, and for black also mx, from being a zero divisor below.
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
  // Black and white are answered apart because the saturation below would divide by mx + mn = 0 or
  // 2 - mx - mn = 0.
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
  if (d < 0.0001) {
    h = 0;
    return;
  }
  h = HueOf(r, g, b, mx, d);
}

void HSVToRGBBytes(uint8_t& r, uint8_t& g, uint8_t& b, float h, float s, float v) {
  HSVUnitsToRGBBytes(r, g, b, HueUnits(h), s, v);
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
  color_detail::HsvChannels(rr, gg, bb, v, c, HueUnits(h),
              [c](int32_t k) { return static_cast<double>(c) * k / 255.0; });
  r = static_cast<float>(rr);
  g = static_cast<float>(gg);
  b = static_cast<float>(bb);
}

void HSLToRGBBytes(uint8_t& r, uint8_t& g, uint8_t& b, float h, float s, float l) {
  HSLUnitsToRGBBytes(r, g, b, HueUnits(h), s, l);
}


void HSLToRGB(float& r, float& g, float& b, float h, float s, float l) {
  if (s <= 0) {
    r = g = b = l;
    return;
  }
  double p, q;
  color_detail::HslPQ(p, q, s, l);
  const int32_t u = HueUnits(h);
  auto unit = [](double x) { return static_cast<float>(x < 0 ? 0 : (x > 1 ? 1 : x)); };
  // Red and blue read the same curve a third of a turn (512 units) to either side. At u = 0, red
  // reads 512 and gets q, while green at 0 and blue at -512, wrapped to 1024, get p.
  r = unit(color_detail::HslChannel(p, q, u + 512));
  g = unit(color_detail::HslChannel(p, q, u));
  b = unit(color_detail::HslChannel(p, q, u - 512));
}

}  // namespace kp
