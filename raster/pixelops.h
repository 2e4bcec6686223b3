// Per-pixel operators and the shared 8-bit tables.
//
// A 32-bit pixel is the value 0xAARRGGBB (bytes B, G, R, A in memory).
// Opacity is a byte. Division by 255 of a product of two bytes is always
// (x × y × 32897) >> 23, which equals x × y / 255 for every pair of bytes: no
// operator divides per pixel except where noted. The operators leave the
// alpha byte of the pixel they write alone unless they say otherwise.
#pragma once

#include <cstdint>

#include "raster/geometry.h"

namespace kp {

// The two shapes raster loops take: a pixel routine (pixel, colour,
// parameter) and a byte routine (byte, value).
using PixelRoutine = void (*)(uint32_t* pixel, uint32_t colour, int32_t parameter);
using ByteRoutine = void (*)(uint8_t* byte, uint8_t value);

// Tables of 256 × 256 bytes indexed [i × 256 + j], built at start-up.
extern uint8_t MulTable[65536];       // i × j div 255
extern uint8_t ScreenTable[65536];    // 255 − i × (255 − j) div 255
extern uint8_t HalfDiffTable[65536];  // row i: opacity; column j: signed half difference
extern uint8_t OverWeightTable[65536];  // row a: new alpha; column c: (c × 255 / a) and 255
void BuildBlendTables();
void BuildHalfDiffTable();

inline uint32_t ChannelB(uint32_t c) { return c & 0xFF; }
inline uint32_t ChannelG(uint32_t c) { return (c >> 8) & 0xFF; }
inline uint32_t ChannelR(uint32_t c) { return (c >> 16) & 0xFF; }
inline uint32_t ChannelA(uint32_t c) { return c >> 24; }
inline uint32_t MakeBGRA(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
  return b | (g << 8) | (r << 16) | (a << 24);
}

inline uint32_t MulDiv255(uint32_t a, uint32_t b) { return (a * b * 32897u) >> 23; }
// (a × t + b × (255 − t)) / 255.
inline uint32_t Lerp255(uint32_t a, uint32_t b, uint32_t t) {
  return (a * t * 32897u + b * (8388735u - t * 32897u)) >> 23;
}
inline uint8_t MulTab(uint32_t i, uint32_t j) { return MulTable[(i << 8) | j]; }

// ---- byte operators ---------------------------------------------------------------

inline void BlendByte(uint8_t& byte, uint8_t value, uint8_t opacity) {
  byte = static_cast<uint8_t>(Lerp255(value, byte, opacity));
}
inline void BlendByteByTable(uint8_t& byte, uint8_t value, uint8_t opacity) {
  if (opacity == 0) return;
  if (opacity == 255) {
    byte = value;
    return;
  }
  const uint32_t d = (static_cast<uint32_t>(value >> 1) - static_cast<uint32_t>(byte >> 1)) & 255u;
  byte = static_cast<uint8_t>(byte + HalfDiffTable[(static_cast<uint32_t>(opacity) << 8) | d]);
}
void SetByteOp(uint8_t* byte, uint8_t value);
void MaxByteOp(uint8_t* byte, uint8_t value);
void MultiplyByteOp(uint8_t* byte, uint8_t value);

// ---- pixel operators ----------------------------------------------------------

inline void BlendPixel(uint32_t* pixel, uint32_t colour, int32_t opacity) {
  const uint32_t o = static_cast<uint32_t>(opacity) & 0xFF;
  if (o == 0) return;
  const uint32_t p = *pixel;
  if (o == 255) {
    *pixel = (p & 0xFF000000u) | (colour & 0x00FFFFFFu);
    return;
  }
  // Blue and red share one 64-bit product, each in a 32-bit lane: a lane's
  // sum stays below 255 × 8388735 < 2^31, so neither spills into the other
  // and each is the channel's own (S × so + D × dO) >> 23.
  const uint32_t so = o * 32897u, dO = 8388735u - so;
  const uint64_t sBR = (colour & 0xFFu) | (uint64_t{colour & 0xFF0000u} << 16);
  const uint64_t dBR = (p & 0xFFu) | (uint64_t{p & 0xFF0000u} << 16);
  const uint64_t br = sBR * so + dBR * dO;
  const uint32_t g = (ChannelG(colour) * so + ChannelG(p) * dO) >> 23;
  *pixel = (p & 0xFF000000u) | (static_cast<uint32_t>(br >> 23) & 0xFFu) | (g << 8) |
           ((static_cast<uint32_t>(br >> 55) & 0xFFu) << 16);
}
void BlendPixelByTable(uint32_t* pixel, uint32_t colour, int32_t opacity);
void SetPixelOp(uint32_t* pixel, uint32_t colour, int32_t unused = 0);
void MultiplyPixelOp(uint32_t* pixel, uint32_t colour, int32_t opacity);
void AddPixelOp(uint32_t* pixel, uint32_t colour, int32_t opacity);
void SubtractPixelOp(uint32_t* pixel, uint32_t colour, int32_t opacity);

// ---- channel coverage write (byte, value, coverage c) ------------------------------

// The final write of 8-bit targets: v = c × value / 255, and the byte takes v
// only when v is above it, so coverage on a channel only ever grows and a
// weaker dab over a stronger one leaves it as it was. Brushes, fills and the
// text tool's bold smear write channel bytes through it.
using ChannelWriteRoutine = void (*)(uint8_t* pixel, uint32_t value, int32_t coverage);
inline void ChannelMaxWrite(uint8_t* pixel, uint32_t value, int32_t coverage) {
  const uint32_t v = MulDiv255(static_cast<uint32_t>(coverage) & 0xFF, value & 0xFF);
  if (v > *pixel) *pixel = static_cast<uint8_t>(v);
}

// ---- coverage writes (pixel, colour S, coverage c) ------------------------------

// "Over" a pixel of any alpha: the alpha grows by c over what is missing and
// the colour is weighted so that S shows with exactly coverage c.
inline void BlendPixelOver(uint32_t* pixel, uint32_t colour, int32_t coverage) {
  const uint32_t c = static_cast<uint32_t>(coverage) & 0xFF;
  if (c == 0) return;
  if (c == 255) {
    *pixel = 0xFF000000u | (colour & 0x00FFFFFFu);
    return;
  }
  const uint32_t a = ChannelA(*pixel);
  if (a == 255) {
    BlendPixel(pixel, colour, static_cast<int32_t>(c));
    return;
  }
  const uint32_t a2 = a + MulTab(c, 255 - a);
  *pixel = (*pixel & 0x00FFFFFFu) | (a2 << 24);
  // (c × 255) / a2 from the table: the brushes' hot path would otherwise
  // divide at every pixel whose alpha has not reached 255.
  BlendPixel(pixel, colour, OverWeightTable[(a2 << 8) | c]);
}
// The alpha moves toward the colour's alpha by c, then (when the new alpha
// is not 0) the colour channels as BlendPixel. The filters' writes.
inline void BlendPixelLerpAlpha(uint32_t* pixel, uint32_t colour, int32_t coverage) {
  const uint32_t c = static_cast<uint32_t>(coverage) & 0xFF;
  const uint32_t a2 = Lerp255(ChannelA(colour), ChannelA(*pixel), c);
  *pixel = (*pixel & 0x00FFFFFFu) | (a2 << 24);
  if (a2 > 0) BlendPixel(pixel, colour, static_cast<int32_t>(c));
}
// The eraser's write: the pixel's alpha loses alpha × c / 255, its colour
// stays (the colour argument is not used).
inline void AlphaErasePixel(uint32_t* pixel, uint32_t, int32_t coverage) {
  const uint32_t c = static_cast<uint32_t>(coverage) & 0xFF;
  if (c == 0) return;
  const uint32_t a = ChannelA(*pixel);
  *pixel = (*pixel & 0x00FFFFFFu) | ((a - MulDiv255(a, c)) << 24);
}
void BlendPixelBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t coverage);
void BlendPixelOverBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t coverage);
void MultiplyPixelBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t coverage);
void AddPixelBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t coverage);
void SubtractPixelBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t coverage);

// ---- dithered opacity ------------------------------------------------------------

// One dithered draw: a routine, the draw's own generator (a composite starts
// it as a copy of its layer's) and an opacity, handed down to the loops that
// run it (TMTC::CombineRectOnto, RandomOpRect); nothing of it is shared
// between draws.
struct TRandomOp {
  PixelRoutine Routine = nullptr;
  TRandomGen Generator;
  uint8_t Opacity = 0;

  // Calls the routine when the next random value (drawn from [Low, High),
  // callers use 0..255) is below opacity × alpha of colour / 255; every
  // call draws one value.
  void Apply(uint32_t* pixel, uint32_t colour, int32_t parameter);
};

}  // namespace kp
