/*
 * Checks a single CMaskData: its optional 8-bit channel, the channel's place on the canvas, the
 * thumbnail, and the exchange of values with layer and image alpha. One convention runs through
 * the tests: channel position = canvas position + offset, so a positive offset puts the channel's
 * corner left of or above the canvas origin. A mask without a channel is a valid state, and many
 * checks pin down what it or a point outside the channel yields.
 */
#include <gtest/gtest.h>

#include "document/layer.h"
#include "document/mask.h"
#include "raster/memory.h"
#include "testing/raster/fake_host.h"

using namespace kp;

TEST(Mask, EmptySizedAndCopies) {
  fakes::ScopedFakeHost host;
  CMaskData empty(0);
  EXPECT_FALSE(empty.HasMask());
  EXPECT_FALSE(CMaskData::HasMask(nullptr));
  EXPECT_EQ(empty.MemoryBytes(), 0);
  EXPECT_EQ(empty.ValueAtCanvas(0, 0), -1);

  CMaskData mask(2, 100, 70);
  ASSERT_TRUE(mask.HasMask());
  // Serial ids count up with each mask created, so no other mask may be constructed between these
  // two.
  EXPECT_EQ(mask.SerialId(), empty.SerialId() + 1);
  mask.Channel->SetPixel(10, 20, 200);
  mask.OffsetX = 4;
  mask.OffsetY = -3;
  mask.Name = "選択";
  std::unique_ptr<CMaskData> copy = CMaskData::CreateCopy(mask);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy->SerialId(), mask.SerialId());
  EXPECT_EQ(copy->Index(), 2);
  EXPECT_EQ(copy->Name, "選択");
  EXPECT_EQ(copy->OffsetX, 4);
  EXPECT_EQ(copy->Channel->GetPixel(10, 20), 200);
  // Just one pixel was written, so only the storage around it exists: 4096 bytes rather than the
  // 100 × 70 = 7000 of a full channel.
  EXPECT_EQ(copy->MemoryBytes(), 4096 + copy->Channel->BookkeepingBytes());

  // A channel that cannot be had leaves the mask empty, with a warning.
  {
    ScopedMemoryLimits limits(uint64_t{16});
    EXPECT_FALSE(mask.CreateChannel(100, 100));
  }
  // The 100 × 70 channel the mask held before is gone too; a failed creation does not bring it
  // back.
  EXPECT_FALSE(mask.HasMask());
  ASSERT_EQ(host.messages.warnings.size(), 1u);
  EXPECT_EQ(host.messages.warnings[0], "CMaskData::createMask: exception!");
}

TEST(Mask, PlacementBoundsAndValues) {
  fakes::ScopedFakeHost host;
  CMaskData mask(0, 70, 40);
  mask.OffsetX = 10;  // the channel's top-left lies at canvas (−10, −5)
  mask.OffsetY = 5;
  mask.Channel->SetPixel(12, 7, 255);
  mask.Channel->SetPixel(69, 39, 100);
  TRectLTRB r;
  mask.MaskBounds(r);
  EXPECT_EQ(r, (TRectLTRB{-10, -5, 60, 35}));
  ASSERT_TRUE(mask.ContentBounds(r));
  // Channel pixel (12, 7) lies at canvas (12 − 10, 7 − 5) = (2, 2) and (69, 39) at (59, 34). Right
  // and bottom are exclusive, hence 60 and 35.
  EXPECT_EQ(r, (TRectLTRB{2, 2, 60, 35}));
  ASSERT_TRUE(mask.UsedBounds(r));
  EXPECT_EQ(r, (TRectLTRB{-10, -5, 60, 35})) << "whole tiles, limited to the channel";

  EXPECT_EQ(mask.ValueAtCanvas(2, 2), 255);
  EXPECT_EQ(mask.ValueAtCanvas(59, 34), 100);
  EXPECT_EQ(mask.ValueAtCanvas(60, 34), -1);
  EXPECT_EQ(mask.ValueAtCanvas(-11, 0), -1);
  // ValueAt takes channel coordinates and gives 0 outside, whereas ValueAtCanvas gives −1 there.
  EXPECT_EQ(mask.ValueAt(70, 0, 255), 0);
  // The value is scaled by the third argument over 255: 100 × 51 / 255 = 20, and below 100 × 128 /
  // 255 = 50.2 gives 50.
  EXPECT_EQ(mask.ValueAt(69, 39, 51), 20);
  EXPECT_EQ(mask.ValueScaled(69, 39, 128), 50);
  EXPECT_EQ(mask.ValueScaled(0, 0, 255), 0);
  EXPECT_EQ(mask.Channel->AllocatedTileCount(), 2) << "reads allocate nothing";

  CMaskData none(0, 8, 8);
  // A channel of zeros exists but has no content, so there are no bounds to report.
  EXPECT_FALSE(none.ContentBounds(r));
}

