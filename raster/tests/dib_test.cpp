/*
 * Exercises the 32-bit raster TMTC, whose own blocks run top-down, and the 8-bit TChannel, whose
 * rows run bottom-up. Both find a pixel through a table of byte offsets per row, so the tests fill
 * rasters with values derived from the position, run a fill, copy, flip or scan, and read back by
 * coordinates. Raw block addresses are compared where the layout or the reuse of a block matters.
 * Rectangles are clipped first, and the returned bool tells whether anything was left to do. The
 * size tests set memory limits before they ask for blocks, since the limits decide which sizes are
 * refused.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "raster/color.h"
#include "raster/dib.h"
#include "testing/raster/fake_host.h"

using namespace kp;

namespace {

// Pixel value that encodes its position, so misplaced copies show.
uint32_t Tag(int32_t x, int32_t y) { return 0xFF000000u | (uint32_t(y) << 8) | uint32_t(x); }

// Writes through PixelAddress32 and therefore through the row table, so the tag holds the logical
// row even when the rows lie bottom-up in memory.
void FillTagged(TMTC& m) {
  for (int32_t y = 0; y < m.Height; ++y)
    for (int32_t x = 0; x < m.Width; ++x) *PixelAddress32(m, x, y) = Tag(x, y);
}

// The values y * 16 + x stay distinct while both sides are at most 16; beyond that they repeat or
// wrap in the byte.
void FillTagged(TChannel& c) {
  for (int32_t y = 0; y < c.Height; ++y)
    for (int32_t x = 0; x < c.Width; ++x) *PixelAddress8(c, x, y) = uint8_t(y * 16 + x);
}

// A 32-bit raster stored bottom-up over memory the test owns, as the
// display raster and other views lay themselves over foreign memory.
struct BottomUpView {
  // The view keeps pointers into both vectors, so neither may be resized after the constructor.
  // Declared first, they are also destroyed after the view.
  std::vector<uint32_t> memory;
  std::vector<TRowOffset> rows;
  TMTC view;
  // Offsets are in bytes, hence the 4 per pixel. For 4 × 3 a row takes 16 bytes and row 0 starts
  // at byte 32, the last row of the block.
  BottomUpView(int32_t w, int32_t h) : memory(size_t(w) * h), rows(size_t(h)) {
    FillRowOffsets(rows.data(), h, TRowOffset{w} * 4, true);
    view.AttachView(w, h, reinterpret_cast<uint8_t*>(memory.data()), rows.data());
  }
};

}  // namespace

// ---- addressing and construction ------------------------------------------------

TEST(RasterAddressing, RowTablesOfBothRowOrders) {
  TMTC m(5, 3);
  ASSERT_TRUE(m.IsValid());
  EXPECT_TRUE(m.IsTopDown());
  // Stride counts pixels while the row table counts bytes: 5 pixels are the 20 bytes between rows,
  // and 3 rows make 60.
  EXPECT_EQ(m.Stride(), 5);
  EXPECT_EQ(m.ByteSize(), 60);
  for (int32_t y = 0; y < 3; ++y) EXPECT_EQ(m.RowOffsets[y], 20 * y);
  // Row 1 starts 5 pixels in, and 2 more give pixel 7.
  EXPECT_EQ(PixelAddress32(m, 2, 1), reinterpret_cast<uint32_t*>(m.Bits) + 7);
  EXPECT_EQ(m.PixelAddress(2, 1), PixelAddress32(m, 2, 1));

  TChannel c(5, 3);
  ASSERT_TRUE(c.IsValid());
  EXPECT_FALSE(c.IsTopDown());
  // Negative because the next row down lies 5 bytes lower in memory.
  EXPECT_EQ(c.Stride(), -5);
  // Row 0 is the last row in memory.
  EXPECT_EQ(PixelAddress8(c, 0, 0), c.Bits + 5 * 2);
  // The last row opens the block, so (4, 2) is byte 4. The middle row starts at byte 5, which puts
  // (1, 1) at byte 6.
  EXPECT_EQ(PixelAddress8(c, 4, 2), c.Bits + 4);
  EXPECT_EQ(c.PixelAddress(1, 1), c.Bits + 6);

  // A raster passes as its size and address records.
  const TRasterSize& size = m.SizeRef();
  EXPECT_EQ(size, (TRasterSize{5, 3}));
  EXPECT_EQ(m.AddrRef().Bits, m.Bits);
  TRectXYWH bounds;
  EXPECT_TRUE(m.GetBounds(bounds));
  EXPECT_EQ(bounds, (TRectXYWH{0, 0, 5, 3}));

  EXPECT_TRUE(CDibCore::IsReady(&m));
  EXPECT_FALSE(CDibCore::IsReady(nullptr));
  // A raster built without a size exists but has no pixels, so it is not ready and has no bounds
  // to give.
  TMTC empty;
  EXPECT_FALSE(CDibCore::IsReady(&empty));
  EXPECT_FALSE(empty.GetBounds(bounds));
}

TEST(RasterResize, SameSizeAndSameByteCountKeepTheBlock) {
  TMTC m(40, 10);
  FillTagged(m);
  uint8_t* block = m.Bits;
  // Asking for the present size must leave both the block and the pixels alone.
  ASSERT_TRUE(m.Resize(40, 10));
  EXPECT_EQ(m.Bits, block);
  EXPECT_EQ(m.GetPixel(39, 9), Tag(39, 9));

  // 40 × 10 × 4 and 20 × 20 × 4 are both 1600 bytes, so just the row table is rebuilt: rows become
  // 80 bytes apart and row 19 starts at byte 1520. The bytes stay as they were, which means the
  // old pixels now show at other coordinates.
  std::vector<uint8_t> before(m.Bits, m.Bits + 1600);
  ASSERT_TRUE(m.Resize(20, 20));  // 1600 bytes either way
  EXPECT_EQ(m.Bits, block);
  EXPECT_EQ(std::vector<uint8_t>(m.Bits, m.Bits + 1600), before);
  EXPECT_EQ(m.RowOffsets[19], 19 * 80);

  // A different byte count, 7 × 3 × 4 = 84: the new row table has to fit the new size, not the
  // 1600 bytes from before.
  ASSERT_TRUE(m.Resize(7, 3));
  EXPECT_EQ(m.ByteSize(), 84);
  EXPECT_TRUE(m.RowTableFits(84));

  TChannel c(6, 4);
  // 6 × 4 and 4 × 6 both take 24 bytes. The table still has to turn: row 0 is now the sixth row of
  // 4 bytes and starts at byte 20.
  ASSERT_TRUE(c.ResizeToSize({4, 6}));
  EXPECT_EQ(c.Width, 4);
  EXPECT_EQ(PixelAddress8(c, 0, 0), c.Bits + 20);
}

// Sizes come from files: a size ≤ 0 or beyond the memory limits gives an
// empty raster and false, never a row table outside a short block (32-bit
// products such as 46341 × 46341 × 4 or 32768 × 32768 × 4 wrap to a small
// or empty block).
TEST(RasterResize, RefusesBadSizesAndNeverPointsOutsideItsBlock) {
  fakes::ScopedFakeHost host;
  // The limit matters for the 8-bit rasters: 32768 × 32768 is 2^30 bytes, which a 32-bit count can
  // hold, so it is the cap of 2^28 that refuses it.
  ScopedMemoryLimits blockLimit(uint64_t{1} << 28);
  // 46341 × 46341 × 4 is 8589953124, which would shrink to 18532 in 32 bits. 65536 × 16384 × 4 and
  // 1 × 2^30 × 4 are exactly 2^32 and would shrink to 0.
  struct Case {
    int32_t w, h;
  } cases[] = {{0, 10}, {10, 0}, {-1, 10}, {10, -5}, {-2, -2}, {46341, 46341},
               {32768, 32768}, {65536, 16384}, {1, 1 << 30}, {INT32_MAX, INT32_MAX}, {INT32_MIN, 1}};
  for (const Case& c : cases) {
    // Starts from a valid 8 × 8 raster, so a refused size has to clear the old one as well. The
    // fill below would fit the old size and must still fail.
    TMTC m(8, 8);
    EXPECT_FALSE(m.Resize(c.w, c.h)) << c.w << "x" << c.h;
    EXPECT_FALSE(m.IsValid());
    EXPECT_EQ(m.Width, 0);
    EXPECT_EQ(m.Height, 0);
    EXPECT_FALSE(m.FillRect({0, 0, 8, 8}, 1));

    TChannel ch(c.w, c.h);
    EXPECT_FALSE(ch.IsValid()) << c.w << "x" << c.h;
    EXPECT_EQ(ch.Width, 0);
    // CreateSize hands back an object even for a refused size; the caller tells failure by the
    // zero width, not by a null pointer.
    EXPECT_EQ(TMTC::CreateSize(c.w, c.h)->Width, 0);
  }
  // Memory refused by the guard is reported on the debug log with the line
  // as it has always read (a backslash and an n, not a line break).
  host.log.lines.clear();
  {
    // With 1000 bytes allowed, 16 × 16 × 4 = 1024 and 40 × 40 = 1600 are refused, while 30 × 30 =
    // 900 passes.
    ScopedMemoryLimits limits(1000);
    TMTC m(16, 16);  // 1024 bytes
    EXPECT_FALSE(m.IsValid());
    TChannel ch(40, 40);
    EXPECT_FALSE(ch.IsValid());
    TChannel fits(30, 30);
    EXPECT_TRUE(fits.IsValid());
  }
  // One line per refused raster, and none from the one that fits. The assertion stops the test
  // here because the next lines index the list.
  ASSERT_EQ(host.log.lines.size(), 2u);
  EXPECT_EQ(host.log.lines[0], "TMTC::Resize: caught an exception!\\n");
  EXPECT_EQ(host.log.lines[1], "TChannel::Resize: caught an exception!\\n");
}

TEST(RasterResize, ValidRastersKeepTheirRowsInsideTheBlock) {
  for (auto [w, h] : {std::pair{1, 1}, {3, 1000}, {1000, 3}, {129, 77}}) {
    TMTC m(w, h);
    TChannel c(w, h);
    // GuardedSize gives the real size of the block, so the table is checked against the memory
    // itself and not against a product of width and height.
    EXPECT_TRUE(m.RowTableFits(GuardedSize(m.Bits)));
    EXPECT_TRUE(c.RowTableFits(GuardedSize(c.Bits)));
    // One byte less must fail, which shows that the rows use the block to its last byte.
    EXPECT_FALSE(c.RowTableFits(GuardedSize(c.Bits) - 1));
  }
}

// A copy of a raster takes 32-bit sources only; copying W × H × 4 bytes
// from an 8-bit source would read past its block.
TEST(RasterCopy, CreateCopyAcceptsOnly32BitSourcesAndFollowsRowTables) {
  TChannel ch(16, 16);
  ch.Fill(7);
  // A refused source gives an empty raster, not null, so callers have to look at IsValid.
  auto fromChannel = TMTC::CreateCopy(ch);
  ASSERT_NE(fromChannel, nullptr);
  EXPECT_FALSE(fromChannel->IsValid());

  TMTC m(4, 3);
  FillTagged(m);
  auto copy = TMTC::CreateCopy(m);
  ASSERT_TRUE(copy->IsValid());
  EXPECT_EQ(copy->GetPixel(3, 2), Tag(3, 2));
  EXPECT_NE(copy->Bits, m.Bits);

  // A bottom-up source lands upright.
  BottomUpView up(4, 3);
  // Tags go in by logical row, so the first row in this memory holds y = 2. A plain block copy
  // would therefore show Tag(1, 2) at (1, 0) of the result.
  FillTagged(up.view);
  auto upright = TMTC::CreateCopy(up.view);
  ASSERT_TRUE(upright->IsValid());
  EXPECT_TRUE(upright->IsTopDown());
  for (int32_t y = 0; y < 3; ++y) EXPECT_EQ(upright->GetPixel(1, y), Tag(1, y));

  auto channelCopy = TChannel::CreateCopy(ch);
  ASSERT_TRUE(channelCopy->IsValid());
  EXPECT_EQ(channelCopy->GetPixel(15, 15), 7);
  EXPECT_FALSE(TChannel::CreateCopy(TChannel())->IsValid());
}

// Tile views lay a raster over memory they do not own, with a row table
// shared between views.
TEST(RasterViews, AttachedMemoryIsUsedButNeverFreed) {
  // One table of 32-byte rows serves the view over both tiles. It is declared outside the block
  // because the view refers to it and must not outlive it.
  std::vector<TRowOffset> rows(8);
  FillRowOffsets(rows.data(), 8, 8 * 4, false);
  std::vector<uint32_t> tileA(64, 0), tileB(64, 0);
  {
    TMTC view;
    // Size and rows without memory: FillRect reports false, and Fill, whose result is not looked
    // at, must write nothing through the null pointer.
    view.AttachView(8, 8, nullptr, rows.data());
    EXPECT_FALSE(view.IsValid());  // no memory yet
    EXPECT_FALSE(view.FillRect({0, 0, 8, 8}, 5));
    view.Fill(5);
    // Swaps the memory alone; size and row table stay, so one view can walk from tile to tile.
    view.SetViewBits(reinterpret_cast<uint8_t*>(tileA.data()));
    EXPECT_TRUE(view.IsValid());
    EXPECT_FALSE(view.OwnsBits());
    view.Fill(0x11223344);
    view.SetViewBits(reinterpret_cast<uint8_t*>(tileB.data()));
    // Clipped to (6, 7, 2, 1), which is pixels 7 * 8 + 6 = 62 and 63 of the tile.
    view.FillRect({6, 7, 5, 5}, 9);
    view.Release();  // forgets, frees nothing
    EXPECT_EQ(view.Width, 0);
    EXPECT_EQ(view.Bits, nullptr);
  }
  // Read after the view is gone: the tiles still belong to their vectors. Tile A keeps the first
  // fill because the later one went to tile B.
  EXPECT_EQ(tileA[63], 0x11223344u);
  EXPECT_EQ(tileB[63], 9u);
  EXPECT_EQ(tileB[62], 9u);
  EXPECT_EQ(tileB[61], 0u);

  // A raster that owns its block ignores SetViewBits.
  TMTC owner(2, 2);
  uint8_t* block = owner.Bits;
  // Taking the null here would lose the only pointer to the owned block.
  owner.SetViewBits(nullptr);
  EXPECT_EQ(owner.Bits, block);
}

// ---- pixels -------------------------------------------------------------------------

TEST(RasterPixels, ClampedReadsSumsAndBlends) {
  TMTC m(3, 2);
  FillTagged(m);
  // The two coordinates are clamped separately: (-5, 1) reads (0, 1) and (9, -1) reads (2, 0).
  EXPECT_EQ(m.GetPixelClamped(-5, 1), Tag(0, 1));
  EXPECT_EQ(m.GetPixelClamped(9, -1), Tag(2, 0));
  *PixelAddress32(m, 2, 1) = 0xFF0000FF;
  // (7, 7) clamps to (2, 1), which is pure blue. With the usual weight of 0.114 that is 255 *
  // 0.114 = 29.07, stored as 29.
  EXPECT_EQ(m.GetGrayClamped(7, 7), 29);

  uint32_t r = 0, g = 0, b = 0;
  *PixelAddress32(m, 0, 0) = 0x00102030;
  // (-1, -1) clamps to (0, 0), so the same pixel is added twice and the sums are double its parts:
  // 0x10 gives 0x20.
  m.AccumulatePixel(-1, -1, r, g, b);
  m.AccumulatePixel(0, 0, r, g, b);
  EXPECT_EQ(r, 0x20u);
  EXPECT_EQ(g, 0x40u);
  EXPECT_EQ(b, 0x60u);
  TRGBSums sums;
  m.AccumulatePixelRGB(0, 0, sums);
  EXPECT_EQ(sums.R, 0x10);
  EXPECT_EQ(sums.B, 0x30);

  m.Fill(0x80000000);
  // One step outside on the left, right and bottom, and on the top for the fast form, which
  // returns no result but must check its range all the same. The loop then finds no pixel changed.
  EXPECT_FALSE(m.BlendPixelAt(-1, 0, 0xFFFFFFFF, 255));
  EXPECT_FALSE(m.BlendPixelAt(3, 0, 0xFFFFFFFF, 255));
  EXPECT_FALSE(m.BlendPixelAt(0, 2, 0xFFFFFFFF, 255));
  m.BlendPixelAtFast(0, -1, 0xFFFFFFFF, 255);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(m.GetPixel(x, y), 0x80000000u);
  // A weight of 255 replaces the colour outright. The 00 in the top byte of the given colour is
  // ignored and the pixel's own 0x80 stays.
  EXPECT_TRUE(m.BlendPixelAt(1, 1, 0x00FFFFFF, 255));
  EXPECT_EQ(m.GetPixel(1, 1), 0x80FFFFFFu);  // colour replaced, alpha kept
  m.BlendPixelAtFast(2, 1, 0x00FFFFFF, 255);
  EXPECT_EQ(m.GetPixel(2, 1), 0x80FFFFFFu);

  TChannel c(3, 2);
  c.Fill(0);
  EXPECT_FALSE(c.BlendAt(-1, 0, 255, 255));
  EXPECT_TRUE(c.BlendAt(2, 1, 255, 255));
  c.LerpAt(0, 1, 200, 255);
  // x = 5 lies outside the 3 columns and must be dropped without touching a neighbouring row.
  c.LerpAt(5, 1, 200, 255);
  EXPECT_EQ(c.GetPixel(2, 1), 255);
  EXPECT_EQ(c.GetPixel(0, 1), 200);
  // (-3, 9) clamps to (0, 1), where the blend above left 200.
  EXPECT_EQ(c.GetPixelClamped(-3, 9), 200);
}

// ---- fills and bit operations ------------------------------------------------------

TEST(RasterFills, ClippedRectOperations) {
  TMTC m(4, 4);
  m.FillColor(0x80112233);  // 0xAABBGGRR in, 0xAARRGGBB stored
  EXPECT_EQ(m.GetPixel(3, 3), 0x80332211u);
  m.FillPixels(0);

  EXPECT_TRUE(m.FillRect({-2, 2, 4, 10}, 7));  // clipped to (0, 2, 2, 2)
  EXPECT_EQ(m.GetPixel(1, 3), 7u);
  EXPECT_EQ(m.GetPixel(2, 3), 0u);
  EXPECT_EQ(m.GetPixel(1, 1), 0u);
  // x = 4 is the first column outside, and a width of 0 covers nothing; both report false.
  EXPECT_FALSE(m.FillXYWH(4, 0, 2, 2, 9));
  EXPECT_FALSE(m.FillXYWH(0, 0, 0, 2, 9));
  // This form does no clipping, so the caller must pass a rectangle that lies inside the raster.
  m.FillRectUnclipped({3, 0, 1, 1}, 5);
  EXPECT_EQ(m.GetPixel(3, 0), 5u);

  m.Fill(0x12345678);
  EXPECT_TRUE(m.SetAlphaRect({0, 0, 2, 1}, 0xAB));
  EXPECT_EQ(m.GetPixel(1, 0), 0xAB345678u);
  EXPECT_EQ(m.GetPixel(2, 0), 0x12345678u);
  m.SetAlpha(0);
  EXPECT_EQ(m.GetPixel(3, 3), 0x00345678u);
  // The first mask is ORed in, then the second ANDed: 0x56 becomes 0xFF and then 0xAA. The other
  // order would leave 0xFF.
  EXPECT_TRUE(m.SetBitsRect({1, 1, 1, 1}, 0x0000FF00, 0xFFFFAAFF));
  EXPECT_EQ(m.GetPixel(1, 1), 0x0034AA78u);
  // Just (3, 3) is left after clipping, and 0x00345678 inverted is 0xFFCBA987.
  EXPECT_TRUE(m.XorRect({3, 3, 9, 9}, 0xFFFFFFFF));
  EXPECT_EQ(m.GetPixel(3, 3), 0xFFCBA987u);
  m.OrAll(0xF0000000);
  EXPECT_EQ(m.GetPixel(0, 0), 0xF0345678u);
  // Columns -4 to -1 end right before the raster, so nothing is left to change.
  EXPECT_FALSE(m.OrRect({-4, 0, 4, 4}, 1));

  m.Fill(0xFF000000);
  EXPECT_TRUE(m.BlendFillXYWH(2, 2, 5, 5, 0x00FFFFFF, 255));
  EXPECT_EQ(m.GetPixel(3, 3), 0xFFFFFFFFu);
  EXPECT_EQ(m.GetPixel(1, 3), 0xFF000000u);

  // The operation captures nothing and reaches the list through a static pointer, which must be
  // set before the call.
  std::vector<uint32_t*> visited;
  static std::vector<uint32_t*>* sink;
  sink = &visited;
  EXPECT_TRUE(m.ApplyRect({2, 2, 4, 4}, 0, 0, [](uint32_t* p, uint32_t, int32_t) { sink->push_back(p); }));
  ASSERT_EQ(visited.size(), 4u);  // row by row, left to right
  EXPECT_EQ(visited[0], PixelAddress32(m, 2, 2));
  EXPECT_EQ(visited[1], PixelAddress32(m, 3, 2));
  EXPECT_EQ(visited[2], PixelAddress32(m, 2, 3));
  // SetPixelOp stores the value whole, so the alpha byte becomes 0 too.
  EXPECT_TRUE(m.ApplyRect({0, 0, 1, 1}, 0x0000FF, 0, SetPixelOp));
  EXPECT_EQ(m.GetPixel(0, 0), 0x0000FFu);
}

TEST(RasterFills, ChannelOperations) {
  TChannel c(4, 3);
  c.Fill(10);
  EXPECT_TRUE(c.FillXYWH(3, 2, 5, 5, 200));
  EXPECT_EQ(c.GetPixel(3, 2), 200);
  EXPECT_EQ(c.GetPixel(2, 2), 10);
  EXPECT_FALSE(c.FillRect({0, -3, 4, 3}, 1));
  // 10 ^ 0xFF is 245. The maximum with 100 below then lifts the cells holding 10 and leaves 245
  // and 200.
  EXPECT_TRUE(c.XorRect({0, 0, 1, 3}, 0xFF));
  EXPECT_EQ(c.GetPixel(0, 1), 245);
  EXPECT_TRUE(c.ApplyRect({0, 0, 4, 3}, 100, MaxByteOp));
  EXPECT_EQ(c.GetPixel(1, 1), 100);
  EXPECT_EQ(c.GetPixel(0, 1), 245);
  EXPECT_EQ(c.GetPixel(3, 2), 200);

  TChannel other(2, 2);
  other.Fill(0);
  *PixelAddress8(other, 1, 1) = 255;
  // Placed at (-1, 2): only other's (1, 0..0) lands, at (0, 2).
  EXPECT_TRUE(c.CombineRectFrom(other, {-1, 1}, {0, 0, 2, 2}, MaxByteOp));
  // Column 1 of the source falls on column 0, rows 1 and 2. Its 255 at (1, 1) reaches (0, 2),
  // while the 0 above it meets 245 and the larger value stays.
  EXPECT_EQ(c.GetPixel(0, 2), 255);
  EXPECT_EQ(c.GetPixel(0, 1), 245);
  EXPECT_FALSE(c.CombineRectFrom(other, {4, 0}, {0, 0, 2, 2}, MaxByteOp));
}

// ---- clipping and copies -----------------------------------------------------------------

TEST(RasterCopy, ClipBlitRectsTable) {
  // The point and the source rectangle have to be cut together. With the point at (-3, -4) and the
  // source at (2, 2, 8, 8), 3 columns and 4 rows go, so the source starts at (5, 6) and 5 × 4
  // remain. The last rows hold values whose sums pass 32 bits.
  struct Case {
    TPoint point;
    TRectXYWH src;
    bool ok;
    TPoint pointOut;
    TRectXYWH srcOut;
  } cases[] = {
      // destination 20 × 10, source 10 × 10
      {{0, 0}, {-5, 0, 10, 10}, true, {5, 0}, {0, 0, 5, 10}},
      {{0, 0}, {0, 0, 10, 10}, true, {0, 0}, {0, 0, 10, 10}},
      {{15, 5}, {0, 0, 10, 10}, true, {15, 5}, {0, 0, 5, 5}},
      {{-3, -4}, {2, 2, 8, 8}, true, {0, 0}, {5, 6, 5, 4}},
      {{0, 0}, {10, 0, 4, 4}, false, {}, {}},   // starts right of the source
      {{0, 0}, {-4, 0, 4, 4}, false, {}, {}},   // ends left of the source
      {{20, 0}, {0, 0, 4, 4}, false, {}, {}},   // starts right of the destination
      {{-4, 0}, {0, 0, 4, 4}, false, {}, {}},   // ends left of the destination
      {{0, 0}, {0, 0, 0, 5}, false, {}, {}},
      {{INT32_MAX, 0}, {0, 0, 4, 4}, false, {}, {}},
      {{INT32_MIN, 0}, {INT32_MAX, 0, 4, 4}, false, {}, {}},
      {{-2147483000, 0}, {-2147483000, 0, INT32_MAX, 4}, true, {0, 0}, {0, 0, 10, 4}},
  };
  for (const Case& c : cases) {
    // ClipBlitRects writes its result into its arguments, so it works on copies and the table
    // stays intact for the message.
    TPoint p = c.point;
    TRectXYWH r = c.src;
    const bool ok = ClipBlitRects({20, 10}, {10, 10}, p, r);
    EXPECT_EQ(ok, c.ok) << c.src.x << "," << c.src.y << " at " << c.point.x << "," << c.point.y;
    // After a refusal the point and rectangle are not compared, so callers should not count on
    // their values then.
    if (ok && c.ok) {
      EXPECT_EQ(p, c.pointOut);
      EXPECT_EQ(r, c.srcOut);
    }
  }
}

TEST(RasterCopy, RectCopiesBetweenRowOrders) {
  TMTC src(4, 4);
  FillTagged(src);
  TMTC dst(5, 5);
  dst.Fill(0);
  // The top source row is cut off, so destination row 0 shows source row 1, and 2 of the 4 columns
  // fit.
  EXPECT_TRUE(dst.CopyRectFrom(src, {3, -1}, {0, 0, 4, 4}));  // lands as (3, 0, 2, 3)
  EXPECT_EQ(dst.GetPixel(3, 0), Tag(0, 1));
  EXPECT_EQ(dst.GetPixel(4, 2), Tag(1, 3));
  EXPECT_EQ(dst.GetPixel(2, 0), 0u);
  EXPECT_EQ(dst.GetPixel(3, 3), 0u);
  EXPECT_FALSE(dst.CopyFromAt(5, 0, src));
  EXPECT_TRUE(dst.CopyFromAt(0, 0, src));
  EXPECT_EQ(dst.GetPixel(3, 3), Tag(3, 3));
  // No clipping here either: both rectangles must already lie inside their rasters.
  dst.CopyRectUnclipped(src, {4, 4}, {1, 2, 1, 1});
  EXPECT_EQ(dst.GetPixel(4, 4), Tag(1, 2));

  // Into and out of a bottom-up 32-bit raster.
  BottomUpView up(4, 4);
  up.view.Fill(0);
  EXPECT_TRUE(up.view.CopyRectFrom(src, {1, 1}, {0, 0, 2, 2}));
  EXPECT_EQ(up.view.GetPixel(2, 2), Tag(1, 1));
  TMTC back(4, 4);
  // Goes row by row through both tables. Copying the block as it lies would turn it over and show
  // Tag(1, 0) at (2, 2).
  back.CopyBits(up.view);
  EXPECT_EQ(back.GetPixel(2, 2), Tag(1, 1));
  EXPECT_EQ(back.GetPixel(0, 0), 0u);

  // Channels copy through both row tables.
  TChannel c(4, 3), d(6, 6);
  FillTagged(c);
  d.Fill(0);
  // 2 columns remain right of x = 4 and 1 row from y = 5, so 2 × 1 of the 3 × 3 is copied.
  EXPECT_TRUE(c.CopyRectTo(d, {4, 5}, {1, 0, 3, 3}));  // lands as (4, 5, 2, 1)
  EXPECT_EQ(d.GetPixel(4, 5), c.GetPixel(1, 0));
  EXPECT_EQ(d.GetPixel(5, 5), c.GetPixel(2, 0));
  EXPECT_EQ(d.GetPixel(3, 5), 0);
  EXPECT_TRUE(c.CopyTo(d, 0, 0));
  EXPECT_EQ(d.GetPixel(3, 2), c.GetPixel(3, 2));
  EXPECT_FALSE(c.CopyTo(d, -4, 0));
}

TEST(RasterCopy, OverlappingCopiesWithinOneRaster) {
  TMTC m(6, 6);
  FillTagged(m);
  // Source rows 2 and 3 are also targets, so the lower rows must be copied first, or they would be
  // overwritten before they are read.
  ASSERT_TRUE(m.CopyRectFrom(m, {1, 2}, {0, 0, 5, 4}));  // down and right
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x) ASSERT_EQ(m.GetPixel(x + 1, y + 2), Tag(x, y)) << x << "," << y;
  FillTagged(m);
  // The opposite case: here the upper rows must go first. The tags are refilled because the copy
  // above changed them.
  ASSERT_TRUE(m.CopyRectFrom(m, {0, 0}, {1, 1, 5, 5}));  // up and left
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 5; ++x) ASSERT_EQ(m.GetPixel(x, y), Tag(x + 1, y + 1));

  TChannel c(5, 5);
  FillTagged(c);
  // An untouched twin keeps the expected values, since the copy overwrites part of its own source.
  TChannel expect(5, 5);
  FillTagged(expect);
  ASSERT_TRUE(c.CopyRectTo(c, {0, 1}, {0, 0, 5, 4}));
  for (int32_t y = 0; y < 4; ++y) ASSERT_EQ(c.GetPixel(2, y + 1), expect.GetPixel(2, y));
}

// ---- flips ------------------------------------------------------------------------------

TEST(RasterFlips, MirrorsAndHalfTurn) {
  TMTC m(4, 3);
  FillTagged(m);
  EXPECT_TRUE(m.FlipVertical());
  EXPECT_EQ(m.GetPixel(1, 0), Tag(1, 2));
  // With three rows the middle one has no partner and stays.
  EXPECT_EQ(m.GetPixel(1, 1), Tag(1, 1));
  FillTagged(m);
  EXPECT_TRUE(m.FlipHorizontalRect({1, 0, 3, 9}));  // clipped to columns 1..3
  EXPECT_EQ(m.GetPixel(0, 0), Tag(0, 0));
  EXPECT_EQ(m.GetPixel(1, 2), Tag(3, 2));
  EXPECT_EQ(m.GetPixel(2, 2), Tag(2, 2));
  EXPECT_FALSE(m.FlipVerticalRect({9, 9, 1, 1}));

  FillTagged(m);
  // An odd number of rows leaves a middle row that must be reversed within itself. Column x takes
  // its pixel from 4 - x, so 1 and 3 swap.
  EXPECT_TRUE(m.Rotate180Rect({1, 0, 3, 3}));  // 3 × 3: the centre stays
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 1; x < 4; ++x) EXPECT_EQ(m.GetPixel(x, y), Tag(4 - x, 2 - y)) << x << "," << y;
  EXPECT_EQ(m.GetPixel(0, 1), Tag(0, 1));
  FillTagged(m);
  // Two rows simply trade places, each reversed; row 2 lies outside the rectangle and stays.
  EXPECT_TRUE(m.Rotate180Rect({0, 0, 4, 2}));
  EXPECT_EQ(m.GetPixel(0, 0), Tag(3, 1));
  EXPECT_EQ(m.GetPixel(3, 1), Tag(0, 0));
  EXPECT_EQ(m.GetPixel(0, 2), Tag(0, 2));
}

// ---- bounds and conversions -------------------------------------------------------------

TEST(RasterBounds, ContentBoundsOfAChannel) {
  TChannel c(10, 12);
  c.Fill(0);
  TRectLTRB r;
  // An all-zero channel has no bounds, which is reported by the result.
  EXPECT_FALSE(c.GetContentBounds(r));
  *PixelAddress8(c, 3, 7) = 1;
  ASSERT_TRUE(c.GetContentBounds(r));
  // Right and bottom are exclusive, so a single pixel at (3, 7) gives (3, 7, 4, 8).
  EXPECT_EQ(r, (TRectLTRB{3, 7, 4, 8}));
  *PixelAddress8(c, 9, 8) = 1;
  *PixelAddress8(c, 5, 0) = 1;
  *PixelAddress8(c, 0, 11) = 1;
  ASSERT_TRUE(c.GetContentBounds(r));
  // Each edge comes from a different pixel: right from (9, 8), top from (5, 0), left and bottom
  // from (0, 11).
  EXPECT_EQ(r, (TRectLTRB{0, 0, 10, 12}));
  c.Fill(0);
  c.FillRect({2, 3, 4, 5}, 9);
  *PixelAddress8(c, 2, 3) = 0;
  ASSERT_TRUE(c.GetContentBounds(r));
  // Clearing the corner changes nothing, because column 2 and row 3 still hold other set pixels.
  EXPECT_EQ(r, (TRectLTRB{2, 3, 6, 8}));

  // Wide rows are scanned in words; single bytes anywhere still count.
  TChannel wide(100, 5);
  wide.Fill(0);
  *PixelAddress8(wide, 70, 3) = 1;
  ASSERT_TRUE(wide.GetContentBounds(r));
  EXPECT_EQ(r, (TRectLTRB{70, 3, 71, 4}));
  *PixelAddress8(wide, 99, 1) = 1;
  *PixelAddress8(wide, 33, 4) = 1;
  ASSERT_TRUE(wide.GetContentBounds(r));
  // The left edge comes from the last row and the right edge from byte 99, the end of a row, so
  // neither the lower rows nor the row ends may be skipped.
  EXPECT_EQ(r, (TRectLTRB{33, 1, 100, 5}));
}

TEST(RasterConversion, ChannelTo32BitAndGrayBack) {
  TChannel c(3, 2);
  c.Fill(0);
  *PixelAddress8(c, 1, 0) = 0x40;
  TMTC m(3, 2);
  m.Fill(0xDEADBEEF);
  EXPECT_TRUE(ChannelToTMTC(m, c, {0, 0}, {0, 0, 3, 2}));
  // The zero is written over the old 0xDEADBEEF, not skipped.
  EXPECT_EQ(m.GetPixel(0, 0), 0u);  // 0 is transparent black, not opaque
  EXPECT_EQ(m.GetPixel(1, 0), 0xFF404040u);
  EXPECT_FALSE(ChannelToTMTC(m, c, {3, 0}, {0, 0, 3, 2}));

  m.Fill(0xFFFFFFFF);
  *PixelAddress32(m, 0, 1) = 0x00FF0000;
  *PixelAddress32(m, 2, 0) = 0x0000FF00;
  TChannel g(3, 2);
  EXPECT_TRUE(ExtractGrayChannel(m, g));
  // Red gives 255 * 0.299 = 76.2 and green 255 * 0.587 = 149.7; the fraction is dropped, so green
  // is 149. White must still come out as 255.
  EXPECT_EQ(g.GetPixel(0, 1), 76);
  EXPECT_EQ(g.GetPixel(2, 0), 149);
  EXPECT_EQ(g.GetPixel(1, 1), 255);

  g.Fill(0);
  // Just one column is left right of x = 2, so source (0, 1) lands at (2, 1) and its neighbour
  // keeps 0.
  EXPECT_TRUE(ExtractGrayRect(m, g, {2, 1}, {0, 1, 3, 1}));  // one pixel lands
  EXPECT_EQ(g.GetPixel(2, 1), 76);
  EXPECT_EQ(g.GetPixel(1, 1), 0);
  // The caller's function decides what a byte is made of, here the alpha of a white pixel.
  EXPECT_TRUE(MapTMTCToChannel(m, g, {0, 0}, {0, 0, 1, 1},
                               [](uint8_t* d, const uint32_t* s) { *d = uint8_t(*s >> 24); }));
  EXPECT_EQ(g.GetPixel(0, 0), 255);
}
