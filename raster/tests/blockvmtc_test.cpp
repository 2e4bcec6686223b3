// The 32-bit tiled image: tile memory on first write, uniform tiles,
// compaction, the used area, transfers, geometry, channel rows, and a
// differential run against a flat raster.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "block_test_support.h"
#include "raster/blockvmtc.h"
#include "raster/memory.h"
#include "testing/raster/fake_host.h"

using namespace kp;
using namespace kp::testing_support;

TEST(BlockVMTC, NewImageIsUniformAndEmpty) {
  CBlockVMTC image(100, 100);
  ASSERT_TRUE(image.IsValid());
  EXPECT_EQ(image.TileCount(), 16);
  for (int32_t i = 0; i < image.TileCount(); ++i) {
    EXPECT_FALSE(image.TileAt(i).Allocated());
    EXPECT_EQ(image.TileAt(i).Uniform, 0x00FFFFFFu);
  }
  EXPECT_EQ(image.UsedArea().Count, 0);
  EXPECT_EQ(image.GetPixel(99, 99), 0x00FFFFFFu);
  EXPECT_EQ(image.GetPixelOrDefault(100, 0), CBlockVMTC::DefaultColor);
  TRectLTRB bounds;
  EXPECT_FALSE(image.GetVisibleBounds(bounds));
  // An allocated tile is in the used area at once, even holding no alpha.
  ASSERT_TRUE(image.SetPixel(40, 40, 0));
  ASSERT_EQ(image.UsedArea().Count, 1);
  EXPECT_EQ(image.UsedArea().Rects[0], (TRectLTRB{32, 32, 64, 64}));
  EXPECT_FALSE(image.GetVisibleBounds(bounds));

  // A fill allocates nothing (the one allocated tile is filled whole); then
  // every tile is visible.
  image.Fill(0xFF000000);
  EXPECT_EQ(image.AllocatedTileCount(), 1);
  EXPECT_EQ(image.GetPixel(63, 63), 0xFF000000u);
  ASSERT_EQ(image.UsedArea().Count, 1);
  EXPECT_EQ(image.UsedArea().Rects[0], (TRectLTRB{0, 0, 100, 100}));
  ASSERT_TRUE(image.GetVisibleBounds(bounds));
  EXPECT_EQ(bounds, (TRectLTRB{0, 0, 128, 128}));
}

TEST(BlockVMTC, ColumnsReadAsClampedPixelsAcrossTiles) {
  // 40 × 70: three rows of tiles, the middle column of tiles allocated with
  // distinct pixels, the others uniform.
  CBlockVMTC image(40, 70);
  ASSERT_TRUE(image.IsValid());
  for (int32_t y = 32; y < 64; ++y)
    for (int32_t x = 0; x < 40; ++x) ASSERT_TRUE(image.SetPixel(x, y, 0xFF000000u | (y << 8) | x));
  image.TileAt(0).Uniform = 0x11223344;
  std::vector<uint32_t> column(200);
  for (int32_t x : {-5, 0, 17, 39, 90})
    for (int32_t y0 : {-60, -1, 0, 30, 63, 69, 75})
      for (int32_t count : {1, 5, 33, 140}) {
        std::fill(column.begin(), column.end(), 0xDEADBEEF);
        image.GetColumnClamped(x, y0, count, column.data());
        for (int32_t i = 0; i < count; ++i)
          ASSERT_EQ(column[i], image.GetPixelClamped(x, y0 + i)) << x << " " << y0 << " " << count << " " << i;
        EXPECT_EQ(column[count], 0xDEADBEEFu) << "nothing past count";
      }
}

