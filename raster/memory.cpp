#include "raster/memory.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace kp {
namespace {

// Each block carries its size in a 16-byte head, so that freeing it can
// return the bytes to the budget and the block stays 16-byte aligned.
constexpr uint64_t kHead = 16;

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

void* Allocate(uint64_t size, bool zeroed) noexcept {
  if (size == 0 || !FitsMemoryLimits(size)) return nullptr;
  const uint64_t total = size + kHead;
  if (total > SIZE_MAX) return nullptr;
  void* raw = zeroed ? std::calloc(1, static_cast<size_t>(total)) : std::malloc(static_cast<size_t>(total));
  if (!raw) return nullptr;
  std::memcpy(raw, &size, sizeof size);
  g_inUse.fetch_add(size, std::memory_order_relaxed);
  return static_cast<unsigned char*>(raw) + kHead;
}

}  // namespace

MemoryLimits GetMemoryLimits() { return Limits(); }
void SetMemoryLimits(const MemoryLimits& limits) { Limits() = limits; }
uint64_t MemoryInUse() { return g_inUse.load(std::memory_order_relaxed); }

bool FitsMemoryLimits(uint64_t size) {
  const MemoryLimits& l = Limits();
  if (size > l.maxBlock) return false;
  const uint64_t used = MemoryInUse();
  return used <= l.budget && size <= l.budget - used;
}

void* GuardedAlloc(uint64_t size) noexcept { return Allocate(size, false); }
void* GuardedAllocZeroed(uint64_t size) noexcept { return Allocate(size, true); }

uint64_t GuardedSize(const void* block) noexcept {
  if (!block) return 0;
  uint64_t size;
  std::memcpy(&size, static_cast<const unsigned char*>(block) - kHead, sizeof size);
  return size;
}

void GuardedFree(void* block) noexcept {
  if (!block) return;
  unsigned char* raw = static_cast<unsigned char*>(block) - kHead;
  uint64_t size;
  std::memcpy(&size, raw, sizeof size);
  g_inUse.fetch_sub(size, std::memory_order_relaxed);
  std::free(raw);
}

}  // namespace kp
