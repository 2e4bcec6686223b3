// The 8-bit tiled channel of masks and selections.
#include <gtest/gtest.h>

#include <vector>

#include "block_test_support.h"
#include "raster/blockvch.h"
#include "raster/blockvmtc.h"

using namespace kp;
using namespace kp::testing_support;

// Checks that an 8-bit channel stored as 64 × 64 tiles behaves like a plain byte image while
// taking pixel memory only where it has to. A tile is either one Uniform value or an allocated
// block, so the tests compare pixels and also count allocated tiles or bytes. The first tests use
// small channels with results worked out by hand, covering fills, combining, bounds, morphology,
// layer conversion and row transfers. The last one applies the same random edits to a tiled
// channel and a flat TChannel and compares them after each step.
TEST(BlockVCH, NewChannelAndWholeTileChanges) {
  CBlockVCH mask(100, 100);
  ASSERT_TRUE(mask.IsValid());
  EXPECT_EQ(mask.TileCount(), 4);
  TRectLTRB r;
  EXPECT_FALSE(BlockImageUsedBounds(mask, r));
  EXPECT_FALSE(mask.GetContentBounds(r));

  // The rect is exactly tile (0, 0), so only its Uniform changes and no pixel memory is taken.
  ASSERT_TRUE(mask.FillRect({0, 0, 64, 64}, 255));
  EXPECT_EQ(mask.AllocatedBytes(), 0);
  EXPECT_EQ(mask.GetTile(0, 0)->Uniform, 255u);
  ASSERT_TRUE(mask.GetContentBounds(r));
  EXPECT_EQ(r, (TRectLTRB{0, 0, 64, 64}));

  CBlockVCH fresh(100, 100);
  ASSERT_TRUE(fresh.XorAll(255));
  EXPECT_EQ(fresh.AllocatedBytes(), 0);
  for (int32_t i = 0; i < fresh.TileCount(); ++i) EXPECT_EQ(fresh.TileAt(i).Uniform, 255u);
  // A partial piece allocates its tile and keeps the rest of it.
  ASSERT_TRUE(fresh.XorRect({10, 10, 5, 5}, 0x0F));
  EXPECT_EQ(fresh.AllocatedTileCount(), 1);
  // 0xFF ^ 0x0F = 0xF0 inside the piece. Its neighbour at x = 9 shares the tile and must still
  // read the 0xFF the tile was filled with on allocation.
  EXPECT_EQ(fresh.GetPixel(10, 10), 0xF0);
  EXPECT_EQ(fresh.GetPixel(9, 10), 0xFF);

  // The kept rect covers the whole channel, so there is nothing to fill and the call reports
  // false.
  EXPECT_FALSE(fresh.FillOutsideRect({0, 0, 100, 100}, 0));
  // Position and size keep x 10 to 39 and y 20 to 59. The checks sit on both sides of that border:
  // (9, 30) and (20, 60) are just outside, (10, 30) and (39, 59) are the outermost kept pixels.
  ASSERT_TRUE(fresh.FillOutsideXYWH({10, 20, 30, 40}, 0));
  EXPECT_EQ(fresh.GetPixel(9, 30), 0);
  EXPECT_EQ(fresh.GetPixel(10, 30), 0xFF);
  EXPECT_EQ(fresh.GetPixel(20, 60), 0);
  EXPECT_EQ(fresh.GetPixel(39, 59), 0xFF);
}