TEST(BlockVMTC, LargeLayerCostsMemoryOnlyWhereWritten) {
  // A blank layer reads the table of records every blank layer of its tile
  // count shares: the first one makes it, the others cost a few bytes.
  const int64_t table = int64_t{97969} * 8;
  CBlockVMTC first(10000, 10000);
  ASSERT_TRUE(first.IsValid());
  EXPECT_TRUE(first.SharesTileTable());
  EXPECT_GE(CBlockImage::SharedTableBytes(), table);
  const uint64_t heldBefore = MemoryInUse();
  CBlockVMTC layer(10000, 10000);
  ASSERT_TRUE(layer.IsValid());
  EXPECT_EQ(MemoryInUse(), heldBefore);
  EXPECT_EQ(layer.AllocatedBytes(), 0);
  EXPECT_LE(layer.BookkeepingBytes(), 1024);
  EXPECT_EQ(layer.MemoryBytes(), layer.BookkeepingBytes());
  // Whole-image fills and alpha sets change the one value only, and keep
  // the layer on a shared table (of the new value).
  layer.Fill(0x00102030);
  EXPECT_TRUE(layer.SetAlpha(0x80));
  EXPECT_TRUE(layer.SharesTileTable());
  EXPECT_EQ(layer.GetPixel(4321, 1234), 0x80102030u);
  EXPECT_EQ(first.GetPixel(4321, 1234), CBlockVMTC::DefaultColor);
  // Whole tiles of a part: the layer's own table, no tile memory.
  EXPECT_TRUE(layer.SetRGBRect({320, 640, 3200, 960}, 0x00FF0000));
  EXPECT_FALSE(layer.SharesTileTable());
  EXPECT_GE(layer.BookkeepingBytes(), table);
  EXPECT_LE(layer.BookkeepingBytes(), table + 1024);
  EXPECT_EQ(layer.AllocatedBytes(), 0);
  EXPECT_EQ(layer.GetPixel(9999, 9999), 0x80102030u);
  EXPECT_EQ(layer.GetPixel(320, 640), 0x80FF0000u);

  // One pixel, one tile, filled with the tile's uniform value around it.
  ASSERT_TRUE(layer.SetPixel(5000, 5000, 0xFFABCDEF));
  EXPECT_EQ(layer.AllocatedTileCount(), 1);
  EXPECT_EQ(layer.AllocatedBytes(), 32 * 32 * 4);
  EXPECT_GT(layer.MemoryBytes(), layer.AllocatedBytes() + table);  // the tile block's head too
  EXPECT_EQ(layer.GetPixel(5001, 5000), 0x80102030u);
  EXPECT_TRUE(UsedAreaHolds(layer));

  // Compaction frees a tile that became uniform again.
  ASSERT_TRUE(layer.SetPixel(5000, 5000, 0x80102030));
  EXPECT_EQ(layer.CompactTiles(), 1);
  EXPECT_EQ(layer.AllocatedBytes(), 0);
}

TEST(BlockVMTC, CompactionComparesTheHiddenPartOfEdgeTiles) {
  CBlockVMTC image(40, 40);  // the tiles at column 1 and row 1 are edge tiles
  // Every pixel of tile (0, 0) written with one value: freed, value kept.
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) ASSERT_TRUE(image.SetPixel(x, y, 0xFF445566));
  // The visible 8 × 8 of the corner tile changed, its hidden part did not.
  for (int32_t y = 32; y < 40; ++y)
    for (int32_t x = 32; x < 40; ++x) ASSERT_TRUE(image.SetPixel(x, y, 0xFF445566));
  EXPECT_EQ(image.CompactTiles(), 1);
  EXPECT_FALSE(image.GetTile(0, 0)->Allocated());
  EXPECT_EQ(image.GetTile(0, 0)->Uniform, 0xFF445566u);
  EXPECT_TRUE(image.GetTile(1, 1)->Allocated());
  EXPECT_TRUE(UsedAreaHolds(image));
}

