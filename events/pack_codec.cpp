#include "events/pack_codec.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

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

// Data that does not pack (noise, pictures packed already) is found by
// packing its first kTrialBytes alone: when they shrink by less than a
// sixteenth, the whole block is written in stored form, a copy instead of a
// futile search. Either way the result is an ordinary zlib stream.
constexpr uint32_t kTrialBytes = 4096;
// Blocks shorter than this are packed without a trial.
constexpr uint32_t kTrialFrom = 2 * kTrialBytes;

bool TrialSaysStore(uint64_t packedTrial) { return packedTrial * 16 >= uint64_t{kTrialBytes} * 15; }

// The stored form: the zlib head, stored blocks of at most 65535 bytes, the
// Adler-32 of the data.
constexpr uint32_t kStoredBlock = 65535;
uint64_t StoredLength(uint32_t length) {
  const uint64_t blocks = length == 0 ? 1 : (uint64_t{length} + kStoredBlock - 1) / kStoredBlock;
  return 2 + blocks * 5 + length + 4;
}

// Hands the stored form of source to emit(bytes, count) in pieces of at
// most maxPiece bytes; false when emit fails.
template <class Emit>
bool EmitStored(const uint8_t* source, uint32_t length, uint32_t maxPiece, Emit emit) {
  static const uint8_t kHead[2] = {0x78, 0x01};
  if (!emit(kHead, 2)) return false;
  uint32_t done = 0;
  do {
    const uint32_t n = length - done < kStoredBlock ? length - done : kStoredBlock;
    const uint8_t head[5] = {static_cast<uint8_t>(done + n == length ? 1 : 0), static_cast<uint8_t>(n),
                             static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(~n),
                             static_cast<uint8_t>(~n >> 8)};
    if (!emit(head, 5)) return false;
    for (uint32_t at = 0; at < n;) {
      const uint32_t piece = n - at < maxPiece ? n - at : maxPiece;
      if (!emit(source + done + at, piece)) return false;
      at += piece;
    }
    done += n;
  } while (done < length);
  const uint32_t sum = static_cast<uint32_t>(adler32(adler32(0, Z_NULL, 0), source, length));
  const uint8_t tail[4] = {static_cast<uint8_t>(sum >> 24), static_cast<uint8_t>(sum >> 16),
                           static_cast<uint8_t>(sum >> 8), static_cast<uint8_t>(sum)};
  return emit(tail, 4);
}

}  // namespace

uint32_t PackToMemory(const void* source, uint32_t length, GuardedPtr<uint8_t>& block,
                      uint32_t& blockSize) {
  if (!block) blockSize = 0;
  Deflater deflater(length);
  if (!deflater.ready() || (length && !source)) return 0;
  z_stream& z = deflater.stream();
  // One pass into a block of at least the worst case (the stored form
  // included), plus the pad byte.
  const uint64_t bound = std::max<uint64_t>(deflateBound(&z, length), StoredLength(length)) + 2;
  if (bound > UINT32_MAX) return 0;
  if (blockSize < bound) {
    GuardedPtr<uint8_t> grown = GuardedAllocArray<uint8_t>(bound);
    if (!grown) return 0;
    block = std::move(grown);
    blockSize = static_cast<uint32_t>(bound);
  }
  static const Bytef kEmpty = 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(source);
  z.next_in = length ? const_cast<Bytef*>(bytes) : const_cast<Bytef*>(&kEmpty);
  z.next_out = block.get();
  z.avail_out = blockSize;
  if (length >= kTrialFrom) {
    z.avail_in = kTrialBytes;
    if (deflate(&z, Z_BLOCK) != Z_OK) return 0;
    if (TrialSaysStore(z.total_out)) {
      uint32_t at = 0;
      EmitStored(bytes, length, length, [&](const void* data, uint32_t count) {
        std::memcpy(block.get() + at, data, count);
        at += count;
        return true;
      });
      return at;
    }
    z.avail_in = length - kTrialBytes;
  } else {
    z.avail_in = length;
  }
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
  const uint8_t* bytes = static_cast<const uint8_t*>(source);
  z.next_in = length ? const_cast<Bytef*>(bytes) : const_cast<Bytef*>(&kEmpty);
  uint64_t total = 0;
  if (length >= kTrialFrom && workSize >= 2 * kTrialBytes) {
    // The trial's packed bytes stay in the working buffer until the choice
    // is made.
    z.avail_in = kTrialBytes;
    z.next_out = work;
    z.avail_out = workSize;
    if (deflate(&z, Z_BLOCK) != Z_OK || z.avail_in != 0) return 0;
    const uint32_t trial = workSize - z.avail_out;
    if (TrialSaysStore(trial)) {
      const bool ok = EmitStored(bytes, length, workSize, [&](const void* data, uint32_t count) {
        total += count;
        return sink(data, count) == count;
      });
      return ok && total <= UINT32_MAX ? static_cast<uint32_t>(total) : 0;
    }
    if (trial && sink(work, trial) != trial) return 0;
    total = trial;
    z.avail_in = length - kTrialBytes;
  } else {
    z.avail_in = length;
  }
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
