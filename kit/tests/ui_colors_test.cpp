/*
 * Checks the colour table both as the converted set that controls read through UIColors() and as
 * the raw lookup by index beneath it.
 */
#include "kit/ui_colors.h"

#include <gtest/gtest.h>

namespace kp {
namespace {

TEST(UIColors, ClassicSchemeOpaqueWithDerivedAlphas) {
  const TUIColors& c = UIColors();
  // The scheme's values, turned from 0x00BBGGRR into opaque 0xAARRGGBB.
  EXPECT_EQ(c.BtnFace, 0xFFD4D0C8u);
  EXPECT_EQ(c.BtnShadow, 0xFF808080u);
  EXPECT_EQ(c.BtnHighlight, 0xFFFFFFFFu);
  EXPECT_EQ(c.DkShadow3D, 0xFF404040u);
  EXPECT_EQ(c.WindowFrame, 0xFF000000u);
  EXPECT_EQ(c.Highlight, 0xFF0A246Au);
  EXPECT_EQ(c.InfoBk, 0xFFFFFFE1u);
  EXPECT_EQ(c.GrayText, 0xFF808080u);
  EXPECT_EQ(c.HighlightHalf, 0x800A246Au);
  EXPECT_EQ(c.GrayTextHalf, 0x80808080u);
  EXPECT_EQ(c.BtnFaceClear, 0x00D4D0C8u);
  EXPECT_EQ(c.BtnFaceHalf, 0x80D4D0C8u);
  // A third of 255 is 85, or 0x55; the colour bytes stay those of BtnFace.
  EXPECT_EQ(c.BtnFaceThird, 0x55D4D0C8u);
  EXPECT_EQ(c.BtnFaceTwoThirds, 0xAAD4D0C8u);
  // One set for the whole program.
  EXPECT_EQ(&UIColors(), &UIColors());
}

TEST(UIColors, SchemeIndexOutsideTheTableIsBlack) {
  // Red sits in the low byte here, so the 225 of blue lands on top as E1.
  EXPECT_EQ(SysColorRef(kColorInfoBk), 0x00E1FFFFu);
  for (int32_t index : {-1, kSysColorCount, 1000000}) EXPECT_EQ(SysColorRef(index), 0u) << index;
}

}  // namespace
}  // namespace kp
