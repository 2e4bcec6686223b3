// Guarded allocation.
//
// Linux overcommits memory, so a huge request rarely fails where it is made;
// it fails later, when the pages are touched. Every large block of the engine
// (raster pixels, tile tables, stream buffers) is therefore allocated here:
// sizes are computed in 64 bits, a block larger than the per-block limit or
// one that would take the total above the budget is refused with nullptr, and
// the caller takes its out-of-memory path. Tests lower the limits with
// ScopedMemoryLimits to exercise those paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kp {

struct MemoryLimits {
  uint64_t maxBlock;  // largest single block
  uint64_t budget;    // all guarded blocks together
};

MemoryLimits GetMemoryLimits();
void SetMemoryLimits(const MemoryLimits& limits);
// Bytes held in guarded blocks now.
uint64_t MemoryInUse();
// Since the last ResetMemoryHighWater: the most bytes held in guarded
// blocks at once, and the largest block asked for (refused ones too), so
// that a test can bound what an operation took on its way.
struct TMemoryHighWater {
  uint64_t peakInUse;
  uint64_t largestRequest;
};
TMemoryHighWater MemoryHighWater();
// The peak starts again from the bytes in use now, the largest request
// from 0.
void ResetMemoryHighWater();

// A block of size bytes, or nullptr when size is 0, above the limits, or the
// system refuses. Blocks are 16-byte aligned.
void* GuardedAlloc(uint64_t size) noexcept;
// The same, zero-filled.
void* GuardedAllocZeroed(uint64_t size) noexcept;
// A block whose first byte starts a cache line (64-byte aligned), so that
// rows of a small fixed-size block (a tile) touch as few lines as they can.
// Large ones (whole pictures) are mappings of their own, backed by 2 MiB
// pages where the system offers them. Freed with GuardedFree like every
// other block.
void* GuardedAllocLineAligned(uint64_t size) noexcept;
// Bytes a line-aligned block costs beyond its size (its head).
inline constexpr uint64_t kGuardedLineAlignedHead = 64;
// Frees a block from GuardedAlloc; nullptr is ignored.
void GuardedFree(void* block) noexcept;
// The size a guarded block was allocated with (0 for nullptr).
uint64_t GuardedSize(const void* block) noexcept;

// a × b in 64 bits; false when the product does not fit.
inline bool MulSize(uint64_t a, uint64_t b, uint64_t& out) {
  return !__builtin_mul_overflow(a, b, &out);
}
// a × b × c in 64 bits; false when the product does not fit.
inline bool MulSize(uint64_t a, uint64_t b, uint64_t c, uint64_t& out) {
  uint64_t ab;
  return MulSize(a, b, ab) && MulSize(ab, c, out);
}
// Whether a block of size bytes could be had under the limits now.
bool FitsMemoryLimits(uint64_t size);
// A fresh mapping of bytes from the system that starts on a multiple of
// alignment (a power of two), uncharged; null when the system refuses.
// Given back with munmap.
void* MapAligned(uint64_t bytes, uint64_t alignment) noexcept;
// For memory taken elsewhere (the tile pool) that counts as guarded blocks:
// Charge adds size to the bytes in use when it fits the limits (false
// otherwise, nothing added); Discharge takes it off again.
bool GuardedCharge(uint64_t size) noexcept;
void GuardedDischarge(uint64_t size) noexcept;

struct GuardedDeleter {
  void operator()(void* block) const noexcept { GuardedFree(block); }
};
// Owning pointer to a guarded block.
template <class T>
using GuardedPtr = std::unique_ptr<T, GuardedDeleter>;

template <class T>
GuardedPtr<T> GuardedAllocArray(uint64_t count, bool zeroed = false) {
  uint64_t bytes;
  if (!MulSize(count, sizeof(T), bytes)) return GuardedPtr<T>();
  void* p = zeroed ? GuardedAllocZeroed(bytes) : GuardedAlloc(bytes);
  return GuardedPtr<T>(static_cast<T*>(p));
}

// Sets the limits for its lifetime and restores the previous ones.
class ScopedMemoryLimits {
 public:
  explicit ScopedMemoryLimits(const MemoryLimits& limits) : previous_(GetMemoryLimits()) {
    SetMemoryLimits(limits);
  }
  // Only the per-block limit; the budget stays.
  explicit ScopedMemoryLimits(uint64_t maxBlock) : previous_(GetMemoryLimits()) {
    SetMemoryLimits({maxBlock, previous_.budget});
  }
  ~ScopedMemoryLimits() { SetMemoryLimits(previous_); }
  ScopedMemoryLimits(const ScopedMemoryLimits&) = delete;
  ScopedMemoryLimits& operator=(const ScopedMemoryLimits&) = delete;

 private:
  MemoryLimits previous_;
};

}  // namespace kp
