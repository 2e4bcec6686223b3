/*
 * Blends raster pixels into one 32-bit colour, each counting by its bilinear weight times its
 * alpha. The public samplers only pick an edge rule and an overflow rule, then hand on to
 * SampleOne or SampleTwo. Those check the raster, gather four taps per point into one TTapSums
 * through AccumulateTap, and let Finish divide once at the end. The weights of one sample must
 * total no more than 2^24, since the sums are 32-bit and 255 × 2^24 nearly fills them.
 * FloatModPositive stands apart and shares no state with them.
 */
#include "filters/samplers.h"

#include <algorithm>
#include <cmath>

namespace kp {

uint32_t AccumulateTap(uint32_t& blue, uint32_t& green, uint32_t& red, uint32_t& alpha, const TMTC& image,
                       int32_t column, int32_t row, uint32_t weight) {
  const uint32_t p = image.GetPixel(column, row);
  const uint32_t a = ChannelA(p);
  if (a == 0) return 0;
  const uint32_t wa = weight * a;
  alpha += wa;
  // The shifts stand in for a division by 255, as 1/256 + 1/65536 + 1/2^24 falls just short of
  // 1/255. Weight 2^24 with alpha 255 gives 0xFFFFFF, which the carry on the next line lifts to
  // 2^24.
  uint32_t e = (wa >> 8) + (wa >> 16) + (wa >> 24);
  e += e >> 23;
  red += ChannelR(p) * e;
  green += ChannelG(p) * e;
  blue += ChannelB(p) * e;
  return e;
}

namespace {

enum class TEdge { kClamp, kWrap, kWrap2n };

// The 12-bit fraction of a coordinate, rounded on its bit 15: 0..2047 and
// 2049..4096.
inline uint32_t Fraction12(uint32_t v) { return ((v >> 4) & 0xFFFu) + ((v >> 15) & 1u); }

inline int32_t Neighbour(int32_t i, int32_t size, TEdge edge) {
  switch (edge) {
    case TEdge::kClamp:
      return std::min(i + 1, size - 1);
    case TEdge::kWrap:
      return i + 1 == size ? 0 : i + 1;
    case TEdge::kWrap2n:
      // With a side of 8, 7 + 1 masks to 0. A side of 6 would send column 1 to 2 & 5 = 0, hence
      // the power-of-two rule.
      return (i + 1) & (size - 1);
  }
  return i;
}

struct TTapSums {
  uint32_t b = 0, g = 0, r = 0, a = 0, e = 0;
};

// The four taps of one point; halve drops the low bit of every weight (the
// two-point samplers).
inline void AccumulatePoint(TTapSums& s, const TMTC& image, uint32_t x, uint32_t y, TEdge edge, bool halve) {
  // The integer parts come from filter parameters: keep them inside.
  const int32_t x0 = static_cast<int32_t>(std::min<uint32_t>(x >> 16, static_cast<uint32_t>(image.Width - 1)));
  const int32_t y0 = static_cast<int32_t>(std::min<uint32_t>(y >> 16, static_cast<uint32_t>(image.Height - 1)));
  const int32_t x1 = Neighbour(x0, image.Width, edge), y1 = Neighbour(y0, image.Height, edge);
  const uint32_t fx = Fraction12(x), fy = Fraction12(y);
  uint32_t w00 = (4096 - fx) * (4096 - fy), w10 = fx * (4096 - fy), w01 = (4096 - fx) * fy, w11 = fx * fy;
  // Two halved points together stay within 2^24, so the sums they share cannot overflow.
  if (halve) {
    w00 >>= 1;
    w10 >>= 1;
    w01 >>= 1;
    w11 >>= 1;
  }
  s.e += AccumulateTap(s.b, s.g, s.r, s.a, image, x0, y0, w00);
  s.e += AccumulateTap(s.b, s.g, s.r, s.a, image, x1, y0, w10);
  s.e += AccumulateTap(s.b, s.g, s.r, s.a, image, x0, y1, w01);
  s.e += AccumulateTap(s.b, s.g, s.r, s.a, image, x1, y1, w11);
}

inline uint32_t Finish(const TTapSums& s, bool saturate) {
  // This also keeps the division by s.e below away from zero.
  if (s.e == 0) return kNoSampleColor;
  const uint32_t alpha = (s.a + (1u << 23)) >> 24;
  auto channel = [&](uint32_t sum) {
    // The rounding term is half of a full 2^24 weight, not half of s.e. One full-weight tap with
    // alpha 64 and channel 255 has e = 4210752 and a quotient of 256, which masks to 0 or clamps
    // to 255.
    const uint32_t c = (sum + (1u << 23)) / s.e;
    return saturate ? std::min(c, 255u) : (c & 255u);
  };
  return (alpha << 24) | (channel(s.r) << 16) | (channel(s.g) << 8) | channel(s.b);
}

inline bool Usable(const TMTC& image) { return image.IsValid() && image.Width > 0 && image.Height > 0; }

uint32_t SampleOne(const TMTC& image, uint32_t x, uint32_t y, TEdge edge, bool saturate) {
  if (!Usable(image)) return kNoSampleColor;
  TTapSums s;
  AccumulatePoint(s, image, x, y, edge, false);
  return Finish(s, saturate);
}

uint32_t SampleTwo(const TMTC& image, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2, bool saturate) {
  if (!Usable(image)) return kNoSampleColor;
  TTapSums s;
  // Both points add to the same sums before the one division, so a transparent point does not
  // dilute the other's colour.
  AccumulatePoint(s, image, x1, y1, TEdge::kClamp, true);
  AccumulatePoint(s, image, x2, y2, TEdge::kClamp, true);
  return Finish(s, saturate);
}

}  // namespace

uint32_t SampleBilinearClamp(const TMTC& image, uint32_t x, uint32_t y) {
  return SampleOne(image, x, y, TEdge::kClamp, false);
}
uint32_t SampleBilinearClampSat(const TMTC& image, uint32_t x, uint32_t y) {
  return SampleOne(image, x, y, TEdge::kClamp, true);
}
uint32_t SampleBilinear2(const TMTC& image, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2) {
  return SampleTwo(image, x1, y1, x2, y2, false);
}
uint32_t SampleBilinear2Sat(const TMTC& image, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2) {
  return SampleTwo(image, x1, y1, x2, y2, true);
}
uint32_t SampleBilinearWrap(const TMTC& image, uint32_t x, uint32_t y) {
  return SampleOne(image, x, y, TEdge::kWrap, false);
}
uint32_t SampleBilinearWrapSat(const TMTC& image, uint32_t x, uint32_t y) {
  return SampleOne(image, x, y, TEdge::kWrap, true);
}
uint32_t SampleBilinearWrap2n(const TMTC& image, uint32_t x, uint32_t y) {
  return SampleOne(image, x, y, TEdge::kWrap2n, false);
}
uint32_t SampleBilinearWrap2nSat(const TMTC& image, uint32_t x, uint32_t y) {
  return SampleOne(image, x, y, TEdge::kWrap2n, true);
}

long double FloatModPositive(double value, double modulus) {
  // Written as a negation so that a NaN modulus is turned away too.
  if (!(modulus > 0) || !std::isfinite(value) || !std::isfinite(modulus)) return 0;
  const long double v = value, m = modulus;
  // For −30 and 360 the quotient truncates to 0, r stays −30, and the addition below makes it 330.
  long double r = v - m * std::trunc(v / m);
  if (r >= m) {
    r -= m;
  } else if (r < 0) {
    r += m;
    if (r < 0) r += m;
  }
  return r;
}

}  // namespace kp
