#include "raster/tile_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "raster/address_check.h"
#include "raster/memory.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace kp::tilememory {
namespace {

constexpr uintptr_t kSlabBytes = uintptr_t{1} << 20;
// The slab's head takes the first page; the slots follow, page-aligned.
constexpr uintptr_t kHeadBytes = 4096;
constexpr uintptr_t kGap = addresscheck::kOn ? 64 : 0;
constexpr uintptr_t kStride = kBlockBytes + kGap;
constexpr int32_t kSlots = static_cast<int32_t>((kSlabBytes - kHeadBytes) / kStride);
// Slots made present at a time for a caller that fills blocks in a row.
constexpr int32_t kPrefaultSlots = 64;
constexpr uint32_t kMagic = 0x6B70746Du;

struct Slab {
  uint32_t magic = kMagic;
  int32_t used = 0;        // blocks handed out now
  int32_t fresh = 0;       // slots from here on were never handed out
  int32_t present = 0;     // slots below this had their pages made present
  int32_t freeCount = 0;   // slots in the free list
  int32_t openIndex = -1;  // place in the open list; -1 when full or kept empty
  uint8_t freeSlots[kSlots];

  uint8_t* Slot(int32_t i) {
    return reinterpret_cast<uint8_t*>(this) + kHeadBytes + static_cast<uintptr_t>(i) * kStride;
  }
};
static_assert(sizeof(Slab) <= kHeadBytes, "the slab's head fits its first page");
static_assert(kSlots <= 256, "a slot's number fits a byte");

// Slabs with a free slot; blocks come from the last one.
std::vector<Slab*>* g_open = nullptr;
// Wholly free slabs kept back with their pages, the last emptied last: the
// next blocks come from them before a place is set up again, so that a
// document loaded after another one was closed (or a layer made after one
// was compacted) writes into pages that are there already instead of
// faulting each one in anew. At most KeptLimit() of them; a slab emptied
// beyond that gives its pages back.
std::vector<Slab*>* g_kept = nullptr;
int32_t g_slabs = 0;
int64_t g_blocks = 0;  // handed out

std::vector<Slab*>& Open() {
  // Never destroyed: images that live until the program ends give their
  // blocks back after every static object is gone.
  if (!g_open) g_open = new std::vector<Slab*>;
  return *g_open;
}

std::vector<Slab*>& Kept() {
  if (!g_kept) g_kept = new std::vector<Slab*>;
  return *g_kept;
}

// The empty slabs kept: an eighth of the guarded budget, at most 1 GiB,
// at least one slab (so that a block taken and given back in turn does not
// set up and release a slab each time).
int32_t g_keptLimitForTests = -1;
int32_t KeptLimit() {
  if (g_keptLimitForTests >= 0) return g_keptLimitForTests;
  const uint64_t bytes = std::min<uint64_t>(GetMemoryLimits().budget / 8, uint64_t{1} << 30);
  return static_cast<int32_t>(std::max<uint64_t>(bytes / kSlabBytes, 1));
}

// Slabs are cut from reservations of kArenaSlabs slabs, one mapping each:
// a mapping per slab would reach the system's limit on mappings (65,530 by
// default) near 60 GiB of tiles. A slab given back returns its pages to
// the system and its place to the free places; reservations stay.
constexpr uintptr_t kArenaSlabs = 64;
std::vector<uintptr_t>* g_places = nullptr;  // slab places not in use
size_t g_placeCount = 0;                     // places in all reservations

std::vector<uintptr_t>& Places() {
  if (!g_places) g_places = new std::vector<uintptr_t>;
  return *g_places;
}

// A new reservation's places join the free ones; false when it cannot be
// had.
bool Reserve() {
  std::vector<uintptr_t>& places = Places();
  // Room for every place to come back, so that giving a slab back never
  // needs memory.
  try {
    places.reserve(g_placeCount + kArenaSlabs);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Each place starts on a multiple of the slab size, so that a block
  // finds its slab by masking its address.
  void* mapped = MapAligned(kArenaSlabs * kSlabBytes, kSlabBytes);
  if (!mapped) return false;
  const uintptr_t first = reinterpret_cast<uintptr_t>(mapped);
  // Lowest first out.
  for (uintptr_t i = kArenaSlabs; i-- > 0;) places.push_back(first + i * kSlabBytes);
  g_placeCount += kArenaSlabs;
  return true;
}

Slab* TakeSlab() {
  if (Places().empty() && !Reserve()) return nullptr;
  const uintptr_t place = Places().back();
  Places().pop_back();
  Slab* s = new (reinterpret_cast<void*>(place)) Slab;
  addresscheck::Mark(s->Slot(0), kSlabBytes - kHeadBytes);
  ++g_slabs;
  return s;
}

void ReleaseSlab(Slab* s) {
  // The checker's marks go with the slab; its pages go back to the system
  // (they read as zeros when the place is used again).
  addresscheck::Clear(s, kSlabBytes);
  madvise(s, kSlabBytes, MADV_DONTNEED);
  Places().push_back(reinterpret_cast<uintptr_t>(s));
  --g_slabs;
}

void AddOpen(Slab* s) {
  std::vector<Slab*>& open = Open();
  s->openIndex = static_cast<int32_t>(open.size());
  open.push_back(s);
}

void RemoveOpen(Slab* s) {
  std::vector<Slab*>& open = Open();
  Slab* last = open.back();
  open[static_cast<size_t>(s->openIndex)] = last;
  last->openIndex = s->openIndex;
  open.pop_back();
  s->openIndex = -1;
}

void Prefault(Slab* s, int32_t slot) {
  const int32_t end = slot + kPrefaultSlots < kSlots ? slot + kPrefaultSlots : kSlots;
  // Where the system cannot do it (an older kernel), the pages come on
  // first touch as they would anyway.
  uint8_t* first = s->Slot(slot);
  const uintptr_t page = reinterpret_cast<uintptr_t>(first) & ~uintptr_t{4095};
  const uintptr_t last = reinterpret_cast<uintptr_t>(s->Slot(end - 1)) + kBlockBytes;
  madvise(reinterpret_cast<void*>(page), last - page, MADV_POPULATE_WRITE);
  s->present = end;
}

}  // namespace

uint8_t* Take(bool prefault) noexcept {
  if (!GuardedCharge(kBlockBytes)) return nullptr;
  std::vector<Slab*>& open = Open();
  Slab* s;
  if (!open.empty()) {
    s = open.back();
  } else {
    std::vector<Slab*>& kept = Kept();
    const bool fromKept = !kept.empty();
    s = fromKept ? kept.back() : TakeSlab();
    if (!s) {
      GuardedDischarge(kBlockBytes);
      return nullptr;
    }
    // The open list holds every slab with a free slot and the kept list
    // only empty ones, so neither can need more room than one per slab:
    // reserve ahead, so that giving a block back never needs memory.
    if (open.capacity() < static_cast<size_t>(g_slabs) || kept.capacity() < static_cast<size_t>(g_slabs)) {
      try {
        open.reserve(2 * static_cast<size_t>(g_slabs));
        kept.reserve(2 * static_cast<size_t>(g_slabs));
      } catch (const std::bad_alloc&) {
        if (!fromKept) ReleaseSlab(s);
        GuardedDischarge(kBlockBytes);
        return nullptr;
      }
    }
    if (fromKept) kept.pop_back();
    AddOpen(s);
  }
  int32_t slot;
  if (s->freeCount > 0) {
    slot = s->freeSlots[--s->freeCount];
  } else {
    slot = s->fresh++;
    if (prefault && slot >= s->present) Prefault(s, slot);
  }
  if (++s->used == kSlots) RemoveOpen(s);
  ++g_blocks;
  uint8_t* block = s->Slot(slot);
  addresscheck::Clear(block, kBlockBytes);
  return block;
}

void Give(uint8_t* block) noexcept {
  if (!block) return;
  Slab* s = reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(block) & ~(kSlabBytes - 1));
  assert(s->magic == kMagic);
  const uintptr_t offset = static_cast<uintptr_t>(block - s->Slot(0));
  assert(offset % kStride == 0 && offset / kStride < static_cast<uintptr_t>(kSlots));
  const int32_t slot = static_cast<int32_t>(offset / kStride);
  addresscheck::Mark(block, kBlockBytes);
  GuardedDischarge(kBlockBytes);
  --g_blocks;
  if (s->openIndex < 0) AddOpen(s);  // it was full; the room was reserved
  s->freeSlots[s->freeCount++] = static_cast<uint8_t>(slot);
  if (--s->used > 0) return;
  RemoveOpen(s);
  std::vector<Slab*>& kept = Kept();
  if (static_cast<int32_t>(kept.size()) >= KeptLimit()) {
    ReleaseSlab(s);
    return;
  }
  // Kept back empty, every slot free again from the start (and still
  // marked for the checker: each was marked when its block came back). The
  // slots handed out so far have their pages.
  s->present = std::max(s->present, s->fresh);
  s->fresh = 0;
  s->freeCount = 0;
  kept.push_back(s);  // the room was reserved when the slab was taken
}

int64_t OverheadPerBlock() noexcept {
  return static_cast<int64_t>((kHeadBytes + kSlots - 1) / kSlots + kGap);
}

int32_t SlabCount() noexcept { return g_slabs; }
int32_t KeptSlabCount() noexcept { return g_kept ? static_cast<int32_t>(g_kept->size()) : 0; }
int64_t BlocksInUse() noexcept { return g_blocks; }

void SetKeptLimitForTests(int32_t slabs) noexcept {
  g_keptLimitForTests = slabs;
  // Down to the new limit at once.
  std::vector<Slab*>& kept = Kept();
  while (static_cast<int32_t>(kept.size()) > KeptLimit()) {
    ReleaseSlab(kept.back());
    kept.pop_back();
  }
}
int32_t BlocksPerSlab() noexcept { return kSlots; }

}  // namespace kp::tilememory
