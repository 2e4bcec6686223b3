// Merging a layer into the layer below, checked against the same steps done
// on flat copies of the two layers.
#include <gtest/gtest.h>

#include "document/layercomposite.h"
#include "document/layermngr.h"
#include "raster/blendmodes.h"
#include "raster/layerblend.h"
#include "raster/memory.h"
#include "testing/raster/fake_host.h"

using namespace kp;

namespace {

constexpr int32_t kCanvasW = 80, kCanvasH = 60;

uint32_t Pattern(int32_t x, int32_t y, uint32_t seed) {
  uint32_t v = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^ seed;
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  return v ^ (v >> 15);
}

std::unique_ptr<TMTC> Flat(const CLayerData& layer) {
  auto flat = TMTC::CreateFromSize(layer.BlockSize());
  flat->Fill(0);
  layer.DrawTo(*flat);
  return flat;
}

// Two layers on an 80 × 60 canvas. The lower block is enlarged to
// (−20, −24, 92, 76), the upper one to (0, 0, 100, 60), so that the merged
// block (−20, −24, 100, 76) is larger than either and the lower block
// reaches well beyond the upper one.
class MergeFixture {
 public:
  MergeFixture(uint32_t lowerRow, uint32_t upperRow, uint8_t lowerDensity = 150,
               uint8_t upperDensity = 180)
      : layers(24, 32) {
    layers.SetCanvasSize(kCanvasW, kCanvasH);
    EXPECT_EQ(layers.AddLayer(kCanvasW, kCanvasH, lowerRow, false, lowerDensity, 1), 0);
    EXPECT_EQ(layers.AddLayer(kCanvasW, kCanvasH, upperRow, false, upperDensity, 1), 1);
    layers.Layer(0)->Name = "下";
    layers.Layer(1)->Name = "上";
    Enlarge(0, {112, 100}, {20, 24});
    Enlarge(1, {100, 60}, {0, 0});
    // Lower: scattered pixels of every alpha, an opaque uniform tile and
    // one pixel far outside the upper block.
    CBlockVMTC& lower = *Lower().Pixels;
    for (int32_t y = 0; y < 100; y += 3)
      for (int32_t x = 0; x < 112; x += 5) lower.SetPixel(x, y, Pattern(x, y, 1));
    lower.SetBitsRect({64, 64, 32, 32}, 0xFFFFFFFF, 0xFF336699);
    lower.SetPixel(2, 3, 0xFF20A040);
    lower.CompactTiles();
    // Upper: scattered pixels, a semi-transparent uniform tile, the rest
    // transparent.
    CBlockVMTC& upper = *Upper().Pixels;
    for (int32_t y = 0; y < 60; y += 2)
      for (int32_t x = 0; x < 100; x += 3) upper.SetPixel(x, y, Pattern(x, y, 2));
    upper.SetBitsRect({64, 0, 32, 32}, 0xFFFFFFFF, 0x80C08040);
    upper.CompactTiles();
  }

  CLayerData& Lower() { return *layers.Layer(0); }
  CLayerData& Upper() { return *layers.Layer(1); }

