/*
 * Keeps one colour as three triples that agree, and packs it into pixel values. A component setter
 * stores its own triple, converts the other two by way of RGB and then raises OnChange, so a
 * handler finds all three up to date. SetColor instead copies a finished record and stays silent,
 * leaving the event to the caller.
 */
#include "kit/color_manager.h"

#include "raster/geometry.h"
#include "kit/color_convert.h"

namespace kp {
namespace {

// The half rounds to the nearest byte: 0.5 gives 128. The mask keeps a channel from spilling into
// its neighbour when the bytes are packed.
uint32_t ChannelByte(float x) {
  return static_cast<uint32_t>(SaturateToInt32(x * 255.0 + 0.5)) & 0xFFu;
}

uint32_t RGBValue(const TPickerRGB& c) {
  return (ChannelByte(c.r) << 16) | (ChannelByte(c.g) << 8) | ChannelByte(c.b);
}

}  // namespace

uint8_t IsEqualPickerColor(const TPickerColor& a, const TPickerColor& b) {
  // Compared float by float rather than as memory, so the filler has no say and -0 equals 0.
  if (a.rgb.r != b.rgb.r || a.rgb.g != b.rgb.g || a.rgb.b != b.rgb.b || a.hsv.h != b.hsv.h ||
      a.hsv.s != b.hsv.s || a.hsv.v != b.hsv.v || a.hsl.h != b.hsl.h || a.hsl.s != b.hsl.s ||
      a.hsl.l != b.hsl.l)
    return 2;
  return a.space != b.space ? 1 : 0;
}

uint32_t PickerColorToARGB(const TPickerColor& colour, uint8_t alpha) {
  return (static_cast<uint32_t>(alpha) << 24) | RGBValue(colour.rgb);
}

TPickerColor PickerColorFromRGB(float r, float g, float b) {
  TPickerColor c;
  c.rgb = {r, g, b};
  RGBToHSV(c.hsv.h, c.hsv.s, c.hsv.v, r, g, b);
  RGBToHSL(c.hsl.h, c.hsl.s, c.hsl.l, r, g, b);
  return c;
}

TPickerColor ARGBToPickerColor(uint32_t value) {
  constexpr double kByte = 1.0 / 255.0;
  return PickerColorFromRGB(static_cast<float>(((value >> 16) & 0xFF) * kByte),
                            static_cast<float>(((value >> 8) & 0xFF) * kByte),
                            static_cast<float>((value & 0xFF) * kByte));
}

void TColorManager::SetRGB(float r, float g, float b) {
  const TPickerRGB& c = colour_.rgb;
  // The exact test also ends a loop in which a handler sets the same triple again.
  if (c.r == r && c.g == g && c.b == b) return;
  colour_.rgb = {r, g, b};
  RGBToHSV(colour_.hsv.h, colour_.hsv.s, colour_.hsv.v, r, g, b);
  RGBToHSL(colour_.hsl.h, colour_.hsl.s, colour_.hsl.l, r, g, b);
  DoChange();
}

void TColorManager::SetHSV(float h, float s, float v) {
  const TPickerHSV& c = colour_.hsv;
  if (c.h == h && c.s == s && c.v == v) return;
  colour_.hsv = {h, s, v};
  TPickerRGB& rgb = colour_.rgb;
  HSVToRGB(rgb.r, rgb.g, rgb.b, h, s, v);
  RGBToHSL(colour_.hsl.h, colour_.hsl.s, colour_.hsl.l, rgb.r, rgb.g, rgb.b);
  // A grey comes back from RGBToHSL with hue 0. Copying h keeps the angle, so raising the
  // saturation again later returns to the same hue. It also keeps the angle as given, such as 3 pi
  // / 2, which a conversion would return as -pi / 2.
  colour_.hsl.h = h;
  DoChange();
}

void TColorManager::SetHSL(float h, float s, float l) {
  const TPickerHSL& c = colour_.hsl;
  if (c.h == h && c.s == s && c.l == l) return;
  colour_.hsl = {h, s, l};
  TPickerRGB& rgb = colour_.rgb;
  HSLToRGB(rgb.r, rgb.g, rgb.b, h, s, l);
  RGBToHSV(colour_.hsv.h, colour_.hsv.s, colour_.hsv.v, rgb.r, rgb.g, rgb.b);
  colour_.hsv.h = h;
  DoChange();
}

void TColorManager::SetBySpace(uint8_t space, float a, float b, float c) {
  // The tests rely on the order of TColorPickerSpace. The space byte of the stored record is not
  // changed here.
  if (space <= cpBRG)
    SetRGB(a, b, c);
  else if (space <= cpVHS)
    SetHSV(a, b, c);
  else if (space <= cpLHS)
    SetHSL(a, b, c);
}

void TColorManager::SetColor(const TPickerColor& colour) {
  switch (IsEqualPickerColor(colour, colour_)) {
    case 1:
      colour_.space = colour.space;
      break;
    case 2:
      colour_.space = colour.space;
      colour_.rgb = colour.rgb;
      colour_.hsv = colour.hsv;
      colour_.hsl = colour.hsl;
      break;
    default:
      break;
  }
}

void TColorManager::DoChange() {
  if (OnChange) OnChange(*this);
}

uint32_t TColorManager::GetARGB() const { return RGBValue(colour_.rgb); }

}  // namespace kp
