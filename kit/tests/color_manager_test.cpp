/*
 * Checks a manager that holds one colour as RGB, HSV and HSL at once, and the colour record it
 * hands out. The RGB, HSV, HSL and by-space setters convert to the other families and fire
 * OnChange when the stored values change, while SetColor loads a record unconverted and silently.
 * The remaining tests cover comparison, pixel conversion and the record's byte layout.
 */
#include "kit/color_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

using namespace kp;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The handler captures this, so the object must stay where it was built; a copied handler would
// still count in the original.
struct Counted {
  TColorManager m;
  int changes = 0;
  Counted() {
    m.OnChange = [this](TColorManager&) { ++changes; };
  }
};

}  // namespace

TEST(ColorManager, GreyThroughEachSpace) {
  Counted c;
  c.m.SetRGB(0.5f, 0.5f, 0.5f);
  EXPECT_EQ(c.changes, 1);
  const TPickerHSV hsv = c.m.GetHSV();
  const TPickerHSL hsl = c.m.GetHSL();
  EXPECT_EQ(hsv.h, 0);
  EXPECT_EQ(hsv.s, 0);
  EXPECT_FLOAT_EQ(hsv.v, 0.5f);
  EXPECT_EQ(hsl.h, 0);
  EXPECT_EQ(hsl.s, 0);
  EXPECT_FLOAT_EQ(hsl.l, 0.5f);
  c.m.SetRGB(0.5f, 0.5f, 0.5f);  // already stored
  EXPECT_EQ(c.changes, 1);
}

TEST(ColorManager, HueSurvivesGrey) {
  Counted c;
  // With saturation 0 the RGB values say nothing about the hue, so HSL must take the 2.0 straight
  // from HSV; a detour through RGB would lose it.
  c.m.SetHSV(2.0f, 0, 0.5f);
  const TPickerRGB rgb = c.m.GetRGB();
  EXPECT_FLOAT_EQ(rgb.r, 0.5f);
  EXPECT_FLOAT_EQ(rgb.g, 0.5f);
  EXPECT_FLOAT_EQ(rgb.b, 0.5f);
  EXPECT_EQ(c.m.GetHSL().s, 0);
  EXPECT_FLOAT_EQ(c.m.GetHSL().l, 0.5f);
  EXPECT_EQ(c.m.GetHSL().h, 2.0f);
  EXPECT_EQ(c.changes, 1);
  c.m.SetHSV(2.0f, 0, 0.5f);
  EXPECT_EQ(c.changes, 1);
}

TEST(ColorManager, HslToTheOtherSpaces) {
  Counted c;
  c.m.SetHSL(kPi, 1, 0.5f);
  const TPickerRGB rgb = c.m.GetRGB();
  EXPECT_FLOAT_EQ(rgb.r, 0);
  EXPECT_FLOAT_EQ(rgb.g, 1);
  EXPECT_FLOAT_EQ(rgb.b, 1);
  const TPickerHSV hsv = c.m.GetHSV();
  EXPECT_EQ(hsv.h, kPi);
  EXPECT_FLOAT_EQ(hsv.s, 1);
  EXPECT_FLOAT_EQ(hsv.v, 1);
  EXPECT_EQ(c.m.GetARGB(), 0x0000FFFFu);
}

TEST(ColorManager, SetBySpaceChoosesTheFamily) {
  Counted c;
  // The arguments keep the family's usual order whichever space is named: 1, 0, 0 with cpBRG sets
  // red, and the third value with cpVHS is v.
  c.m.SetBySpace(cpBRG, 1, 0, 0);
  EXPECT_EQ(c.m.GetRGB().r, 1);
  c.m.SetBySpace(cpVHS, 0, 0, 0.25f);
  EXPECT_EQ(c.m.GetHSV().v, 0.25f);
  c.m.SetBySpace(cpLHS, 1, 1, 0.5f);
  EXPECT_EQ(c.m.GetHSL().h, 1);
  EXPECT_EQ(c.changes, 3);
  c.m.SetBySpace(9, 0.1f, 0.2f, 0.3f);
  EXPECT_EQ(c.changes, 3);
}

TEST(ColorManager, SetColorLoadsWithoutNotifying) {
  Counted c;
  TPickerColor rec = PickerColorFromRGB(1, 0, 0);
  rec.hsv.h = 9;  // loaded as it is, without conversion
  rec.space = cpHSV;
  c.m.SetColor(rec);
  EXPECT_EQ(c.changes, 0);
  EXPECT_EQ(c.m.GetHSV().h, 9);
  EXPECT_EQ(c.m.ColorSpace(), cpHSV);
  rec.space = cpLHS;
  c.m.SetColor(rec);
  EXPECT_EQ(c.m.ColorSpace(), cpLHS);
  EXPECT_EQ(IsEqualPickerColor(c.m.GetColor(), rec), 0);
  EXPECT_EQ(c.changes, 0);
}

TEST(PickerColor, Comparison) {
  TPickerColor a = PickerColorFromRGB(0.2f, 0.4f, 0.6f), b = a;
  EXPECT_EQ(IsEqualPickerColor(a, b), 0);
  b.filler[1] = 7;  // filler is never compared
  EXPECT_EQ(IsEqualPickerColor(a, b), 0);
  b.space = 3;
  EXPECT_EQ(IsEqualPickerColor(a, b), 1);
  b.hsl.l += 0.001f;
  // The space still differs here too, but a difference in the values outranks it: 2, not 1.
  EXPECT_EQ(IsEqualPickerColor(a, b), 2);
  a.hsl.l = b.hsl.l = std::numeric_limits<float>::quiet_NaN();
  b.space = a.space;
  EXPECT_EQ(IsEqualPickerColor(a, b), 2);  // a value that is not a number always differs
}

TEST(PickerColor, PixelValues) {
  TPickerColor c = PickerColorFromRGB(1, 0.5f, 0);
  // 0.5 becomes 0x80, since 0.5 × 255 + 0.5 is 128. The second argument supplies the alpha byte.
  EXPECT_EQ(PickerColorToARGB(c, 255), 0xFFFF8000u);
  EXPECT_EQ(PickerColorToARGB(c, 0), 0x00FF8000u);
  const TPickerColor d = ARGBToPickerColor(0x7FFF8000u);
  EXPECT_EQ(d.space, 0);
  EXPECT_EQ(d.rgb.r, 1);
  EXPECT_FLOAT_EQ(d.rgb.g, 128 / 255.0f);
  EXPECT_EQ(d.rgb.b, 0);
  EXPECT_FLOAT_EQ(d.hsv.v, 1);
  EXPECT_FLOAT_EQ(d.hsl.l, 0.5f);
  for (uint32_t v : {0x000000u, 0xFFFFFFu, 0x123456u, 0x80FF01u})
    EXPECT_EQ(PickerColorToARGB(ARGBToPickerColor(v), 0xAB), 0xAB000000u | v);
}

TEST(PickerColor, RecordLayout) {
  TPickerColor c;
  c.space = 5;
  c.rgb.g = 1.0f;
  c.hsl.l = 0.5f;
  unsigned char bytes[40];
  // The offsets are fixed: the three families follow a four-byte head at 4, 16 and 28, so g is at
  // 4 + 4 = 8 and l at 28 + 8 = 36.
  std::memcpy(bytes, &c, 40);
  float g, l;
  std::memcpy(&g, bytes + 8, 4);
  std::memcpy(&l, bytes + 36, 4);
  EXPECT_EQ(bytes[0], 5);
  EXPECT_EQ(g, 1.0f);
  EXPECT_EQ(l, 0.5f);
}
