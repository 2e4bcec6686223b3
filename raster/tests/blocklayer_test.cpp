// Compositing and merging of tiled layers, checked against the same steps
// on flat copies, and the blend-row lookups the layers use.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "block_test_support.h"
#include "raster/blockvmtc.h"
#include "raster/layerblend.h"
#include "raster/pixelspans.h"
#include "raster/thread_pool.h"
#include "testing/raster/fake_host.h"
#include "testing/raster/simd_levels.h"

using namespace kp;
using namespace kp::testing_support;

namespace {

// At 32-pixel tiles this is 7 columns by 5 rows, and neither side divides evenly: the last column
// shows 8 pixels and the last row 22. Partly visible tiles therefore occur at the right and bottom
// in the tests that use this size.
constexpr int32_t W = 200, H = 150;

// A layer with painted tiles, uniform tiles with alpha, and transparent
// tiles (including one allocated tile whose pixels all have alpha 0).
std::unique_ptr<CBlockVMTC> MakeLayer(uint32_t seed, int32_t pixels = 400, int32_t rects = 8) {
  // The order matters: whole tiles are set first so that they can stay uniform, then rectangles
  // and single pixels overwrite parts of them. Tests call this again with the same seed when they
  // need an identical layer, so nothing here may depend on state outside the arguments.
  auto layer = std::make_unique<CBlockVMTC>(W, H);
  RandomOps random(seed);
  for (int32_t n = 0; n < 6; ++n) {
    const int32_t x = random.Int(0, 6) * 32, y = random.Int(0, 4) * 32;
    // Or-ing in 0x20000000 keeps the alpha at 0x20 or more, so none of these tiles starts out
    // transparent.
    layer->SetBitsRect({x, y, 32, 32}, 0xFFFFFFFF, random.Word() | 0x20000000u);
  }
  for (int32_t n = 0; n < rects; ++n) {
    const TRectXYWH r{random.Int(0, W - 1), random.Int(0, H - 1), random.Int(1, 40), random.Int(1, 40)};
    layer->SetBitsRect(r, 0xFFFFFFFF, random.Word());
  }
  for (int32_t n = 0; n < pixels; ++n) layer->SetPixel(random.Int(0, W - 1), random.Int(0, H - 1), random.Word());
  // Only part of the tile at column 5, row 4 is covered, so the write needs tile memory although
  // its alpha is 0. It comes after the random writes so that they cannot paint over it.
  layer->SetBitsRect({160, 128, 30, 10}, 0xFFFFFFFF, 0x00123456);
  // Folds tiles that ended up holding a single value back into uniform ones, so the layer reaches
  // the tests with both kinds of tile.
  layer->CompactTiles();
  return layer;
}

// The same seed gives the same pixels, which is how tests get a picture and its expected twin
// without copying. Alpha is forced to 255; only the colours vary.
std::unique_ptr<TMTC> OpaqueBackground(uint32_t seed) {
  auto flat = std::make_unique<TMTC>(W, H);
  RandomOps random(seed);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) *PixelAddress32(*flat, x, y) = random.Word() | 0xFF000000u;
  return flat;
}

::testing::AssertionResult SameRaster(const TMTC& a, const TMTC& b) {
  // The loops run over the size of a, so b must be at least as large. The first difference ends
  // the comparison and is reported in hex.
  for (int32_t y = 0; y < a.Height; ++y)
    for (int32_t x = 0; x < a.Width; ++x)
      if (a.GetPixel(x, y) != b.GetPixel(x, y))
        return ::testing::AssertionFailure() << "(" << x << ", " << y << "): " << std::hex
                                             << a.GetPixel(x, y) << " vs " << b.GetPixel(x, y);
  return ::testing::AssertionSuccess();
}

// An allocated tile is not transparent here even when all its pixels have alpha 0, because only
// the record is consulted, not the pixels. The expected results rely on this: such a tile still
// counts as drawn and still uses up dither values.
bool IsTransparentTile(const TBlockTile& tile) { return !tile.Allocated() && (tile.Uniform >> 24) == 0; }

// fn(tile rect) for every tile of the layer that is not transparent.
void ForEachDrawnTile(const CBlockVMTC& layer, const std::function<void(const TRectXYWH&)>& fn) {
  // The rectangle passed on is cut to the layer, so the last tile of a 200 × 150 layer gives (192,
  // 128, 8, 22) and callers can index pixels with it directly.
  for (int32_t i = 0; i < layer.TileCount(); ++i) {
    const TBlockTile& tile = layer.TileAt(i);
    if (!IsTransparentTile(tile)) fn(layer.TileVisibleRect(tile));
  }
}

