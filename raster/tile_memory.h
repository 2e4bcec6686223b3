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
// 4096-byte guarded block would. A slab's pages go back to the system when
// its last block does (one empty slab is kept for the next block). Like the
// tile table, the pool is used from one thread.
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

// For the tests: the slabs in use now (the kept empty one included), and
// the blocks a slab holds.
int32_t SlabCount() noexcept;
int32_t BlocksPerSlab() noexcept;

}  // namespace kp::tilememory
