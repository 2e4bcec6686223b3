// Packing of byte blocks: event blocks of the record sections, tile and
// channel runs, thumbnails, and the packed pixels inside packets (tone
// patterns, nibs, coverage). Writer and reader always use this pair, so the
// packed form is private to it: a zlib stream (deflate with its checksum),
// which also lets the reader refuse damaged data. A block whose first 4 KB
// do not pack is stored as it is inside the stream, which any zlib reader
// unpacks as well.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "raster/bytestream.h"
#include "raster/memory.h"

namespace kp {

// Packs length bytes of source into block, whose capacity blockSize is
// updated when the block grows (callers start with 65536 bytes; an empty
// block is allocated here). The packed bytes stand at the start of the block,
// and the block always keeps room to round the packed length up to even.
// Returns the packed length, 0 on failure (out of memory), leaving the block
// usable.
uint32_t PackToMemory(const void* source, uint32_t length, GuardedPtr<uint8_t>& block,
                      uint32_t& blockSize);

// Writes count bytes and returns how many were written.
using PackSink = std::function<uint32_t(const void* data, uint32_t count)>;

// Packs length bytes of source through the working buffer (callers give 16384
// bytes) and hands the packed bytes to sink piece by piece; with a working
// buffer of at least 8192 bytes the result is that of PackToMemory. Returns the packed
// length, 0 on failure (no working buffer, out of memory, a short write).
uint32_t PackToSink(const void* source, uint32_t length, uint8_t* work, uint32_t workSize,
                    const PackSink& sink);

// PackToSink straight into a stream at its position.
uint32_t PackToStream(const void* source, uint32_t length, uint8_t* work, uint32_t workSize,
                      TStream& stream);

enum class UnpackStatus {
  kOk,        // the whole packed block was unpacked
  kDamaged,   // not a packed block, damaged, or cut short
  kTooLong,   // it unpacks to more than the output holds
  kNoMemory,  // the unpacker could not get its working memory
};

// The most a packed block can unpack to: deflate expands at most 1032:1.
// A reader checks a claimed unpacked length against the packed bytes it
// has before it allocates for it.
inline constexpr uint64_t kMaxUnpackRatio = 1032;
inline bool PackedCanHold(uint64_t packedLength, uint64_t unpackedLength) {
  return unpackedLength <= packedLength * kMaxUnpackRatio;
}

// Unpacks a block made by the packers above into output (outputSize bytes).
// unpackedLength receives the bytes written to output in every case; callers
// compare it with the length they expect. Bytes after the end of the packed
// block (zero fill of a file) are ignored.
UnpackStatus Unpack(const void* packed, uint32_t packedLength, void* output, uint32_t outputSize,
                    uint32_t& unpackedLength);

// Unpacks blocks piece by piece, each piece into memory of the caller's
// choosing (the tiles of a run, each where it lives), keeping its working
// memory from one block to the next. Over a block, the bytes written and
// the verdict are Unpack's with the pieces laid end to end: a piece that
// cannot be filled whole is kDamaged, a block that goes on past the last
// piece kTooLong.
class TUnpacker {
 public:
  TUnpacker();
  ~TUnpacker();
  TUnpacker(const TUnpacker&) = delete;
  TUnpacker& operator=(const TUnpacker&) = delete;
  // Starts on a block; kNoMemory when the working memory cannot be had.
  UnpackStatus Begin(const void* packed, uint32_t packedLength);
  // The next size bytes of the block into output; kOk when they all came.
  UnpackStatus Next(void* output, uint32_t size);
  // After the last piece: kOk when the block ends there.
  UnpackStatus End();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kp
