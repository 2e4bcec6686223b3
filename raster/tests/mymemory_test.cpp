/*
 * Tests TMyMemory, a growing byte buffer with separate read and write positions. Appending moves
 * the write position, which is also the size, while reads stop at that size even when the block
 * behind it is larger. Positions are checked together with the returned values, because a refused
 * call must leave them where they were. The last tests show that a failed growth or load keeps the
 * old content.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "raster/files.h"
#include "raster/memory.h"
#include "raster/mymemory.h"
#include "testing/raster/temp_dir.h"

using namespace kp;

namespace {

// Values count up from first and wrap after 255. Bytes(10, 11) continues Bytes(10, 1), so the two
// appended together equal Bytes(20).
std::vector<uint8_t> Bytes(int n, uint8_t first = 1) {
  std::vector<uint8_t> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<uint8_t>(first + i);
  return v;
}

}  // namespace

TEST(MyMemory, GrowsByAtLeastTheInitialSizeAndKeepsContent) {
  TMyMemory m(16);
  EXPECT_EQ(m.Capacity(), 16);
  EXPECT_EQ(m.GrowStep(), 16);
  auto a = Bytes(10, 1), b = Bytes(10, 11);
  m.Append(a.data(), 10);
  m.Append(b.data(), 10);
  EXPECT_EQ(m.Capacity(), 32) << "grow by max(10, 16)";
  EXPECT_EQ(m.Size(), 20);
  EXPECT_EQ(std::memcmp(m.GetBuffer(), Bytes(20).data(), 20), 0);
  auto big = Bytes(40);
  // 20 + 40 bytes do not fit in 32, and the request of 40 exceeds the step of 16, so the capacity
  // becomes 32 + 40 = 72.
  m.Append(big.data(), 40);
  EXPECT_EQ(m.Capacity(), 72) << "a request above the step grows by the request";
  EXPECT_EQ(m.WritePointer() - m.GetBuffer(), 60);
}

TEST(MyMemory, PutWordAppendsOrPatches) {
  TMyMemory m(16);
  auto a = Bytes(8, 0);
  m.Append(a.data(), 8);
  // The offset counts from the write position: 8 - 4 = 4, so bytes 4 and 5 are replaced, low byte
  // first, and the size stays. Offset 0 appends.
  EXPECT_TRUE(m.PutWord(0xBEEF, -4));
  EXPECT_EQ(m.Size(), 8);
  EXPECT_EQ(m.GetBuffer()[4], 0xEF);
  EXPECT_EQ(m.GetBuffer()[5], 0xBE);
  EXPECT_EQ(m.GetBuffer()[6], 6);
  EXPECT_TRUE(m.PutWord(0x1234));
  EXPECT_EQ(m.Size(), 10);
  EXPECT_EQ(m.GetBuffer()[8], 0x34);
  EXPECT_FALSE(m.PutWord(1, -11)) << "before the start of the buffer";
  EXPECT_FALSE(m.PutWord(1, 1000)) << "past the end of the buffer";
  EXPECT_EQ(m.Size(), 10);
}

TEST(MyMemory, ReadsWithAndWithoutOffset) {
  TMyMemory m(8);
  const uint8_t data[] = {0x10, 0x20, 0xFE, 0xFF, 0x34, 0x12};
  m.Append(data, 6);
  EXPECT_EQ(m.ReadByte(2), 0xFE);
  EXPECT_EQ(m.ReadPos(), 0) << "a non-zero offset peeks";
  EXPECT_EQ(m.ReadByte(), 0x10);
  EXPECT_EQ(m.ReadPos(), 1);
  // The offset counts from the read position 1, so bytes 2 and 3 (FE FF) are read. They make -2 as
  // a signed word and 0xFFFE as an unsigned one.
  EXPECT_EQ(m.ReadSmallInt(1), -2);
  EXPECT_EQ(m.ReadWord(1), 0xFFFE);
  EXPECT_EQ(m.ReadPos(), 1);
  EXPECT_EQ(m.ReadByte(-1), 0x10);
  EXPECT_TRUE(m.MoveReadPos(3));
  EXPECT_EQ(m.ReadWord(), 0x1234);
  EXPECT_EQ(m.Remaining(), 0);
  EXPECT_FALSE(m.ReadFailed());
  m.RewindRead();
  uint16_t w;
  uint32_t d;
  ASSERT_TRUE(m.ReadU16(w));
  ASSERT_TRUE(m.ReadU32(d));
  EXPECT_EQ(w, 0x2010);
  EXPECT_EQ(d, 0x1234FFFEu);
}

// Reads never go past the content: the record parsers read hostile files
// and packets through this buffer.
TEST(MyMemory, ReadsPastTheContentFailAndConsumeNothing) {
  TMyMemory m(64);  // the block is larger than the content
  const uint8_t data[] = {1, 2, 3};
  m.Append(data, 3);
  EXPECT_EQ(m.ReadWord(), 0x0201);
  // A failed read returns 0, which could also be a stored value, so callers need ReadFailed to
  // tell the two apart.
  EXPECT_EQ(m.ReadWord(), 0) << "one byte left";
  EXPECT_EQ(m.ReadPos(), 2);
  EXPECT_TRUE(m.ReadFailed());
  m.ClearReadFailed();
  uint8_t two[2];
  EXPECT_FALSE(m.ReadExact(two, 2));
  EXPECT_FALSE(m.SkipExact(2));
  EXPECT_FALSE(m.ReadExact(two, -1));
  EXPECT_EQ(m.ReadPos(), 2);
  EXPECT_EQ(m.ReadByte(1), 0);
  EXPECT_EQ(m.ReadByte(-3), 0) << "before the start";
  // The read position is 2 of 3. Moving by 2 would reach 4, although the 64-byte block has room
  // there.
  EXPECT_FALSE(m.MoveReadPos(2)) << "may not pass Size";
  EXPECT_FALSE(m.MoveReadPos(-3));
  EXPECT_EQ(m.ReadPos(), 2);
  EXPECT_EQ(m.Remaining(), 1);
  EXPECT_EQ(m.ReadByte(), 3);
  EXPECT_TRUE(m.MoveReadPos(-3));

  TMyMemory empty(0);  // no block at all
  EXPECT_EQ(empty.ReadByte(), 0);
  EXPECT_EQ(empty.ReadSmallInt(4), 0);
  EXPECT_TRUE(empty.ReadFailed());
}

TEST(MyMemory, WritePositionMovesWithinTheBuffer) {
  TMyMemory m(8);
  auto a = Bytes(6);
  m.Append(a.data(), 6);
  EXPECT_TRUE(m.MoveReadPos(4));
  EXPECT_TRUE(m.SetWritePos(m.ReadPos())) << "cut the record at the read position";
  EXPECT_EQ(m.Size(), 4);
  // Stepping back to 2 makes the following PutWord overwrite bytes 2 and 3 and bring the size back
  // to 4.
  EXPECT_TRUE(m.MoveWritePos(-2));
  EXPECT_TRUE(m.PutWord(0xFFFF));
  EXPECT_EQ(m.Size(), 4);
  EXPECT_EQ(m.GetBuffer()[2], 0xFF);
  EXPECT_FALSE(m.MoveWritePos(-5));
  // SetWritePos refuses 9 because the block holds 8 bytes, whereas MoveWritePos below enlarges the
  // block.
  EXPECT_FALSE(m.SetWritePos(9));
  EXPECT_FALSE(m.SetWritePos(-1));
  EXPECT_TRUE(m.MoveWritePos(10)) << "forward grows the buffer";
  EXPECT_EQ(m.Size(), 14);
  EXPECT_EQ(m.GetBuffer()[13], 0);
  m.Clear();
  EXPECT_EQ(m.Size(), 0);
  EXPECT_EQ(m.ReadPos(), 0);
  EXPECT_GE(m.Capacity(), 14);
}

// Growing allocates the new block before freeing the old one: a failure
// keeps the content, and the destructor frees the block once.
TEST(MyMemory, FailedGrowthKeepsTheContent) {
  TMyMemory m(16);
  auto a = Bytes(10);
  m.Append(a.data(), 10);
  {
    ScopedMemoryLimits limits(64);
    auto big = Bytes(100);
    // Append and EnsureRoom report a failed allocation by throwing, WriteExact and TryEnsureRoom
    // by returning false. The size 2^31 is one more than a signed 32-bit integer can hold.
    EXPECT_THROW(m.Append(big.data(), 100), std::bad_alloc);
    EXPECT_THROW(m.EnsureRoom(100), std::bad_alloc);
    EXPECT_FALSE(m.WriteExact(big.data(), 100));
    EXPECT_FALSE(m.TryEnsureRoom(int64_t(1) << 31));
  }
  EXPECT_EQ(m.Size(), 10);
  EXPECT_EQ(m.Capacity(), 16);
  EXPECT_EQ(std::memcmp(m.GetBuffer(), a.data(), 10), 0);
  // With the limits gone, the same object must be able to grow again: 10 + 10 bytes exceed the
  // capacity of 16.
  m.Append(a.data(), 10);
  EXPECT_EQ(m.Size(), 20);
}

TEST(MyMemory, LoadFromFileReplacesTheContent) {
  test::TempDir dir;
  const std::string path = dir.File("record.qde");
  auto data = Bytes(300);
  ASSERT_TRUE(WriteFileAtomically(path, data.data(), 300));

  TMyMemory m(16);
  auto old = Bytes(40);
  m.Append(old.data(), 40);  // the old block must be released, not leaked
  // A read position other than 0 is needed to show that loading resets it.
  m.MoveReadPos(5);
  ASSERT_TRUE(m.LoadFromFile(path));
  EXPECT_EQ(m.Size(), 300);
  EXPECT_EQ(m.Capacity(), 300);
  EXPECT_EQ(m.ReadPos(), 0);
  EXPECT_EQ(m.GrowStep(), 16);
  EXPECT_EQ(std::memcmp(m.GetBuffer(), data.data(), 300), 0);

  EXPECT_FALSE(m.LoadFromFile(dir.File("missing.qde")));
  EXPECT_FALSE(m.LoadFromFile(dir.Path())) << "a folder";
  EXPECT_EQ(m.Size(), 300) << "a failed load keeps the content";
  {
    // The file needs 300 bytes and the limit is 100, so the load fails for lack of memory, and the
    // earlier content must survive that too.
    ScopedMemoryLimits limits(100);
    EXPECT_FALSE(m.LoadFromFile(path));
  }
  EXPECT_EQ(m.Size(), 300);
}
