#include <gtest/gtest.h>

#include <vector>

#include "raster/graybuf.h"
#include "raster/ring.h"
#include "raster/update_region.h"

using namespace kp;

namespace {

int32_t At(const CRingBufDWORD& ring, int32_t offset) {
  int32_t v = -999;
  return ring.ReadAt(offset, v) ? v : -999;
}

std::vector<int32_t> Back(const CRingBufDWORD& ring) {  // oldest first
  std::vector<int32_t> out;
  for (int32_t n = ring.BackCount() - 1; n >= 0; --n) out.push_back(At(ring, -n));
  return out;
}

std::vector<int32_t> Ahead(const CRingBufDWORD& ring) {
  std::vector<int32_t> out;
  for (int32_t n = 1; n <= ring.ForwardCount(); ++n) out.push_back(At(ring, n));
  return out;
}

using Values = std::vector<int32_t>;

}  // namespace

// ---- rings ----------------------------------------------------------------------------

TEST(RingBuf, UndoRedoHistory) {
  CRingBufDWORD ring;
  EXPECT_FALSE(ring.IsReady());
  EXPECT_FALSE(ring.Push(1));
  EXPECT_FALSE(ring.StepBack());
  ASSERT_TRUE(ring.Allocate(3, 0));
  EXPECT_EQ(ring.BufSize(), 12);

  for (int32_t v : {'A', 'B', 'C', 'D'}) ASSERT_TRUE(ring.Push(v));
  EXPECT_EQ(ring.BackCount(), 3);  // A fell out
  EXPECT_EQ(ring.Current(), 'D');
  EXPECT_EQ(At(ring, -2), 'B');
  EXPECT_EQ(At(ring, -3), -999);  // the oldest reachable offset is −(BackCount − 1)
  EXPECT_EQ(Back(ring), (Values{'B', 'C', 'D'}));

  // Undo twice: B is current, C and D can be redone.
  EXPECT_TRUE(ring.StepBack());
  EXPECT_TRUE(ring.StepBack());
  int32_t v = 0;
  ASSERT_TRUE(ring.ReadCurrent(&v));
  EXPECT_EQ(v, 'B');
  EXPECT_EQ(ring.ForwardCount(), 2);
  EXPECT_EQ(Ahead(ring), (Values{'C', 'D'}));
  EXPECT_EQ(At(ring, 3), -999);
  // Undoing B too leaves no current record.
  EXPECT_TRUE(ring.StepBack());
  EXPECT_EQ(ring.BackCount(), 0);
  EXPECT_FALSE(ring.ReadCurrent(&v));
  EXPECT_FALSE(ring.StepBack());
  EXPECT_TRUE(ring.StepForward());

  // Redo once, then a new record drops what could still be redone.
  EXPECT_TRUE(ring.StepForward());
  EXPECT_EQ(ring.Current(), 'C');
  EXPECT_TRUE(ring.StepBack());
  EXPECT_TRUE(ring.Push('E'));
  EXPECT_EQ(ring.ForwardCount(), 0);
  EXPECT_FALSE(ring.StepForward());
  EXPECT_EQ(Back(ring), (Values{'B', 'E'}));

  EXPECT_TRUE(ring.Replace('F'));
  EXPECT_EQ(Back(ring), (Values{'B', 'F'}));
  EXPECT_TRUE(ring.StepBack());
  EXPECT_EQ(ring.DropForward(), 1);
  EXPECT_TRUE(ring.Drop());
  EXPECT_EQ(ring.BackCount(), 0);
  EXPECT_FALSE(ring.Drop());
  EXPECT_FALSE(ring.ReadCurrent(&v));

  // An empty ring gets a current record from Replace.
  ASSERT_TRUE(ring.Clear());
  EXPECT_TRUE(ring.Replace(42));
  EXPECT_EQ(ring.BackCount(), 1);
  EXPECT_EQ(At(ring, 0), 42);
}

