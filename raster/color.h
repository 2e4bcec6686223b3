// Colour arithmetic: the gray value of a pixel, colour distance, byte-order
// swaps between the raster layout and the Windows colour layout, 24/32-bit
// row conversion, and the HSL, HSV and CMYK models in 16.16 fixed point.
//
// Two byte orders meet here. A raster pixel is bytes B, G, R, A in memory
// (the value 0xAARRGGBB). A Windows colour value, and a colour triple stored
// as R, G, B, has R in byte 0 (0x00BBGGRR). Each routine says which it takes.
//
// Angles are degrees × 65536 (360° = 0x1680000); lightness, saturation and
// value are 0..255 × 65536.
#pragma once

#include <cstdint>
#include <cstring>

namespace kp {

inline constexpr int32_t kHue60 = 0x3C0000;
inline constexpr int32_t kHue120 = 0x780000;
inline constexpr int32_t kHue180 = 0xB40000;
inline constexpr int32_t kHue240 = 0xF00000;
inline constexpr int32_t kHue360 = 0x1680000;

struct THSLColor {
  int32_t H = 0, L = 0, S = 0;
  friend bool operator==(const THSLColor&, const THSLColor&) = default;
};
struct THSVColor {
  int32_t H = 0, S = 0, V = 0;
  friend bool operator==(const THSVColor&, const THSVColor&) = default;
};

// (R × 19595 + G × 38469 + B × 7472) >> 16; the weights sum to 65536, so
// white stays 255.
inline uint8_t GrayOfRGB(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint8_t>((r * 19595u + g * 38469u + b * 7472u) >> 16);
}
// Gray of a pixel in the raster layout (bytes B, G, R at 0, 1, 2).
inline uint8_t GrayOfPixel(const void* pixel) {
  const uint8_t* p = static_cast<const uint8_t*>(pixel);
  return GrayOfRGB(p[2], p[1], p[0]);
}
// The same for a pixel value 0xAARRGGBB.
inline uint8_t GrayOfValue(uint32_t pixel) {
  return GrayOfRGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

// Sum of the squared differences of bytes 0, 1 and 2; alpha is ignored.
inline int32_t ColorDistanceSq(const void* a, const void* b) {
  const uint8_t* p = static_cast<const uint8_t*>(a);
  const uint8_t* q = static_cast<const uint8_t*>(b);
  const int32_t d0 = p[0] - q[0], d1 = p[1] - q[1], d2 = p[2] - q[2];
  return d0 * d0 + d1 * d1 + d2 * d2;
}

// Exchanges bytes 0 and 2 (0xAARRGGBB <-> 0xAABBGGRR).
inline uint32_t SwapRB(uint32_t v) {
  return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
}
inline void SwapRBInPlace(uint32_t* pixel) { *pixel = SwapRB(*pixel); }

// destination = the three source bytes in reverse order (the blocks may be
// the same).
inline void ReverseRGB(const uint8_t* source, uint8_t* destination) {
  const uint8_t a = source[0], b = source[1], c = source[2];
  destination[0] = c;
  destination[1] = b;
  destination[2] = a;
}

// Copies the three bytes of each 24-bit pixel into bytes 0..2 of a 32-bit
// pixel; the destination's fourth byte is not written.
void Row24To32(void* destination, const void* source, int32_t count);
// Copies bytes 0..2 of each 32-bit pixel into a packed 24-bit row.
void Row32To24(void* destination, const void* source, int32_t count);

// C, M, Y, K in 0..255 × 65536 (values outside are taken as the nearest end)
// to bytes R, G, B.
void CMYKToRGB(int32_t c, int32_t m, int32_t y, int32_t k, uint8_t* rgb);
// Writes bytes R, G, B. Any hue is accepted (taken modulo 360°).
void HSVToRGB(const THSVColor& hsv, uint8_t* rgb);
// value has R in byte 0, G in byte 1, B in byte 2.
THSLColor RGBToHSL(uint32_t value);
// Writes bytes R, G, B.
void HSLToRGB(const THSLColor& hsl, uint8_t* rgb);

// The HSL pair used by the filters and the brush's colour shifts: it reads
// and writes pixels in the raster layout and differs from RGBToHSL and
// HSLToRGB in its rounding. HSLToColor leaves the pixel's alpha byte alone.
THSLColor ColorToHSL(const void* pixel);
void HSLToColor(const THSLColor& hsl, void* pixel);

}  // namespace kp
