// The colour model of the colour controls.
//
// A TColorManager keeps one colour at the same time as RGB, HSV and HSL
// floats, so that a picker working in one space never loses precision in the
// others and a hue survives while the colour passes through grey. Colours
// travel between controls, dialogs and the tool panel as the 40-byte record
// TPickerColor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kp {

// The space of a picker: the three letters name the components in the order
// the picker lays them out. 0..2 are of the RGB family, 3..5 of HSV, 6..8 of
// HSL.
enum TColorPickerSpace : uint8_t { cpRGB, cpGRB, cpBRG, cpHSV, cpSHV, cpVHS, cpHSL, cpSHL, cpLHS };

// Components 0..1; hues in radians (-pi..pi from the conversions, any angle
// accepted).
struct TPickerRGB {
  float r = 0, g = 0, b = 0;
};
struct TPickerHSV {
  float h = 0, s = 0, v = 0;
};
struct TPickerHSL {
  float h = 0, s = 0, l = 0;
};

// Byte 0 the space of the picker that last set it (0 when built from a pixel
// value), bytes 1..3 filler (never compared), then nine floats.
struct TPickerColor {
  uint8_t space = 0;
  uint8_t filler[3] = {0, 0, 0};
  TPickerRGB rgb;
  TPickerHSV hsv;
  TPickerHSL hsl;
};
static_assert(sizeof(TPickerColor) == 40);
static_assert(offsetof(TPickerColor, rgb) == 4 && offsetof(TPickerColor, hsv) == 16 &&
              offsetof(TPickerColor, hsl) == 28);

// 2 when any of the nine floats differs (a value that is not a number always
// differs), else 1 when the space bytes differ, else 0.
uint8_t IsEqualPickerColor(const TPickerColor& a, const TPickerColor& b);
// alpha << 24 | R << 16 | G << 8 | B, each channel the low 8 bits of
// x × 255 + 0.5 truncated.
uint32_t PickerColorToARGB(const TPickerColor& colour, uint8_t alpha);
// Space 0, the RGB triple, HSV and HSL converted from it.
TPickerColor PickerColorFromRGB(float r, float g, float b);
// Red, green and blue bytes × (1 / 255); alpha is ignored.
TPickerColor ARGBToPickerColor(uint32_t value);

class TColorManager {
 public:
  TColorManager() = default;
  virtual ~TColorManager() = default;

  std::function<void(TColorManager&)> OnChange;

  // Each setter does nothing when the triple equals the stored one exactly;
  // otherwise it stores it, converts the other two triples from it and fires
  // OnChange. SetHSV and SetHSL give the other hue triple their own hue, so a
  // grey keeps its hue.
  void SetRGB(float r, float g, float b);
  void SetHSV(float h, float s, float v);
  void SetHSL(float h, float s, float l);
  TPickerRGB GetRGB() const { return colour_.rgb; }
  TPickerHSV GetHSV() const { return colour_.hsv; }
  TPickerHSL GetHSL() const { return colour_.hsl; }
  // The components in the canonical order of the space's family (R, G, B or
  // H, S, V or H, S, L); a space above 8 does nothing.
  void SetBySpace(uint8_t space, float a, float b, float c);
  // Loads a record as it is (no conversion) and fires nothing: only the
  // space byte when only that differs.
  void SetColor(const TPickerColor& colour);
  TPickerColor GetColor() const { return colour_; }
  uint8_t ColorSpace() const { return colour_.space; }
  virtual void DoChange();
  // 0x00RRGGBB of the RGB triple.
  uint32_t GetARGB() const;

 private:
  TPickerColor colour_;
};

}  // namespace kp