// The compositing tests run at each dispatch level (AVX2 skipped on a
// processor without it); the flat steps they are compared with run at the
// scalar level.
class BlockLayerAtLevel : public ::testing::TestWithParam<TSimdLevel> {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so level_ stays null
    // only for tests that never reach their body. Otherwise the level is held until the fixture is
    // destroyed.
    if (!SimdLevelAvailable(GetParam()))
      GTEST_SKIP() << SimdLevelName(GetParam()) << " is not available on this processor";
    level_ = std::make_unique<ScopedSimdLevel>(GetParam());
  }
  std::unique_ptr<ScopedSimdLevel> level_;
};

// Forces the scalar loops for its lifetime.
struct ScalarReference {
  // Declare it as a named local after the tiled call under test. Placed earlier, it would pull
  // that call down to the scalar loops too, and the comparison would no longer cover the level
  // being tested.
  ScopedSimdLevel level{TSimdLevel::kScalar};
};

}  // namespace

// Each TEST_P body in this suite runs once per level listed here; a level the processor lacks is
// reported as skipped rather than failed.
INSTANTIATE_TEST_SUITE_P(Levels, BlockLayerAtLevel,
                         ::testing::Values(TSimdLevel::kScalar, TSimdLevel::kSse2, TSimdLevel::kAvx2, TSimdLevel::kAvx512), kp::test::SimdLevelParamName);

TEST(LayerBlend, Lookups) {
  // The lookup yields null for a number without a mode. 0x83 finds row 3, so the top bit plays no
  // part in it: 0x83 - 0x80 = 3.
  EXPECT_EQ(BlendModeInfo(22u), nullptr);
  EXPECT_EQ(BlendModeInfo(0x7Fu), nullptr);
  ASSERT_NE(BlendModeInfo(0x83u), nullptr);
  EXPECT_EQ(BlendModeInfo(0x83u)->Row, 3);
  // A neutral colour leaves what lies below unchanged: white for multiply, since a factor of
  // 255/255 keeps the value, and 0 for add. Overlay has its neutral point at middle grey.
  EXPECT_EQ(BlendRowNeutralColor(TBlendRow::brMultiply), 0x00FFFFFFu);
  EXPECT_EQ(BlendRowNeutralColor(TBlendRow::brStandard), 0x00FFFFFFu);
  EXPECT_EQ(BlendRowNeutralColor(TBlendRow::brAdd), 0u);
  EXPECT_EQ(BlendRowNeutralColor(TBlendRow::brOverlay), 0x7F7F7Fu);

  EXPECT_EQ(BlendRowProcs(TBlendRow::brMultiply).PieceOp, MultiplyPixelOp);
  EXPECT_EQ(BlendRowProcs(TBlendRow::brSubtract).UniformOp, SubtractPixelOp);
  // Screen has no routine of its own here and gets the plain alpha blend, the same fallback that
  // CombineLayerToAndInto expects for it.
  EXPECT_EQ(BlendRowProcs(TBlendRow::brScreen).PieceOp, BlendPixelBySrcAlpha);

  // The third argument takes part in the match. Multiply with standard is missed at 1 and found at
  // 2; add with add is missed at 2 and found at 3. Pointers are compared with table entries, so
  // reordering MergePairTable breaks these checks.
  const TMergePair* pair = FindMergePair(TBlendRow::brMultiply, TBlendRow::brMultiply, 1);
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair, &MergePairTable[0]);
  EXPECT_EQ(pair->Routine, LayerMergeOp(TBlendRow::brMultiply));
  EXPECT_EQ(FindMergePair(TBlendRow::brMultiply, TBlendRow::brStandard, 1), nullptr);
  EXPECT_EQ(FindMergePair(TBlendRow::brMultiply, TBlendRow::brStandard, 2), &MergePairTable[3]);
  EXPECT_EQ(FindMergePair(TBlendRow::brAdd, TBlendRow::brAdd, 2), nullptr);
  EXPECT_EQ(FindMergePair(TBlendRow::brAdd, TBlendRow::brAdd, 3), &MergePairTable[5]);
  EXPECT_EQ(FindMergePair(TBlendRow::brStandard, TBlendRow::brStandard, 4), nullptr);
  // Each pair's routine is the merge routine of its upper row.
  for (const TMergePair& p : MergePairTable) EXPECT_EQ(p.Routine, LayerMergeOp(p.UpperRow));

  const SLayerParam& standard = BlendRowParam(TBlendRow::brStandard);
  const SLayerParam& overlay = BlendRowParam(TBlendRow::brOverlay);
  // The record mixes both rows: the larger MergeBase, the flags and SourceOp of the second row,
  // the DestOp of the first. Bit 0x10000 of the last argument adds kBlendSkipZeroCoverage, which
  // is why 0x10002 sets that flag and 2 does not.
  const TBlendOpRecord record = MergeRecordFor(TBlendRow::brStandard, TBlendRow::brOverlay, 0x10002);
  EXPECT_EQ(record.Base, std::max(standard.MergeBase, overlay.MergeBase));
  EXPECT_EQ(record.Flags, overlay.Flags | kBlendSkipZeroCoverage);
  EXPECT_EQ(record.DestOp, standard.PaintOp);
  EXPECT_EQ(record.SourceOp, overlay.PaintOp);
  EXPECT_EQ(MergeRecordFor(TBlendRow::brStandard, TBlendRow::brOverlay, 2).Flags, overlay.Flags);
}

