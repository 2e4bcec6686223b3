// The tile grid shared by both kinds of tiled image: geometry, tile lookup,
// the piece iterators, whole-tile copies, and what happens when tile memory
// cannot be had.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "block_test_support.h"
#include "raster/blockvch.h"
#include "raster/blockvmtc.h"
#include "raster/memory.h"
#include "testing/raster/fake_host.h"
#include "raster/texts.h"

using namespace kp;
using namespace kp::testing_support;

namespace {

// Per-block limit below one layer tile (4096 bytes), above a small table.
constexpr uint64_t kNoTileMemory = 4000;

}  // namespace

TEST(BlockImage, GeometryOfBothKinds) {
  CBlockVMTC edge(33, 1);
  ASSERT_TRUE(edge.IsValid());
  EXPECT_EQ(edge.TilesAcross(), 2);
  EXPECT_EQ(edge.TilesDown(), 1);
  const TBlockTile* second = edge.GetTile(1, 0);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(edge.TileVisibleRect(*second), (TRectXYWH{32, 0, 1, 1}));
  EXPECT_EQ(second->Uniform, CBlockVMTC::DefaultColor);
  // The full block also at the edge, its rows a whole tile apart.
  ASSERT_TRUE(edge.SetPixel(32, 0, 0xFF000001));
  EXPECT_EQ(edge.AllocatedBytes(), 32 * 32 * 4);
  EXPECT_EQ(CBlockVMTC::ViewOf(*second).ByteSize(), 32 * 32 * 4);
  EXPECT_EQ(CBlockVMTC::ViewOf(*second).GetPixel(31, 31), CBlockVMTC::DefaultColor);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(second->Data()) % 64, 0u) << "tile rows start on cache lines";

  // The 8-bit kind gets its own 64-pixel tiles although the shared
  // constructor runs first.
  CBlockVCH mask(100, 100);
  ASSERT_TRUE(mask.IsValid());
  EXPECT_EQ(mask.TileWidth(), 64);
  EXPECT_EQ(mask.TileShift(), 6);
  EXPECT_EQ(mask.TilesAcross(), 2);
  EXPECT_EQ(mask.TileCount(), 4);
  EXPECT_EQ(mask.TileVisibleRect(mask.TileAt(3)), (TRectXYWH{64, 64, 36, 36}));
  EXPECT_EQ(mask.TileColumn(mask.TileAt(3)), 1);
  EXPECT_EQ(mask.TileRow(mask.TileAt(3)), 1);
  ASSERT_TRUE(mask.SetPixel(99, 99, 7));
  EXPECT_EQ(mask.AllocatedBytes(), 4096);
  EXPECT_EQ(mask.GetPixel(99, 99), 7);
  EXPECT_EQ(mask.GetPixel(64, 64), 0);

  // SetSize keeps the kind's geometry and drops every tile.
  ASSERT_TRUE(mask.SetSize(130, 10));
  EXPECT_EQ(mask.TileWidth(), 64);
  EXPECT_EQ(mask.TilesAcross(), 3);
  EXPECT_EQ(mask.AllocatedBytes(), 0);
  EXPECT_EQ(mask.GetPixel(99, 9), 0);
}

TEST(BlockImage, TileLookupStaysInsideTheGrid) {
  CBlockVMTC image(100, 40);
  EXPECT_EQ(image.GetTile(-1, 0, false), nullptr);
  EXPECT_EQ(image.GetTile(image.TilesAcross(), 0, false), nullptr);
  EXPECT_EQ(image.GetTile(0, image.TilesDown(), true), nullptr);
  EXPECT_EQ(image.TileAtPixel(-1, 5, true), nullptr);
  EXPECT_EQ(image.PixelPtr(5, -1), nullptr);
  EXPECT_EQ(image.GetPixel(-3, 0), 0u);
  EXPECT_EQ(image.AllocatedBytes(), 0);

  CBlockVMTC empty(0, 0);
  EXPECT_FALSE(empty.IsValid());
  EXPECT_EQ(empty.GetTile(0, 0, true), nullptr);
  CBlockVCH flat(0, 5);
  EXPECT_FALSE(flat.IsValid());
  EXPECT_EQ(flat.TileCount(), 0);
}