  // The merged block as the steps on flat copies give it: the lower pixels
  // in a block of the union's size (its neutral colour around them), their
  // alpha scaled once by the lower density, then the upper pixels merged
  // in at the opacity.
  std::unique_ptr<TMTC> Expected(uint32_t flags, uint8_t opacity) {
    CLayerData& L = Lower();
    CLayerData& U = Upper();
    TRectLTRB lb, ub;
    L.BlockBounds(lb);
    U.BlockBounds(ub);
    TRectLTRB u = lb;
    UnionLTRB(u, ub);
    TRasterSize size;
    LTRBSize(u, size);
    auto result = TMTC::CreateFromSize(size);
    TMTC& e = *result;
    e.Fill(BlendRowNeutralColor(L.BlendRow()) & 0x00FFFFFF);
    auto lowerPtr = Flat(L), upperPtr = Flat(U);
    const TMTC& lowerFlat = *lowerPtr;
    const TMTC& upperFlat = *upperPtr;
    e.CopyRectFrom(lowerFlat, {lb.l - u.l, lb.t - u.t}, {0, 0, lowerFlat.Width, lowerFlat.Height});
    for (int32_t y = 0; y < e.Height; ++y)
      for (int32_t x = 0; x < e.Width; ++x) {
        uint32_t* p = PixelAddress32(e, x, y);
        *p = (*p & 0x00FFFFFF) | (uint32_t{MulTab(ChannelA(*p), L.Density)} << 24);
      }
    const TPoint place{ub.l - u.l, ub.t - u.t};
    const TRectXYWH whole{0, 0, upperFlat.Width, upperFlat.Height};
    const uint32_t mode = flags & 0xFFFF;
    if (mode == 0) {
      TMTC::CombineRectScaled(e, upperFlat, place, LayerMergeOp(U.BlendRow()), opacity, 255, whole);
    } else if (const TMergePair* pair = FindMergePair(L.BlendRow(), U.BlendRow(), mode)) {
      TMTC::CombineRectScaled(e, upperFlat, place, pair->Routine, opacity, 255, whole);
    } else {
      const TBlendOpRecord record = MergeRecordFor(L.BlendRow(), U.BlendRow(), flags);
      TMTC::CombineRectByRecord(e, upperFlat, place, record, opacity, 255, whole);
      if (BlendRowParam(L.BlendRow()).Flags & kBlendInvertAfterMerge) {
        const bool skip = (flags & kMergeFlagSkipZero) != 0;
        for (int32_t y = 0; y < whole.h; ++y)
          for (int32_t x = 0; x < whole.w; ++x)
            if (!skip || MulDiv255(ChannelA(upperFlat.GetPixel(x, y)), opacity) != 0)
              *PixelAddress32(e, place.x + x, place.y + y) ^= 0x00FFFFFF;
      }
    }
    return result;
  }

  fakes::ScopedFakeHost host;
  CLayerMngr layers;

 private:
  void Enlarge(int32_t i, const TRasterSize& size, const TPoint& offset) {
    CLayerData& layer = *layers.Layer(i);
    std::unique_ptr<CLayerData> big = layer.CreateResizedCopy(size, offset);
    ASSERT_TRUE(big);
    big->AssignAttributes(layer);
    big->SetSerialId(layer.SerialId());
    layers.ReplaceLayer(i, std::move(big));
  }
};

// Merges and compares every pixel of the merged block with the flat steps.
void ExpectMergeMatches(MergeFixture& f, uint32_t flags, uint8_t opacity) {
  const auto expectedPtr = f.Expected(flags, opacity);
  const TMTC& expected = *expectedPtr;
  const int32_t lowerSerial = f.Lower().SerialId();
  std::unique_ptr<CLayerData> oldLower;
  ASSERT_TRUE(f.layers.MergeInto(0, 1, flags, &oldLower));
  ASSERT_TRUE(oldLower);
  CLayerData& merged = *f.layers.Layer(0);
  EXPECT_EQ(merged.SerialId(), lowerSerial);
  EXPECT_EQ(merged.Density, 255);
  EXPECT_EQ(merged.Name, "下");
  EXPECT_EQ(merged.BlockSize(), (TRasterSize{120, 100}));
  EXPECT_EQ(merged.WindowX, 20);
  EXPECT_EQ(merged.WindowY, 24);
  EXPECT_EQ(f.layers.Count(), 2) << "the upper layer stays for the command to remove";
  const auto gotPtr = Flat(merged);
  const TMTC& got = *gotPtr;
  int32_t mismatches = 0;
  for (int32_t y = 0; y < got.Height; ++y)
    for (int32_t x = 0; x < got.Width; ++x)
      if (got.GetPixel(x, y) != expected.GetPixel(x, y) && ++mismatches <= 3)
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): got " << std::hex << got.GetPixel(x, y)
                      << " expected " << expected.GetPixel(x, y);
  EXPECT_EQ(mismatches, 0);
}

}  // namespace

// One fixture per blend row of the upper layer, merged in mode 0 through
// its row's merge routine, with the lower density below 255 and the lower
// block enlarged beyond the upper one. The whole lower block takes the
// lower density once: its pixels outside the upper block do not become
// more opaque.
TEST(LayerMerge, EveryUpperRowInModeZero) {
  for (uint32_t row = 0; row < kBlendModeCount; ++row) {
    SCOPED_TRACE(testing::Message() << "upper row " << row);
    MergeFixture f(3, row);
    ExpectMergeMatches(f, 0, 180);
  }
}

