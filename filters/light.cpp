/*
 * Builds a light from a record for one area size and works out, pixel by pixel, what it adds to
 * the picture. CreateLight checks the record, picks the class and calls Setup, which must come
 * before Illuminate because colour, position and reach are derived there. Flt4Lighting ties the
 * parts together: the light gives three amounts, AmbientOffsets gives the ambient term once per
 * run, and LitPixel adds both to the source pixel.
 */
#include "filters/light.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "filters/walk.h"
#include "raster/pixelops.h"

namespace kp {

using namespace filter_walk;

namespace {
constexpr float kHalfPi = static_cast<float>(std::numbers::pi / 2);

int32_t TruncAmount(float v) { return SaturateToInt32(v); }
}  // namespace

// Range and Height are percentages of the longer side, X and Y fractions of width and height. For
// 400 × 200 with Range 50, invReach_ is 100 / (50 × 400) = 0.005, so a distance of 200 becomes 1,
// the end of the reach.
void TLight4::Setup(const SFltLight& p, int32_t width, int32_t height) {
  const float m = static_cast<float>(std::max(width, height));
  red_ = static_cast<float>(ChannelR(p.Color)) * static_cast<float>(p.Intensity) / 100;
  green_ = static_cast<float>(ChannelG(p.Color)) * static_cast<float>(p.Intensity) / 100;
  blue_ = static_cast<float>(ChannelB(p.Color)) * static_cast<float>(p.Intensity) / 100;
  invReach_ = 100.0f / (static_cast<float>(p.Range) * m);
  x_ = static_cast<float>(width) * p.X;
  y_ = static_cast<float>(height) * p.Y;
  z_ = static_cast<float>(p.Height) * m / 100;
}

float TLight4::Falloff(float d) {
  const float c = std::cos(d * kHalfPi);
  return c * c;
}

bool TLight4::IlluminatePoint(int32_t& r, int32_t& g, int32_t& b, int32_t x, int32_t y) const {
  r = g = b = 0;
  const float dx = x_ - static_cast<float>(x), dy = y_ - static_cast<float>(y);
  const float d = std::sqrt(dx * dx + dy * dy + z_ * z_) * invReach_;
  // Written as a negation so that a NaN distance also counts as out of reach.
  if (!(d < 1)) return false;
  if (d > 0) {
    const float f = Falloff(d);
    r = TruncAmount(red_ * f);
    g = TruncAmount(green_ * f);
    b = TruncAmount(blue_ * f);
  } else {
    r = TruncAmount(red_);
    g = TruncAmount(green_);
    b = TruncAmount(blue_);
  }
  return true;
}

bool TLight4::Illuminate(int32_t& r, int32_t& g, int32_t& b, int32_t x, int32_t y) const {
  return IlluminatePoint(r, g, b, x, y);
}

void TDirLight4::Setup(const SFltLight& p, int32_t width, int32_t height) {
  TLight4::Setup(p, width, height);
  dirX_ = std::cos(p.Angle) * std::sin(p.Tilt);
  dirY_ = std::sin(p.Angle) * std::sin(p.Tilt);
  dirZ_ = -std::cos(p.Tilt);
  // Puts the cone's edge at a = 1: a Spread of 120 degrees gives 1 / (1 − cos 60°) = 2. Spread is
  // in degrees, while Angle and Tilt are used as radians.
  coneScale_ = static_cast<float>(1 / (1 - std::cos(p.Spread / 2.0 * std::numbers::pi / 180)));
}

bool TDirLight4::Illuminate(int32_t& r, int32_t& g, int32_t& b, int32_t x, int32_t y) const {
  r = g = b = 0;
  const float dx = x_ - static_cast<float>(x), dy = y_ - static_cast<float>(y);
  // A light exactly on the pixel has no direction, and l would be a divisor of 0.
  if (dx == 0 && dy == 0 && z_ == 0) return false;
  const float l = std::sqrt(dx * dx + dy * dy + z_ * z_);
  const float d = l * invReach_;
  // The cosine between the axis and the line from pixel to light is −1 on the axis, so a is 0
  // there and grows outwards; with Spread 120, 60° off the axis gives (−0.5 + 1) × 2 = 1.
  const float a = ((dx * dirX_ + dy * dirY_ + z_ * dirZ_) / l + 1) * coneScale_;
  if (!(d < 1) || !(a < 1)) return false;
  const float f = ConeFalloff(d, a);
  r = TruncAmount(red_ * f);
  g = TruncAmount(green_ * f);
  b = TruncAmount(blue_ * f);
  return true;
}

float TWarmLight::ConeFalloff(float d, float a) const {
  return std::pow(1.2f, 1 - a * a) * std::cos(d * kHalfPi);
}

// The three pieces meet at their ends: 0.8 at a = 0.9, 0.2 at a = 0.95 and 0 at a = 1.
float TSpotLight::ConeFalloff(float d, float a) const {
  float s;
  if (a < 0.9f)
    s = 1 - a * 2 / 9;
  else if (a < 0.95f)
    s = 11.6f - 12 * a;
  else
    s = 4 - 4 * a;
  return s * std::cos(d * kHalfPi);
}

std::unique_ptr<TLight4> CreateLight(const SFltLight& params, int32_t width, int32_t height) {
  if (!ValidLight(params) || width <= 0 || height <= 0) return nullptr;
  std::unique_ptr<TLight4> light;
  switch (params.Kind) {
    case 0: light = std::make_unique<TLight4>(); break;
    case 1: light = std::make_unique<TWarmLight>(); break;
    case 2: light = std::make_unique<TSpotLight>(); break;
    default: return nullptr;
  }
  light->Setup(params, width, height);
  return light;
}

void AmbientOffsets(uint32_t ambient, int32_t level, int32_t offsets[3]) {
  offsets[0] = AmbientOffset(ChannelB(ambient), level);
  offsets[1] = AmbientOffset(ChannelG(ambient), level);
  offsets[2] = AmbientOffset(ChannelR(ambient), level);
}

// With level 100 an ambient byte of 128 gives the offset −127, so an old value of 100 lit by 50
// ends at 23.
uint32_t LitPixel(uint32_t pixel, int32_t r, int32_t g, int32_t b, const int32_t offsets[3]) {
  auto ch = [](uint32_t old, int32_t add, int32_t offset) {
    return static_cast<uint32_t>(std::clamp(static_cast<int32_t>(old) + add + offset, 0, 255));
  };
  return (pixel & 0xFF000000u) | ch(ChannelR(pixel), r, offsets[2]) << 16 | ch(ChannelG(pixel), g, offsets[1]) << 8 |
         ch(ChannelB(pixel), b, offsets[0]);
}

bool Flt4Lighting(SFltContext& c, const void* params, int32_t size) {
  if (size != SFltParamArray::kSize || params == nullptr || !CheckFltContext(c)) return false;
  const SFltParamArray& record = *static_cast<const SFltParamArray*>(params);
  SFltLight lightRecord;
  if (!ReadPayloadElement(record, lightRecord)) return false;
  int32_t offsets[3];
  AmbientOffsets(record.Params[0], record.ParamInt(1), offsets);
  const TRectLTRB& A = c.AffectedRect;
  // The light lies in the affected rectangle's frame; the pixel asked for
  // is taken at (x − (L − ox), y − (T − oy)), as recorded events were made.
  const int32_t dx0 = A.l - c.Origin.x, dy0 = A.t - c.Origin.y;
  const std::unique_ptr<TLight4> light = CreateLight(lightRecord, A.r - A.l, A.b - A.t);
  if (!light) return false;
  const TMTC& source = *c.Source;
  return WalkProducing(c, true, [&](int32_t x, int32_t y, int32_t n, uint32_t* colours, uint8_t*) {
    for (int32_t k = 0; k < n; ++k) {
      int32_t r, g, b;
      // The result can be ignored: outside the light the amounts are 0 and the pixel gets the
      // ambient term alone.
      light->Illuminate(r, g, b, x + k - dx0, y - dy0);
      colours[k] = LitPixel(source.GetPixel(x + k, y), r, g, b, offsets) | 0xFF000000u;
    }
  });
}

}  // namespace kp
