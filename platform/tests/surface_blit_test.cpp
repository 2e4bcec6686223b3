/*
 * Checks how a TMemoryGraphic meets Qt's images: wrapped without a copy, painted over a target,
 * and composited through the colour and alpha operators. Each test fills a small surface with one
 * colour and reads single pixels back.
 */
#include "platform/surface_blit.h"

#include <gtest/gtest.h>

using namespace kp;

TEST(SurfaceBlit, WrapSharesThePixels) {
  TMemoryGraphic g({3, 2}, 0x80102030u);
  QImage image = WrapSurface(g);
  ASSERT_FALSE(image.isNull());
  // Equal addresses prove that the image only borrows the pixels, so the graphic must outlive it.
  EXPECT_EQ(image.constBits(), reinterpret_cast<const uchar*>(g.Bits()));
  EXPECT_EQ(image.pixel(2, 1), 0x80102030u);
  TMemoryGraphic invalid;
  EXPECT_TRUE(WrapSurface(invalid).isNull());
}

TEST(SurfaceBlit, DrawToReplacesTheArea) {
  TMemoryGraphic g({4, 4}, 0x40FF0000u);
  g.SetPixel(0, 0, 0xFF00FF00u);
  QImage target(6, 6, QImage::Format_ARGB32);
  target.fill(0xFF0000FFu);
  {
    QPainter painter(&target);
    // Source pixel (0, 0) lands on (1, 2), and the 2 × 2 area covers columns 1 to 2 and rows 2 to
    // 3.
    EXPECT_TRUE(DrawTo(painter, g, 1, 2, 2, 2));
    EXPECT_FALSE(DrawTo(painter, g, 0, 0, 0, 2));
  }
  EXPECT_EQ(target.pixel(1, 2), 0xFF00FF00u);
  EXPECT_EQ(target.pixel(2, 3), 0x40FF0000u);  // translucent source replaces, no blending
  EXPECT_EQ(target.pixel(3, 3), 0xFF0000FFu);  // outside the width × height area
  EXPECT_EQ(target.pixel(0, 0), 0xFF0000FFu);
}

TEST(SurfaceBlit, DrawToImageCompositesThroughTheOperators) {
  TMemoryGraphic g({2, 1}, 0xFFFFFFFFu);
  g.SetPixel(1, 0, 0x00FFFFFFu);
  QImage target(3, 1, QImage::Format_RGB32);
  target.fill(0xFF000000u);
  EXPECT_TRUE(DrawToImage(target, g, {1, 0, 2, 1}, {0, 0}, kColourBlend, kAlphaKeep));
  EXPECT_EQ(target.pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(target.pixel(1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(target.pixel(2, 0), 0xFF000000u);  // transparent source pixel
  QImage other(2, 2, QImage::Format_RGB888);
  other.fill(Qt::black);
  // The RGB888 target is replaced by an ARGB32 image, so the caller's format changes.
  EXPECT_TRUE(DrawToImage(other, g, {0, 0, 1, 1}, {0, 0}, kColourCopy, kAlphaCopy));
  EXPECT_EQ(other.format(), QImage::Format_ARGB32);
  EXPECT_EQ(other.pixel(0, 0), 0xFFFFFFFFu);
  EXPECT_FALSE(DrawToImage(other, g, {5, 5, 1, 1}, {0, 0}, kColourCopy, kAlphaCopy));
}