TEST(BlockVCH, CombiningUniformTiles) {
  CBlockVCH target(128, 100), source(128, 100);
  target.FillRect({0, 0, 128, 100}, 200);
  source.FillRect({0, 0, 128, 100}, 100);
  // Whole unallocated destination tiles: the routine runs on the values.
  ASSERT_TRUE(target.CombineFrom(source, {0, 0}, MultiplyByteOp, {0, 0, 128, 64}));
  EXPECT_EQ(target.AllocatedBytes(), 0);
  EXPECT_EQ(target.GetPixel(100, 10), MulTab(200, 100));
  // The lower tiles have only 100 − 64 = 36 visible rows, so a height of 36 counts as whole tiles
  // and still allocates nothing. The maximum of 200 and 100 leaves 200.
  ASSERT_TRUE(target.CombineFrom(source, {0, 64}, MaxByteOp, {0, 64, 128, 36}));
  EXPECT_EQ(target.AllocatedBytes(), 0);
  EXPECT_EQ(target.GetPixel(0, 99), 200);
  // A partial piece allocates the destination and applies the value there.
  ASSERT_TRUE(target.CombineFrom(source, {10, 10}, SetByteOp, {0, 0, 5, 5}));
  EXPECT_EQ(target.AllocatedTileCount(), 1);
  EXPECT_EQ(target.GetPixel(10, 10), 100);
  // The piece covers x 10 to 14, so x = 15 is the first pixel that must keep the earlier product.
  EXPECT_EQ(target.GetPixel(15, 10), MulTab(200, 100));
}

TEST(BlockVCH, ContentBounds) {
  CBlockVCH mask(200, 150);
  ASSERT_TRUE(mask.SetPixel(70, 5, 1));
  TRectLTRB r;
  ASSERT_TRUE(mask.GetContentBounds(r));
  // Right and bottom are exclusive: a single pixel at (70, 5) gives 71 and 6.
  EXPECT_EQ(r, (TRectLTRB{70, 5, 71, 6}));
  ASSERT_TRUE(mask.SetPixel(3, 140, 9));
  ASSERT_TRUE(mask.GetContentBounds(r));
  // The union of both pixels: left 3 and bottom 141 come from the new one, top 5 and right 71 from
  // the first.
  EXPECT_EQ(r, (TRectLTRB{3, 5, 71, 141}));
  // An allocated tile holding only zeros adds nothing; a uniform edge tile
  // adds its visible part.
  ASSERT_TRUE(mask.SetPixel(150, 10, 0));
  mask.FillRect({128, 128, 72, 22}, 4);
  ASSERT_TRUE(mask.GetContentBounds(r));
  EXPECT_EQ(r, (TRectLTRB{3, 5, 200, 150}));
}

TEST(BlockVCH, MorphologyByOnePixel) {
  CBlockVCH source(100, 100), grown(100, 100);
  ASSERT_TRUE(source.SetPixel(50, 50, 255));
  ASSERT_TRUE(grown.DilateUsedFrom(source));
  TRectLTRB r;
  ASSERT_TRUE(grown.GetContentBounds(r));
  EXPECT_EQ(r, (TRectLTRB{49, 49, 52, 52}));

  CBlockVCH block(100, 100), shrunk(100, 100);
  ASSERT_TRUE(block.FillRect({20, 20, 3, 3}, 255));
  // The 77 marks pixels that the erosion never writes.
  shrunk.FillRect({0, 0, 100, 100}, 77);
  ASSERT_TRUE(shrunk.ErodeFrom(block));
  // Only the centre of the 3 × 3 block has nine neighbours of 255. (20, 21) touches the zeros at x
  // = 19, so the minimum there is 0.
  EXPECT_EQ(shrunk.GetPixel(21, 21), 255);
  EXPECT_EQ(shrunk.GetPixel(20, 21), 0);
  // Only the used bounds of the source (its first tile) were written.
  EXPECT_EQ(shrunk.GetPixel(70, 70), 77);

  CBlockVCH empty(10, 10), target(10, 10);
  // A source without content has no used bounds to work on, so both operations return false.
  EXPECT_FALSE(target.DilateUsedFrom(empty));
  EXPECT_FALSE(target.ErodeFrom(empty));
  // At the edge the pixels repeat: a full first row stays full.
  CBlockVCH edge(10, 10), eroded(10, 10);
  edge.FillRect({0, 0, 10, 1}, 200);
  ASSERT_TRUE(eroded.DilateGrownFrom(edge));
  // Row 1 has row 0 among its neighbours and takes its 200; row 2 sees only rows 1 to 3, which are
  // all 0.
  EXPECT_EQ(eroded.GetPixel(0, 1), 200);
  EXPECT_EQ(eroded.GetPixel(0, 2), 0);
}

