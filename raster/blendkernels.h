// Inline bodies of the blend-mode kernels, shared by the exported per-pixel
// routines (raster/blendmodes.cpp) and the span loops (raster/pixelspans.cpp)
// so that the loops inline the very same code. Not for general use: include
// raster/blendmodes.h instead.
#pragma once

#include <cstdint>

#include "raster/blendmodes.h"
#include "raster/color.h"
#include "raster/pixelops.h"

namespace kp::kernels {

// Q(D) of the soft-light formula for D = 0..255, built when the program loads.
extern uint8_t SoftlightTermTable[256];

inline int32_t ClampByte(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// (r·19595 + g·38469 + b·7472) >> 16 on signed values: the shift is
// arithmetic, so a negative weighted sum rounds toward minus infinity.
inline int32_t GraySigned(int32_t r, int32_t g, int32_t b) {
  return (r * 19595 + g * 38469 + b * 7472) >> 16;
}
inline int32_t GrayOf(uint32_t c) { return GrayOfValue(c); }

// ---- per-channel functions F(D, S) --------------------------------------------------

inline uint32_t Screen(uint32_t d, uint32_t s) { return d + s - MulDiv255(d, s); }
inline uint32_t Overlay(uint32_t d, uint32_t s) {
  return d < 128 ? (2 * d * s) / 255 : (65025 - 2 * (255 - d) * (255 - s)) / 255;
}
inline uint32_t Hardlight(uint32_t d, uint32_t s) { return Overlay(s, d); }
inline uint32_t Softlight(uint32_t d, uint32_t s) {
  if (s < 128) return (255 * d - (255 - 2 * s) * MulDiv255(d, 255 - d)) / 255;
  const int32_t q = SoftlightTermTable[d];
  return static_cast<uint32_t>(
      (255 * static_cast<int32_t>(d) + (2 * static_cast<int32_t>(s) - 255) * (q - static_cast<int32_t>(d))) /
      255);
}
inline uint32_t Difference(uint32_t d, uint32_t s) { return d > s ? d - s : s - d; }
inline uint32_t Exclusion(uint32_t d, uint32_t s) { return d + s - 2 * MulDiv255(d, s); }
inline uint32_t Darken(uint32_t d, uint32_t s) { return d < s ? d : s; }
inline uint32_t Lighten(uint32_t d, uint32_t s) { return d > s ? d : s; }
inline uint32_t Burn(uint32_t d, uint32_t s) {
  if (s == 0) return d == 255 ? 255 : 0;
  const uint32_t q = (255 - d) * 255 / s;
  return 255 - (q > 255 ? 255 : q);
}
inline uint32_t Dodge(uint32_t d, uint32_t s) {
  if (s == 255) return d != 0 ? 255 : 0;
  const uint32_t q = d * 255 / (255 - s);
  return q > 255 ? 255 : q;
}
inline uint32_t Linearlight(uint32_t d, uint32_t s) {
  return static_cast<uint32_t>(ClampByte(static_cast<int32_t>(d + 2 * s) - 256));
}
inline uint32_t Vividlight(uint32_t d, uint32_t s) {
  if (s == 0) return 0;
  if (s < 128) {
    const uint32_t q = ((255 - d) * 255 / s) >> 1;
    return 255 - (q > 255 ? 255 : q);
  }
  if (s < 255) {
    const uint32_t q = (d * 255 / (255 - s)) >> 1;
    return q > 255 ? 255 : q;
  }
  return 255;
}
inline uint32_t Pinlight(uint32_t d, uint32_t s) {
  const int32_t low = 2 * static_cast<int32_t>(s) - 255;
  const int32_t v = static_cast<int32_t>(d) > low ? static_cast<int32_t>(d) : low;
  const int32_t high = 2 * static_cast<int32_t>(s);
  return static_cast<uint32_t>(v < high ? v : high);
}

// ---- whole-colour functions -------------------------------------------------------

inline int32_t Chroma(uint32_t c) {
  const int32_t r = static_cast<int32_t>(ChannelR(c)), g = static_cast<int32_t>(ChannelG(c)),
                b = static_cast<int32_t>(ChannelB(c));
  int32_t mn = r, mx = r;
  if (g < mn) mn = g;
  if (g > mx) mx = g;
  if (b < mn) mn = b;
  if (b > mx) mx = b;
  return mx - mn;
}

inline uint32_t LumSat(uint32_t k, int32_t s, int32_t l) {
  const int32_t r = static_cast<int32_t>(ChannelR(k)), g = static_cast<int32_t>(ChannelG(k)),
                b = static_cast<int32_t>(ChannelB(k));
  int32_t mn = r, mx = r;
  if (g < mn) mn = g;
  if (g > mx) mx = g;
  if (b < mn) mn = b;
  if (b > mx) mx = b;
  int32_t R, G, B;
  if (s == 0 || mx == mn) {
    R = G = B = l;
  } else {
    const int32_t range = mx - mn;
    const int32_t r1 = (r - mn) * s / range, g1 = (g - mn) * s / range, b1 = (b - mn) * s / range;
    const int32_t m = GraySigned(r1, g1, b1);
    const int32_t delta = l - m;
    if (mx + delta > 255) {
      // mx − X′ is negative when the target chroma is larger than mx.
      int32_t k2 = GraySigned(mx - r1, mx - g1, mx - b1);
      if (k2 < 1) k2 = 1;
      R = 255 - (mx - r1) * (255 - l) / k2;
      G = 255 - (mx - g1) * (255 - l) / k2;
      B = 255 - (mx - b1) * (255 - l) / k2;
    } else if (delta < 0) {
      R = r1 * l / m;
      G = g1 * l / m;
      B = b1 * l / m;
    } else {
      R = r1 + delta;
      G = g1 + delta;
      B = b1 + delta;
    }
  }
  return MakeBGRA(static_cast<uint32_t>(ClampByte(B)), static_cast<uint32_t>(ClampByte(G)),
                  static_cast<uint32_t>(ClampByte(R)), ChannelA(k));
}

inline uint32_t Hue(uint32_t d, uint32_t s) { return LumSat(s, Chroma(d), GrayOf(d)); }
inline uint32_t Saturation(uint32_t d, uint32_t s) { return LumSat(d, Chroma(s), GrayOf(d)); }
inline uint32_t Color(uint32_t d, uint32_t s) { return LumSat(s, Chroma(s), GrayOf(d)); }
inline uint32_t Luminosity(uint32_t d, uint32_t s) { return LumSat(d, Chroma(d), GrayOf(s)); }

// ---- paint routines ---------------------------------------------------------------

// X = F per channel, painted with BlendPixel at the opacity.
template <uint32_t (*F)(uint32_t, uint32_t)>
inline void PaintChannels(uint32_t* pixel, uint32_t colour, int32_t opacity) {
  if ((opacity & 0xFF) == 0) return;  // BlendPixel would leave the pixel
  const uint32_t p = *pixel;
  const uint32_t x = F(ChannelB(p), ChannelB(colour)) | (F(ChannelG(p), ChannelG(colour)) << 8) |
                     (F(ChannelR(p), ChannelR(colour)) << 16);
  BlendPixel(pixel, x, opacity);
}

// X = F on the whole colours, painted with BlendPixel at the opacity.
template <uint32_t (*F)(uint32_t, uint32_t)>
inline void PaintColour(uint32_t* pixel, uint32_t colour, int32_t opacity) {
  if ((opacity & 0xFF) == 0) return;
  BlendPixel(pixel, F(*pixel, colour), opacity);
}

// The paint routines of rows 0..2 (MultiplyPixelOp, AddPixelOp and
// SubtractPixelOp of raster/pixelops.h) in arithmetic form: MulTable[i][j] is
// MulDiv255(i, j) and ScreenTable[o][s] is 255 − MulDiv255(o, 255 − s).
// one(Dc, Sc) on B, G and R; the pixel keeps its alpha.
template <class Channel>
inline void ApplyChannels(uint32_t* pixel, uint32_t colour, Channel one) {
  const uint32_t p = *pixel;
  *pixel = (p & 0xFF000000u) | MakeBGRA(one(ChannelB(p), ChannelB(colour)), one(ChannelG(p), ChannelG(colour)),
                                        one(ChannelR(p), ChannelR(colour)), 0);
}
inline void Multiply(uint32_t* pixel, uint32_t colour, int32_t opacity) {
  const uint32_t o = static_cast<uint32_t>(opacity) & 0xFF;
  ApplyChannels(pixel, colour, [o](uint32_t c, uint32_t s) { return MulDiv255(c, 255 - MulDiv255(o, 255 - s)); });
}
inline void Add(uint32_t* pixel, uint32_t colour, int32_t opacity) {
  const uint32_t o = static_cast<uint32_t>(opacity) & 0xFF;
  ApplyChannels(pixel, colour, [o](uint32_t c, uint32_t s) {
    const uint32_t v = c + MulDiv255(o, s);
    return v > 255 ? 255u : v;
  });
}
inline void Subtract(uint32_t* pixel, uint32_t colour, int32_t opacity) {
  const uint32_t o = static_cast<uint32_t>(opacity) & 0xFF;
  ApplyChannels(pixel, colour, [o](uint32_t c, uint32_t s) {
    const uint32_t m = MulDiv255(o, s);
    return c > m ? c - m : 0u;
  });
}

// Subtracts the complement of the colour: Dc := max(0, Dc − (255 − Sc)·o/255).
inline void SubtractNega(uint32_t* pixel, uint32_t colour, int32_t opacity) {
  Subtract(pixel, colour ^ 0x00FFFFFFu, opacity);
}

// The layer form of a paint routine: opacity o·Sa/255.
template <PixelRoutine Paint>
inline void BySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t opacity) {
  Paint(pixel, colour, static_cast<int32_t>(MulDiv255(static_cast<uint32_t>(opacity) & 0xFF, ChannelA(colour))));
}

// ---- merge routines ---------------------------------------------------------------

// d = source coverage Sa·o/255, e = destination alpha, f = e·d/255, g = union.
struct MergeAlphas {
  int32_t d, e, f, g;
};
inline MergeAlphas StartMerge(uint32_t pixel, uint32_t colour, int32_t opacity) {
  MergeAlphas m;
  m.d = static_cast<int32_t>(MulDiv255(ChannelA(colour), static_cast<uint32_t>(opacity) & 0xFF));
  m.e = static_cast<int32_t>(ChannelA(pixel));
  m.f = static_cast<int32_t>(MulDiv255(static_cast<uint32_t>(m.e), static_cast<uint32_t>(m.d)));
  m.g = m.e + m.d - m.f;
  return m;
}

// Sets the alpha to g and each colour channel to clamp(Channel(Dc, Sc, m)).
template <class Channel>
inline void MergeChannels(uint32_t* pixel, uint32_t colour, int32_t opacity, Channel channel) {
  const uint32_t p = *pixel;
  const MergeAlphas m = StartMerge(p, colour, opacity);
  if (m.g == 0) {
    *pixel = p & 0x00FFFFFFu;
    return;
  }
  auto one = [&](uint32_t dc, uint32_t sc) {
    return static_cast<uint32_t>(ClampByte(channel(static_cast<int32_t>(dc), static_cast<int32_t>(sc), m)));
  };
  *pixel = MakeBGRA(one(ChannelB(p), ChannelB(colour)), one(ChannelG(p), ChannelG(colour)),
                    one(ChannelR(p), ChannelR(colour)), static_cast<uint32_t>(m.g));
}

}  // namespace kp::kernels
