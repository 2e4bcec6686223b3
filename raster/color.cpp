/*
 * Converts colours between bytes and the 16.16 models, with no state kept between calls, so they
 * may come in any order. Reading HSL turns the bytes into fractions of 1.0, derives hue,
 * saturation and lightness from their largest and smallest, and scales the last two by 255.
 * Writing HSL undoes that scaling, finds two limits p and q, and samples one hue curve three
 * times, 120° apart. The two HSL pairs differ in scaling and byte order, so a colour read by one
 * should be written by its partner.
 */
#include "raster/color.h"

#include <algorithm>

#include "raster/geometry.h"

namespace kp {
namespace {

inline uint8_t ClampToByte(int64_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// 16.16 product of values that may leave the int32 range on the way.
inline int64_t FixedMul64(int64_t a, int64_t b) { return (a * b) >> 16; }

// The two HSL readers share everything but the scaling of a byte to a
// 16.16 fraction and the halving of the sum.
THSLColor HSLFromBytes(uint32_t r, uint32_t g, uint32_t b, bool exactScale) {
  const uint32_t mx = std::max({r, g, b});
  const uint32_t mn = std::min({r, g, b});
  THSLColor hsl;
  // A gray has no spread, and delta would be a zero divisor below. H and S keep their default 0,
  // and L holds the byte exactly.
  if (mx == mn) {
    hsl.L = static_cast<int32_t>(mn << 16);
    return hsl;
  }
  auto frac = [exactScale](uint32_t x) {
    // The scalings differ in the last bit: 128 gives 32896 by the division and 32897 by the
    // multiply and shift. Both map 255 to 65536.
    return static_cast<int32_t>(exactScale ? x * 65536u / 255u : (x * 32897u) >> 7);
  };
  const int32_t mxF = frac(mx), mnF = frac(mn);
  const int32_t sum = mxF + mnF;
  const int32_t half = sum / 2;  // sum is positive: the same as sum >> 1
  // The divisor stays above zero: sum is positive here, and mn below 255 keeps it under 0x20000.
  const int32_t den = half > 0x8000 ? 0x20000 - sum : sum;
  const int32_t delta = mxF - mnF;
  hsl.S = FixedDiv(delta, den) * 255;
  hsl.L = half * 255;
  const int32_t rF = frac(r), gF = frac(g), bF = frac(b);
  int32_t h;
  // On a tie red wins over green, and green over blue. The offsets 2.0 and 4.0 are counted in
  // sectors of 60°.
  if (r == mx)
    h = FixedDiv(gF - bF, delta);
  else if (g == mx)
    h = FixedDiv(bF - rF, delta) + 0x20000;
  else
    h = FixedDiv(rF - gF, delta) + 0x40000;
  hsl.H = h * 60;
  // Only the red case can go negative: magenta (255, 0, 255) gives -1.0, so -60°, which becomes
  // 300°.
  if (hsl.H < 0) hsl.H += kHue360;
  return hsl;
}

// q and p of the HSL to RGB conversion from 16.16 fractions l and s.
inline void HSLLimits(int64_t l, int64_t s, int64_t& p, int64_t& q) {
  q = l > 0x8000 ? l + s - FixedMul64(l, s) : FixedMul64(l, s + 0x10000);
  p = 2 * l - q;
}

// The curve climbs from p to q over the first 60°, stays at q until 180°, falls back to p at 240°
// and stays there.
uint8_t HueToChannel(int64_t p, int64_t q, int64_t h) {
  // Brings h into [0, 360°]: the same as subtracting or adding 360° while
  // it is above 360° or negative.
  if (h > kHue360) h = (h - 1) % kHue360 + 1;
  if (h < 0) h = (h % kHue360 + kHue360) % kHue360;
  int64_t v;
  if (h < kHue60)
    v = p + (((q - p) * h) >> 16) / 60;
  else if (h >= kHue180)
    v = h >= kHue240 ? p : p + (((q - p) * (kHue240 - h)) >> 16) / 60;
  else
    v = q;
  return ClampToByte((v * 255) >> 16);
}

uint8_t HueToColorChannel(int64_t p, int64_t q, int64_t h) {
  constexpr int64_t kJustBelow360 = kHue360 - 1;
  if (h > kHue360) h = (h - 1) % kHue360 + 1;
  // The left operand of % is positive for a negative h, so the remainder is too; h = -1 becomes
  // 360° less one unit.
  if (h < 0) h = kJustBelow360 - (kJustBelow360 - h) % kHue360;
  int64_t v;
  if (h >= kHue60 && h < kHue180)
    v = q;
  else if (h >= kHue240)
    v = p;
  else if (h >= kHue180)
    v = p + FixedMul64(q - p, kHue240 - h) / 60;
  else
    v = p + FixedMul64(q - p, h) / 60;
  return ClampToByte((v * 255) >> 16);
}

}  // namespace

void Row24To32(void* destination, const void* source, int32_t count) {
  uint8_t* d = static_cast<uint8_t*>(destination);
  const uint8_t* s = static_cast<const uint8_t*>(source);
  // The write position runs ahead of the read position, so expanding a row within one buffer would
  // overwrite pixels not yet read.
  for (int32_t i = 0; i < count; ++i, d += 4, s += 3) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
  }
}

void Row32To24(void* destination, const void* source, int32_t count) {
  uint8_t* d = static_cast<uint8_t*>(destination);
  const uint8_t* s = static_cast<const uint8_t*>(source);
  for (int32_t i = 0; i < count; ++i, d += 3, s += 4) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
  }
}