TEST(BlockVMTC, PartialAndWholeTilePieces) {
  CBlockVMTC image(100, 100);
  // (0, 0, 64, 40): tiles (0, 0) and (1, 0) whole, (0, 1) and (1, 1) partly.
  ASSERT_TRUE(image.SetAlphaRect({0, 0, 64, 40}, 0x40));
  EXPECT_FALSE(image.GetTile(0, 0)->Allocated());
  EXPECT_FALSE(image.GetTile(1, 0)->Allocated());
  EXPECT_EQ(image.GetTile(1, 0)->Uniform, 0x40FFFFFFu);
  EXPECT_TRUE(image.GetTile(0, 1)->Allocated());
  EXPECT_EQ(image.GetPixel(5, 39), 0x40FFFFFFu);
  EXPECT_EQ(image.GetPixel(5, 40), 0x00FFFFFFu);
  // The right edge tile is whole when its visible part is covered.
  ASSERT_TRUE(image.XorRect({96, 0, 4, 32}, 0x00FF00FF));
  EXPECT_FALSE(image.GetTile(3, 0)->Allocated());
  EXPECT_EQ(image.GetTile(3, 0)->Uniform, 0x0000FF00u);

  // A uniform source tile landing on part of a destination tile allocates
  // the destination and fills only the piece.
  CBlockVMTC source(64, 64);
  source.Fill(0xFF0000FF);
  CBlockVMTC target(64, 64);
  ASSERT_TRUE(target.CopyRectFrom(source, {16, 16}, {0, 0, 32, 32}));
  EXPECT_TRUE(target.GetTile(0, 0)->Allocated());
  EXPECT_EQ(target.GetPixel(16, 16), 0xFF0000FFu);
  EXPECT_EQ(target.GetPixel(15, 16), 0x00FFFFFFu);
  // A whole aligned tile only takes the uniform value.
  CBlockVMTC aligned(64, 64);
  ASSERT_TRUE(aligned.CopyRectFrom(source, {32, 0}, {0, 0, 32, 32}));
  EXPECT_EQ(aligned.AllocatedBytes(), 0);
  EXPECT_EQ(aligned.GetPixel(40, 5), 0xFF0000FFu);
}

TEST(BlockVMTC, DrawToSkipsTransparentUniformTiles) {
  CBlockVMTC image(64, 32);
  image.SetBitsRect({32, 0, 32, 32}, 0xFFFFFFFF, 0xFF00FF00);
  ASSERT_TRUE(image.SetPixel(0, 0, 0xFF112233));  // tile 0 allocated, the rest transparent
  TMTC flat(64, 32);
  flat.Fill(0xFF777777);
  ASSERT_TRUE(image.DrawTo(flat, 0, 0, 255, true));
  EXPECT_EQ(flat.GetPixel(0, 0), 0xFF112233u);
  EXPECT_EQ(flat.GetPixel(1, 0), 0x00FFFFFFu);  // allocated pixels are copied
  EXPECT_EQ(flat.GetPixel(40, 3), 0xFF00FF00u);
  image.SetBitsRect({32, 0, 32, 32}, 0xFFFFFFFF, 0x00000000);
  flat.Fill(0xFF777777);
  ASSERT_TRUE(image.DrawTo(flat, 0, 0, 255, true));
  EXPECT_EQ(flat.GetPixel(40, 3), 0xFF777777u);
  ASSERT_TRUE(image.DrawTo(flat, 0, 0, 255, false));
  EXPECT_EQ(flat.GetPixel(40, 3), 0u);

  // An allocated tile blends its colour at other opacities, keeping the
  // flat alpha.
  flat.Fill(0x80000000);
  ASSERT_TRUE(image.DrawRectTo(flat, {0, 0}, {0, 0, 1, 1}, 128, false));
  const uint32_t expected = 0x80000000u | MakeBGRA(Lerp255(0x33, 0, 128), Lerp255(0x22, 0, 128),
                                                   Lerp255(0x11, 0, 128), 0);
  EXPECT_EQ(flat.GetPixel(0, 0), expected);
}

