// Sparse rasters: tiles made only where they are asked for, with what the
// source gives, given up whole; the channel's pages read 0 until written.
#include "raster/sparse_raster.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "raster/address_check.h"
#include "raster/blockvch.h"
#include "raster/memory.h"

namespace kp {
namespace {

constexpr int32_t kW = TSparseMTC::kTileWidth, kH = TSparseMTC::kTileRows;

// A source that gives every pixel its position, and counts the tiles it
// made.
class PositionSource : public ISparseSource {
 public:
  void MakeRect(TMTC& pixels, const TRectXYWH& rect) override {
    made.push_back(rect);
    for (int32_t y = rect.y; y < rect.y + rect.h; ++y)
      for (int32_t x = rect.x; x < rect.x + rect.w; ++x) *PixelAddress32(pixels, x, y) = Value(x, y);
  }
  static uint32_t Value(int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x) << 12 | uint32_t(y); }
  std::vector<TRectXYWH> made;
};

// The tiles made, as (column, row).
std::set<std::pair<int32_t, int32_t>> MadeTiles(const TSparseMTC& image) {
  std::set<std::pair<int32_t, int32_t>> tiles;
  for (int32_t row = 0; row < image.TileRowCount(); ++row)
    for (int32_t column = 0; column < image.TileColumns(); ++column)
      if (image.Holds({column * kW, row * kH, 1, 1})) tiles.insert({column, row});
  return tiles;
}

// A picture of three columns and three rows of tiles, the last of each cut
// short.
constexpr int32_t kWidth = 2 * kW + 100, kHeight = 2 * kH + 7;

TEST(SparseRaster, TouchMakesTheTilesARectMeetsFromTheSource) {
  struct Row {
    const char* name;
    TRectXYWH rect;
    bool overwrite;
    std::set<std::pair<int32_t, int32_t>> tiles;  // made afterwards
    int32_t fromSource;                           // of them, filled by the source
  };
  const Row rows[] = {
      {"one pixel", {5, 5, 1, 1}, false, {{0, 0}}, 1},
      {"across a column border", {kW - 2, 3, 4, 2}, false, {{0, 0}, {1, 0}}, 2},
      {"across a row border", {10, kH - 1, 2, 2}, false, {{0, 0}, {0, 1}}, 2},
      {"the short corner tile", {kWidth - 1, kHeight - 1, 5, 5}, false, {{2, 2}}, 1},
      {"clipped away", {-10, -10, 5, 5}, false, {}, 0},
      {"a whole tile overwritten", {0, 0, kW, kH}, true, {{0, 0}}, 0},
      {"a tile and a part overwritten", {0, kH, kW + 1, kH}, true, {{0, 1}, {1, 1}}, 1},
      {"the short tile overwritten whole", {2 * kW, 2 * kH, 200, 200}, true, {{2, 2}}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TSparseMTC image;
    PositionSource source;
    ASSERT_TRUE(image.Resize(kWidth, kHeight));
    image.SetSource(&source);
    EXPECT_EQ(image.HeldTiles(), 0);
    EXPECT_EQ(image.Stride() % 1024, 0) << "rows start on pages";
    if (row.overwrite)
      image.TouchToOverwrite(row.rect);
    else
      image.Touch(row.rect);
    EXPECT_EQ(MadeTiles(image), row.tiles);
    EXPECT_EQ(static_cast<int32_t>(source.made.size()), row.fromSource);
    EXPECT_EQ(image.HeldTiles(), static_cast<int32_t>(row.tiles.size()));
    // A tile made by the source holds its pixels; asking again makes nothing.
    for (const TRectXYWH& tile : source.made) {
      EXPECT_EQ(image.GetPixel(tile.x, tile.y), PositionSource::Value(tile.x, tile.y));
      const int32_t right = tile.x + tile.w - 1, bottom = tile.y + tile.h - 1;
      EXPECT_EQ(image.GetPixel(right, bottom), PositionSource::Value(right, bottom));
    }
    const size_t count = source.made.size();
    image.Touch(row.rect);
    EXPECT_EQ(source.made.size(), count);
    // Everything asked for now: the rest come from the source.
    image.Touch({0, 0, kWidth, kHeight});
    EXPECT_EQ(image.HeldTiles(), 9);
    EXPECT_EQ(image.HeldBytes(), int64_t{kWidth} * kHeight * 4);
  }
}

TEST(SparseRaster, ForgettingGivesUpOnlyWholeTilesAndTheyAreMadeAfresh) {
  TSparseMTC image;
  PositionSource source;
  ASSERT_TRUE(image.Resize(kWidth, kHeight));
  image.SetSource(&source);
  image.Touch({0, 0, kWidth, kHeight});
  image.FillRect({0, 0, kWidth, kHeight}, 0xFF123456u);
  // Tiles (0, 0) and (1, 0) whole; (2, 0) only in part; a row across: (*, 2).
  image.ForgetRect({0, 0, 2 * kW, kH});
  image.ForgetRect({0, 2 * kH - 1, kWidth, kH + 8});
  EXPECT_FALSE(image.Holds({0, 0, 1, 1}));
  EXPECT_FALSE(image.Holds({kW, 0, 1, 1}));
  EXPECT_TRUE(image.Holds({2 * kW, 0, 1, 1}));
  EXPECT_TRUE(image.Holds({0, kH, kWidth, kH}));
  EXPECT_FALSE(image.Holds({0, 2 * kH, 1, 1}));
  EXPECT_EQ(image.HeldTiles(), 4);
  // The pieces held along a row run together.
  std::vector<TRectXYWH> pieces;
  image.ForEachHeldPiece({0, 0, kWidth, kHeight}, [&](const TRectXYWH& r) { pieces.push_back(r); });
  const std::vector<TRectXYWH> expected{{2 * kW, 0, 100, kH}, {0, kH, kWidth, kH}};
  EXPECT_EQ(pieces, expected);
  if (addresscheck::kOn) {
    EXPECT_TRUE(addresscheck::Marked(PixelAddress32(image, 10, 10))) << "a tile given back is out of bounds";
    EXPECT_FALSE(addresscheck::Marked(PixelAddress32(image, 10, kH + 1)));
  }
  // Made again from the source, the rest as written.
  image.Touch({10, 10, 1, 1});
  EXPECT_EQ(image.GetPixel(10, 10), PositionSource::Value(10, 10));
  EXPECT_EQ(image.GetPixel(2 * kW + 5, 5), 0xFF123456u);
  // Tiles given up keep their memory for the next time they are made; the
  // release gives it back.
  image.ForgetAll();
  EXPECT_EQ(image.HeldTiles(), 0);
  EXPECT_EQ(image.HeldBytes(), int64_t{kWidth} * kHeight * 4);
  image.Touch({0, 0, kW, kH});
  EXPECT_EQ(image.GetPixel(kW - 1, kH - 1), PositionSource::Value(kW - 1, kH - 1));
  image.Release();
  EXPECT_EQ(image.HeldBytes(), 0);
}

TEST(SparseRaster, AViewMakesItsOwnersTiles) {
  TSparseMTC image, view;
  PositionSource source;
  ASSERT_TRUE(image.Resize(kWidth, kHeight));
  image.SetSource(&source);
  view.AttachSparseView(image, 50, 40);
  EXPECT_EQ(view.Width, 50);
  EXPECT_EQ(view.Height, 40);
  view.Touch({40, 30, 100, 100});  // clipped to the view
  EXPECT_EQ(MadeTiles(image), (std::set<std::pair<int32_t, int32_t>>{{0, 0}, {0, 1}}));
  EXPECT_EQ(view.GetPixel(45, 35), PositionSource::Value(45, 35));
}

TEST(SparseRaster, TheWholeSizeIsChargedAndRefusedAsAFlatRasterWouldBe) {
  const uint64_t before = MemoryInUse();
  {
    TSparseMTC image;
    TSparseChannel channel;
    ASSERT_TRUE(image.Resize(3000, 2000));
    ASSERT_TRUE(channel.Resize(3000, 2000));
    // The pixels of both, and their tables of rows.
    EXPECT_EQ(MemoryInUse() - before, uint64_t{3000} * 2000 * 5 + 2 * 2000 * sizeof(TRowOffset));
    EXPECT_EQ(image.HeldBytes(), 0);
  }
  EXPECT_EQ(MemoryInUse(), before);
  ScopedMemoryLimits limits(uint64_t{1} << 20);
  TSparseMTC image;
  TSparseChannel channel;
  EXPECT_FALSE(image.Resize(1000, 1000));
  EXPECT_FALSE(image.IsValid());
  EXPECT_FALSE(channel.Resize(2000, 1000));
  EXPECT_FALSE(channel.IsValid());
  EXPECT_TRUE(image.Resize(500, 500));
  EXPECT_EQ(MemoryInUse(), before + uint64_t{500} * 500 * 4 + 500 * sizeof(TRowOffset));
}

// A mask made from a large channel where a little was written reads only
// around the pages written: the rest of the channel stays without memory,
// and the mask holds what the channel held.
TEST(SparseRaster, AMaskMadeFromTheChannelReadsOnlyItsWrittenPages) {
  TSparseChannel channel;
  ASSERT_TRUE(channel.Resize(5000, 3000));
  channel.FillRect({1000, 2000, 70, 40}, 200);
  channel.FillRect({4990, 0, 10, 3}, 9);
  CBlockVCH mask(5000, 3000);
  ASSERT_TRUE(mask.CopyFromChannel(channel, {0, 0, 5000, 3000}, {0, 0}));
  // The mask's tiles where something was written are read whole: their
  // rows, not the channel.
  EXPECT_LT(channel.HeldBytes(), int64_t{5000} * 3000 / 20);
  for (const auto& [x, y, value] : std::vector<std::tuple<int32_t, int32_t, int32_t>>{
           {1000, 2000, 200}, {1069, 2039, 200}, {1070, 2039, 0}, {4999, 2, 9}, {4999, 3, 0}, {0, 0, 0}})
    EXPECT_EQ(mask.GetPixel(x, y), value) << x << "," << y;
}

TEST(SparseRaster, TheChannelReadsZeroUntilWrittenAndZeroGivesItBack) {
  TSparseChannel channel;
  ASSERT_TRUE(channel.Resize(5000, 3000));
  TRectLTRB bounds;
  EXPECT_FALSE(channel.GetContentBounds(bounds));
  EXPECT_FALSE(channel.AnyNonZero({0, 0, 5000, 3000}));
  channel.FillRect({100, 200, 30, 10}, 7);
  EXPECT_EQ(channel.GetPixel(110, 205), 7);
  EXPECT_TRUE(channel.AnyNonZero({120, 190, 100, 100}));
  EXPECT_FALSE(channel.AnyNonZero({131, 190, 100, 100}));
  ASSERT_TRUE(channel.GetContentBounds(bounds));
  EXPECT_EQ(bounds, (TRectLTRB{100, 200, 130, 210}));
  EXPECT_LT(channel.HeldBytes(), int64_t{5000} * 3000 / 100);
  channel.Zero();
  EXPECT_EQ(channel.GetPixel(110, 205), 0);
  EXPECT_FALSE(channel.GetContentBounds(bounds));
}

}  // namespace
}  // namespace kp