// Modes 1..3 over every lower row: the merge pairs where the mode has one,
// else the record built from both rows. Flags 0x30003 are what the merge
// command passes (mode 3, skip zero coverage, keep attributes).
TEST(LayerMerge, EveryLowerRowThroughPairsAndRecords) {
  for (uint32_t lower = 0; lower < kBlendModeCount; ++lower) {
    for (uint32_t upper : {0u, 3u, lower}) {
      for (uint32_t flags : {1u, 2u, 0x30003u}) {
        SCOPED_TRACE(testing::Message() << "lower " << lower << " upper " << upper << " flags "
                                        << std::hex << flags);
        MergeFixture f(lower, upper);
        ExpectMergeMatches(f, flags, 180);
      }
    }
  }
}

TEST(LayerMerge, LowerDensityAppliesToTheWholeEnlargedBlock) {
  MergeFixture f(3, 3, 128, 255);
  // Block pixel (2, 3) of the lower layer lies far from the upper block.
  EXPECT_EQ(f.Lower().Pixels->GetPixel(2, 3), 0xFF20A040u);
  ASSERT_TRUE(f.layers.MergeInto(0, 1, 0));
  const CLayerData& merged = *f.layers.Layer(0);
  EXPECT_EQ(merged.Density, 255);
  EXPECT_EQ(merged.Pixels->GetPixel(2, 3), 0x8020A040u) << "as opaque as it was shown: 128";
}

TEST(LayerMerge, LinkedUpperLayerTakesTheLowerDensity) {
  MergeFixture f(3, 0, 128, 200);
  f.Upper().SetLinkLevel(1);
  // The merged layer has level 0 (flags 0 take only name and density), so
  // the upper density is scaled by the lower one: 200 × 128 / 255 = 100.
  ExpectMergeMatches(f, 0, 100);
  EXPECT_EQ(f.layers.Layer(1)->Density, 200) << "the upper layer keeps its density";
}

TEST(LayerMerge, KeepAttributesFlag) {
  MergeFixture f(5, 3);
  CLayerData& lower = f.Lower();
  lower.Visible = 0;
  lower.ProtectAlpha = 1;
  lower.SetLinkLevel(2);
  f.Upper().SetLinkLevel(2);
  ASSERT_TRUE(f.layers.MergeInto(0, 1, kMergeKeepAttributes | 1));
  const CLayerData& merged = *f.layers.Layer(0);
  EXPECT_EQ(merged.Visible, 0);
  EXPECT_EQ(merged.ProtectAlpha, 1);
  EXPECT_EQ(merged.LinkLevel(), 2);
  EXPECT_EQ(merged.BlendRow(), TBlendRow::brOverlay);

  // Without the flag only the name and density carry over.
  MergeFixture g(5, 3);
  g.Lower().Visible = 0;
  ASSERT_TRUE(g.layers.MergeInto(0, 1, 1));
  EXPECT_EQ(g.layers.Layer(0)->Visible, 1);
}

// A mode outside 0..3 used to leave an uncomposited copy with reset
// attributes in the lower layer's place and report failure.
TEST(LayerMerge, UnknownModeChangesNothing) {
  MergeFixture f(3, 3, 90);
  CLayerData* lower = &f.Lower();
  CLayerData* upper = &f.Upper();
  EXPECT_FALSE(f.layers.MergeInto(0, 1, 4));
  EXPECT_EQ(f.layers.Layer(0), lower);
  EXPECT_EQ(f.layers.Layer(1), upper);
  EXPECT_EQ(lower->Density, 90);
  EXPECT_EQ(lower->BlockSize(), (TRasterSize{112, 100}));
}

// A compositing failure (a tile that cannot be had) used to be reported as
// success, after which the command removed the upper layer and its pixels
// were lost. Now both layers stay as they were.
TEST(LayerMerge, CompositingFailureLeavesBothLayers) {
  fakes::ScopedFakeHost host;
  CLayerMngr layers(24, 8);
  layers.SetCanvasSize(64, 64);
  ASSERT_EQ(layers.AddLayer(64, 64, 3, false, 255, 1), 0);
  ASSERT_EQ(layers.AddLayer(64, 64, 3, false, 255, 1), 1);
  layers.Layer(1)->Pixels->SetPixel(5, 5, 0xFF0000FF);
  CLayerData* lower = layers.Layer(0);
  CLayerData* upper = layers.Layer(1);
  bool merged;
  {
    ScopedMemoryLimits limits(uint64_t{4000});  // below one tile of 4096 bytes
    merged = layers.MergeInto(0, 1, 0);
  }
  EXPECT_FALSE(merged);
  EXPECT_EQ(layers.Layer(0), lower);
  EXPECT_EQ(layers.Layer(1), upper);
  EXPECT_EQ(upper->Pixels->GetPixel(5, 5), 0xFF0000FFu);
  EXPECT_FALSE(host.messages.warnings.empty()) << "the tile memory warning";
  // With memory the merge goes through.
  ASSERT_TRUE(layers.MergeInto(0, 1, 0));
  EXPECT_EQ(layers.Layer(0)->Pixels->GetPixel(5, 5), 0xFF0000FFu);
}