TEST(BlockVCH, FromLayerLumaAndAlpha) {
  CBlockVMTC layer(100, 40);
  layer.SetPixel(0, 0, 0xFFFFFFFF);
  layer.SetPixel(1, 0, 0x00FFFFFF);
  layer.SetPixel(2, 0, 0x80FF0000);
  CBlockVCH mask(70, 70);
  ASSERT_TRUE(mask.FromLayerLuma(layer, false));
  EXPECT_EQ(mask.GetPixel(0, 0), 255);
  EXPECT_EQ(mask.GetPixel(1, 0), 0);
  // Pure red has a luma of 76, which is then scaled by the pixel's alpha.
  EXPECT_EQ(mask.GetPixel(2, 0), MulTab(76, 0x80));
  EXPECT_EQ(mask.GetPixel(69, 39), 0);  // a transparent default pixel
  EXPECT_EQ(mask.GetPixel(69, 40), 0);  // outside the common area: not written
  ASSERT_TRUE(mask.FromLayerLuma(layer, true));
  EXPECT_EQ(mask.GetPixel(0, 0), 0);
  EXPECT_EQ(mask.GetPixel(1, 0), 0);
  ASSERT_TRUE(mask.FromLayerAlpha(layer));
  EXPECT_EQ(mask.GetPixel(2, 0), 0x80);
  // The layer was read through PixelPtr: its tiles of the common area are
  // allocated.
  EXPECT_EQ(layer.AllocatedTileCount(), 3 * 2);
}

TEST(BlockVCH, RowsAndConversions) {
  CBlockVCH mask(100, 3);
  std::vector<uint8_t> ramp(200), back(200, 0xEE);
  for (int32_t i = 0; i < 200; ++i) ramp[i] = static_cast<uint8_t>(i);
  struct Case {
    int32_t x, y, count;
  };
  // Each case must be refused outright. {-64, 0, 100} would reach visible columns, yet a negative
  // x is not clipped to them, and the zero byte count below shows that a refused call allocates
  // nothing.
  for (const Case c : {Case{-1, 0, 10}, Case{-64, 0, 100}, Case{0, 0, -1}, Case{0, 3, 10},
                       Case{0, -1, 10}, Case{100, 0, 1}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.count);
    EXPECT_EQ(mask.WriteRow(c.x, c.y, c.count, ramp.data()), 0);
    EXPECT_EQ(mask.ReadRow(c.x, c.y, c.count, back.data()), 0);
  }
  EXPECT_EQ(mask.AllocatedBytes(), 0);
  // Only 100 − 30 = 70 of the 200 bytes fit, so the last column receives ramp[69].
  EXPECT_EQ(mask.WriteRow(30, 1, 200, ramp.data()), 70);
  EXPECT_EQ(mask.GetPixel(30, 1), 0);
  EXPECT_EQ(mask.GetPixel(99, 1), 69);
  EXPECT_EQ(mask.ReadRow(60, 1, 10, back.data()), 10);
  // Index 4 is x = 64, the first column of the second tile, so the read crosses a tile border: 64
  // − 30 = 34.
  EXPECT_EQ(back[4], 34);
  EXPECT_EQ(mask.ReadRow(0, 2, 100, back.data()), 100);
  // The buffer began as 0xEE, so a 0 here proves that the unwritten row was really copied out.
  EXPECT_EQ(back[99], 0);

  // Tiles to flat: uniform 0 left alone with skipZero.
  CBlockVCH zeros(10, 10);
  zeros.SetPixel(2, 2, 9);
  TChannel flat(10, 10);
  flat.Fill(5);
  ASSERT_TRUE(zeros.CopyAllToChannel(flat, 0, 0, true));
  EXPECT_EQ(flat.GetPixel(2, 2), 9);
  EXPECT_EQ(flat.GetPixel(3, 2), 0);  // allocated tile: copied
  CBlockVCH wide(130, 10);
  flat.Fill(5);
  // The source piece lies in the second tile, which is uniform 0, so skipZero leaves the 5s in
  // place.
  ASSERT_TRUE(wide.CopyToChannel(flat, {0, 0}, true, {64, 0, 10, 10}));
  EXPECT_EQ(flat.GetPixel(0, 0), 5);

  // Gray render: v × 0x010101 with alpha 0.
  CBlockVCH gray(8, 8);
  gray.FillRect({0, 0, 8, 8}, 0x40);
  TMTC out(4, 4);
  ASSERT_TRUE(gray.RenderGrayTo(out, {0, 0, 4, 4}, {0, 0, 8, 8}));
  EXPECT_EQ(out.GetPixel(0, 0), 0x00404040u);
  // Samples outside the channel are 0: column 2 takes x = 6, 7, 8 (three
  // rows each), column 3 only x beyond the edge.
  ASSERT_TRUE(gray.RenderGrayTo(out, {0, 0, 4, 4}, {2, 0, 8, 8}));
  // Halving takes 3 × 3 samples per output pixel. Six of the nine are inside, so 64 × 6 / 9 = 42
  // after truncation.
  EXPECT_EQ(out.GetPixel(2, 0), (0x40u * 6 / 9) * 0x010101u);
  EXPECT_EQ(out.GetPixel(3, 0), 0u);

  // Resample halves a two-value channel; compaction leaves uniform tiles.
  CBlockVCH big(128, 128), small(64, 64);
  big.FillRect({0, 0, 64, 128}, 200);
  ASSERT_TRUE(big.ResampleTo(small));
  EXPECT_EQ(small.GetPixel(0, 0), 200);
  EXPECT_EQ(small.GetPixel(63, 0), 0);
  EXPECT_EQ(small.GetPixel(31, 63), 200);
}