// Standard at 60 %, multiply, and screen with dither seeded from a pinned
// clock, composited from tiles, equal the same steps on flat copies.
TEST_P(BlockLayerAtLevel, ThreeLayerStackMatchesFlatSteps) {
  fakes::ScopedFakeHost host;
  host.clock.now = 4242;
  // The top layer is sparse: its used rectangles enclose transparent tiles.
  auto bottom = MakeLayer(1), middle = MakeLayer(2), top = MakeLayer(3, 12, 2);
  // 60 % of 255 is 153, the density the flat step below must repeat.
  TLayerBlendParams standard{153, TBlendRow::brStandard};
  TLayerBlendParams multiply{255, TBlendRow::brMultiply};
  TLayerBlendParams screen{255, TBlendRow::brScreen, true, 180};
  // The layer's own seed, 99, differs from the clock's 4242 on purpose. The last composite asks
  // for a fresh seed, so if it drew from this generator instead, the picture would not match the
  // expected one.
  InitRandom(screen.Random, 99, 0, 255);
  const TRandomGen before = screen.Random;

  auto picture = OpaqueBackground(10);
  auto expected = OpaqueBackground(10);
  const TRectXYWH whole{0, 0, W, H};
  ASSERT_TRUE(bottom->CompositeLayerTo(*picture, standard, {0, 0}, whole, false));
  ASSERT_TRUE(middle->CompositeLayerTo(*picture, multiply, {0, 0}, whole, false));
  ASSERT_TRUE(top->CompositeLayerTo(*picture, screen, {0, 0}, whole, true));
  EXPECT_EQ(screen.Random.State, before.State);  // the layer's own generator is left alone

  // From here to the end of the test the scalar loops are in force; the three composites above
  // have already run at the level under test.
  ScalarReference scalar;
  Flatten(*bottom)->CombineRectOnto(*expected, {0, 0}, whole, 153,
                                    BlendRowParam(TBlendRow::brStandard).LayerOp);
  Flatten(*middle)->CombineRectOnto(*expected, {0, 0}, whole, 255,
                                    BlendRowParam(TBlendRow::brMultiply).LayerOp);
  // Kept from before the dithered step, so that the end of the test can tell pixels the dither
  // drew from those it left.
  auto beforeScreen = TMTC::CreateCopy(*expected);
  // The dither draws from one generator in the order the tiles are
  // visited: each used rectangle, its pieces row by row.
  TRandomGen clockSeeded;
  InitRandom(clockSeeded, 4242, 0, 255);
  TRandomOp dither{BlendRowParam(TBlendRow::brScreen).LayerOp, clockSeeded, 180};
  auto topFlat = Flatten(*top);
  const TUpdateRegion& used = top->UsedArea();
  ASSERT_GT(used.Count, 0);
  // Counts transparent tiles whose origin lies inside a used rectangle. Without at least one, the
  // skip in the loop below would never be exercised and the test would not show that such tiles
  // consume no random values.
  int32_t enclosed = 0;
  for (int32_t i = 0; i < top->TileCount(); ++i) {
    const TBlockTile& tile = top->TileAt(i);
    for (int32_t k = 0; k < used.Count; ++k)
      enclosed += IsTransparentTile(tile) && PointInLTRB(used.Rects[k], top->TileOrigin(tile));
  }
  EXPECT_GT(enclosed, 0);
  for (int32_t i = 0; i < used.Count; ++i) {
    const TRectLTRB& u = used.Rects[i];
    // Masking with ~31 finds the tile's start and adding 32 moves to the next border, so a start
    // off the grid gives one short step: 40 goes to 64, then to 96. The piece width is cut the
    // same way: at x = 192 with u.r = 200 it is min(224, 200) - 192 = 8.
    for (int32_t y = u.t; y < u.b; y = (y & ~31) + 32)
      for (int32_t x = u.l; x < u.r; x = (x & ~31) + 32) {
        // The skip must come before the combine. Drawing a transparent tile would change no pixel
        // but would take values from the generator and shift the dither of all pieces after it.
        if (IsTransparentTile(*top->GetTile(x >> 5, y >> 5))) continue;
        const TRectXYWH piece{x, y, std::min((x & ~31) + 32, u.r) - x, std::min((y & ~31) + 32, u.b) - y};
        topFlat->CombineRectOnto(*expected, {x, y}, piece, 255, dither);
      }
  }
  EXPECT_TRUE(SameRaster(*picture, *expected));

  // The dither drew some pixels of the screen layer and left others.
  int32_t drawn = 0, left = 0;
  ForEachDrawnTile(*top, [&](const TRectXYWH& r) {
    for (int32_t y = r.y; y < r.y + r.h; ++y)
      for (int32_t x = r.x; x < r.x + r.w; ++x) {
        // Faint pixels are left out because drawing them may barely change the picture. A drawn
        // pixel can still happen to equal the old colour and be counted as left, so the checks
        // below ask for more than 50 of each rather than exact counts.
        if ((top->GetPixel(x, y) >> 24) < 0x80) continue;
        (picture->GetPixel(x, y) == beforeScreen->GetPixel(x, y) ? left : drawn) += 1;
      }
  });
  EXPECT_GT(drawn, 50);
  EXPECT_GT(left, 50);
}