TEST(BlockImage, ClearLeavesNoTileToReach) {
  CBlockVMTC image(100, 100);
  ASSERT_TRUE(image.SetPixel(50, 50, 0xFF112233));
  image.Clear();
  EXPECT_EQ(image.TilesAcross(), 0);
  EXPECT_EQ(image.TilesDown(), 0);
  // Positions that had tiles before Clear.
  EXPECT_EQ(image.GetTile(1, 1, true), nullptr);
  EXPECT_EQ(image.GetTile(0, 0, false), nullptr);
  EXPECT_EQ(image.GetPixel(50, 50), 0u);
  EXPECT_FALSE(image.SetPixel(50, 50, 1));
  EXPECT_FALSE(image.SetBitsRect({0, 0, 100, 100}, 0xFFFFFFFF, 5));
  EXPECT_EQ(image.UsedArea().Count, 0);

  CBlockVCH mask(100, 100);
  mask.Clear();
  EXPECT_EQ(mask.GetTile(1, 1, true), nullptr);
  EXPECT_EQ(mask.PixelPtr(70, 70), nullptr);
}

TEST(BlockImage, RefusesGeometryBeyondTheLimit) {
  struct Case {
    int32_t w, h;
  };
  for (const Case c : {Case{kMaxTiledImageSide + 1, 10}, Case{10, -1}, Case{INT32_MAX, INT32_MAX},
                       Case{65536, 65536}, Case{-32, 64}}) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    CBlockVMTC layer(c.w, c.h);
    EXPECT_FALSE(layer.IsValid());
    EXPECT_EQ(layer.Width(), 0);
    EXPECT_EQ(layer.TileCount(), 0);
    EXPECT_EQ(layer.GetTile(0, 0, true), nullptr);
    EXPECT_FALSE(layer.SetPixel(0, 0, 1));
    CBlockVCH mask(c.w, c.h);
    EXPECT_FALSE(mask.IsValid());
    EXPECT_EQ(mask.TileCount(), 0);
  }
  CBlockVMTC layer(64, 64);
  EXPECT_FALSE(layer.SetSize(kMaxTiledImageSide + 1, 1));
  EXPECT_EQ(layer.TileCount(), 0);
  EXPECT_TRUE(layer.SetSize(kMaxTiledImageSide, 1));
  EXPECT_EQ(layer.TilesAcross(), kMaxTiledImageSide / 32);
}

TEST(BlockImage, PiecesAreCutAtTileBorders) {
  CBlockVMTC image(100, 100);
  std::vector<TRectXYWH> pieces;
  EXPECT_TRUE(image.ForEachTilePiece({30, 30, 4, 4}, [&](TBlockTile& tile, const TRectXYWH& p) {
    const TPoint o = image.TileOrigin(tile);
    EXPECT_TRUE(p.x >= o.x && p.x + p.w <= o.x + 32 && p.y >= o.y && p.y + p.h <= o.y + 32);
    pieces.push_back(p);
  }));
  EXPECT_EQ(pieces, (std::vector<TRectXYWH>{{30, 30, 2, 2}, {32, 30, 2, 2}, {30, 32, 2, 2}, {32, 32, 2, 2}}));

  int calls = 0;
  auto count = [&](auto&&...) { ++calls; };
  EXPECT_FALSE(image.ForEachTilePiece({100, 0, 5, 5}, count));
  EXPECT_FALSE(image.ForEachTilePiece({-10, -10, 10, 50}, count));
  TMTC flat(10, 10);
  EXPECT_FALSE(image.ForEachPieceToFlat(flat, {0, 0}, {200, 0, 5, 5}, count));
  EXPECT_FALSE(image.ForEachPieceFromFlat(flat, {0, 0, 10, 10}, {-20, 0}, count));
  EXPECT_EQ(calls, 0);

  // Pairs: every piece lies inside one tile of each image.
  CBlockVMTC other(100, 100);
  pieces.clear();
  EXPECT_TRUE(image.ForEachPiecePair(other, {10, 20}, {25, 5, 40, 30},
                                     [&](TBlockTile& dst, const TBlockTile& src, TPoint at,
                                         const TRectXYWH& p) {
    EXPECT_EQ(at.x - p.x, 10 - 25);
    EXPECT_EQ(at.y - p.y, 20 - 5);
    EXPECT_EQ(other.TileColumn(src), p.x >> 5);
    EXPECT_EQ(other.TileColumn(src), (p.x + p.w - 1) >> 5);
    EXPECT_EQ(image.TileRow(dst), at.y >> 5);
    EXPECT_EQ(image.TileRow(dst), (at.y + p.h - 1) >> 5);
    pieces.push_back(p);
  }));
  int64_t area = 0;
  for (const TRectXYWH& p : pieces) area += int64_t{p.w} * p.h;
  EXPECT_EQ(area, 40 * 30);
  // Images of different tile sizes are not paired.
  CBlockVCH mask(100, 100);
  EXPECT_FALSE(image.ForEachPiecePair(mask, {0, 0}, {0, 0, 10, 10}, count));
}