TEST(RingBuf, WrapsAroundWithAReserve) {
  CRingBufDWORD ring;
  ASSERT_TRUE(ring.Allocate(3, 2));
  for (int32_t i = 1; i <= 23; ++i) ASSERT_TRUE(ring.Push(i));
  EXPECT_EQ(Back(ring), (Values{21, 22, 23}));
  for (int32_t i = 0; i < 2; ++i) ring.StepBack();
  EXPECT_EQ(Ahead(ring), (Values{22, 23}));

  // Advance and Retreat wrap at the ends of the block.
  CRingBuf raw(8);
  ASSERT_TRUE(raw.Allocate(8, 2, 1));
  const uint8_t* start = raw.Buffer();
  raw.Retreat();
  EXPECT_EQ(raw.Current(), start + 16);
  raw.Advance();
  EXPECT_EQ(raw.Current(), start);
  EXPECT_EQ(CRingBuf::RingByteSize(8, 2, 1), 24);
  EXPECT_EQ(CRingBuf::RingByteSize(INT32_MAX, INT32_MAX, INT32_MAX), int64_t{INT32_MAX} * (int64_t{INT32_MAX} * 2));

  EXPECT_FALSE(raw.Allocate(0, 4, 0));
  EXPECT_FALSE(raw.Allocate(4, 0, 0));
  EXPECT_FALSE(raw.Allocate(4, 4, -1));
  {
    ScopedMemoryLimits limits(64);
    EXPECT_FALSE(raw.Allocate(4, 16, 1));
    EXPECT_FALSE(raw.IsReady());
  }
  raw.FreeBuffer();
  EXPECT_EQ(raw.RecordSize(), 0);
}

TEST(RingBuf, SetCapacityKeepsTheNewest) {
  CRingBufDWORD ring;
  ASSERT_TRUE(ring.Allocate(5, 0));
  for (int32_t i = 1; i <= 7; ++i) ring.Push(i);  // holds 3..7, wrapped
  ASSERT_TRUE(ring.SetCapacity(2, 0));
  EXPECT_EQ(ring.Capacity(), 2);
  EXPECT_EQ(Back(ring), (Values{6, 7}));
  ring.Push(8);
  EXPECT_EQ(Back(ring), (Values{7, 8}));
  EXPECT_TRUE(ring.SetCapacity(2, 0));  // unchanged

  // Records ahead survive as far as the new reserve reaches.
  ASSERT_TRUE(ring.SetCapacity(6, 0));
  for (int32_t i = 9; i <= 12; ++i) ring.Push(i);  // 7..12
  for (int32_t i = 0; i < 3; ++i) ring.StepBack();  // current 9, ahead 10..12
  ASSERT_TRUE(ring.SetCapacity(2, 2));
  EXPECT_EQ(Back(ring), (Values{8, 9}));
  EXPECT_EQ(Ahead(ring), (Values{10, 11}));
  EXPECT_EQ(ring.Current(), 9);
  ring.StepForward();
  ring.StepForward();
  EXPECT_EQ(ring.Current(), 11);
  ring.Push(13);
  EXPECT_EQ(Back(ring), (Values{11, 13}));

  // Growing keeps everything.
  ASSERT_TRUE(ring.SetCapacity(10, 1));
  EXPECT_EQ(Back(ring), (Values{11, 13}));

  // Refusals leave the ring as it was.
  EXPECT_FALSE(ring.SetCapacity(0, 1));
  for (int32_t i = 0; i < 2; ++i) ring.StepBack();  // nothing behind, two ahead
  EXPECT_FALSE(ring.SetCapacity(3, 1));
  ring.StepForward();
  {
    ScopedMemoryLimits limits(16);
    EXPECT_FALSE(ring.SetCapacity(20, 0));
  }
  EXPECT_EQ(ring.Capacity(), 10);
  EXPECT_EQ(Back(ring), (Values{11}));
  EXPECT_EQ(Ahead(ring), (Values{13}));

  // A ring made with a record size but no block gets one.
  CRingBuf fresh(2);
  ASSERT_TRUE(fresh.SetCapacity(4, 0));
  EXPECT_TRUE(fresh.IsReady());
}

// ---- gray buffers ----------------------------------------------------------------------------

