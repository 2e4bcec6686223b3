// The tool previews drawn on the interface kit's off-screen surface, which
// the painting code reaches only through its drawing-surface interface.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "paint/nib_preview.h"
#include "paint/paint_param.h"
#include "raster/dib.h"
#include "kit/memory_graphic.h"

using namespace kp;

namespace {

constexpr uint32_t kBackground = 0x00FFFFFFu;

// Ink of a pixel drawn in black on white: 255 − blue.
int Ink(const TMemoryGraphic& g, int32_t x, int32_t y) { return 255 - static_cast<int>(g.GetPixel(x, y) & 0xFF); }

// A 10 × 10 bitmap nib inked on its left half (the nib image holds 0 for
// full ink).
std::unique_ptr<TChannel> LeftHalf() {
  auto c = TChannel::CreateSize(10, 10);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x) *PixelAddress8(*c, x, y) = x < 5 ? 0 : 255;
  return c;
}

}  // namespace

// ---- nib previews -----------------------------------------------------------------------------

TEST(NibPreview, TheDefaultDescriptionIsASoftDiscOfRadiusZoom) {
  TNibInfo info;
  InitNibInfo(info);
  TMemoryGraphic g({32, 32});
  ASSERT_TRUE(DrawNibPreview(g, info, 0x000000, 10, true, 0xFF0000));
  const double c = 15.5;
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      // Centred: the mirror images agree.
      EXPECT_NEAR(Ink(g, x, y), Ink(g, 31 - x, y), 1) << x << "," << y;
      EXPECT_NEAR(Ink(g, x, y), Ink(g, x, 31 - y), 1) << x << "," << y;
      const double d = std::hypot(x - c, y - c);
      if (d > 11.5) {
        EXPECT_EQ(g.GetPixel(x, y), kBackground) << x << "," << y;
      }
      if (d < 9) {
        EXPECT_GT(Ink(g, x, y), 0) << x << "," << y;
      }
    }
  // Soft: full in the middle, falling off toward the edge.
  EXPECT_GT(Ink(g, 15, 15), 230);
  for (int32_t x = 16; x < 27; ++x) EXPECT_LE(Ink(g, x + 1, 15), Ink(g, x, 15)) << x;
  EXPECT_LT(Ink(g, 24, 15), 128);
}

TEST(NibPreview, OutlineWithTheMinimumSizeInside) {
  TNibInfo info;
  InitNibInfo(info);
  TMemoryGraphic g({32, 32});
  // At a minimum size of 1 the whole nib shows in the second colour.
  ASSERT_TRUE(DrawNibPreview(g, info, 0x000000, 10, false, 0xFF0000));
  EXPECT_EQ(g.GetPixel(15, 15), 0xFFFF0000u);
  EXPECT_EQ(g.GetPixel(15, 9), 0xFFFF0000u);
  // At 0.5 the outer ring is in the colour.
  info.MinSize = 0.5f;
  ASSERT_TRUE(DrawNibPreview(g, info, 0x000000, 10, false, 0xFF0000));
  EXPECT_EQ(g.GetPixel(15, 15), 0xFFFF0000u);
  EXPECT_EQ(g.GetPixel(15, 7), 0xFF000000u);
  EXPECT_EQ(g.GetPixel(0, 0), kBackground);

  // A flat nib turned by 90° stands upright.
  info.Aspect = 0.4f;
  info.Rotation = 90;
  ASSERT_TRUE(DrawNibPreview(g, info, 0x000000, 10, true, 0xFF0000));
  EXPECT_GT(Ink(g, 15, 8), 0);
  EXPECT_EQ(g.GetPixel(8, 15), kBackground);
  info.Rotation = 0;
  ASSERT_TRUE(DrawNibPreview(g, info, 0x000000, 10, true, 0xFF0000));
  EXPECT_EQ(g.GetPixel(15, 8), kBackground);
  EXPECT_GT(Ink(g, 8, 15), 0);
}

TEST(NibPreview, WithoutAntiAliasingEveryPixelIsWhole) {
  TNibInfo info;
  InitNibInfo(info);
  info.NoAntiAlias = true;
  info.Size = 0.73f;
  TMemoryGraphic g({24, 24});
  ASSERT_TRUE(DrawNibPreview(g, info, 0x204060, 10, true, 0));
  int inked = 0;
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 24; ++x) {
      const uint32_t p = g.GetPixel(x, y);
      ASSERT_TRUE(p == kBackground || p == 0xFF204060u) << std::hex << p;
      inked += p != kBackground;
    }
  EXPECT_GT(inked, 100);
}