// A record merge into a layer that holds amounts to subtract turns the
// merged pixels back into amounts. Pixels the record did not write (outside
// the upper block, and under transparent upper pixels when zero coverage is
// skipped) keep their amounts.
TEST(LayerMerge, SubtractLayerKeepsAmountsWhereNothingWasMerged) {
  MergeFixture f(2, 3, 255, 255);
  CBlockVMTC& lower = *f.Lower().Pixels;
  lower.SetPixel(2, 3, 0xFF102030);     // canvas (−18, −21): outside the upper block
  lower.SetPixel(40, 40, 0xFF405060);   // canvas (20, 16): under a transparent upper pixel
  ASSERT_EQ(ChannelA(f.Upper().Pixels->GetPixel(20, 16)), 0u);
  ASSERT_TRUE(f.layers.MergeInto(0, 1, 0x30003));
  const CBlockVMTC& merged = *f.layers.Layer(0)->Pixels;
  EXPECT_EQ(merged.GetPixel(2, 3), 0xFF102030u);
  EXPECT_EQ(merged.GetPixel(40, 40), 0xFF405060u);
}

TEST(LayerMerge, EnlargedCopyFailureWarns) {
  MergeFixture f(3, 3);
  CLayerData* lower = &f.Lower();
  bool merged;
  {
    ScopedMemoryLimits limits(uint64_t{64});  // not even the tile table
    merged = f.layers.MergeInto(0, 1, 0);
  }
  EXPECT_FALSE(merged);
  EXPECT_EQ(f.layers.Layer(0), lower);
  ASSERT_FALSE(f.host.messages.warnings.empty());
  EXPECT_EQ(f.host.messages.warnings.back(),
            "レイヤのサイズ変更失敗により、レイヤ結合ができませんでした！");
}

TEST(LayerMerge, PairLookupTable) {
  using R = TBlendRow;
  struct Case {
    R lower, upper;
    uint32_t mode;
    int32_t entry;  // −1: no pair
  } cases[] = {
      {R::brMultiply, R::brMultiply, 1, 0},  {R::brSubtract, R::brSubtract, 1, 1},
      {R::brMultiply, R::brStandard, 1, -1}, {R::brMultiply, R::brStandard, 2, 3},
      {R::brStandard, R::brMultiply, 2, 2},  {R::brStandard, R::brStandard, 2, -1},
      {R::brStandard, R::brStandard, 3, 4},  {R::brAdd, R::brAdd, 3, 5},
      {R::brAdd, R::brAdd, 2, -1},           {R::brMultiply, R::brMultiply, 4, -1},
  };
  for (const Case& c : cases) {
    const TMergePair* pair = FindMergePair(c.lower, c.upper, c.mode);
    EXPECT_EQ(pair ? static_cast<int32_t>(pair - MergePairTable) : -1, c.entry)
        << RowIndex(c.lower) << " " << RowIndex(c.upper) << " mode " << c.mode;
  }
}