// A few hundred random operations on a tiled channel and on a flat one give
// the same bytes.
TEST(BlockVCH, DifferentialAgainstFlatChannel) {
  // Neither size is a multiple of 64, so the 3 × 3 tiles include edge tiles only 42 wide or 11
  // high.
  constexpr int32_t W = 170, H = 139;
  RandomOps random(4242);
  CBlockVCH mask(W, H), other(W, H);
  TChannel ref(W, H), otherRef(W, H), source(90, 80);
  ref.Fill(0);
  otherRef.Fill(0);
  source.Fill(0x33);
  // Half of the draws come from a short list dominated by 0 and 255, so that tiles often become
  // uniform again.
  auto pickByte = [&] {
    static const uint8_t common[] = {0, 255, 0, 255, 128};
    return random.Chance(50) ? common[random.Int(0, 4)] : static_cast<uint8_t>(random.Int(0, 255));
  };
  // Reference morphology: each pixel of the area from the 3 × 3 neighbours.
  auto morph = [&](const TChannel& from, TRectLTRB area, bool dilate) {
    // Reading from a copy keeps pixels already written from feeding into their neighbours, which
    // matters when the channel is grown in place.
    auto copy = TChannel::CreateCopy(from);
    if (!ClipLTRBToSize(area, ref)) return;
    for (int32_t y = area.t; y < area.b; ++y)
      for (int32_t x = area.l; x < area.r; ++x) {
        uint8_t v = dilate ? 0 : 255;
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const uint8_t s = copy->GetPixelClamped(x + dx, y + dy);
            v = dilate ? std::max(v, s) : std::min(v, s);
          }
        *PixelAddress8(ref, x, y) = v;
      }
  };
  std::vector<int32_t> seen(12, 0);
  static const ByteRoutine routines[] = {SetByteOp, MaxByteOp, MultiplyByteOp};

  for (int32_t step = 0; step < 400; ++step) {
    const int32_t op = random.Int(0, 11);
    ++seen[op];
    const TRectXYWH rect = random.Rect(W, H, 64);
    const uint8_t value = pickByte();
    switch (op) {
      case 0:
        mask.FillRect(rect, value);
        ref.FillRect(rect, value);
        break;
      case 1:
        mask.XorRect(rect, value);
        ref.XorRect(rect, value);
        break;
      case 2: {  // copy from a flat channel
        source.FillRect(random.Rect(90, 80, 16), pickByte());
        const TPoint at = random.Point(W, H);
        const TRectXYWH from = random.Rect(90, 80, 64);
        mask.CopyFromChannel(source, from, at);
        source.CopyRectTo(ref, at, from);
        break;
      }
      case 3: {  // change the other tiled channel
        other.FillRect(rect, value);
        otherRef.FillRect(rect, value);
        const int32_t x = random.Int(0, W - 1), y = random.Int(0, H - 1);
        // The inverted byte differs from the fill value, so a pixel landing inside the rect leaves
        // mixed content for the later combine and morphology steps.
        other.SetPixel(x, y, static_cast<uint8_t>(~value));
        *PixelAddress8(otherRef, x, y) = static_cast<uint8_t>(~value);
        break;
      }
      case 4: {  // combine from another tiled channel
        const ByteRoutine routine = routines[random.Int(0, 2)];
        // Half of the targets are tile corners (0, 64 or 128), giving whole-tile combines a chance
        // beside the partial ones.
        const TPoint at = random.Chance(50) ? TPoint{random.Int(0, 2) * 64, random.Int(0, 2) * 64}
                                            : random.Point(W, H);
        mask.CombineFrom(other, at, routine, rect);
        ref.CombineRectFrom(otherRef, at, rect, routine);
        break;
      }
      case 5: {
        TRectLTRB keep;
        XYWHToLTRB(rect, keep);
        mask.FillOutsideRect(keep, value);
        const TRectLTRB k = keep;
        // The reference fills four bands around the kept rect. They overlap at the corners, which
        // does no harm because a fill with the same value can be repeated.
        if (k.t > 0) ref.FillRect({0, 0, W, k.t}, value);
        if (k.b < H) ref.FillRect({0, k.b, W, H - k.b}, value);
        if (k.l > 0) ref.FillRect({0, 0, k.l, H}, value);
        if (k.r < W) ref.FillRect({k.r, 0, W - k.r, H}, value);
        break;
      }
      case 6: {
        TRectLTRB area;
        XYWHToLTRB(rect, area);
        mask.DilateFrom(other, area);
        morph(otherRef, area, true);
        break;
      }
      case 7: {
        TRectLTRB area;
        // Erosion writes only within the used bounds of its source, so the reference is limited to
        // the same area and left alone when there is none.
        if (BlockImageUsedBounds(other, area)) morph(otherRef, area, false);
        mask.ErodeFrom(other);
        break;
      }
      case 8: {  // grow in place
        TRectLTRB area;
        // The bounds have to be taken before the mask grows, since growing can change them.
        if (BlockImageUsedBounds(mask, area)) {
          morph(ref, area, true);
          mask.DilateUsedFrom(mask);
        }
        break;
      }
      case 9: {
        const int32_t x = random.Int(0, W - 1), y = random.Int(0, H - 1);
        mask.SetPixel(x, y, value);
        *PixelAddress8(ref, x, y) = value;
        break;
      }
      case 10: {
        std::vector<uint8_t> row(200);
        for (uint8_t& b : row) b = pickByte();
        const int32_t x = random.Int(0, W - 1), y = random.Int(0, H - 1);
        // The row may run past the right edge; the returned count tells how many bytes the
        // reference must take. The requested count never exceeds the 200 bytes in the row.
        const int32_t n = mask.WriteRow(x, y, random.Int(1, 200), row.data());
        for (int32_t i = 0; i < n; ++i) *PixelAddress8(ref, x + i, y) = row[i];
        break;
      }
      case 11:
        if (random.Chance(40)) {
          mask.FillRect(mask.WholeRect(), value);
          ref.Fill(value);
        }
        // Compaction must not change a pixel, so the reference gets no matching call.
        mask.CompactTiles();
        if (random.Chance(50)) other.CompactTiles();
        break;
    }
    // Comparing after each step makes a failure name the operation that first caused a difference.
    ASSERT_TRUE(SamePixels(mask, ref)) << "step " << step << " op " << op;
  }
  // 400 steps over 12 operations average about 33 each; this guards against a sequence that hardly
  // exercises one of them.
  for (int32_t op = 0; op < 12; ++op) EXPECT_GT(seen[op], 10) << op;
  TRectLTRB tiled, flat;
  ASSERT_EQ(mask.GetContentBounds(tiled), ref.GetContentBounds(flat));
  EXPECT_EQ(tiled, flat);
}
