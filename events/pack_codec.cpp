#include "events/pack_codec.h"

#include <immintrin.h>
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

namespace {

// Adler-32 as zlib computes it. The blocks are summed 32 bytes at a time
// with AVX2 where the processor has it: for a block of n bytes after sums
// (s1, s2), s2 grows by n·s1 plus each byte times its distance from the
// block's end, s1 by the bytes.
constexpr uint32_t kAdlerBase = 65521;
// Bytes summed before the sums are reduced (the lanes stay in 32 bits).
constexpr size_t kAdlerBlock = 5536;

// The eight 32-bit lanes added.
__attribute__((target("avx2"))) inline uint64_t LaneSum(__m256i v) {
  __m128i x = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0x4E));
  x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0xB1));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(x));
}

__attribute__((target("avx2"))) uint32_t Adler32Avx2(uint32_t adler, const uint8_t* p, size_t length) {
  uint64_t s1 = adler & 0xFFFF, s2 = adler >> 16;
  const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17,
                                           16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i zero = _mm256_setzero_si256();
  while (length >= 32) {
    const size_t n = std::min(length, kAdlerBlock) & ~size_t{31};
    __m256i bytes = zero, weighted = zero, before = zero;
    for (size_t i = 0; i < n; i += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
      before = _mm256_add_epi32(before, bytes);
      bytes = _mm256_add_epi32(bytes, _mm256_sad_epu8(v, zero));
      weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
    }
    s2 = (s2 + n * s1 + LaneSum(weighted) + 32 * LaneSum(before)) % kAdlerBase;
    s1 = (s1 + LaneSum(bytes)) % kAdlerBase;
    p += n;
    length -= n;
  }
  for (size_t i = 0; i < length; ++i) {
    s1 += p[i];
    s2 += s1;
  }
  return static_cast<uint32_t>((s2 % kAdlerBase) << 16 | (s1 % kAdlerBase));
}

uint32_t Adler32(uint32_t adler, const uint8_t* p, size_t length) {
  static const bool avx2 = __builtin_cpu_supports("avx2") != 0;
  if (avx2) return Adler32Avx2(adler, p, length);
  while (length > 0) {
    const uInt n = static_cast<uInt>(std::min<size_t>(length, 1u << 30));
    adler = static_cast<uint32_t>(adler32(adler, p, n));
    p += n;
    length -= n;
  }
  return adler;
}

}  // namespace

// The zlib wrapper is read here rather than by zlib, so that the checksum
// is summed by the routine above: the head's two bytes are checked as zlib
// checks them, the deflate data is unpacked raw, and the four bytes after
// it must be the checksum of what came out.
struct TUnpacker::State {
  z_stream z{};
  bool ready = false;  // inflate set up (once; reset for each block after)
  bool ended = false;  // the deflate data's end was read
  bool begun = false;  // Begin succeeded for the block at hand
  uint32_t adler = 1;  // of the bytes unpacked so far
};

TUnpacker::TUnpacker() : state_(std::make_unique<State>()) {
  state_->z.zalloc = ZAlloc;
  state_->z.zfree = ZFree;
  state_->z.opaque = Z_NULL;
}

TUnpacker::~TUnpacker() {
  if (state_->ready) inflateEnd(&state_->z);
}

UnpackStatus TUnpacker::Begin(const void* packed, uint32_t packedLength) {
  State& s = *state_;
  s.begun = s.ended = false;
  s.adler = 1;
  if (!packed || packedLength < 2) return UnpackStatus::kDamaged;
  const uint8_t* head = static_cast<const uint8_t*>(packed);
  // Deflate, a window of at most 32 KB, the check bits, no preset
  // dictionary.
  if ((head[0] & 0x0F) != 8 || (head[0] >> 4) > 7 || ((head[0] << 8) | head[1]) % 31 != 0 ||
      (head[1] & 0x20) != 0)
    return UnpackStatus::kDamaged;
  if (!s.ready) {
    if (inflateInit2(&s.z, -15) != Z_OK) return UnpackStatus::kNoMemory;
    s.ready = true;
  } else if (inflateReset(&s.z) != Z_OK) {
    return UnpackStatus::kDamaged;
  }
  s.z.next_in = const_cast<Bytef*>(head + 2);
  s.z.avail_in = packedLength - 2;
  s.begun = true;
  return UnpackStatus::kOk;
}

UnpackStatus TUnpacker::Next(void* output, uint32_t size) {
  State& s = *state_;
  if (!s.begun || (size && !output)) return UnpackStatus::kDamaged;
  if (size == 0) return UnpackStatus::kOk;
  if (s.ended) return UnpackStatus::kDamaged;  // the block ended short
  s.z.next_out = static_cast<Bytef*>(output);
  s.z.avail_out = size;
  // Z_FINISH: a block that ends within this piece needs no copy of its
  // output kept for the next (zlib keeps none when a block is unpacked in
  // one piece); one that goes on reports a full output.
  const int status = inflate(&s.z, Z_FINISH);
  if (status == Z_MEM_ERROR) return UnpackStatus::kNoMemory;
  if (status == Z_STREAM_END) s.ended = true;
  else if (status != Z_BUF_ERROR && status != Z_OK) return UnpackStatus::kDamaged;
  // Short of the piece: the input ran out, or the data ended early.
  if (s.z.avail_out != 0) return UnpackStatus::kDamaged;
  s.adler = Adler32(s.adler, static_cast<const uint8_t*>(output), size);
  return UnpackStatus::kOk;
}

UnpackStatus TUnpacker::End() {
  State& s = *state_;
  if (!s.begun) return UnpackStatus::kDamaged;
  if (!s.ended) {
    // One more byte tells a block that is longer than the pieces from one
    // that only had its last bits still to read.
    Bytef spare;
    s.z.next_out = &spare;
    s.z.avail_out = 1;
    const int status = inflate(&s.z, Z_FINISH);
    if (s.z.avail_out == 0) return UnpackStatus::kTooLong;
    if (status == Z_MEM_ERROR) return UnpackStatus::kNoMemory;
    if (status != Z_STREAM_END) return UnpackStatus::kDamaged;
    s.ended = true;
  }
  if (s.z.avail_in < 4) return UnpackStatus::kDamaged;
  const uint8_t* t = s.z.next_in;
  const uint32_t stored = uint32_t{t[0]} << 24 | uint32_t{t[1]} << 16 | uint32_t{t[2]} << 8 | t[3];
  return stored == s.adler ? UnpackStatus::kOk : UnpackStatus::kDamaged;
}

}  // namespace kp
