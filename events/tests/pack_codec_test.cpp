/*
 * Exercises a codec that packs bytes into a zlib stream, with a memory block, a callback or a
 * stream as the target, and the two ways back: Unpack for a block in one call and TUnpacker for a
 * block in pieces. Most tests make input with Sample, pack it, and compare the unpacked bytes,
 * length and status with what went in. The others damage or cut the packed bytes, give too little
 * output or cap the memory, and check how the call fails. Sample takes fixed seeds, so the inputs
 * repeat from run to run.
 */
#include "events/pack_codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "raster/geometry.h"

namespace kp {
namespace {

// The compressible form is runs of seven equal bytes cycling through 0 to 4, with 1 added now and
// then: indices 0 to 6 give 0, 7 to 13 give 1, and 35 starts again at 0. The other form is plain
// random bytes, which deflate cannot shrink.
std::vector<uint8_t> Sample(size_t n, uint32_t seed, bool compressible) {
  std::vector<uint8_t> v(n);
  TRandomGen gen;
  InitRandom(gen, seed, 0, 256);
  for (size_t i = 0; i < n; ++i)
    v[i] = compressible ? static_cast<uint8_t>((i / 7) % 5 + (NextRandom(gen) % 8 == 0))
                        : static_cast<uint8_t>(NextRandom(gen));
  return v;
}

// Starts from a null block of size 0, so PackToMemory has to allocate. The size comes back as the
// block's capacity and the return value as the packed length, and only that length is copied out.
std::vector<uint8_t> Packed(const std::vector<uint8_t>& data) {
  GuardedPtr<uint8_t> block;
  uint32_t size = 0;
  const uint32_t n = PackToMemory(data.data(), uint32_t(data.size()), block, size);
  EXPECT_GT(n, 0u);
  EXPECT_LT(n, size);  // room for the pad byte
  return std::vector<uint8_t>(block.get(), block.get() + n);
}

TEST(PackCodec, RoundTripsAndReportsTheExactLength) {
  // A stored deflate block holds at most 65535 bytes, so 65536 is the first length that needs two
  // of them and 200001 needs four.
  for (size_t n : {size_t(0), size_t(1), size_t(4096), size_t(65536), size_t(200001)}) {
    for (bool compressible : {true, false}) {
      const std::vector<uint8_t> data = Sample(n, uint32_t(n), compressible);
      const std::vector<uint8_t> packed = Packed(data);
      // Sixteen spare bytes make the output longer than the data, so a reported length taken from
      // the buffer size would fail the check.
      std::vector<uint8_t> out(n + 16, 0xEE);
      // Preset to 99, which is none of the lengths, so the empty input also proves that the length
      // is written.
      uint32_t got = 99;
      EXPECT_EQ(Unpack(packed.data(), uint32_t(packed.size()), out.data(), uint32_t(out.size()), got),
                UnpackStatus::kOk);
      EXPECT_EQ(got, n);
      EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
      // An output of exactly the length is enough.
      EXPECT_EQ(Unpack(packed.data(), uint32_t(packed.size()), out.data(), uint32_t(n), got),
                UnpackStatus::kOk);
      EXPECT_EQ(got, n);
    }
  }
}

// A block that does not pack is stored (a copy, not a futile search), one
// that packs is packed; streams of any zlib writer, such as the ones this
// program wrote before it stored, unpack alike.
TEST(PackCodec, StoredFormAndOtherWriters) {
  const std::vector<uint8_t> noise = Sample(100000, 4, false);
  const std::vector<uint8_t> stored = Packed(noise);
  // Two bytes of zlib header, two stored blocks with five bytes of block header each, the data,
  // and a four-byte checksum. There are two blocks because 100000 = 65535 + 34465.
  EXPECT_EQ(stored.size(), 2u + 2 * 5 + 100000 + 4);
  const std::vector<uint8_t> packable = Sample(100000, 4, true);
  EXPECT_LT(Packed(packable).size(), 50000u);
  for (const std::vector<uint8_t>* data : {&noise, &packable}) {
    for (int level : {1, 9}) {
      // compressBound gives the worst-case size, so compress2 cannot run out of room even on
      // noise. n goes in as the capacity and comes back as the length written.
      std::vector<uint8_t> other(compressBound(uLong(data->size())));
      uLongf n = uLongf(other.size());
      ASSERT_EQ(compress2(other.data(), &n, data->data(), uLong(data->size()), level), Z_OK);
      std::vector<uint8_t> out(data->size());
      uint32_t got = 0;
      EXPECT_EQ(Unpack(other.data(), uint32_t(n), out.data(), uint32_t(out.size()), got),
                UnpackStatus::kOk);
      EXPECT_EQ(out, *data);
    }
    std::vector<uint8_t> out(data->size());
    uint32_t got = 0;
    const std::vector<uint8_t> ours = Packed(*data);
    EXPECT_EQ(Unpack(ours.data(), uint32_t(ours.size()), out.data(), uint32_t(out.size()), got),
              UnpackStatus::kOk);
    EXPECT_EQ(out, *data);
  }
}

TEST(PackCodec, GrowsTheCallersBlockAndKeepsItUsable) {
  const std::vector<uint8_t> data = Sample(100000, 5, false);
  // 64 bytes cannot hold 100000 bytes of noise, so the call must replace the block and update the
  // size that goes with it.
  GuardedPtr<uint8_t> block = GuardedAllocArray<uint8_t>(64);
  uint32_t size = 64;
  const uint32_t n = PackToMemory(data.data(), uint32_t(data.size()), block, size);
  ASSERT_GT(n, 0u);
  EXPECT_GE(size, n + 1);
  // A second pack reuses the grown block.
  uint8_t* before = block.get();
  // 1000 bytes fit easily in the grown block, so the pointer must stay the same.
  EXPECT_GT(PackToMemory(data.data(), 1000, block, size), 0u);
  EXPECT_EQ(block.get(), before);
}

TEST(PackCodec, DamagedAndCutBlocksAreRefused) {
  const std::vector<uint8_t> data = Sample(65536, 9, true);
  const std::vector<uint8_t> packed = Packed(data);
  std::vector<uint8_t> out(data.size());
  uint32_t got = 0;
  // Hits the header's first byte, the data near its start and in its middle, and the checksum's
  // last byte. Damaged data may decode to too many bytes before the error is noticed, so the check
  // asks only for a status other than kOk.
  for (size_t at : {size_t(0), size_t(5), packed.size() / 2, packed.size() - 1}) {
    std::vector<uint8_t> bad = packed;
    bad[at] ^= 0x5A;
    EXPECT_NE(Unpack(bad.data(), uint32_t(bad.size()), out.data(), uint32_t(out.size()), got),
              UnpackStatus::kOk)
        << at;
  }
  // One byte is half a header and two are a header without data. With only the last byte gone the
  // data is all there, but its checksum is incomplete, and that too is refused.
  for (size_t keep : {size_t(1), size_t(2), packed.size() / 2, packed.size() - 1})
    EXPECT_EQ(Unpack(packed.data(), uint32_t(keep), out.data(), uint32_t(out.size()), got),
              UnpackStatus::kDamaged)
        << keep;
  // Two zero bytes pass the zlib header's divisible-by-31 test but name compression method 0
  // instead of 8, deflate.
  const std::vector<uint8_t> zeros(64, 0);
  EXPECT_EQ(Unpack(zeros.data(), uint32_t(zeros.size()), out.data(), uint32_t(out.size()), got),
            UnpackStatus::kDamaged);
  EXPECT_EQ(Unpack(packed.data(), 0, out.data(), uint32_t(out.size()), got), UnpackStatus::kDamaged);
  // Too small an output: refused, and only the output was written.
  std::vector<uint8_t> small(data.size() - 1 + 8, 0xEE);
  EXPECT_EQ(Unpack(packed.data(), uint32_t(packed.size()), small.data(), uint32_t(data.size() - 1), got),
            UnpackStatus::kTooLong);
  EXPECT_EQ(got, data.size() - 1);
  // The vector is eight bytes longer than the size given to Unpack, and those bytes plus none
  // before them must keep the marker.
  for (size_t i = data.size() - 1; i < small.size(); ++i) EXPECT_EQ(small[i], 0xEE);
}

TEST(PackCodec, ZeroFillAfterTheBlockIsIgnored) {
  const std::vector<uint8_t> data = Sample(3000, 2, true);
  std::vector<uint8_t> packed = Packed(data);
  // A zlib stream marks its own end, so the input size may run past it, here by three bytes.
  packed.resize(packed.size() + 3, 0);
  std::vector<uint8_t> out(data.size());
  uint32_t got = 0;
  EXPECT_EQ(Unpack(packed.data(), uint32_t(packed.size()), out.data(), uint32_t(out.size()), got),
            UnpackStatus::kOk);
  EXPECT_EQ(out, data);
}

TEST(PackCodec, PackToSinkWritesThroughTheWorkingBuffer) {
  // Noise is stored at slightly over 150000 bytes, so a 16384-byte buffer has to be handed to the
  // sink at least ten times.
  const std::vector<uint8_t> data = Sample(150000, 3, false);
  std::vector<uint8_t> work(16384);
  std::vector<uint8_t> sunk;
  int calls = 0;
  const uint32_t n = PackToSink(data.data(), uint32_t(data.size()), work.data(), uint32_t(work.size()),
                                [&](const void* p, uint32_t count) {
                                  ++calls;
                                  EXPECT_LE(count, 16384u);
                                  auto b = static_cast<const uint8_t*>(p);
                                  sunk.insert(sunk.end(), b, b + count);
                                  // The sink reports how many bytes it took; anything less than
                                  // count ends the pack with 0, as the short write below shows.
                                  return count;
                                });
  ASSERT_EQ(n, sunk.size());
  EXPECT_GT(calls, 1);
  EXPECT_EQ(sunk, Packed(data));  // the same packed form either way
  // A short write fails the pack.
  EXPECT_EQ(PackToSink(data.data(), uint32_t(data.size()), work.data(), uint32_t(work.size()),
                       [](const void*, uint32_t count) { return count - 1; }),
            0u);
  EXPECT_EQ(PackToSink(data.data(), 10, nullptr, 0, [](const void*, uint32_t c) { return c; }), 0u);
}

TEST(PackCodec, PackToStreamWritesAtTheStreamPosition) {
  const std::vector<uint8_t> data = Sample(70000, 6, true);
  std::vector<uint8_t> work(16384);
  TMemoryStream stream;
  // Moves the stream to position 4 first, so a pack that wrote from the start would overwrite
  // these bytes and miss the expected size of 4 + n.
  ASSERT_TRUE(stream.WriteU32(0xDEADBEEF));
  const uint32_t n = PackToStream(data.data(), uint32_t(data.size()), work.data(), 16384, stream);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(stream.Size(), int64_t(4 + n));
  std::vector<uint8_t> out(data.size());
  uint32_t got = 0;
  EXPECT_EQ(Unpack(stream.Memory() + 4, n, out.data(), uint32_t(out.size()), got), UnpackStatus::kOk);
  EXPECT_EQ(out, data);
  // A stream that cannot take it all fails the pack.
  std::vector<uint8_t> small(n / 2);
  // Holds half of the packed length just measured, so the same data runs out of room partway.
  CFixedMemStream fixed(small.data(), int64_t(small.size()));
  EXPECT_EQ(PackToStream(data.data(), uint32_t(data.size()), work.data(), 16384, fixed), 0u);
}

// The piecewise unpacker, one instance over a run of blocks as a loader
// uses it: whole blocks in pieces give the bytes, a block longer than the
// pieces is too long, a shorter, cut or damaged one is damaged, and a
// failure leaves the next block unharmed.
TEST(PackCodec, PiecewiseUnpackerAgreesWithUnpack) {
  const std::vector<uint8_t> data = Sample(16 * 4096, 11, true);
  const std::vector<uint8_t> noise = Sample(3 * 4096, 12, false);
  const std::vector<uint8_t> odd = Sample(9999, 13, true);
  const std::vector<uint8_t> packed = Packed(data), stored = Packed(noise), packedOdd = Packed(odd);
  std::vector<uint8_t> cut(packed.begin(), packed.begin() + packed.size() / 2);
  std::vector<uint8_t> damaged = packed, badSum = packed, badHead = packed;
  // A third of the way in lies deflate data, not header or checksum.
  damaged[packed.size() / 3] ^= 0x5A;
  // The last four bytes are the checksum, so here the data itself decodes correctly and only the
  // comparison at the end can fail.
  badSum[packed.size() - 2] ^= 0x01;
  // The header's two bytes, read as one number, must divide by 31; changing the lowest bit moves
  // it by one and breaks that.
  badHead[1] ^= 0x01;
  struct Case {
    const char* name;
    const std::vector<uint8_t>* block;
    const std::vector<uint8_t>* want;  // null: no whole result
    uint32_t pieces, pieceBytes;
    UnpackStatus status;  // the first status not kOk, or kOk
  } cases[] = {
      {"whole", &packed, &data, 16, 4096, UnpackStatus::kOk},
      {"stored", &stored, &noise, 3, 4096, UnpackStatus::kOk},
      {"uneven pieces", &packed, &data, 64, 1024, UnpackStatus::kOk},
      {"one odd piece", &packedOdd, &odd, 1, 9999, UnpackStatus::kOk},
      {"odd pieces", &packedOdd, &odd, 3, 3333, UnpackStatus::kOk},
      {"longer than the pieces", &packed, nullptr, 15, 4096, UnpackStatus::kTooLong},
      {"shorter than the pieces", &stored, nullptr, 4, 4096, UnpackStatus::kDamaged},
      {"cut", &cut, nullptr, 16, 4096, UnpackStatus::kDamaged},
      {"damaged", &damaged, nullptr, 16, 4096, UnpackStatus::kDamaged},
      {"wrong checksum", &badSum, nullptr, 16, 4096, UnpackStatus::kDamaged},
      {"wrong head", &badHead, nullptr, 16, 4096, UnpackStatus::kDamaged},
      {"whole again", &packed, &data, 16, 4096, UnpackStatus::kOk},
  };
  // Shared by all rows on purpose: six failing rows stand in sequence before "whole again", which
  // passes only if Begin clears what a failure left behind.
  TUnpacker unpacker;
  for (const Case& c : cases) {
    // The pieces together are the room offered: 15 × 4096 = 61440 is too little for 65536 bytes,
    // while 4 × 4096 = 16384 is more than the 12288 of the stored block.
    std::vector<uint8_t> out(size_t{c.pieces} * c.pieceBytes, 0xEE);
    UnpackStatus status = unpacker.Begin(c.block->data(), uint32_t(c.block->size()));
    for (uint32_t i = 0; i < c.pieces && status == UnpackStatus::kOk; ++i)
      status = unpacker.Next(out.data() + size_t{i} * c.pieceBytes, c.pieceBytes);
    // End is called only once every piece has been filled; a block must pass it too before its
    // result counts as whole.
    if (status == UnpackStatus::kOk) status = unpacker.End();
    EXPECT_EQ(status, c.status) << c.name;
    if (c.want) EXPECT_EQ(out, *c.want) << c.name;
  }
  EXPECT_EQ(unpacker.Begin(packed.data(), 0), UnpackStatus::kDamaged);
  // Relies on the line above: the refused Begin leaves no block to read from.
  EXPECT_EQ(unpacker.Next(nullptr, 4), UnpackStatus::kDamaged) << "no block begun";
  ScopedMemoryLimits limits(1024);
  TUnpacker starved;
  EXPECT_EQ(starved.Begin(packed.data(), uint32_t(packed.size())), UnpackStatus::kNoMemory);
}

TEST(PackCodec, OutOfMemoryFailsCleanly) {
  const std::vector<uint8_t> data = Sample(65536, 4, false);
  GuardedPtr<uint8_t> block;
  uint32_t size = 0;
  {
    // The cap ends with this scope, so that Packed below can allocate again.
    ScopedMemoryLimits limits(1024);
    EXPECT_EQ(PackToMemory(data.data(), uint32_t(data.size()), block, size), 0u);
  }
  const std::vector<uint8_t> packed = Packed(data);
  std::vector<uint8_t> out(data.size());
  uint32_t got = 0;
  {
    ScopedMemoryLimits limits(1024);
    EXPECT_EQ(Unpack(packed.data(), uint32_t(packed.size()), out.data(), uint32_t(out.size()), got),
              UnpackStatus::kNoMemory);
    EXPECT_EQ(got, 0u);
  }
  // The unpacker's state fits, its window does not: it fails for memory
  // once the output is full. What stands in the output is reported all the
  // same, as for every other status.
  std::vector<uint8_t> part(40000);
  // Deflate's window is 32768 bytes, twice this cap. The output of 40000 is also too small for
  // 65536 bytes, yet the status must be kNoMemory, not kTooLong.
  ScopedMemoryLimits limits(16384);
  EXPECT_EQ(Unpack(packed.data(), uint32_t(packed.size()), part.data(), uint32_t(part.size()), got),
            UnpackStatus::kNoMemory);
  EXPECT_EQ(got, part.size());
  EXPECT_TRUE(std::equal(part.begin(), part.end(), data.begin()));
}

}  // namespace
}  // namespace kp