TEST(BlockLayer, CompositeSkipsWhatDrawsNothing) {
  auto layer = MakeLayer(4);
  auto picture = OpaqueBackground(5);
  auto untouched = TMTC::CreateCopy(*picture);
  // The two cases differ in their result, not in the picture: density 0 makes the call return
  // false, while a layer with an empty used area returns true after drawing nothing.
  TLayerBlendParams params{0, TBlendRow::brStandard};
  EXPECT_FALSE(layer->CompositeLayerTo(*picture, params, {0, 0}, {0, 0, W, H}, false));
  EXPECT_TRUE(SameRaster(*picture, *untouched));

  CBlockVMTC fresh(W, H);
  params.Density = 255;
  EXPECT_EQ(fresh.UsedArea().Count, 0);
  EXPECT_TRUE(fresh.CompositeLayerTo(*picture, params, {0, 0}, {0, 0, W, H}, false));
  EXPECT_TRUE(SameRaster(*picture, *untouched));
}

TEST(BlockLayer, DitherFollowsTheLayerOrTheClock) {
  fakes::ScopedFakeHost host;
  auto layer = MakeLayer(6);
  TLayerBlendParams params{255, TBlendRow::brStandard, true, 128};
  InitRandom(params.Random, 7, 0, 255);
  // Each call starts from an identical background, so two results can differ only through the
  // dither.
  auto draw = [&](bool fresh) {
    auto picture = OpaqueBackground(8);
    layer->CompositeLayerTo(*picture, params, {0, 0}, {0, 0, W, H}, fresh);
    return picture;
  };
  // Equal results show that drawing with the layer's generator does not advance it; a second draw
  // would otherwise continue the sequence and give another pattern.
  EXPECT_TRUE(SameRaster(*draw(false), *draw(false)));
  host.clock.now = 1000;
  auto first = draw(true);
  EXPECT_TRUE(SameRaster(*first, *draw(true)));
  // One step of the clock is enough to change the pattern, while two draws at the same clock value
  // agree.
  host.clock.now = 1001;
  EXPECT_FALSE(SameRaster(*first, *draw(true)));
  EXPECT_FALSE(SameRaster(*draw(false), *first));
}