TEST(BlockImage, WholeTileCopies) {
  CBlockVMTC small(40, 40), large(100, 70);
  ASSERT_TRUE(large.SetPixel(5, 5, 0xFF0000FF));
  ASSERT_TRUE(large.SetPixel(90, 60, 0xFF00FF00));
  large.SetBitsRect({32, 0, 32, 32}, 0xFFFFFFFF, 0x80FFFFFF);  // a uniform whole tile
  ASSERT_TRUE(small.CopyTilesFrom(large));
  // The common grid is 2 × 2 tiles.
  EXPECT_EQ(small.GetPixel(5, 5), 0xFF0000FFu);
  EXPECT_EQ(small.GetPixel(6, 5), CBlockVMTC::DefaultColor);
  EXPECT_EQ(small.GetPixel(33, 1), 0x80FFFFFFu);
  EXPECT_EQ(small.AllocatedTileCount(), 1);
  EXPECT_EQ(large.AllocatedTileCount(), 2);

  // A region of whole tiles: (3, 40, 2, 2) widens to the tile (0, 32, 32, 32).
  CBlockVMTC target(100, 70);
  ASSERT_TRUE(target.SetPixel(40, 40, 0xFF123456));
  CBlockVMTC source(100, 70);
  ASSERT_TRUE(source.SetPixel(1, 33, 0xFFABCDEF));
  ASSERT_TRUE(target.CopyBlockImageRect(source, {3, 40}, {3, 40, 2, 2}));
  EXPECT_EQ(target.GetPixel(1, 33), 0xFFABCDEFu);
  EXPECT_EQ(target.GetPixel(40, 40), 0xFF123456u);  // the next tile is untouched
  EXPECT_FALSE(target.CopyTilesFrom(CBlockVMTC(0, 0)));
}

TEST(BlockImage, OutOfMemoryWarnsOncePerOperationAndReportsIt) {
  fakes::ScopedFakeHost host;
  CBlockVMTC image(320, 320);  // 100 tiles
  TMTC flat(100, 100);
  flat.Fill(0xFF00FF00);
  {
    ScopedMemoryLimits limits(kNoTileMemory);
    // Every piece is partial, so each of the 100 tiles wants memory.
    EXPECT_FALSE(image.SetBitsRect({1, 1, 318, 318}, 0xFFFFFFFF, 0xFF000000));
    EXPECT_EQ(host.messages.warnings.size(), 1u);
    EXPECT_EQ(host.messages.warnings[0], Text(TextId::TileMemoryWarning));
    EXPECT_EQ(image.AllocatedBytes(), 0);
    // Whole tiles need no memory and still succeed.
    EXPECT_TRUE(image.SetBitsRect({0, 0, 64, 64}, 0xFFFFFFFF, 0xFF000000));
    EXPECT_EQ(image.GetPixel(10, 10), 0xFF000000u);
    // The next operation warns again, once.
    EXPECT_FALSE(image.XorRect({5, 5, 300, 300}, 0x00FFFFFF));
    EXPECT_EQ(host.messages.warnings.size(), 2u);
    // Pixel writes in a loop the caller brackets as one operation.
    {
      CBlockImage::TOperation operation(image);
      for (int32_t x = 0; x < 320; x += 32) EXPECT_FALSE(image.SetPixel(x + 1, 100, 1));
      EXPECT_TRUE(operation.Failed());
    }
    EXPECT_EQ(host.messages.warnings.size(), 3u);
    // A flat raster copied in reports the failure too.
    EXPECT_FALSE(image.DrawFrom(flat, 3, 3, 255));
    EXPECT_EQ(host.messages.warnings.size(), 4u);
  }
  // With memory back, the same write succeeds and warns nothing.
  EXPECT_TRUE(image.SetBitsRect({1, 1, 318, 318}, 0xFFFFFFFF, 0xFF000000));
  EXPECT_EQ(host.messages.warnings.size(), 4u);

  CBlockVCH mask(256, 256);
  ScopedMemoryLimits limits(kNoTileMemory);
  EXPECT_FALSE(mask.FillRect({1, 1, 250, 250}, 9));
  EXPECT_EQ(host.messages.warnings.size(), 5u);
  EXPECT_EQ(mask.GetPixel(10, 10), 0);
}