TEST(NibPreview, BitmapNibsShowTheirPixelsTheRightWayRound) {
  TPaintParam p(9);
  p.SetBitmapNib(LeftHalf().get());
  TMemoryGraphic g({40, 40});
  // The bitmap covers x 10..29 at zoom 2; its left half is inked.
  ASSERT_TRUE(p.DrawNibPreview(g, 0x000000, 2, true, 0));
  EXPECT_GT(Ink(g, 14, 19), 100) << "the soft ellipse through the ink";
  EXPECT_EQ(g.GetPixel(25, 19), 0xFFFFFFFFu) << "wiped where the bitmap has no ink";
  EXPECT_EQ(g.GetPixel(3, 19), 0xFFFFFFFFu) << "and beside it";

  p.SetNibOption(true);
  ASSERT_TRUE(p.DrawNibPreview(g, 0x000000, 2, true, 0));
  EXPECT_EQ(g.GetPixel(14, 19), 0xFF000000u);
  EXPECT_EQ(g.GetPixel(25, 19), kBackground);
  // Turned by 180° the ink is on the right.
  p.SetRotation(180);
  ASSERT_TRUE(p.DrawNibPreview(g, 0x000000, 2, true, 0));
  EXPECT_EQ(g.GetPixel(25, 19), 0xFF000000u);
  EXPECT_EQ(g.GetPixel(14, 19), kBackground);

  // A tall bitmap gets a tall soft ellipse: its ink shows near the top and
  // bottom ends too.
  auto tall = TChannel::CreateSize(4, 10);
  tall->Fill(0);
  TPaintParam q(9);
  q.SetBitmapNib(tall.get());
  ASSERT_TRUE(q.DrawNibPreview(g, 0x000000, 2, true, 0));
  EXPECT_GT(Ink(g, 19, 12), 0);
  EXPECT_GT(Ink(g, 19, 27), 0);
  EXPECT_EQ(g.GetPixel(14, 19), 0xFFFFFFFFu);
}

// ---- density curves ---------------------------------------------------------------------------

TEST(AirMapCurve, ConstantFillsAndLinearStandsAsATriangle) {
  TMemoryGraphic g({40, 20});
  const TRectLTRB rect{4, 2, 36, 18};  // 32 × 16
  ASSERT_TRUE(DrawAirMapCurve(g, rect, 2, 0, 0, 0x000000));
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      const bool inside = x >= 4 && x < 36 && y >= 2 && y < 18;
      ASSERT_EQ(g.GetPixel(x, y), inside ? 0xFF000000u : kBackground) << x << "," << y;
    }

  g.Clear();
  ASSERT_TRUE(DrawAirMapCurve(g, rect, 0, 0, 0, 0x000000));
  int columns[32];
  for (int32_t px = 0; px < 32; ++px) {
    columns[px] = 0;
    for (int32_t y = 2; y < 18; ++y) {
      columns[px] += Ink(g, 4 + px, y);
      EXPECT_EQ(g.GetPixel(4 + px, y) >> 24, 255u);
    }
  }
  for (int32_t px = 0; px < 15; ++px) EXPECT_LE(columns[px], columns[px + 1]) << px;
  for (int32_t px = 16; px < 31; ++px) EXPECT_GE(columns[px], columns[px + 1]) << px;
  EXPECT_EQ(Ink(g, 4 + 16, 17), 255) << "full at the bottom of the middle";
  EXPECT_EQ(Ink(g, 4, 2), 0) << "nothing at the top of the edge";
  EXPECT_GT(Ink(g, 4 + 16, 2), 0) << "the peak reaches the top";
  EXPECT_LT(Ink(g, 4, 17), 255) << "the edge column starts at zero";

  EXPECT_FALSE(DrawAirMapCurve(g, {4, 2, 4, 18}, 0, 0, 0, 0));
  EXPECT_FALSE(DrawAirMapCurve(g, {30, 2, 41, 18}, 0, 0, 0, 0));
  EXPECT_FALSE(DrawAirMapCurve(g, {-1, 2, 10, 18}, 0, 0, 0, 0));
}

// ---- icons ------------------------------------------------------------------------------------

TEST(PenIcons, DrawIconFillsItsRectangle) {
  TMemoryGraphic g({64, 64});
  TPaintParam p(9);
  ASSERT_TRUE(p.DrawIcon(g, {8, 8, 40, 40}));
  int dark = 0;
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const uint32_t px = g.GetPixel(x, y);
      const bool inside = x >= 8 && x < 40 && y >= 8 && y < 40;
      if (!inside) {
        ASSERT_EQ(px, kBackground) << x << "," << y;
        continue;
      }
      EXPECT_EQ(px >> 24, 0u) << "the background's alpha";
      dark += (px & 0xFF) < 0x80;
    }
  EXPECT_GT(dark, 10) << "the pencil's line";

  TMTC texture(3, 3);
  texture.Fill(0xFFFF0000u);
  p.SetTexture(&texture);
  ASSERT_TRUE(p.DrawIcon(g, {0, 0, 10, 6}));
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(g.GetPixel(x, y), 0x00FF0000u);
  EXPECT_FALSE(p.DrawIcon(g, {5, 5, 5, 9}));
}