// Every row, at full and partial density, over a picture of varied colours.
TEST_P(BlockLayerAtLevel, CompositeOfEveryRowClipsLikeAFlatCombine) {
  auto layer = MakeLayer(9, 3000, 20);
  auto flatLayer = Flatten(*layer);
  auto background = OpaqueBackground(19);
  for (int32_t r = 0; r < kBlendModeCount; ++r) {
    const TBlendRow row = static_cast<TBlendRow>(r);
    for (int32_t density : {255, 200}) {
      SCOPED_TRACE(testing::Message() << "row " << r << " density " << density);
      TLayerBlendParams params{density, row};
      // The point is where the corner of rect lands, so source column 5 falls on picture column
      // -13 and the first 13 columns are cut off: source column 18 is the first one visible, at
      // column 0.
      const TPoint at{-13, 9};
      const TRectXYWH rect{5, 3, 170, 140};
      auto picture = TMTC::CreateCopy(*background), expected = TMTC::CreateCopy(*background);
      ASSERT_TRUE(layer->CompositeLayerTo(*picture, params, at, rect, false));
      // Scoped to one pass of the loop, so the next composite runs at the tested level again.
      ScalarReference scalar;
      flatLayer->CombineRectOnto(*expected, at, rect, density, BlendRowParam(row).LayerOp);
      EXPECT_TRUE(SameRaster(*picture, *expected));
    }
  }
}

// A layer large enough for the thread pool, drawn at a point off the tile
// grid, gives a flat combine's bytes on 1, 2 and 7 threads.
TEST(BlockLayer, LargeCompositeGivesTheSameBytesOnAnyNumberOfThreads) {
  constexpr int32_t kW = 900, kH = 640;
  CBlockVMTC layer(kW, kH);
  RandomOps random(31);
  for (int32_t n = 0; n < 60; ++n) {
    const TRectXYWH r{random.Int(0, kW - 1), random.Int(0, kH - 1), random.Int(1, 200), random.Int(1, 120)};
    layer.SetBitsRect(r, 0xFFFFFFFF, random.Word());
  }
  for (int32_t n = 0; n < 40; ++n)
    layer.SetBitsRect({random.Int(0, 27) * 32, random.Int(0, 19) * 32, 32, 32}, 0xFFFFFFFF,
                      random.Word() | 0x20000000u);
  for (int32_t n = 0; n < 20000; ++n) layer.SetPixel(random.Int(0, kW - 1), random.Int(0, kH - 1), random.Word());
  layer.CompactTiles();
  auto flatLayer = Flatten(layer);
  auto background = std::make_unique<TMTC>(kW + 40, kH + 30);
  for (int32_t y = 0; y < background->Height; ++y)
    for (int32_t x = 0; x < background->Width; ++x) *PixelAddress32(*background, x, y) = random.Word() | 0xFF000000u;
  for (const TBlendRow row : {TBlendRow::brStandard, TBlendRow::brAdd, TBlendRow::brOverlay}) {
    SCOPED_TRACE(RowIndex(row));
    const TLayerBlendParams params{211, row};
    // The rect is 638 rows high and lands at row -5, so its top 5 rows are cut. The background is
    // larger than the layer, which leaves room for the shift of 17 columns to the right.
    const TPoint at{17, -5};
    const TRectXYWH rect{3, 1, kW - 10, kH - 2};
    auto expected = TMTC::CreateCopy(*background);
    // Computed once per row, outside the thread loop, so that all three thread counts are held to
    // the same bytes.
    flatLayer->CombineRectOnto(*expected, at, rect, 211, BlendRowParam(row).LayerOp);
    for (int32_t threads : {1, 2, 7}) {
      SCOPED_TRACE(threads);
      ScopedThreadCount count(threads);
      auto picture = TMTC::CreateCopy(*background);
      ASSERT_TRUE(layer.CompositeLayerTo(*picture, params, at, rect, false));
      EXPECT_TRUE(SameRaster(*picture, *expected));
    }
  }
}