void CMYKToRGB(int32_t c, int32_t m, int32_t y, int32_t k, uint8_t* rgb) {
  static constexpr int32_t kFull = 0xFF0000;
  auto in = [](int32_t v) { return ClampInt(v, 0, kFull); };
  // What black leaves over, as a fraction that scales each channel. With k at 127.5 it is 0x8000,
  // and a channel without ink comes to 127.5, which the added half rounds to 128.
  const int32_t a = FixedDiv(kFull - in(k), kFull);
  auto channel = [a](int32_t v) {
    return static_cast<uint8_t>(std::min(kFull, FixedMul(kFull - v, a) + 0x8000) >> 16);
  };
  rgb[0] = channel(in(c));
  rgb[1] = channel(in(m));
  rgb[2] = channel(in(y));
}

void HSVToRGB(const THSVColor& hsv, uint8_t* rgb) {
  if (hsv.S == 0) {
    rgb[0] = rgb[1] = rgb[2] = static_cast<uint8_t>(static_cast<uint32_t>(hsv.V) >> 16);
    return;
  }
  int64_t h = hsv.H % kHue360;
  // The remainder takes the sign of the hue, so this keeps sector within 0..5.
  if (h < 0) h += kHue360;
  const int32_t sector = static_cast<int32_t>(h / kHue60);
  // Position within the sector as a 16.16 fraction: 90° is sector 1 with f = 0x8000, so at full S
  // and V red falls to 127, green is 255 and blue 0.
  const int64_t f = ((static_cast<uint64_t>(h % kHue60) << 32) / kHue60) >> 16;
  const int64_t s = hsv.S, v = hsv.V;
  const int64_t fS = (f * s) >> 16;
  // V × X / 255 for a 16.16 factor X (X = 255 × 65536 gives V).
  auto scaled = [v](int64_t x) { return (((x * v) >> 16) * 65536) / 0xFF0000; };
  const int64_t p = scaled(0xFF0000 - s);
  const int64_t q = scaled(0xFF0000 - fS);
  const int64_t t = scaled(0xFF0000 - s + fS);
  int64_t r, g, b;
  switch (sector) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
  }
  rgb[0] = ClampToByte(r >> 16);
  rgb[1] = ClampToByte(g >> 16);
  rgb[2] = ClampToByte(b >> 16);
}

THSLColor RGBToHSL(uint32_t value) {
  return HSLFromBytes(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF, false);
}

void HSLToRGB(const THSLColor& hsl, uint8_t* rgb) {
  if (hsl.S == 0) {
    rgb[0] = rgb[1] = rgb[2] = static_cast<uint8_t>(static_cast<uint32_t>(hsl.L) >> 16);
    return;
  }
  // Multiplying by 32897 and shifting by 23 stands for a division by 255; 0xFF0000 gives exactly
  // 65536. The product needs 64 bits.
  const int64_t l = (static_cast<int64_t>(hsl.L) * 32897) >> 23;
  const int64_t s = (static_cast<int64_t>(hsl.S) * 32897) >> 23;
  int64_t p, q;
  HSLLimits(l, s, p, q);
  const int64_t h = hsl.H;
  rgb[0] = HueToChannel(p, q, h + kHue120);
  rgb[1] = HueToChannel(p, q, h);
  rgb[2] = HueToChannel(p, q, h - kHue120);
}

THSLColor ColorToHSL(const void* pixel) {
  const uint8_t* px = static_cast<const uint8_t*>(pixel);
  return HSLFromBytes(px[2], px[1], px[0], true);
}

void HSLToColor(const THSLColor& hsl, void* pixel) {
  uint8_t* px = static_cast<uint8_t*>(pixel);
  // Needed for grays to survive the round trip: byte 128 would come back as 127 through the
  // division by 255 and the truncation in HueToColorChannel.
  if (hsl.S == 0) {
    px[0] = px[1] = px[2] = static_cast<uint8_t>(hsl.L >> 16);
    return;
  }
  const int64_t l = hsl.L / 255, s = hsl.S / 255;
  int64_t p, q;
  HSLLimits(l, s, p, q);
  const int64_t h = hsl.H;
  px[2] = HueToColorChannel(p, q, h + kHue120);
  px[1] = HueToColorChannel(p, q, h);
  px[0] = HueToColorChannel(p, q, h - kHue120);
}

}  // namespace kp