TEST(LayerComposite, NeutralFillsNamesAndRasterTypes) {
  fakes::ScopedFakeHost host;
  EXPECT_EQ(BlendRowName(TBlendRow::brStandard), "標準");
  EXPECT_EQ(BlendRowName(TBlendRow::brPinlight), "ピンライト");

  TMTC raster(4, 4);
  raster.Fill(0x80123456);
  FillRasterNeutral(raster, TBlendRow::brOverlay);
  EXPECT_EQ(raster.GetPixel(3, 3), 0x807F7F7Fu);

  CLayerData layer(0);
  ASSERT_TRUE(layer.Init(40, 40, 3));
  layer.Pixels->SetPixel(1, 1, 0xFF000000);
  ASSERT_TRUE(layer.SetBlendRow(4));
  ASSERT_TRUE(FillLayerNeutral(layer));
  EXPECT_EQ(layer.Pixels->GetPixel(1, 1), 0xFF000000u);
  EXPECT_EQ(layer.Pixels->GetPixel(39, 39), 0x00000000u);

  TMTC source(4, 4), target(4, 4);
  source.Fill(0xFF808080);
  target.Fill(0xFF402010);
  EXPECT_FALSE(CombineRasterByType(target, source, {0, 0}, 4, {0, 0, 4, 4}));
  EXPECT_EQ(target.GetPixel(0, 0), 0xFF402010u);
  EXPECT_TRUE(CombineRasterByType(target, source, {0, 0}, 0, {0, 0, 4, 4}));
  EXPECT_EQ(target.GetPixel(0, 0), 0xFF201008u);
  EXPECT_TRUE(CombineRasterByType(target, source, {1, 1}, 3, {0, 0, 4, 4}));
  EXPECT_EQ(target.GetPixel(3, 3), 0xFF808080u);
  EXPECT_EQ(target.GetPixel(0, 0), 0xFF201008u);
}

TEST(LayerComposite, OverStandardTiledAndFlatAgree) {
  MergeFixture f(3, 5, 255, 200);
  const CLayerData& upper = f.Upper();
  const auto sourcePtr = Flat(upper);
  const TMTC& source = *sourcePtr;
  for (uint32_t flags : {0u, 3u, 0x10001u}) {
    TMTC a(100, 60), b(100, 60);
    a.Fill(0x00000000);
    b.Fill(0x00000000);
    ASSERT_TRUE(CompositeOverStandard(upper, a, {0, 0}, flags, {0, 0, 100, 60}));
    ASSERT_TRUE(CompositeFlatOverStandard(b, source, upper, flags, {0, 0}, {0, 0, 100, 60}));
    for (int32_t y = 0; y < 60; ++y)
      for (int32_t x = 0; x < 100; ++x)
        ASSERT_EQ(a.GetPixel(x, y), b.GetPixel(x, y)) << x << "," << y << " flags " << flags;
  }
}

TEST(LayerComposite, LayerCompositesAndDither) {
  fakes::ScopedFakeHost host;
  CLayerData layer(0);
  ASSERT_TRUE(layer.Init(40, 40, 3));
  layer.Pixels->SetBitsRect({0, 0, 40, 40}, 0xFFFFFFFF, 0xFF0000FF);
  layer.Density = 128;
  TMTC view(40, 40);
  view.Fill(0xFFFFFFFF);
  ASSERT_TRUE(CompositeLayerAt(layer, view, 0, 0));
  EXPECT_EQ(view.GetPixel(10, 10), 0xFF7F7FFFu);
  TMTC combined(40, 40);
  combined.Fill(0xFFFFFFFF);
  ASSERT_TRUE(CombineLayerAt(layer, combined, 0, 0));
  EXPECT_EQ(combined.GetPixel(10, 10), view.GetPixel(10, 10));
  CBlockVMTC opaque(40, 40);
  ASSERT_TRUE(CombineLayerIntoBlock(layer, opaque, 0, 0));
  EXPECT_EQ(ChannelA(opaque.GetPixel(3, 3)), 255u);

  // A painted flat raster through the layer's row with dither: the same
  // generator gives the same pattern; a fresh one follows the clock.
  layer.Dither = 1;
  layer.DitherDensity = 128;
  layer.Density = 255;
  TMTC paint(40, 40);
  paint.Fill(0xFF000000);
  auto run = [&](bool fresh) {
    auto t = TMTC::CreateSize(40, 40);
    t->Fill(0xFFFFFFFF);
    CompositeLayerRaster(*t, paint, {0, 0}, fresh, layer, {0, 0, 40, 40});
    return t;
  };
  const auto pa = run(false), pb = run(false);
  host.clock.now = 12345;
  const auto pc = run(true);
  const TMTC &a = *pa, &b = *pb, &c = *pc;
  int32_t same = 0, black = 0;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      EXPECT_EQ(a.GetPixel(x, y), b.GetPixel(x, y));
      same += a.GetPixel(x, y) == c.GetPixel(x, y);
      black += a.GetPixel(x, y) == 0xFF000000u;
    }
  EXPECT_LT(same, 1600);
  EXPECT_GT(black, 500);
  EXPECT_LT(black, 1100);
}