TEST(BlockVMTC, ChannelRowsRefuseBadArguments) {
  CBlockVMTC image(70, 5);
  const std::vector<uint8_t> bytes(100, 0x42);
  std::vector<uint8_t> back(100, 0);
  struct Case {
    int32_t x, y, count, channel;
  };
  for (const Case c : {Case{0, 0, 10, 4}, Case{0, 0, 10, -1}, Case{0, 5, 10, 0}, Case{0, -1, 10, 0},
                       Case{-1, 0, 10, 0}, Case{-40, 0, 60, 2}, Case{0, 0, -5, 1}, Case{70, 0, 5, 0},
                       Case{0, 0, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.count << "," << c.channel);
    EXPECT_EQ(image.WriteChannelRow(c.x, c.y, c.count, bytes.data(), c.channel), 0);
    EXPECT_EQ(image.ReadChannelRow(c.x, c.y, c.count, back.data(), c.channel), 0);
  }
  EXPECT_EQ(image.WriteBitRow(-8, 0, 4, bytes.data()), 0);
  EXPECT_EQ(image.WriteBitRow(0, 0, -4, bytes.data()), 0);
  EXPECT_EQ(image.AllocatedBytes(), 0);

  // Across tile borders, stopping at the right edge.
  std::vector<uint8_t> ramp(100);
  for (int32_t i = 0; i < 100; ++i) ramp[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(image.WriteChannelRow(20, 2, 100, ramp.data(), 2), 50);
  EXPECT_EQ(image.GetPixel(20, 2), 0x0000FFFFu);
  EXPECT_EQ(image.GetPixel(69, 2), 0x0031FFFFu);
  EXPECT_EQ(image.ReadChannelRow(30, 2, 5, back.data(), 2), 5);
  EXPECT_EQ(back[0], 10);
  EXPECT_EQ(back[4], 14);
  // Reading allocates the tiles it passes.
  EXPECT_EQ(image.ReadChannelRow(0, 4, 70, back.data(), 3), 70);
  EXPECT_EQ(back[69], 0);
  EXPECT_EQ(image.AllocatedTileCount(), 3);

  // Bits: x rounds down to 8, set bits black, clear bits white, alpha kept.
  CBlockVMTC bits(20, 1);
  bits.Fill(0x7F123456);
  const uint8_t row[3] = {0xA0, 0x01, 0xFF};
  EXPECT_EQ(bits.WriteBitRow(3, 0, 10, row), 3);
  EXPECT_EQ(bits.GetPixel(0, 0), 0x7F000000u);
  EXPECT_EQ(bits.GetPixel(1, 0), 0x7FFFFFFFu);
  EXPECT_EQ(bits.GetPixel(2, 0), 0x7F000000u);
  EXPECT_EQ(bits.GetPixel(15, 0), 0x7F000000u);
  EXPECT_EQ(bits.GetPixel(14, 0), 0x7FFFFFFFu);
  EXPECT_EQ(bits.GetPixel(19, 0), 0x7F000000u);
}

TEST(BlockVMTC, RenderBoxThumbnailAveragesFiveByFive) {
  CBlockVMTC layer(640, 480);
  RandomOps random(7);
  for (int32_t n = 0; n < 60; ++n)
    layer.SetBitsRect(random.Rect(640, 480, 32), 0xFFFFFFFF, random.Word());
  for (int32_t n = 0; n < 2000; ++n)
    layer.SetPixel(random.Int(0, 639), random.Int(0, 479), random.Word());
  const auto flatCopy = Flatten(layer);
  const TMTC& flat = *flatCopy;

  TMTC thumb(160, 120);
  ASSERT_TRUE(layer.RenderBoxTo(thumb, {0, 0, 160, 120}, {0, 0, 640, 480}));
  for (int32_t j = 0; j < 120; ++j)
    for (int32_t i = 0; i < 160; ++i) {
      uint32_t sum[4] = {};
      for (int32_t v = 0; v <= 4; ++v)
        for (int32_t u = 0; u <= 4; ++u) {
          const uint32_t p = flat.GetPixelClamped(4 * i + u, 4 * j + v);
          for (int32_t c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
        }
      const uint32_t want = MakeBGRA(sum[0] / 25, sum[1] / 25, sum[2] / 25, sum[3] / 25);
      ASSERT_EQ(thumb.GetPixel(i, j), want) << i << ", " << j;
    }
  // Only the destination rect is computed.
  thumb.Fill(0x01020304);
  ASSERT_TRUE(layer.RenderBoxTo(thumb, {10, 10, 5, 5}, {0, 0, 640, 480}));
  EXPECT_EQ(thumb.GetPixel(9, 10), 0x01020304u);
  EXPECT_NE(thumb.GetPixel(10, 10), 0x01020304u);
  EXPECT_FALSE(layer.RenderBoxTo(thumb, {200, 0, 5, 5}, {0, 0, 640, 480}));
  EXPECT_FALSE(layer.RenderBoxTo(thumb, {0, 0, 5, 5}, {0, 0, 0, 480}));
}

// Sources reaching past the block on any side sample its edge pixels: the
// same averages as one clamped sample at a time.
TEST(BlockVMTC, RenderBoxClampsSourcesOutsideTheBlock) {
  CBlockVMTC layer(100, 70);
  RandomOps random(11);
  for (int32_t n = 0; n < 12; ++n)
    layer.SetBitsRect(random.Rect(100, 70, 32), 0xFFFFFFFF, random.Word());
  for (int32_t n = 0; n < 900; ++n) layer.SetPixel(random.Int(0, 99), random.Int(0, 69), random.Word());
  const auto flatCopy = Flatten(layer);
  const TMTC& flat = *flatCopy;
  const TRectXYWH sources[] = {{-40, -20, 180, 130}, {30, 10, 55, 41}, {90, 60, 30, 20},
                               {-200, -200, 50, 50}, {0, 0, 100, 70}};
  TMTC thumb(13, 9);
  for (const TRectXYWH& source : sources) {
    ASSERT_TRUE(layer.RenderBoxTo(thumb, {0, 0, 13, 9}, source));
    const int64_t stepX = int64_t{source.w} * 1024 / 13, stepY = int64_t{source.h} * 1024 / 9;
    const int32_t wx = source.w / 13, wy = source.h / 9;
    for (int32_t j = 0; j < 9; ++j)
      for (int32_t i = 0; i < 13; ++i) {
        uint64_t sum[4] = {};
        for (int32_t v = 0; v <= wy; ++v)
          for (int32_t u = 0; u <= wx; ++u) {
            const uint32_t p = flat.GetPixelClamped(static_cast<int32_t>(source.x + ((stepX * i) >> 10) + u),
                                                    static_cast<int32_t>(source.y + ((stepY * j) >> 10) + v));
            for (int32_t c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
          }
        const uint64_t n = uint64_t(wx + 1) * uint64_t(wy + 1);
        const uint32_t want = MakeBGRA(static_cast<uint32_t>(sum[0] / n), static_cast<uint32_t>(sum[1] / n),
                                       static_cast<uint32_t>(sum[2] / n), static_cast<uint32_t>(sum[3] / n));
        ASSERT_EQ(thumb.GetPixel(i, j), want) << source.x << "," << source.y << ": " << i << ", " << j;
      }
  }
}

TEST(BlockVMTC, ResampleAndRotate) {
  // Four uniform quadrants halve to four uniform quadrants.
  CBlockVMTC image(64, 64);
  image.SetBitsRect({0, 0, 32, 32}, 0xFFFFFFFF, 0xFF0000FF);
  image.SetBitsRect({32, 32, 32, 32}, 0xFFFFFFFF, 0xFF00FF00);
  CBlockVMTC half(32, 32);
  ASSERT_TRUE(image.ResampleTo(half));
  EXPECT_EQ(half.GetPixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(half.GetPixel(31, 31), 0xFF00FF00u);
  EXPECT_EQ(half.GetPixel(31, 0), 0x00FFFFFFu);
  EXPECT_EQ(half.AllocatedBytes(), 32 * 32 * 4);  // one tile with mixed pixels stays

  // A quarter turn each way.
  CBlockVMTC strip(3, 2);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) strip.SetPixel(x, y, 0xFF000000u | (y * 10 + x));
  TMTC turned(2, 3);
  ASSERT_TRUE(strip.RotateToFlat(turned, true));
  EXPECT_EQ(turned.GetPixel(1, 0), 0xFF000000u);  // (0, 0) goes to (Height − 1, 0)
  EXPECT_EQ(turned.GetPixel(0, 2), 0xFF00000Cu);  // (2, 1) goes to (0, 2)
  ASSERT_TRUE(strip.RotateToFlat(turned, false));
  EXPECT_EQ(turned.GetPixel(0, 2), 0xFF000000u);  // (0, 0) goes to (0, Width − 1)
  EXPECT_EQ(turned.GetPixel(1, 0), 0xFF00000Cu);
  TMTC tooSmall(1, 3);
  EXPECT_FALSE(strip.RotateToFlat(tooSmall, true));
  CBlockVMTC tiled(10, 10);
  ASSERT_TRUE(strip.RotateToTiled({4, 4}, tiled, true));
  EXPECT_EQ(tiled.GetPixel(5, 4), 0xFF000000u);
  EXPECT_EQ(tiled.GetPixel(4, 6), 0xFF00000Cu);
}

TEST(BlockVMTC, AlphaExchangeWithGrayBuffer) {
  CBlockVMTC image(50, 40);
  image.Fill(0x80112233);
  ASSERT_TRUE(image.SetPixel(10, 10, 0x20445566));
  TGrayBuf saved;
  TRectXYWH rect{-5, 5, 30, 10};
  ASSERT_TRUE(GrayBufFromAlpha(saved, image, rect));
  EXPECT_EQ(rect, (TRectXYWH{0, 5, 25, 10}));
  EXPECT_EQ(*GrayBufPixel(saved, 10, 5), 0x20);
  EXPECT_EQ(*GrayBufPixel(saved, 0, 0), 0x80);

  // Placed at (−3, 0): buffer column 3 lands on image column 0.
  TGrayBuf ramp;
  ASSERT_TRUE(GrayBufAlloc(ramp, 6, 1));
  for (int32_t i = 0; i < 6; ++i) ramp.Data[i] = static_cast<uint8_t>(i * 10);
  ASSERT_TRUE(AlphaFromGrayBuf(ramp, image, {-3, 0, 0, 0}));
  EXPECT_EQ(image.GetPixel(0, 0), 0x1E112233u);
  EXPECT_EQ(image.GetPixel(2, 0), 0x32112233u);
  EXPECT_EQ(image.GetPixel(3, 0), 0x80112233u);

  TGrayBuf whole;
  ASSERT_TRUE(GrayBufAlloc(whole, 50, 40));
  std::fill(whole.Data, whole.Data + 50 * 40, uint8_t{0xFF});
  ASSERT_TRUE(SwapAlphaWithGrayBuf(whole, image));
  EXPECT_EQ(image.GetPixel(49, 39), 0xFF112233u);
  EXPECT_EQ(*GrayBufPixel(whole, 10, 10), 0x20);
  EXPECT_EQ(*GrayBufPixel(whole, 0, 0), 0x1E);
  TGrayBuf wrong;
  ASSERT_TRUE(GrayBufAlloc(wrong, 49, 40));
  EXPECT_FALSE(SwapAlphaWithGrayBuf(wrong, image));
}

// A few hundred random operations on a tiled image and on a flat raster
// give the same pixels; the used area stays a cover of at most four
// rectangles that never touch.
TEST(BlockVMTC, DifferentialAgainstFlatRaster) {
  constexpr int32_t W = 150, H = 97;
  RandomOps random(20240601);
  CBlockVMTC image(W, H), other(W, H);
  TMTC ref(W, H), otherRef(W, H), source(90, 70);
  ref.Fill(CBlockVMTC::DefaultColor);
  otherRef.Fill(CBlockVMTC::DefaultColor);
  source.Fill(0xFF808080);
  std::vector<int32_t> seen(12, 0);

  for (int32_t step = 0; step < 400; ++step) {
    const int32_t op = random.Int(0, 11);
    ++seen[op];
    const TRectXYWH rect = random.Rect(W, H, 32);
    // Transparent values often, so that tiles leave the used area too.
    const uint32_t value = random.Word() & (random.Chance(30) ? 0x00FFFFFFu : 0xFFFFFFFFu);
    switch (op) {
      case 0:  // fill a rect
        image.SetBitsRect(rect, 0xFFFFFFFF, value);
        ref.SetBitsRect(rect, 0xFFFFFFFF, value);
        break;
      case 1: {  // set some bits
        const uint32_t mask = random.Chance(50) ? 0xFF000000u : random.Word();
        image.SetBitsRect(rect, mask, value);
        ref.SetBitsRect(rect, mask, value);
        break;
      }
      case 2:
        image.XorRect(rect, value);
        ref.XorRect(rect, value);
        break;
      case 3: {  // copy from a flat raster
        if (random.Chance(50)) source.FillRect(random.Rect(90, 70, 16), random.Word());
        for (int32_t n = 0; n < 20; ++n)
          *PixelAddress32(source, random.Int(0, 89), random.Int(0, 69)) = random.Word();
        const TPoint at = random.Point(W, H);
        const TRectXYWH from = random.Rect(90, 70, 32);
        const int32_t opacity = random.Chance(60) ? 255 : random.Int(0, 254);
        image.CopyFromTMTCRect(source, at, from, opacity);
        source.BlendRectOnto(ref, at, from, opacity);
        break;
      }
      case 4: {  // change the other tiled image
        other.SetBitsRect(rect, 0xFFFFFFFF, value);
        otherRef.SetBitsRect(rect, 0xFFFFFFFF, value);
        const int32_t x = random.Int(0, W - 1), y = random.Int(0, H - 1);
        other.SetPixel(x, y, ~value);
        *PixelAddress32(otherRef, x, y) = ~value;
        break;
      }
      case 5: {  // copy between tiled images
        const TPoint at = random.Chance(30) ? TPoint{rect.x, rect.y} : random.Point(W, H);
        image.CopyRectFrom(other, at, rect);
        ref.CopyRectFrom(otherRef, at, rect);
        break;
      }
      case 6:
        image.FlipHorizontalRect(rect);
        ref.FlipHorizontalRect(rect);
        break;
      case 7:
        image.FlipVerticalRect(rect);
        ref.FlipVerticalRect(rect);
        break;
      case 8:
        image.Rotate180Rect(rect);
        ref.Rotate180Rect(rect);
        break;
      case 9: {
        const int32_t x = random.Int(0, W - 1), y = random.Int(0, H - 1);
        image.SetPixel(x, y, value);
        *PixelAddress32(ref, x, y) = value;
        break;
      }
      case 10: {  // whole tiles at the same place
        TRectXYWH tiles = rect;
        image.CopyBlockImageRect(other, {rect.x, rect.y}, rect);
        if (ClipXYWHToSize(tiles, ref)) {
          AlignRectToTiles(tiles);
          ref.CopyRectFrom(otherRef, {tiles.x, tiles.y}, tiles);
        }
        break;
      }
      case 11:
        image.CompactTiles();
        if (random.Chance(30)) {
          image.Fill(value);
          ref.Fill(value);
        }
        break;
    }
    ASSERT_TRUE(SamePixels(image, ref)) << "step " << step << " op " << op;
    ASSERT_TRUE(UsedAreaHolds(image)) << "step " << step << " op " << op;
  }
  for (int32_t op = 0; op < 12; ++op) EXPECT_GT(seen[op], 10) << op;
  // The flat copies never allocate more than the image has tiles.
  EXPECT_LE(image.AllocatedTileCount(), image.TileCount());
  image.CompactTiles();
  EXPECT_TRUE(SamePixels(image, ref));
}

TEST(BlockVMTC, CreateCopyHoldsTheSamePixels) {
  CBlockVMTC image(70, 70);
  image.SetBitsRect({0, 0, 32, 32}, 0xFFFFFFFF, 0xFF00FF00);
  image.SetPixel(50, 50, 0xFF123456);
  auto copy = CBlockVMTC::CreateCopy(image);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(SamePixels(*copy, *Flatten(image)));
  EXPECT_EQ(copy->UsedArea().Count, image.UsedArea().Count);
}

TEST(BlockVMTC, ACompactingCopyEndsAsACopyFollowedByCompaction) {
  // A flat raster of runs of a few colours (the uniforms among them), so
  // that whole pieces often equal their tile's Uniform; copied into compact
  // images of edge tiles at random places, the compacting copy must give
  // the pixels, the tiles with memory, the Uniforms and the used area of
  // the plain copy followed by CompactTiles.
  RandomOps random(2817);
  const uint32_t colours[] = {0x00FFFFFFu, 0xFF102030u, 0x80405060u, 0xFF102031u};
  for (int32_t round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    CBlockVMTC plain(100, 70), compacting(100, 70);
    ASSERT_TRUE(plain.IsValid() && compacting.IsValid());
    for (int32_t i = 0; i < 6; ++i) {
      const TRectXYWH r = random.Rect(100, 70, 32);
      const uint32_t c = colours[random.Int(0, 3)];
      plain.SetBitsRect(r, 0xFFFFFFFF, c);
      compacting.SetBitsRect(r, 0xFFFFFFFF, c);
    }
    plain.CompactTiles();
    compacting.CompactTiles();
    TMTC flat(90, 80);
    ASSERT_TRUE(flat.IsValid());
    flat.Fill(colours[random.Int(0, 3)]);
    for (int32_t i = 0; i < 5; ++i) flat.FillRect(random.Rect(90, 80, 32), colours[random.Int(0, 3)]);
    if (random.Chance(50)) *PixelAddress32(flat, random.Int(0, 89), random.Int(0, 79)) = 0xFF000000u;
    const TPoint point = random.Point(100, 70);
    const TRectXYWH rect = random.Rect(90, 80, 32);
    const bool plainOk = plain.CopyFromTMTCRect(flat, point, rect, 255);
    plain.CompactTiles();
    EXPECT_EQ(compacting.CopyFromTMTCRectCompact(flat, point, rect), plainOk);
    EXPECT_EQ(compacting.AllocatedTileCount(), plain.AllocatedTileCount());
    for (int32_t i = 0; i < plain.TileCount(); ++i) {
      EXPECT_EQ(compacting.TileAt(i).Allocated(), plain.TileAt(i).Allocated()) << "tile " << i;
      if (!plain.TileAt(i).Allocated()) EXPECT_EQ(compacting.TileAt(i).Uniform, plain.TileAt(i).Uniform);
    }
    for (int32_t y = 0; y < 70; ++y)
      for (int32_t x = 0; x < 100; ++x) ASSERT_EQ(compacting.GetPixel(x, y), plain.GetPixel(x, y)) << x << "," << y;
    ASSERT_EQ(compacting.UsedArea().Count, plain.UsedArea().Count);
    for (int32_t i = 0; i < plain.UsedArea().Count; ++i)
      EXPECT_EQ(compacting.UsedArea().Rects[i], plain.UsedArea().Rects[i]);
  }
}

TEST(BlockVMTC, UsedAreaRebuildMatchesTileByTileAdding) {
  // The rebuild passes over runs of tiles it knows cannot change the area;
  // the area must be the one that adding every tile in table order gives,
  // rect for rect: the dithered composite walks it piece by piece.
  struct Shape {
    int32_t width, height, marks, percentOpaqueUniform;
  };
  const Shape shapes[] = {
      {1000, 700, 3, 0},     // a few marks far apart on a large layer
      {1000, 700, 40, 0},    // many marks: the area merges into large rects
      {333, 250, 25, 30},    // edge tiles cut short, tiles of an opaque Uniform
      {64, 64, 6, 50},       // whole tiles only
      {5000, 90, 12, 10},    // a long thin layer
  };
  RandomOps random(4049);
  for (const Shape& shape : shapes) {
    for (int32_t round = 0; round < 8; ++round) {
      SCOPED_TRACE(::testing::Message() << shape.width << "x" << shape.height << " round " << round);
      CBlockVMTC image(shape.width, shape.height);
      ASSERT_TRUE(image.IsValid());
      for (int32_t i = 0; i < shape.marks; ++i) {
        const TRectXYWH r = random.Rect(shape.width, shape.height, 32);
        if (random.Chance(shape.percentOpaqueUniform)) {
          // A whole tile's Uniform with alpha, no memory.
          const TPoint at = random.Point(shape.width, shape.height);
          if (at.x >= 0 && at.y >= 0 && at.x < shape.width && at.y < shape.height)
            image.TileAt((at.y >> 5) * image.TilesAcross() + (at.x >> 5)).Uniform = 0x80000000u | random.Word();
        } else {
          image.SetBitsRect(r, 0xFFFFFFFF, 0xFF000000u | random.Word());
        }
      }
      image.UpdateUsedArea();
      const TUpdateRegion rebuilt = image.UsedArea();
      image.ResetUsedArea();
      for (int32_t i = 0; i < image.TileCount(); ++i) image.AddTileToUsedArea(image.TileAt(i));
      const TUpdateRegion& added = image.UsedArea();
      ASSERT_EQ(rebuilt.Count, added.Count);
      for (int32_t i = 0; i < added.Count; ++i) EXPECT_EQ(rebuilt.Rects[i], added.Rects[i]) << "rect " << i;
    }
  }
}
