#include <gtest/gtest.h>

#include "raster/memory.h"
#include "raster/ttc.h"
#include "testing/raster/fake_host.h"

using namespace kp;

TEST(DisplayRaster, RowsAreBottomUpAndAddressedUpright) {
  TTC t(3, 2);
  ASSERT_TRUE(t.IsValid());
  EXPECT_TRUE(t.HasMemDC());
  EXPECT_FALSE(t.IsTopDown());
  EXPECT_EQ(t.Stride(), -3);
  EXPECT_EQ(t.ByteSize(), 24);
  // Row 0 (the top of the picture) is the last row in memory.
  EXPECT_EQ(t.RowOffsets[0], 12);
  EXPECT_EQ(t.RowOffsets[1], 0);
  EXPECT_EQ(t.PixelAddress(2, 0), t.Bits + 12 + 8);
  t.Fill(0x11223344);
  t.FillXYWH(0, 0, 3, 1, 0xFF0000FF);
  const uint32_t* memory = reinterpret_cast<const uint32_t*>(t.Bits);
  EXPECT_EQ(memory[0], 0x11223344u);
  EXPECT_EQ(memory[3], 0xFF0000FFu);
}

TEST(DisplayRaster, ResizeSizesAndTheDrawingContext) {
  TTC fresh;
  EXPECT_TRUE(fresh.KeepDC);
  EXPECT_FALSE(fresh.IsValid());
  // Nothing is there yet, so 0 × 0 is made at the smallest size.
  EXPECT_TRUE(fresh.Resize(0, 0));
  EXPECT_TRUE(fresh.IsValid());
  EXPECT_EQ(fresh.Width, 1);
  EXPECT_EQ(fresh.Height, 1);

  TTC t(10, 10);
  ASSERT_TRUE(t.IsValid());
  uint8_t* before = t.Bits;
  EXPECT_TRUE(t.Resize(10, 10));
  EXPECT_EQ(t.Bits, before);  // unchanged size keeps the pixels
  EXPECT_TRUE(t.Resize(0, 5));
  EXPECT_EQ(t.Width, 1);
  EXPECT_EQ(t.Height, 5);

  TTC noDC(false);
  EXPECT_TRUE(noDC.Resize(4, 4));
  EXPECT_FALSE(noDC.HasMemDC());
  auto made = TTC::CreateSize(2, 3, false);
  EXPECT_TRUE(made->IsValid());
  EXPECT_FALSE(made->HasMemDC());

  t.Release();
  EXPECT_FALSE(t.HasMemDC());
  EXPECT_EQ(t.Width, 0);
  t.KeepDC = false;
  t.Init();
  EXPECT_TRUE(t.KeepDC);
}

// A bitmap that cannot be made is a failure, and asking again for the same
// size tries again instead of answering true for an empty raster.
TEST(DisplayRaster, FailedResizeReportsFailureAndRetries) {
  fakes::ScopedFakeHost host;
  TTC t;
  {
    ScopedMemoryLimits limits(1024);
    EXPECT_FALSE(t.Resize(100, 100));
    EXPECT_FALSE(t.IsValid());
    EXPECT_FALSE(t.HasMemDC());
    EXPECT_FALSE(t.Resize(100, 100));
    ASSERT_FALSE(host.log.lines.empty());
    EXPECT_EQ(host.log.lines.back(), "TTC::Resize: caught an exception!\\n");
  }
  EXPECT_TRUE(t.Resize(100, 100));
  EXPECT_TRUE(t.IsValid());
  EXPECT_TRUE(t.HasMemDC());
}

TEST(DisplayRaster, HugeSizesAreRefused) {
  fakes::ScopedFakeHost host;
  TTC t;
  EXPECT_FALSE(t.Resize(INT32_MAX, INT32_MAX));
  EXPECT_FALSE(t.IsValid());
  EXPECT_EQ(t.Width, 0);
}