TEST(GrayBuf, CopiesToAndFromAChannel) {
  TChannel c(8, 6);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x) *PixelAddress8(c, x, y) = uint8_t(y * 10 + x);

  TGrayBuf buf;
  TRectXYWH rect{5, -2, 10, 4};
  ASSERT_TRUE(GrayBufCopyFromChannel(buf, c, rect));
  EXPECT_EQ(rect, (TRectXYWH{5, 0, 3, 2}));  // clipped in place
  EXPECT_EQ(GrayBufByteSize(buf), 6);
  EXPECT_EQ(*GrayBufPixel(buf, 0, 0), 5);
  EXPECT_EQ(*GrayBufPixel(buf, 2, 1), 17);
  TRectXYWH outside{8, 0, 2, 2};
  EXPECT_FALSE(GrayBufCopyFromChannel(buf, c, outside));

  // A 10 × 10 buffer put at (−5, −5) writes only its lower right quarter,
  // to the channel's top-left corner.
  TGrayBuf big;
  ASSERT_TRUE(GrayBufAlloc(big, 10, 10));
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x) *GrayBufPixel(big, x, y) = uint8_t(100 + y * 10 + x);
  TChannel d(8, 8);
  d.Fill(0);
  ASSERT_TRUE(GrayBufCopyToChannel(big, d, {-5, -5, 0, 0}));
  EXPECT_EQ(d.GetPixel(0, 0), 155);
  EXPECT_EQ(d.GetPixel(4, 4), 199);
  EXPECT_EQ(d.GetPixel(5, 0), 0);
  EXPECT_EQ(d.GetPixel(0, 5), 0);
  EXPECT_FALSE(GrayBufCopyToChannel(big, d, {8, 0, 0, 0}));
  EXPECT_FALSE(GrayBufCopyToChannel(TGrayBuf{}, d, {0, 0, 0, 0}));
}

TEST(GrayBuf, OwnershipAndSizes) {
  TGrayBuf buf;
  ASSERT_TRUE(GrayBufAlloc(buf, 4, 3));
  uint8_t* block = buf.Data;
  EXPECT_TRUE(GrayBufAlloc(buf, 4, 3));
  EXPECT_EQ(buf.Data, block);  // same size: kept
  EXPECT_TRUE(GrayBufAlloc(buf, 3, 4));
  EXPECT_EQ(GrayBufByteSize(buf), 12);

  for (auto [w, h] : {std::pair{0, 4}, {4, -1}, {-3, -3}}) {
    EXPECT_FALSE(GrayBufAlloc(buf, w, h));
    EXPECT_FALSE(GrayBufAssigned(buf));
    EXPECT_EQ(GrayBufByteSize(buf), 0);
  }
  {
    ScopedMemoryLimits limits(100);
    EXPECT_FALSE(GrayBufAlloc(buf, 20, 20));
    EXPECT_EQ(buf.Width, 0);
  }

  uint8_t* data = static_cast<uint8_t*>(GuardedAlloc(6));
  GrayBufAttach(buf, {2, 3}, data);
  EXPECT_EQ(GrayBufByteSize(buf), 6);
  TGrayBuf moved(std::move(buf));
  EXPECT_FALSE(GrayBufAssigned(buf));
  EXPECT_EQ(moved.Data, data);
  uint8_t* detached = GrayBufDetach(moved);
  EXPECT_EQ(detached, data);
  EXPECT_EQ(moved.Width, 0);
  GuardedFree(detached);
}

// ---- update regions --------------------------------------------------------------------------