// A layer wider than 4096 pixels, its tiles painted, uniform with alpha or
// transparent in runs, drawn from a rect off the tile grid on every side
// and over several tile rows (partial tiles at every edge): a flat
// combine's bytes at every level.
TEST_P(BlockLayerAtLevel, WideCompositeMatchesFlat) {
  constexpr int32_t kW = 4200, kH = 100;
  CBlockVMTC layer(kW, kH);
  RandomOps random(57);
  for (int32_t column = 0; column * 32 < kW; ++column)
    for (int32_t tileRow = 0; tileRow * 32 < kH; ++tileRow) {
      // Kinds change after three columns and shift by one step per tile row. In row 0, columns 0
      // to 5 are painted, 6 to 8 uniform and 9 to 11 transparent; in row 1 the uniform run already
      // starts at column 3.
      const int32_t kind = (column / 3 + tileRow) % 4;  // painted, painted, uniform, transparent
      const TRectXYWH tile{column * 32, tileRow * 32, 32, 32};
      if (kind == 2) layer.SetBitsRect(tile, 0xFFFFFFFF, random.Word() | 0x40000000u);
      if (kind > 1) continue;
      // The bounds stop at the layer's edge: the last tile row shows 4 pixels (96 to 99) and the
      // last column 8 (4192 to 4199).
      for (int32_t y = tile.y; y < std::min(kH, tile.y + 32); ++y)
        for (int32_t x = tile.x; x < std::min(kW, tile.x + 32); ++x) layer.SetPixel(x, y, random.Word());
    }
  layer.CompactTiles();
  auto flatLayer = Flatten(layer);
  auto background = std::make_unique<TMTC>(kW, kH);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) *PixelAddress32(*background, x, y) = random.Word() | 0xFF000000u;
  for (const TBlendRow row : {TBlendRow::brAdd, TBlendRow::brStandard, TBlendRow::brSubtract}) {
    SCOPED_TRACE(RowIndex(row));
    const TLayerBlendParams params{255, row};
    const TPoint at{2, 3};
    // 4180 columns remain after the trim, so the drawn width is still above 4096.
    const TRectXYWH rect{7, 5, kW - 20, kH - 9};
    auto picture = TMTC::CreateCopy(*background), expected = TMTC::CreateCopy(*background);
    ASSERT_TRUE(layer.CompositeLayerTo(*picture, params, at, rect, false));
    ScalarReference scalar;
    flatLayer->CombineRectOnto(*expected, at, rect, 255, BlendRowParam(row).LayerOp);
    EXPECT_TRUE(SameRaster(*picture, *expected));
  }
}

// The reduced composite: multiply, add and subtract by their own whole
// routine, everything else as standard; transparent uniform tiles skipped.
TEST_P(BlockLayerAtLevel, CombineLayerToAndInto) {
  auto layer = MakeLayer(11);
  auto flatLayer = Flatten(*layer);
  for (const TBlendRow row : {TBlendRow::brScreen, TBlendRow::brMultiply, TBlendRow::brAdd}) {
    SCOPED_TRACE(RowIndex(row));
    const TLayerBlendParams params{190, row};
    const PixelRoutine routine = row == TBlendRow::brScreen ? BlendPixelBySrcAlpha
                                 : row == TBlendRow::brMultiply ? MultiplyPixelOp
                                                                : AddPixelOp;
    auto picture = OpaqueBackground(12);
    auto expected = OpaqueBackground(12);
    // Here the rect comes before the point, the reverse of CompositeLayerTo.
    ASSERT_TRUE(layer->CombineLayerTo(*picture, params, {0, 0, W, H}, {0, 0}));
    {
      // The inner block ends the scalar level before CombineLayerInto below, which must run at the
      // tested level.
      ScalarReference scalar;
      ForEachDrawnTile(*layer, [&](const TRectXYWH& r) {
        flatLayer->CombineRectOnto(*expected, {r.x, r.y}, r, 190, routine);
      });
    }
    EXPECT_TRUE(SameRaster(*picture, *expected));

    // Into an opaque tiled picture: the same colours, alpha 255 where drawn.
    CBlockVMTC target(W, H);
    // An alpha of 0x80 makes it visible which tiles were drawn: those go to 255, skipped ones keep
    // 0x80. The single pixel set next gives the first tile memory, so both allocated and uniform
    // destinations are met.
    target.Fill(0x80336699);
    target.SetPixel(3, 3, 0x10FFFFFF);
    auto targetFlat = Flatten(target);
    ASSERT_TRUE(layer->CombineLayerInto(target, params, {0, 0, W, H}, {0, 0}));
    ScalarReference scalar;
    ForEachDrawnTile(*layer, [&](const TRectXYWH& r) {
      flatLayer->CombineRectOnto(*targetFlat, {r.x, r.y}, r, 190, routine);
      // Alpha becomes 255 over the whole visible tile, including places where the source pixel has
      // alpha 0, because the decision to draw is made per tile.
      targetFlat->SetAlphaRect(r, 255);
    });
    EXPECT_TRUE(SamePixels(target, *targetFlat));
    EXPECT_TRUE(UsedAreaHolds(target));
  }
  // A whole uniform tile drawn into a whole unallocated tile: no memory,
  // alpha 255 in the value.
  CBlockVMTC source(64, 64), target(64, 64);
  source.Fill(0x40FF0000);
  target.Fill(0x00000000);
  ASSERT_TRUE(source.CombineLayerInto(target, {255, TBlendRow::brStandard}, {0, 0, 64, 64}, {0, 0}));
  EXPECT_EQ(target.AllocatedBytes(), 0);
  uint32_t want = 0;
  BlendPixelBySrcAlpha(&want, 0x40FF0000, 255);
  EXPECT_EQ(target.GetPixel(10, 10), want | 0xFF000000u);
}