TEST(BlockImage, UsedBoundsOfWholeTiles) {
  CBlockVCH mask(100, 100);
  TRectLTRB r;
  EXPECT_FALSE(BlockImageUsedBounds(mask, r));
  ASSERT_TRUE(mask.FillRect({0, 0, 64, 64}, 255));
  EXPECT_EQ(mask.AllocatedBytes(), 0);
  ASSERT_TRUE(BlockImageUsedBounds(mask, r));
  EXPECT_EQ(r, (TRectLTRB{0, 0, 64, 64}));
  ASSERT_TRUE(mask.SetPixel(99, 99, 0));  // allocated, even holding 0
  ASSERT_TRUE(BlockImageUsedBounds(mask, r));
  EXPECT_EQ(r, (TRectLTRB{0, 0, 128, 128}));  // not clipped to the image
}

// A blank image reads a table shared with every blank image of its tile
// count and value. Each operation runs on a blank 200 × 100 layer (7 × 4
// tiles) beside a blank twin that must not see it; afterwards the layer
// shares a table or has its own, and holds the pixels the operation wrote.
TEST(BlockImage, BlankImagesShareATableUntilARecordChanges) {
  constexpr uint32_t D = CBlockVMTC::DefaultColor;
  struct Case {
    const char* name;
    std::function<bool(CBlockVMTC&)> op;
    bool shares;
    uint32_t at0, at1;  // the pixels (0, 0) and (150, 90) afterwards
  };
  const std::vector<Case> cases = {
      {"fill", [](CBlockVMTC& l) { l.Fill(0xFF112233); return true; }, true, 0xFF112233, 0xFF112233},
      {"alpha", [](CBlockVMTC& l) { return l.SetAlpha(0x80); }, true, 0x80FFFFFF, 0x80FFFFFF},
      {"xor all", [](CBlockVMTC& l) { return l.XorAll(0xFF0000FF); }, true, 0xFFFFFF00, 0xFFFFFF00},
      {"whole tiles of a part", [](CBlockVMTC& l) { return l.SetRGBRect({0, 0, 64, 32}, 0x00ABCDEF); },
       false, 0x00ABCDEF, D},
      {"one pixel", [](CBlockVMTC& l) { return l.SetPixel(150, 90, 0xFF010203); }, false, D, 0xFF010203},
      {"copy of a filled blank",
       [](CBlockVMTC& l) {
         CBlockVMTC source(200, 100);
         source.Fill(0x40302010);
         return l.CopyTilesFrom(source) && source.SharesTileTable();
       },
       true, 0x40302010, 0x40302010},
      {"tile copy of a blank region",
       [](CBlockVMTC& l) {
         CBlockVMTC source(64, 64);
         return l.CopyTileRectFrom(source, {32, 32}, {0, 0, 64, 64});
       },
       true, D, D},
      {"a pixel that keeps its value, compacted",
       [](CBlockVMTC& l) { return l.SetPixel(150, 90, D) && l.CompactTiles() == 1; }, true, D, D},
      {"a part painted and painted back, compacted",
       [](CBlockVMTC& l) {
         return l.SetRGBRect({0, 0, 64, 32}, 0x00ABCDEF) && l.SetRGBRect({0, 0, 64, 32}, D) &&
                l.CompactTiles() == 0;
       },
       true, D, D},
      {"two values left after compaction",
       [](CBlockVMTC& l) {
         return l.SetPixel(0, 0, 7) && l.SetBitsRect({0, 0, 32, 32}, 0xFFFFFFFF, 7) && l.CompactTiles() == 1;
       },
       false, 7, D},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBlockVMTC layer(200, 100), twin(200, 100);
    ASSERT_TRUE(layer.SharesTileTable());
    ASSERT_TRUE(twin.SharesTileTable());
    ASSERT_TRUE(c.op(layer));
    EXPECT_EQ(layer.SharesTileTable(), c.shares);
    EXPECT_EQ(layer.GetPixel(0, 0), c.at0);
    EXPECT_EQ(layer.GetPixel(150, 90), c.at1);
    EXPECT_TRUE(UsedAreaHolds(layer));
    if (c.shares) EXPECT_EQ(layer.BookkeepingBytes(), static_cast<int64_t>(sizeof(CBlockImage)));
    // The twin still reads the blank table, and its records still know
    // where they lie.
    EXPECT_TRUE(twin.SharesTileTable());
    EXPECT_EQ(twin.GetPixel(0, 0), D);
    EXPECT_EQ(twin.GetPixel(150, 90), D);
    EXPECT_EQ(twin.TileVisibleRect(*twin.GetTile(6, 3)), (TRectXYWH{192, 96, 8, 4}));
    EXPECT_TRUE(UsedAreaHolds(twin));
  }

  // The same for a mask, and a copy of a blank layer costs no table.
  CBlockVCH mask(200, 100), blank(200, 100);
  ASSERT_TRUE(mask.FillRect({0, 0, 200, 100}, 9));
  EXPECT_TRUE(mask.SharesTileTable());
  ASSERT_TRUE(mask.FillRect({0, 0, 64, 64}, 3));
  EXPECT_FALSE(mask.SharesTileTable());
  EXPECT_EQ(mask.GetPixel(10, 10), 3);
  EXPECT_EQ(mask.GetPixel(100, 10), 9);
  EXPECT_EQ(blank.GetPixel(10, 10), 0);
  EXPECT_TRUE(blank.SharesTileTable());
  CBlockVMTC layer(300, 300);
  std::unique_ptr<CBlockVMTC> copy = CBlockVMTC::CreateCopy(layer);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->SharesTileTable());
}

