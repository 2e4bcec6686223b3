#include "raster/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "raster/address_check.h"

namespace kp {
namespace {

// Each block carries a head: its size, so that freeing it can return the
// bytes to the budget, and the length of the head itself, so that blocks
// with a longer head (line-aligned ones) free through the same routine. The
// two words sit just before the block; an ordinary head is 16 bytes, which
// keeps the block 16-byte aligned.
constexpr uint64_t kHead = 16;
constexpr uint64_t kLine = kGuardedLineAlignedHead;

// Line-aligned blocks from this size on (whole pictures: a 1024 × 1024
// raster of 32-bit pixels and more) are mapped from the system on their
// own, starting one line into a 2 MiB boundary, and asked to be backed by
// 2 MiB pages where the system offers them: a walk down the rows of a
// large picture then misses the address cache once per 2 MiB instead of
// once per 4 KiB, and the first touch costs one fault per 2 MiB. The head
// marks them, so that freeing gives the mapping back.
constexpr uint64_t kMappedFrom = uint64_t(4) << 20;
constexpr uint64_t kLargePage = uint64_t(2) << 20;
constexpr uint64_t kSmallPage = 4096;
constexpr uint64_t kMappedMark = uint64_t(1) << 63;

void WriteHead(unsigned char* block, uint64_t size, uint64_t head) {
  std::memcpy(block - 16, &size, sizeof size);
  std::memcpy(block - 8, &head, sizeof head);
}

MemoryLimits DefaultLimits() {
  uint64_t physical = 0;
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && pageSize > 0) physical = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
  if (physical == 0) physical = uint64_t(8) << 30;
  // Three quarters of the machine for guarded blocks; no single block above
  // 4 GiB (a 32,768-pixel square of 32-bit pixels).
  return {uint64_t(4) << 30, physical / 4 * 3};
}

MemoryLimits& Limits() {
  static MemoryLimits limits = DefaultLimits();
  return limits;
}

std::atomic<uint64_t> g_inUse{0};
// The high-water marks since the last reset.
std::atomic<uint64_t> g_peakInUse{0}, g_largestRequest{0};

void RaiseTo(std::atomic<uint64_t>& mark, uint64_t value) {
  uint64_t seen = mark.load(std::memory_order_relaxed);
  while (value > seen && !mark.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

// Adds size to the bytes in use.
void Charged(uint64_t size) {
  RaiseTo(g_peakInUse, g_inUse.fetch_add(size, std::memory_order_relaxed) + size);
}

void* Allocate(uint64_t size, bool zeroed) noexcept {
  if (size == 0 || !FitsMemoryLimits(size)) return nullptr;
  const uint64_t total = size + kHead;
  if (total > SIZE_MAX) return nullptr;
  void* raw = zeroed ? std::calloc(1, static_cast<size_t>(total)) : std::malloc(static_cast<size_t>(total));
  if (!raw) return nullptr;
  unsigned char* block = static_cast<unsigned char*>(raw) + kHead;
  WriteHead(block, size, kHead);
  Charged(size);
  return block;
}

}  // namespace

MemoryLimits GetMemoryLimits() { return Limits(); }
void SetMemoryLimits(const MemoryLimits& limits) { Limits() = limits; }
uint64_t MemoryInUse() { return g_inUse.load(std::memory_order_relaxed); }

TMemoryHighWater MemoryHighWater() {
  return {g_peakInUse.load(std::memory_order_relaxed), g_largestRequest.load(std::memory_order_relaxed)};
}

void ResetMemoryHighWater() {
  g_peakInUse.store(MemoryInUse(), std::memory_order_relaxed);
  g_largestRequest.store(0, std::memory_order_relaxed);
}

bool FitsMemoryLimits(uint64_t size) {
  RaiseTo(g_largestRequest, size);
  const MemoryLimits& l = Limits();
  if (size > l.maxBlock) return false;
  const uint64_t used = MemoryInUse();
  return used <= l.budget && size <= l.budget - used;
}

bool GuardedCharge(uint64_t size) noexcept {
  if (size == 0 || !FitsMemoryLimits(size)) return false;
  Charged(size);
  return true;
}

void GuardedDischarge(uint64_t size) noexcept { g_inUse.fetch_sub(size, std::memory_order_relaxed); }

void* GuardedAlloc(uint64_t size) noexcept { return Allocate(size, false); }
void* GuardedAllocZeroed(uint64_t size) noexcept { return Allocate(size, true); }

void* MapAligned(uint64_t bytes, uint64_t alignment) noexcept {
  if (bytes == 0 || alignment == 0 || bytes > SIZE_MAX - alignment) return nullptr;
  // The alignment more, then the ends cut off.
  const size_t reserve = static_cast<size_t>(bytes + alignment);
  void* raw = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t first = (start + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
  const uintptr_t end = first + bytes;
  if (first > start) munmap(raw, first - start);
  if (start + reserve > end) munmap(reinterpret_cast<void*>(end), start + reserve - end);
  return reinterpret_cast<void*>(first);
}

namespace {

uint64_t MappedLength(uint64_t size) { return (kLine + size + kSmallPage - 1) & ~(kSmallPage - 1); }

unsigned char* MapBlock(uint64_t size) {
  const uint64_t length = MappedLength(size);
  if (length < size) return nullptr;
  void* base = MapAligned(length, kLargePage);
  if (!base) return nullptr;
  madvise(base, length, MADV_HUGEPAGE);
  unsigned char* block = static_cast<unsigned char*>(base) + kLine;
  // The bytes of the last page after the block stay out of bounds.
  addresscheck::Mark(block + size, length - kLine - size);
  return block;
}

void UnmapBlock(unsigned char* block, uint64_t size) {
  unsigned char* base = block - kLine;
  const uint64_t length = MappedLength(size);
  addresscheck::Clear(base, length);
  munmap(base, static_cast<size_t>(length));
}

}  // namespace

void* GuardedAllocLineAligned(uint64_t size) noexcept {
  if (size == 0 || !FitsMemoryLimits(size)) return nullptr;
  if (size >= kMappedFrom) {
    unsigned char* block = MapBlock(size);
    if (!block) return nullptr;
    WriteHead(block, size, kLine | kMappedMark);
    Charged(size);
    return block;
  }
  // The block is aligned within an ordinary one, which starts on 16 bytes:
  // the head's 16 bytes and the way to the next line start take at most a
  // line. (An aligned allocation from the C library splits off and frees
  // the unused ends, and its next large request has to gather those small
  // pieces up again: for tiles, made by the hundred, that costs more than
  // the alignment here.)
  static_assert(alignof(std::max_align_t) >= kHead, "malloc's blocks start on 16 bytes");
  const uint64_t total = size + kLine;
  if (total < size || total > SIZE_MAX) return nullptr;
  unsigned char* raw = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(total)));
  if (!raw) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t line = (start + kHead + kLine - 1) & ~static_cast<uintptr_t>(kLine - 1);
  unsigned char* block = raw + (line - start);
  WriteHead(block, size, line - start);
  Charged(size);
  return block;
}

uint64_t GuardedSize(const void* block) noexcept {
  if (!block) return 0;
  uint64_t size;
  std::memcpy(&size, static_cast<const unsigned char*>(block) - 16, sizeof size);
  return size;
}

void GuardedFree(void* block) noexcept {
  if (!block) return;
  unsigned char* at = static_cast<unsigned char*>(block);
  uint64_t size, head;
  std::memcpy(&size, at - 16, sizeof size);
  std::memcpy(&head, at - 8, sizeof head);
  g_inUse.fetch_sub(size, std::memory_order_relaxed);
  if (head & kMappedMark)
    UnmapBlock(at, size);
  else
    std::free(at - head);
}

}  // namespace kp