TEST(UpdateRegion, MergesTouchingAndNearestRects) {
  TUpdateRegion region;
  UpdateRegionSetArea(region, {100, 100});
  EXPECT_TRUE(UpdateRegionAdd(region, {0, 0, 10, 10}));
  EXPECT_TRUE(UpdateRegionAdd(region, {10, 0, 20, 10}));  // shares an edge
  ASSERT_EQ(region.Count, 1);
  EXPECT_EQ(region.Rects[0], (TRectLTRB{0, 0, 20, 10}));
  EXPECT_TRUE(UpdateRegionAdd(region, {20, 10, 25, 15}));  // shares a corner
  ASSERT_EQ(region.Count, 1);
  EXPECT_EQ(region.Rects[0], (TRectLTRB{0, 0, 25, 15}));

  // Wholly outside: refused, nothing changes; partly outside: clipped.
  EXPECT_FALSE(UpdateRegionAdd(region, {100, 0, 120, 10}));
  EXPECT_FALSE(UpdateRegionAdd(region, {-10, -10, 0, 5}));
  EXPECT_EQ(region.Count, 1);
  EXPECT_TRUE(UpdateRegionAdd(region, {90, 90, 150, 150}));
  ASSERT_EQ(region.Count, 2);
  EXPECT_EQ(region.Rects[1], (TRectLTRB{90, 90, 100, 100}));

  // Four far-apart rects; a fifth merges into the nearest, and when that
  // union touches another rect the two merge as well.
  UpdateRegionSetArea(region, {100, 100});
  UpdateRegionAdd(region, {0, 0, 10, 10});
  UpdateRegionAdd(region, {10, 20, 20, 30});  // 10 below the first
  UpdateRegionAdd(region, {0, 80, 10, 90});
  UpdateRegionAdd(region, {80, 80, 90, 90});
  ASSERT_EQ(region.Count, 4);
  EXPECT_TRUE(UpdateRegionAdd(region, {95, 95, 100, 100}));  // nearest: the fourth
  ASSERT_EQ(region.Count, 4);
  EXPECT_EQ(region.Rects[3], (TRectLTRB{80, 80, 100, 100}));
  EXPECT_TRUE(UpdateRegionAdd(region, {0, 12, 5, 20}));  // joins the first, reaching the second
  ASSERT_EQ(region.Count, 3);
  EXPECT_EQ(region.Rects[0], (TRectLTRB{0, 0, 20, 30}));
  EXPECT_EQ(region.Rects[1], (TRectLTRB{0, 80, 10, 90}));
  EXPECT_EQ(region.Rects[2], (TRectLTRB{80, 80, 100, 100}));

  // Ties of distance go to the smaller rect.
  TUpdateRegion tie;
  UpdateRegionSetArea(tie, {100, 100});
  UpdateRegionAdd(tie, {0, 0, 10, 10});
  UpdateRegionAdd(tie, {30, 0, 35, 5});
  EXPECT_EQ(UpdateRegionFindNearest(tie, {20, 0, 20, 1}), 1);
  EXPECT_EQ(UpdateRegionFindNearest(TUpdateRegion{}, {0, 0, 1, 1}), -1);
  EXPECT_EQ(UpdateRegionFindTouching(tie, {50, 50, 60, 60}), -1);
  EXPECT_FALSE(UpdateRegionMergeInto(tie, 4, {0, 0, 1, 1}));
  EXPECT_FALSE(UpdateRegionMergeInto(tie, 2, {0, 0, 1, 1}));  // names no rect
  TUpdateRegion empty;
  EXPECT_TRUE(UpdateRegionMergeInto(empty, -1, {1, 2, 3, 4}));
  EXPECT_EQ(empty.Count, 1);

  UpdateRegionReset(tie);
  EXPECT_EQ(tie.Count, 0);
  EXPECT_EQ(tie.Width, 0);
}

// Whatever is added, the region keeps at most four rects, no two of them
// touch, and together they cover everything added.
TEST(UpdateRegion, RandomAddsStayWithinFourSeparateRects) {
  TRandomGen gen;
  InitRandom(gen, 12345, 0, 120);
  for (int round = 0; round < 200; ++round) {
    TUpdateRegion region;
    UpdateRegionSetArea(region, {100, 80});
    std::vector<TRectLTRB> added;
    for (int k = 0; k < 12; ++k) {
      const int32_t l = int32_t(NextRandom(gen)) - 10, t = int32_t(NextRandom(gen)) - 10;
      const int32_t w = int32_t(NextRandom(gen) % 15) + 1, h = int32_t(NextRandom(gen) % 15) + 1;
      TRectLTRB r{l, t, l + w, t + h};
      if (UpdateRegionAdd(region, r)) {
        ClipLTRBToSize(r, {100, 80});
        added.push_back(r);
      }
      ASSERT_LE(region.Count, 4);
      for (int32_t i = 0; i < region.Count; ++i)
        for (int32_t j = i + 1; j < region.Count; ++j)
          ASSERT_GT(RectGapSquared(region.Rects[i], region.Rects[j]), 0) << round << " " << k;
      for (const TRectLTRB& a : added) {
        bool covered = false;
        for (int32_t i = 0; i < region.Count; ++i) {
          TRectLTRB u = region.Rects[i];
          UnionLTRB(u, a);
          covered = covered || u == region.Rects[i];
        }
        ASSERT_TRUE(covered) << round << " " << k;
      }
    }
  }
}
