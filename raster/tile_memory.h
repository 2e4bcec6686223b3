// Tile memory in slabs.
//
// Layers and masks hold their pixels in blocks of 4096 bytes by the ten
// thousand. Taking each from the C library costs a call, a head, and a page
// fault or two on its first write, one page at a time; a loader filling a
// 64 MiB layer pays that 16,384 times. The blocks come instead from slabs
// of 1 MiB, cut from larger mappings: a block is a slot of a slab, and a caller
// about to fill many blocks in a row (a loader, a copy of whole tiles) asks
// for the pages ahead to be made present together, in one request.
//
// Every block counts against the guarded budget (raster/memory.h) as a
// 4096-byte guarded block would. A slab whose last block comes back is kept
// with its pages for the next blocks, up to an eighth of the budget (1 GiB
// at most): closing a document and loading the next, or compacting a layer
// and painting another, then writes into pages that are present instead of
// faulting every one in again. Slabs emptied beyond that give their pages
// back to the system. Like the tile table, the pool is used from one
// thread.
//
// In builds with the address checker each slot is followed by a gap, and
// the gap, the free slots and the slab's head stay poisoned: a write past a
// tile's end or into a freed tile is caught as it would be in a block of
// its own.
#pragma once

#include <cstdint>

namespace kp::tilememory {

// The one size of block the pool gives.
inline constexpr uint32_t kBlockBytes = 4096;

// A block of kBlockBytes, 64-byte aligned, charged to the guarded budget;
// null when the budget or the system refuses. Its bytes are unset. With
// prefault, the pages of the slots after it that were never handed out are
// made present with it (a caller filling many blocks in a row).
uint8_t* Take(bool prefault) noexcept;
// Gives a block from Take back; null is ignored.
void Give(uint8_t* block) noexcept;

// What each block costs beyond its own bytes: its share of its slab's head
// (and gap, where there is one).
int64_t OverheadPerBlock() noexcept;

// For the tests: the slabs in use now (the kept empty ones included), the
// empty ones kept, and the blocks a slab holds.
int32_t SlabCount() noexcept;
int32_t KeptSlabCount() noexcept;
int32_t BlocksPerSlab() noexcept;
// For the tests: the blocks handed out and not given back.
int64_t BlocksInUse() noexcept;
// For the tests: at most this many empty slabs kept from now on (those
// above it give their pages back at once); -1 restores the usual limit.
void SetKeptLimitForTests(int32_t slabs) noexcept;

}  // namespace kp::tilememory