TEST_P(BlockLayerAtLevel, CompositeRectFromMatchesFlat) {
  auto upper = MakeLayer(13);
  auto upperFlat = Flatten(*upper);
  for (const TBlendRow row : {TBlendRow::brStandard, TBlendRow::brMultiply, TBlendRow::brHue,
                              TBlendRow::brSubtractNega}) {
    SCOPED_TRACE(RowIndex(row));
    auto lower = MakeLayer(14);
    lower->SetBitsRect({0, 0, 96, 64}, 0xFFFFFFFF, 0xFF204060);  // whole opaque tiles
    auto expected = Flatten(*lower);
    // The shift is a whole tile across but half a tile down, so a destination tile can take its
    // rows from two source tiles.
    const TPoint at{32, 16};
    const TRectXYWH rect{0, 0, 150, 120};
    ASSERT_TRUE(lower->CompositeRectFrom(*upper, {170, row}, rect, at));
    ScalarReference scalar;
    upperFlat->CombineRectOnto(*expected, at, rect, 170, BlendRowParam(row).LayerOp);
    EXPECT_TRUE(SamePixels(*lower, *expected));
    EXPECT_TRUE(UsedAreaHolds(*lower));
  }
}

// Merges into a tiled layer and onto a flat raster give the bytes of the
// flat combine routines.
TEST(BlockLayer, MergesMatchFlatCombines) {
  auto upper = MakeLayer(15);
  auto upperFlat = Flatten(*upper);
  // Cuts the layer on two sides: source columns 0 to 19 fall left of the target, and of its 150
  // rows only 126 fit below row 24.
  const TPoint at{-20, 24};
  const TRectXYWH rect{0, 0, W, H};
  for (int32_t r = 0; r < kBlendModeCount; ++r) {
    const TBlendRow row = static_cast<TBlendRow>(r);
    SCOPED_TRACE(r);
    const PixelRoutine routine = LayerMergeOp(row);
    // Rebuilt from the same seed for each row, since the merge changes it.
    auto lower = MakeLayer(16);
    auto expected = Flatten(*lower);
    ASSERT_TRUE(lower->MergeRectFrom(*upper, at, routine, 210, 128, rect));
    TMTC::CombineRectScaled(*expected, *upperFlat, at, routine, 210, 128, rect);
    EXPECT_TRUE(SamePixels(*lower, *expected));

    const TBlendOpRecord record = MergeRecordFor(TBlendRow::brMultiply, row, 0x10001);
    auto lowerByRecord = MakeLayer(16);
    auto expectedByRecord = Flatten(*lowerByRecord);
    ASSERT_TRUE(lowerByRecord->MergeRectFromByRecord(*upper, at, record, 210, 200, rect));
    TMTC::CombineRectByRecord(*expectedByRecord, *upperFlat, at, record, 210, 200, rect);
    EXPECT_TRUE(SamePixels(*lowerByRecord, *expectedByRecord));

    // Onto flat rasters: every piece, or the used area for the record form.
    auto picture = Flatten(*MakeLayer(17));
    auto flatExpected = TMTC::CreateCopy(*picture);
    ASSERT_TRUE(upper->MergeRectToFlat(*picture, at, routine, 210, 255, rect));
    TMTC::CombineRectScaled(*flatExpected, *upperFlat, at, routine, 210, 255, rect);
    EXPECT_TRUE(SameRaster(*picture, *flatExpected));

    auto pictureByRecord = Flatten(*MakeLayer(17));
    auto recordExpected = TMTC::CreateCopy(*pictureByRecord);
    ASSERT_TRUE(upper->MergeRectToFlatByRecord(*pictureByRecord, at, record, 210, 255, rect));
    const TUpdateRegion& used = upper->UsedArea();
    for (int32_t i = 0; i < used.Count; ++i) {
      TRectXYWH part;
      // The record form walks only the used rectangles, so the expected picture is built from the
      // same parts. Since rect starts at (0, 0), a part lands at its own corner plus the offset: x
      // = 32 goes to 32 - 20 = 12.
      LTRBToXYWH(used.Rects[i], part);
      TMTC::CombineRectByRecord(*recordExpected, *upperFlat, {at.x + part.x, at.y + part.y}, record,
                                210, 255, part);
    }
    EXPECT_TRUE(SameRaster(*pictureByRecord, *recordExpected));
  }
}

