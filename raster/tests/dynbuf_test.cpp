/*
 * Exercises plain records that hold a guarded block with its element size and count, and the queue
 * and map next to them. The tests fill a block with known numbers, reshape, copy or hand it over,
 * and check that record and block still agree, also after a refused request. Blocks in the plain
 * records are released by explicit free calls, and taking or detaching moves that duty to the new
 * holder.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "raster/dynbuf.h"
#include "raster/mapdd.h"
#include "raster/memory.h"

using namespace kp;

namespace {

// Valid while the block holds whole 4-byte elements; the pointer is stale after a call that may
// move the block.
int32_t* Ints(TDynBuf& b) { return static_cast<int32_t*>(b.Data); }

// Element i holds i + 1, so kept content is told from zeroed memory. Needs an element size of 4,
// since Count is used as the number of integers.
void FillSequence(TDynBuf& b) {
  for (int32_t i = 0; i < b.Count; ++i) Ints(b)[i] = i + 1;
}

}  // namespace

TEST(DynBuf, AllocKeepsOrReshapes) {
  TDynBuf b;
  ASSERT_TRUE(DynBufAlloc(b, 4, 10));
  EXPECT_EQ(DynBufByteSize(b), 40);
  FillSequence(b);
  void* block = b.Data;
  EXPECT_TRUE(DynBufAlloc(b, 4, 10));
  EXPECT_EQ(b.Data, block) << "same shape: the block and content stay";
  EXPECT_EQ(Ints(b)[9], 10);
  ASSERT_TRUE(DynBufAlloc(b, 4, 12));
  EXPECT_EQ(Ints(b)[9], 10) << "growing keeps the content";
  ASSERT_TRUE(DynBufAlloc(b, 2, 3));
  EXPECT_EQ(b.ElemSize, 2);
  EXPECT_EQ(b.Count, 3);
  // False here means that no block is held, not that the call failed: the old one has been freed.
  EXPECT_FALSE(DynBufAlloc(b, 2, 0)) << "size 0 frees";
  EXPECT_FALSE(DynBufAssigned(b));
  EXPECT_FALSE(DynBufAlloc(b, -1, 4));
  // Filling a record without a block reports false and writes nothing.
  EXPECT_FALSE(DynBufFill(b, 0));
  DynBufFree(b);
}

TEST(DynBuf, ResizeKeepsTheFirstElements) {
  TDynBuf b;
  ASSERT_TRUE(DynBufResize(b, 4, 10));
  FillSequence(b);
  ASSERT_TRUE(DynBufResize(b, 4, 4));
  EXPECT_EQ(b.Count, 4);
  EXPECT_EQ(Ints(b)[3], 4);
  // Four elements of 2 bytes are 8 bytes, which are the first two of the old integers.
  ASSERT_TRUE(DynBufResize(b, 2, 4)) << "across element sizes the bytes are kept";
  EXPECT_EQ(DynBufByteSize(b), 8);
  EXPECT_EQ(Ints(b)[1], 2);
  DynBufFree(b);
  EXPECT_EQ(b.Count, 0);
  EXPECT_EQ(b.ElemSize, 0);
}

// Sizes are computed in 64 bits and a refused block leaves the record as it
// was: 65536 × 65537 wraps to 65536 in 32 bits.
TEST(DynBuf, RefusedAllocationsKeepTheRecordTrue) {
  ScopedMemoryLimits limits(uint64_t(1) << 20);
  TDynBuf b;
  ASSERT_TRUE(DynBufAlloc(b, 4, 8));
  FillSequence(b);
  // 4 × 2^20 bytes is four times the limit. The old block must survive, or the record would
  // describe memory it no longer has.
  EXPECT_FALSE(DynBufAlloc(b, 4, 1 << 20));
  EXPECT_EQ(b.Count, 8) << "the record still describes its block";
  EXPECT_EQ(Ints(b)[7], 8);
  EXPECT_FALSE(DynBufResize(b, 4, 1 << 20));
  EXPECT_EQ(b.Count, 8);
  EXPECT_EQ(Ints(b)[7], 8);
  TDynBuf wide;
  // The true product is 4295032832 bytes. Wrapped to 65536 it would pass the limit and give a
  // block far too small.
  EXPECT_FALSE(DynBufAlloc(wide, 65536, 65537));
  EXPECT_FALSE(DynBufAssigned(wide));
  DynBufFree(b);
}

TEST(DynBuf, TakeCopyAndDetach) {
  TDynBuf a, b, c;
  ASSERT_TRUE(DynBufAlloc(a, 4, 3));
  FillSequence(a);
  ASSERT_TRUE(DynBufCopy(b, a));
  EXPECT_NE(b.Data, a.Data);
  EXPECT_EQ(Ints(b)[2], 3);
  // Taking over a filled target would lose the target's block, so the call refuses, and the source
  // keeps its content for the next take.
  EXPECT_FALSE(DynBufTake(b, a)) << "the target holds a block";
  EXPECT_TRUE(DynBufTake(c, a));
  EXPECT_FALSE(DynBufAssigned(a));
  EXPECT_EQ(a.Count, 0);
  EXPECT_EQ(Ints(c)[0], 1);
  // Detaching empties the record and leaves the caller to free the block.
  void* block = DynBufDetach(c);
  EXPECT_FALSE(DynBufAssigned(c));
  GuardedFree(block);
  DynBufFree(b);
}

TEST(DynGrid, AllocFillAndLimits) {
  TDynGrid g;
  ASSERT_TRUE(DynGridAlloc(g, 4, 3, 2));
  EXPECT_EQ(g.Count, 6);
  const int32_t cell = 0x01020304;
  // Copies the bytes of one element into all 3 × 2 = 6 cells; the last one is checked.
  ASSERT_TRUE(DynGridFillElement(g, &cell));
  EXPECT_EQ(static_cast<int32_t*>(g.Data)[5], cell);
  void* block = g.Data;
  EXPECT_TRUE(DynGridAlloc(g, 4, 3, 2));
  EXPECT_EQ(g.Data, block);
  EXPECT_EQ(static_cast<int32_t*>(g.Data)[0], cell) << "a grid of the same size is reused";
  ASSERT_TRUE(DynGridFill(g, 0));
  EXPECT_EQ(static_cast<int32_t*>(g.Data)[5], 0);
  // 65536 × 65536 is 2^32 cells, which would wrap to 0. The grid of 6 cells stays in place.
  EXPECT_FALSE(DynGridAlloc(g, 4, 65536, 65536)) << "more cells than 32 bits count";
  EXPECT_EQ(g.Count, 6);
  DynGridFree(g);
  EXPECT_FALSE(DynGridAssigned(g));
}

TEST(PointArray, AllocAndTake) {
  TPointArray a, b;
  ASSERT_TRUE(PointArrayAlloc(a, 3));
  a.Items[2] = {7, -7};
  // Growing from 3 to 5 points carries the old ones over.
  ASSERT_TRUE(PointArrayAlloc(a, 5));
  EXPECT_EQ(a.Items[2], (TPoint{7, -7}));
  EXPECT_TRUE(PointArrayTake(b, a));
  EXPECT_FALSE(PointArrayAssigned(a));
  EXPECT_EQ(b.Count, 5);
  EXPECT_FALSE(PointArrayAlloc(b, -1));
  PointArrayFree(b);
  EXPECT_EQ(b.Count, 0);
}

TEST(DynStack, OverflowAndFirstInFirstOut) {
  // Room for two elements of 8 bytes, the size of a point made of two 32-bit numbers.
  CDynStack s(8, 2);
  ASSERT_TRUE(s.IsAllocated());
  const TPoint p1{1, 2}, p2{3, 4}, p3{5, 6};
  EXPECT_TRUE(s.Push(&p1));
  EXPECT_TRUE(s.Push(&p2));
  EXPECT_FALSE(s.Overflow);
  // A push into a full stack stores nothing, but it sets the flag so that a caller can find the
  // loss later.
  EXPECT_FALSE(s.Push(&p3));
  EXPECT_TRUE(s.Overflow);
  EXPECT_EQ(s.Count, 2);
  TPoint out;
  ASSERT_TRUE(QueuePopFront(s, &out));
  EXPECT_EQ(out, p1) << "the oldest element comes first";
  // Taking the front element out frees a place at the end.
  EXPECT_TRUE(s.Push(&p3));
  ASSERT_TRUE(QueuePopFront(s, &out));
  EXPECT_EQ(out, p2);
  ASSERT_TRUE(QueuePopFront(s, &out));
  EXPECT_EQ(out, p3);
  EXPECT_FALSE(QueuePopFront(s, &out));
  // Once empty, the write position is back at the start of the block, so popping has to move Top
  // as well as Count.
  EXPECT_EQ(s.Top, static_cast<uint8_t*>(s.Items.Data));
  EXPECT_TRUE(s.Reset());
  EXPECT_FALSE(s.Overflow);

  CDynStack none(8, 0);
  EXPECT_FALSE(none.IsAllocated());
  EXPECT_FALSE(none.Reset());
  // Without a block a push fails the same way as on a full stack and also raises the flag.
  EXPECT_FALSE(none.Push(&p1));
  EXPECT_TRUE(none.Overflow);
}

TEST(MapDD, SetLookupRemove) {
  CMapDD map(10);
  EXPECT_EQ(map.LastResult, 0);
  uint32_t v = 77;
  EXPECT_FALSE(map.Lookup(5, v));
  EXPECT_EQ(v, 77u) << "a miss leaves the value";
  // The factor is odd, so the 100 products are distinct modulo 2^32 and no key replaces another.
  for (uint32_t k = 0; k < 100; ++k) EXPECT_TRUE(map.SetAt(k * 0x9E3779B9u, k));
  EXPECT_EQ(map.Count(), 100) << "the capacity is no limit";
  ASSERT_TRUE(map.Lookup(3 * 0x9E3779B9u, v));
  EXPECT_EQ(v, 3u);
  EXPECT_TRUE(map.SetAt(0xFFFFFFFFu, 1));
  // Setting a present key replaces its value. A key with all bits set is an ordinary key, and
  // removing it brings the count back to 100.
  EXPECT_TRUE(map.SetAt(0xFFFFFFFFu, 2));
  ASSERT_TRUE(map.Lookup(0xFFFFFFFFu, v));
  EXPECT_EQ(v, 2u);
  EXPECT_TRUE(map.RemoveKey(0xFFFFFFFFu));
  EXPECT_FALSE(map.Lookup(0xFFFFFFFFu, v));
  // An absent key: nothing removed, and no error.
  EXPECT_FALSE(map.RemoveKey(0xFFFFFFFFu));
  EXPECT_EQ(map.LastResult, 0);
  EXPECT_EQ(map.Count(), 100);
  EXPECT_TRUE(map.RemoveAll());
  EXPECT_FALSE(map.Lookup(3 * 0x9E3779B9u, v));
  EXPECT_EQ(map.LastResult, 0);
}