TEST(Mask, ThumbnailFitsTheCanvas) {
  fakes::ScopedFakeHost host;
  struct Case {
    // The longer side fills the box and the other follows: 200 × 48 / 300 = 32. For 1000 × 1 the
    // height would be 0.048 and is raised to 1, so the thumbnail stays valid.
    int32_t cw, ch, box, w, h;
  } cases[] = {{300, 200, 48, 48, 32}, {200, 300, 48, 32, 48}, {1000, 1, 48, 48, 1}};
  for (const Case& c : cases) {
    CMaskData mask(0, c.cw, c.ch);
    mask.Channel->FillRect({0, 0, c.cw, c.ch}, 255);
    mask.UpdateThumbnailSized(c.cw, c.ch, c.box, c.box);
    ASSERT_TRUE(mask.Thumbnail->IsValid());
    EXPECT_EQ(mask.Thumbnail->Width, c.w);
    EXPECT_EQ(mask.Thumbnail->Height, c.h);
    if (c.ch > 1) {
      EXPECT_EQ(mask.Thumbnail->GetPixel(0, 0), 0x00FFFFFFu) << "gray, alpha 0";
    }
  }
  CMaskData mask(0, 10, 10);
  EXPECT_FALSE(mask.ResizeThumbnailFor(0, 10, 48, 48));
}

TEST(Mask, LayerAlphaAndLuma) {
  fakes::ScopedFakeHost host;
  CLayerData layer(0);
  ASSERT_TRUE(layer.Init(50, 40, 3));
  layer.Name = "色";
  layer.WindowX = 5;  // the block's top-left lies at canvas (−5, 0)
  layer.WindowWidth = 45;
  // Opaque white, half-transparent black and fully transparent white, side by side. With WindowX 5
  // they lie at canvas x 1, 2 and 3.
  layer.Pixels->SetPixel(6, 1, 0xFFFFFFFF);
  layer.Pixels->SetPixel(7, 1, 0x80000000);
  layer.Pixels->SetPixel(8, 1, 0x00FFFFFF);

  CMaskData alpha(0);
  ASSERT_TRUE(alpha.FromLayerAlpha(layer));
  EXPECT_EQ(alpha.Name, "マスク(色)");
  EXPECT_EQ(alpha.OffsetX, 5);
  EXPECT_EQ(alpha.ValueAtCanvas(1, 1), 255);
  EXPECT_EQ(alpha.ValueAtCanvas(2, 1), 128);
  EXPECT_EQ(alpha.ValueAtCanvas(3, 1), 0);

  CMaskData luma(0);
  ASSERT_TRUE(luma.FromLayerLuma(layer, false));
  EXPECT_EQ(luma.Name, "明度(色)");
  EXPECT_EQ(luma.ValueAtCanvas(1, 1), 255);
  EXPECT_EQ(luma.ValueAtCanvas(2, 1), 0);
  CMaskData inverted(0);
  ASSERT_TRUE(inverted.FromLayerLuma(layer, true));
  EXPECT_EQ(inverted.ValueAtCanvas(1, 1), 0);
  // Inverted luma is weighted by alpha: black becomes 255, times 128 / 255 gives 128.
  EXPECT_EQ(inverted.ValueAtCanvas(2, 1), 128);
  EXPECT_EQ(inverted.ValueAtCanvas(3, 1), 0) << "alpha 0 gives 0 either way";
  EXPECT_EQ(layer.Pixels->AllocatedTileCount(), 1) << "the layer's read tiles are compacted";

  // Back into the alpha of another layer whose block lies elsewhere: the
  // mask's values where it covers the block, 0 elsewhere, colours kept.
  CLayerData target(0);
  ASSERT_TRUE(target.Init(20, 20, 3));
  target.Pixels->SetBitsRect({0, 0, 20, 20}, 0xFFFFFFFF, 0xFF112233);
  target.WindowX = -1;  // block at canvas (1, 0)
  ASSERT_TRUE(alpha.ToLayerAlpha(target));
  // Block pixel (x, y) lies at canvas (x + 1, y), so (0, 1) reads the mask's 255, (1, 1) its 128,
  // and (0, 0) a 0.
  EXPECT_EQ(target.Pixels->GetPixel(0, 1), 0xFF112233u);
  EXPECT_EQ(target.Pixels->GetPixel(1, 1), 0x80112233u);
  EXPECT_EQ(target.Pixels->GetPixel(0, 0), 0x00112233u);
  CMaskData empty(0);
  // A mask without a channel counts as 0 everywhere: the call succeeds and clears the alpha, but
  // the colours stay.
  ASSERT_TRUE(empty.ToLayerAlpha(target));
  EXPECT_EQ(target.Pixels->GetPixel(0, 1), 0x00112233u);

  TMTC image(4, 4);
  image.Fill(0xFF000000);
  // The image starts at the canvas origin, and its alpha is multiplied by the mask: 255 × 128 /
  // 255 = 128, or 0x80.
  ASSERT_TRUE(alpha.MultiplyAlpha(image));
  EXPECT_EQ(image.GetPixel(1, 1), 0xFF000000u);
  EXPECT_EQ(image.GetPixel(2, 1), 0x80000000u);
  EXPECT_EQ(image.GetPixel(3, 1), 0x00000000u);
}