TEST(BlockLayer, MergingUniformTilesAllocatesNothing) {
  CBlockVMTC lower(64, 64), upper(64, 64);
  lower.Fill(0xC0FF0000);
  upper.Fill(0x800000FF);
  const PixelRoutine routine = LayerMergeOp(TBlendRow::brStandard);
  ASSERT_TRUE(lower.MergeRectFrom(upper, {0, 0}, routine, 200, 128, {0, 0, 64, 64}));
  EXPECT_EQ(lower.AllocatedBytes(), 0);
  uint32_t want = 0xC0FF0000u;
  // The destination alpha is scaled before the routine runs: 0xC0 is 192, and 192 × 128 / 255 is
  // about 96, or 0x60. The routine then blends onto that reduced alpha at opacity 200.
  want = (want & 0x00FFFFFF) | (uint32_t{MulTab(0xC0, 128)} << 24);  // 0x60
  routine(&want, 0x800000FF, 200);
  EXPECT_EQ(lower.GetPixel(40, 40), want);

  // At opacity 0 nothing changes, whether the destination tile has memory
  // or not (the alpha of a whole uniform tile is not scaled either).
  CBlockVMTC mixed(64, 64);
  mixed.Fill(0xC0FF0000);
  // Writes the value the pixel already has. It changes no colour but gives tile (1, 1) memory, so
  // the layer holds an allocated and a uniform tile of the same content.
  mixed.SetPixel(40, 40, 0xC0FF0000);
  EXPECT_TRUE(mixed.GetTile(1, 1)->Allocated());
  mixed.MergeRectFrom(upper, {0, 0}, routine, 0, 128, {0, 0, 64, 64});
  EXPECT_EQ(mixed.GetPixel(40, 40), 0xC0FF0000u);
  EXPECT_EQ(mixed.GetPixel(5, 5), 0xC0FF0000u);
  // With 0 as the last argument the record gets no kBlendSkipZeroCoverage from it, so the
  // unchanged pixel below does not rest on that flag being added.
  TBlendOpRecord record = MergeRecordFor(TBlendRow::brStandard, TBlendRow::brScreen, 0);
  mixed.MergeRectFromByRecord(upper, {0, 0}, record, 0, 128, {0, 0, 64, 64});
  EXPECT_EQ(mixed.GetPixel(5, 5), 0xC0FF0000u);
}

TEST(BlockLayer, CompositingSkipsTilesThatCannotBeHad) {
  fakes::ScopedFakeHost host;
  auto upper = MakeLayer(18);
  CBlockVMTC lower(W, H);
  // 4000 bytes is less than one 32 × 32 × 4 = 4096-byte tile. The limit starts only after both
  // layers exist, because upper needs memory for its painted tiles.
  ScopedMemoryLimits limits(4000);
  // The offset of 3 pixels makes every piece smaller than a destination tile, so none can be
  // stored as a uniform value and each one drawn needs memory. The failures share one warning, and
  // the used area must still satisfy its rules afterwards.
  EXPECT_FALSE(lower.CompositeRectFrom(*upper, {255, TBlendRow::brStandard}, {0, 0, W, H}, {3, 3}));
  EXPECT_EQ(host.messages.warnings.size(), 1u);
  EXPECT_EQ(lower.AllocatedBytes(), 0);
  EXPECT_TRUE(UsedAreaHolds(lower));
}
