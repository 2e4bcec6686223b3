/*
 * Fills the four 256 × 256 byte tables from a static initialiser and defines the operators that
 * are not inline in the header. The blend, multiply, add and subtract operators unpack the colour
 * channels, weight them by the low byte of opacity and repack them under the old alpha. The
 * BySrcAlpha variants first scale coverage by the colour's own alpha, then hand over to the plain
 * operator.
 */
#include "raster/pixelops.h"

namespace kp {

uint8_t MulTable[65536];
uint8_t ScreenTable[65536];
uint8_t HalfDiffTable[65536];
uint8_t OverWeightTable[65536];

void BuildBlendTables() {
  for (uint32_t i = 0; i < 256; ++i)
    for (uint32_t j = 0; j < 256; ++j) {
      MulTable[i * 256 + j] = static_cast<uint8_t>(i * j / 255);
      // XOR with 255 is 255 minus the byte. Row 0 holds 255 throughout and row 255 holds j itself,
      // so MultiplyPixelOp runs from no change to a full multiply.
      ScreenTable[i * 256 + j] = static_cast<uint8_t>((i * (255 - j) / 255) ^ 255);
      // BlendPixel takes the low byte of its opacity.
      OverWeightTable[i * 256 + j] = static_cast<uint8_t>(i == 0 ? 0 : j * 255 / i);
    }
}

void BuildHalfDiffTable() {
  for (int32_t i = 0; i < 256; ++i)
    for (int32_t j = 0; j < 256; ++j) {
      const int32_t d = j < 128 ? j : j - 256;  // the signed byte in column j
      // The quotient is cut toward zero and stored modulo 256, so a negative step works out when
      // BlendByteByTable adds it in a byte: at opacity 128 from 200 to 100, d is -50, the step is
      // stored as 206, and 200 + 206 wraps to 150.
      HalfDiffTable[i * 256 + j] = static_cast<uint8_t>(i * d * 2 / 255);
    }
}

namespace {
// The tables are filled once when the program loads, before any raster work.
[[maybe_unused]] const bool g_tablesBuilt = (BuildBlendTables(), BuildHalfDiffTable(), true);
}  // namespace

void SetByteOp(uint8_t* byte, uint8_t value) { *byte = value; }
void MaxByteOp(uint8_t* byte, uint8_t value) {
  if (value > *byte) *byte = value;
}
void MultiplyByteOp(uint8_t* byte, uint8_t value) {
  *byte = static_cast<uint8_t>(MulDiv255(*byte, value));
}

void BlendPixelByTable(uint32_t* pixel, uint32_t colour, int32_t opacity) {
  // Only the low byte counts, so 256 acts as 0. Full opacity is copied outright because the table
  // works on halved differences and would lose the lowest bit.
  const uint8_t o = static_cast<uint8_t>(opacity);
  if (o == 0) return;
  const uint32_t p = *pixel;
  if (o == 255) {
    *pixel = (p & 0xFF000000u) | (colour & 0x00FFFFFFu);
    return;
  }
  uint8_t b = static_cast<uint8_t>(ChannelB(p)), g = static_cast<uint8_t>(ChannelG(p)),
          r = static_cast<uint8_t>(ChannelR(p));
  BlendByteByTable(b, static_cast<uint8_t>(ChannelB(colour)), o);
  BlendByteByTable(g, static_cast<uint8_t>(ChannelG(colour)), o);
  BlendByteByTable(r, static_cast<uint8_t>(ChannelR(colour)), o);
  *pixel = (p & 0xFF000000u) | MakeBGRA(b, g, r, 0);
}

// Unlike the other operators here, this one overwrites the alpha byte with the colour's.
void SetPixelOp(uint32_t* pixel, uint32_t colour, int32_t) { *pixel = colour; }

void MultiplyPixelOp(uint32_t* pixel, uint32_t colour, int32_t opacity) {
  const uint32_t o = (static_cast<uint32_t>(opacity) & 0xFF) << 8;
  const uint32_t p = *pixel;
  // At opacity 128 a colour channel of 100 becomes the factor 255 - 77 = 178, which takes a pixel
  // channel of 200 to 139.
  const uint32_t b = MulTab(ChannelB(p), ScreenTable[o | ChannelB(colour)]);
  const uint32_t g = MulTab(ChannelG(p), ScreenTable[o | ChannelG(colour)]);
  const uint32_t r = MulTab(ChannelR(p), ScreenTable[o | ChannelR(colour)]);
  *pixel = (p & 0xFF000000u) | MakeBGRA(b, g, r, 0);
}

void AddPixelOp(uint32_t* pixel, uint32_t colour, int32_t opacity) {
  const uint32_t o = static_cast<uint32_t>(opacity) & 0xFF;
  const uint32_t p = *pixel;
  auto add = [o](uint32_t c, uint32_t s) {
    const uint32_t v = c + MulTab(o, s);
    // Without the clamp a sum, at most 510, would carry into the next channel when MakeBGRA packs
    // it.
    return v > 255 ? 255u : v;
  };
  *pixel = (p & 0xFF000000u) |
           MakeBGRA(add(ChannelB(p), ChannelB(colour)), add(ChannelG(p), ChannelG(colour)),
                    add(ChannelR(p), ChannelR(colour)), 0);
}

void SubtractPixelOp(uint32_t* pixel, uint32_t colour, int32_t opacity) {
  const uint32_t o = static_cast<uint32_t>(opacity) & 0xFF;
  const uint32_t p = *pixel;
  auto sub = [o](uint32_t c, uint32_t s) {
    const uint32_t m = MulTab(o, s);
    return c > m ? c - m : 0u;
  };
  *pixel = (p & 0xFF000000u) |
           MakeBGRA(sub(ChannelB(p), ChannelB(colour)), sub(ChannelG(p), ChannelG(colour)),
                    sub(ChannelR(p), ChannelR(colour)), 0);
}

void BlendPixelBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t coverage) {
  const uint32_t c = static_cast<uint32_t>(coverage) & 0xFF;
  // The largest product, 255 × 32897 × 255, still fits 32 bits. Coverage 128 with alpha 128 gives
  // opacity 64.
  BlendPixel(pixel, colour, static_cast<int32_t>((c * 32897u * ChannelA(colour)) >> 23));
}

void BlendPixelOverBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t coverage) {
  const uint32_t c = static_cast<uint32_t>(coverage) & 0xFF;
  BlendPixelOver(pixel, colour, MulTab(c, ChannelA(colour)));
}

namespace {
int32_t ScaledBySrcAlpha(int32_t coverage, uint32_t colour) {
  return static_cast<int32_t>((static_cast<uint32_t>(coverage) & 0xFF) * ChannelA(colour) / 255);
}
}  // namespace

void MultiplyPixelBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t coverage) {
  MultiplyPixelOp(pixel, colour, ScaledBySrcAlpha(coverage, colour));
}
void AddPixelBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t coverage) {
  AddPixelOp(pixel, colour, ScaledBySrcAlpha(coverage, colour));
}
void SubtractPixelBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t coverage) {
  SubtractPixelOp(pixel, colour, ScaledBySrcAlpha(coverage, colour));
}

void TRandomOp::Apply(uint32_t* pixel, uint32_t colour, int32_t parameter) {
  const uint32_t threshold = MulDiv255(Opacity, ChannelA(colour));
  // Drawn before the test, so the generator moves on by one even when the threshold is 0 or
  // Routine is null; the values later pixels get do not depend on earlier outcomes.
  const uint32_t v = NextRandom(Generator);
  if (v < threshold && Routine) Routine(pixel, colour, parameter);
}

}  // namespace kp
