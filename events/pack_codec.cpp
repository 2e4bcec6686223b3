#include "events/pack_codec.h"

#include <zlib.h>

namespace kp {
namespace {

// Deflate level: fast packing keeps recording and saving responsive; the
// record and tiles compress well even at this level.
constexpr int kPackLevel = 1;

// zlib's working memory comes from the guarded allocator, so its failure is
// real under the test limits and counted in the memory budget.
voidpf ZAlloc(voidpf, uInt items, uInt size) {
  uint64_t bytes;
  if (!MulSize(items, size, bytes)) return Z_NULL;
  return GuardedAlloc(bytes);
}
void ZFree(voidpf, voidpf block) { GuardedFree(block); }

class Deflater {
 public:
  // The window is sized to the input, so that a small block (a tile) costs
  // less set-up; any window size unpacks with the same reader.
  explicit Deflater(uint32_t length) {
    stream_.zalloc = ZAlloc;
    stream_.zfree = ZFree;
    stream_.opaque = Z_NULL;
    int windowBits = 9;
    while (windowBits < 15 && (1u << windowBits) < length) ++windowBits;
    ready_ = deflateInit2(&stream_, kPackLevel, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) ==
             Z_OK;
  }
  ~Deflater() {
    if (ready_) deflateEnd(&stream_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  bool ready() const { return ready_; }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

}  // namespace

uint32_t PackToMemory(const void* source, uint32_t length, GuardedPtr<uint8_t>& block,
                      uint32_t& blockSize) {
  if (!block) blockSize = 0;
  Deflater deflater(length);
  if (!deflater.ready() || (length && !source)) return 0;
  z_stream& z = deflater.stream();
  // One pass into a block of at least the worst case, plus the pad byte.
  const uint64_t bound = deflateBound(&z, length) + 2;
  if (bound > UINT32_MAX) return 0;
  if (blockSize < bound) {
    GuardedPtr<uint8_t> grown = GuardedAllocArray<uint8_t>(bound);
    if (!grown) return 0;
    block = std::move(grown);
    blockSize = static_cast<uint32_t>(bound);
  }
  static const Bytef kEmpty = 0;
  z.next_in = length ? static_cast<Bytef*>(const_cast<void*>(source)) : const_cast<Bytef*>(&kEmpty);
  z.avail_in = length;
  z.next_out = block.get();
  z.avail_out = blockSize;
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) return 0;
  return static_cast<uint32_t>(z.total_out);
}

uint32_t PackToSink(const void* source, uint32_t length, uint8_t* work, uint32_t workSize,
                    const PackSink& sink) {
  if (!work || workSize == 0 || !sink || (length && !source)) return 0;
  Deflater deflater(length);
  if (!deflater.ready()) return 0;
  z_stream& z = deflater.stream();
  static const Bytef kEmpty = 0;
  z.next_in = length ? static_cast<Bytef*>(const_cast<void*>(source)) : const_cast<Bytef*>(&kEmpty);
  z.avail_in = length;
  uint64_t total = 0;
  for (;;) {
    z.next_out = work;
    z.avail_out = workSize;
    const int status = deflate(&z, Z_FINISH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return 0;
    const uint32_t produced = workSize - z.avail_out;
    if (produced && sink(work, produced) != produced) return 0;
    total += produced;
    if (status == Z_STREAM_END) break;
    if (produced == 0) return 0;  // no progress: give up rather than spin
  }
  return total > UINT32_MAX ? 0 : static_cast<uint32_t>(total);
}

uint32_t PackToStream(const void* source, uint32_t length, uint8_t* work, uint32_t workSize,
                      TStream& stream) {
  return PackToSink(source, length, work, workSize, [&stream](const void* data, uint32_t count) {
    const int64_t written = stream.Write(data, count);
    return written > 0 ? static_cast<uint32_t>(written) : 0u;
  });
}

UnpackStatus Unpack(const void* packed, uint32_t packedLength, void* output, uint32_t outputSize,
                    uint32_t& unpackedLength) {
  unpackedLength = 0;
  if (!packed || packedLength == 0 || (outputSize && !output)) return UnpackStatus::kDamaged;
  z_stream z{};
  z.zalloc = ZAlloc;
  z.zfree = ZFree;
  z.opaque = Z_NULL;
  z.next_in = static_cast<Bytef*>(const_cast<void*>(packed));
  z.avail_in = packedLength;
  if (inflateInit(&z) != Z_OK) return UnpackStatus::kNoMemory;
  Bytef spare;
  z.next_out = outputSize ? static_cast<Bytef*>(output) : &spare;
  z.avail_out = outputSize;
  int status = inflate(&z, Z_FINISH);
  // What stands in the output: inflate leaves its totals behind when it
  // fails for memory, the output pointer never.
  unpackedLength = outputSize ? outputSize - z.avail_out : 0;
  bool tooLong = false;
  if (status == Z_BUF_ERROR && z.avail_out == 0) {
    // The output is full: one more byte tells a block that is longer than the
    // output from one that only had its end still to read.
    z.next_out = &spare;
    z.avail_out = 1;
    status = inflate(&z, Z_FINISH);
    tooLong = z.avail_out == 0;
  }
  inflateEnd(&z);
  if (tooLong) return UnpackStatus::kTooLong;
  switch (status) {
    case Z_STREAM_END: return UnpackStatus::kOk;
    case Z_MEM_ERROR: return UnpackStatus::kNoMemory;
    default: return UnpackStatus::kDamaged;  // bad data, or cut short
  }
}

}  // namespace kp
