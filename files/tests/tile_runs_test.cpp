#include "files/tile_runs.h"

#include <gtest/gtest.h>

#include <cstring>

#include "files/chunk_io.h"
#include "raster/blockvch.h"
#include "raster/blockvmtc.h"
#include "raster/memory.h"

namespace kp {
namespace {

uint32_t Get32(TMemoryStream& stream, int64_t at) {
  uint32_t v;
  std::memcpy(&v, stream.Memory() + at, 4);
  return v;
}

// Two packed runs of 16 tiles, read back with memory for the first run and
// part of the second: the first run's tiles keep their pixels, the second
// run fails with the kind's tile code and gives back every tile it took,
// and all the memory comes back with the image.
TEST(TileRuns, ATileRefusedMidRunGivesTheRunBack) {
  CBlockVMTC source(16 * 32, 2 * 32);
  ASSERT_TRUE(source.IsValid());
  // Both rows of tiles alike, so that both runs pack to the same length.
  for (int32_t y = 0; y < source.Height(); ++y)
    for (int32_t x = 0; x < source.Width(); ++x)
      *source.PixelPtr(x, y) = 0x80000000u | static_cast<uint32_t>((x / 3) * 131 + (y % 32) * 7);
  TMemoryStream stream;
  ASSERT_EQ(WriteTileRuns(stream, source, kLayerRuns), frOk);

  const uint64_t before = MemoryInUse();
  {
    CBlockVMTC target(source.Width(), source.Height());
    ASSERT_TRUE(target.IsValid());
    ASSERT_TRUE(target.OwnTileTable());
    // The first run's 16 tiles, its packed bytes and the unpacker (its state
    // and window, under 44 KiB) fit; at most 11 more tiles do.
    const uint64_t packed = Get32(stream, 24);
    uint8_t code;
    {
      ScopedMemoryLimits limits({uint64_t(1) << 30, MemoryInUse() + 16 * 4096 + packed + 44 * 1024});
      stream.SetPosition(0);
      code = ReadTileRuns(stream, target, kLayerRuns);
    }
    EXPECT_EQ(code, kLayerRuns.tileCode);
    EXPECT_EQ(target.AllocatedTileCount(), 16);
    const CBlockVMTC blank(source.Width(), source.Height());
    for (int32_t x = 0; x < source.Width(); x += 13) {
      EXPECT_EQ(target.GetPixel(x, 5), source.GetPixel(x, 5)) << x;
      EXPECT_EQ(target.GetPixel(x, 40), blank.GetPixel(x, 40)) << x;
    }
    // With the memory there, the same runs read whole.
    stream.SetPosition(0);
    CBlockVMTC again(source.Width(), source.Height());
    ASSERT_EQ(ReadTileRuns(stream, again, kLayerRuns), frOk);
    EXPECT_EQ(again.AllocatedTileCount(), 32);
    for (int32_t x = 0; x < source.Width(); x += 13) EXPECT_EQ(again.GetPixel(x, 40), source.GetPixel(x, 40)) << x;
  }
  EXPECT_EQ(MemoryInUse(), before);
}

}  // namespace
}  // namespace kp