// A table of its own that cannot be had fails the write that wanted it, as
// a tile that cannot be had does: once warned, reported, the image and its
// twins unchanged.
TEST(BlockImage, TableThatCannotBeHadFailsTheWriteCleanly) {
  fakes::ScopedFakeHost host;
  constexpr uint32_t D = CBlockVMTC::DefaultColor;
  constexpr uint64_t kNoTableMemory = 512;  // below the 100-record table
  CBlockVMTC layer(320, 320), twin(320, 320);
  ASSERT_TRUE(layer.SharesTileTable() && twin.SharesTileTable());
  CBlockVMTC alone(640, 640);  // the only reader of its table
  ASSERT_TRUE(alone.IsValid());
  {
    ScopedMemoryLimits limits(kNoTableMemory);
    EXPECT_FALSE(layer.SetRGBRect({0, 0, 64, 64}, 0x123456));
    ASSERT_EQ(host.messages.warnings.size(), 1u);
    EXPECT_EQ(host.messages.warnings[0], Text(TextId::TileMemoryWarning));
    // A new value for the whole image needs a table of that value.
    EXPECT_FALSE(layer.SetAlpha(0x40));
    EXPECT_EQ(host.messages.warnings.size(), 2u);
    {
      CBlockImage::TOperation operation(layer);
      EXPECT_FALSE(layer.SetPixel(5, 5, 1));
      EXPECT_EQ(layer.PixelPtr(300, 300), nullptr);
      EXPECT_EQ(layer.GetTile(0, 0, false), nullptr);
      // The stand-in TileAt yields then takes no memory and changes nothing.
      TBlockTile& standIn = layer.TileAt(3);
      standIn.Uniform = 1;
      EXPECT_FALSE(layer.AllocTile(standIn));
      EXPECT_TRUE(operation.Failed());
    }
    EXPECT_EQ(host.messages.warnings.size(), 3u);
    EXPECT_TRUE(layer.SharesTileTable());
    EXPECT_EQ(layer.AllocatedBytes(), 0);
    for (const CBlockVMTC* image : {&layer, &twin}) {
      EXPECT_EQ(image->GetPixel(5, 5), D);
      EXPECT_EQ(image->GetPixel(100, 0), D);
    }
    // A blank image of a count in use needs no memory; one of a new count
    // cannot be made.
    CBlockVMTC third(320, 320);
    EXPECT_TRUE(third.IsValid());
    CBlockVMTC larger(960, 960);
    EXPECT_FALSE(larger.IsValid());
    // The only reader of a table takes it over without memory.
    EXPECT_TRUE(alone.SetRGBRect({0, 0, 32, 32}, 0x00ABCDEF));
    EXPECT_FALSE(alone.SharesTileTable());
    EXPECT_EQ(alone.GetPixel(0, 0), 0x00ABCDEFu);
    EXPECT_EQ(host.messages.warnings.size(), 3u);
  }
  // With memory back the same writes go through.
  EXPECT_TRUE(layer.SetRGBRect({0, 0, 64, 64}, 0x123456));
  EXPECT_TRUE(layer.SetPixel(5, 5, 1));
  EXPECT_EQ(layer.GetPixel(5, 5), 1u);
  EXPECT_EQ(layer.GetPixel(40, 40), 0x00123456u);
  EXPECT_EQ(twin.GetPixel(5, 5), D);
  EXPECT_EQ(host.messages.warnings.size(), 3u);
}
