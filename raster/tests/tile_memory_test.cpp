#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "raster/address_check.h"
#include "raster/memory.h"
#include "raster/tile_memory.h"


using namespace kp;

namespace {

void Stamp(uint8_t* block, uint32_t seed) {
  for (uint32_t i = 0; i < tilememory::kBlockBytes; i += 4) {
    const uint32_t v = seed * 2654435761u + i;
    std::memcpy(block + i, &v, 4);
  }
}

bool HoldsStamp(const uint8_t* block, uint32_t seed) {
  for (uint32_t i = 0; i < tilememory::kBlockBytes; i += 4) {
    uint32_t v;
    std::memcpy(&v, block + i, 4);
    if (v != seed * 2654435761u + i) return false;
  }
  return true;
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

}  // namespace

// Blocks over several slabs, given back in a shuffled order and taken again
// in between, with and without prefault: each keeps its bytes, no two
// overlap, the budget counts each block once, and the slabs go back to the
// system when their last block does, but those kept (here at most one).
TEST(TileMemory, BlocksKeepTheirBytesAcrossSlabsAndSlabsGoBack) {
  tilememory::SetKeptLimitForTests(1);
  const uint64_t before = MemoryInUse();
  const int32_t slabsBefore = tilememory::SlabCount();
  const int32_t perSlab = tilememory::BlocksPerSlab();
  ASSERT_GT(perSlab, 200);
  struct Held {
    uint8_t* block;
    uint32_t seed;
  };
  std::vector<Held> held;
  uint32_t seed = 1;
  for (int32_t i = 0; i < 3 * perSlab + 17; ++i) {
    uint8_t* b = tilememory::Take(i % 3 == 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
    Stamp(b, seed);
    held.push_back({b, seed++});
  }
  EXPECT_EQ(MemoryInUse(), before + held.size() * tilememory::kBlockBytes);
  EXPECT_GE(tilememory::SlabCount(), slabsBefore + 3);

  std::mt19937 random(7);
  std::shuffle(held.begin(), held.end(), random);
  for (int round = 0; round < 4; ++round) {
    const size_t give = held.size() / 2;
    for (size_t i = 0; i < give; ++i) tilememory::Give(held[held.size() - 1 - i].block);
    held.resize(held.size() - give);
    for (const Held& h : held) ASSERT_TRUE(HoldsStamp(h.block, h.seed));
    for (size_t i = 0; i < give / 2; ++i) {
      uint8_t* b = tilememory::Take(i % 2 == 0);
      ASSERT_NE(b, nullptr);
      Stamp(b, seed);
      held.push_back({b, seed++});
    }
    std::shuffle(held.begin(), held.end(), random);
  }
  std::vector<uint8_t*> starts;
  for (const Held& h : held) {
    EXPECT_TRUE(HoldsStamp(h.block, h.seed));
    starts.push_back(h.block);
  }
  std::sort(starts.begin(), starts.end());
  for (size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i] - starts[i - 1], 4096);
  EXPECT_EQ(MemoryInUse(), before + held.size() * tilememory::kBlockBytes);

  for (const Held& h : held) tilememory::Give(h.block);
  tilememory::Give(nullptr);
  EXPECT_EQ(MemoryInUse(), before);
  EXPECT_LE(tilememory::SlabCount(), slabsBefore + 1) << "empty slabs are given back, one kept";
  EXPECT_LE(tilememory::KeptSlabCount(), 1);
  tilememory::SetKeptLimitForTests(-1);
}

// The blocks of a closed document come back whole slabs at a time; the
// next document's blocks come from those slabs, whose pages are still
// there: writing them faults (almost) nothing in again. Slabs emptied
// beyond the limit go back to the system.
TEST(TileMemory, EmptiedSlabsAreKeptWithTheirPagesUpToTheLimit) {
  tilememory::SetKeptLimitForTests(8);
  const int32_t perSlab = tilememory::BlocksPerSlab();
  const int32_t slabsBefore = tilememory::SlabCount();
  auto fill = [&](int32_t count, uint32_t seed) {
    std::vector<uint8_t*> blocks;
    for (int32_t i = 0; i < count; ++i) {
      uint8_t* b = tilememory::Take(i % 4 == 0);
      EXPECT_NE(b, nullptr);
      if (!b) break;
      Stamp(b, seed + static_cast<uint32_t>(i));
      blocks.push_back(b);
    }
    return blocks;
  };
  std::vector<uint8_t*> first = fill(6 * perSlab, 1);
  for (uint8_t* b : first) tilememory::Give(b);
  EXPECT_GE(tilememory::KeptSlabCount(), 6);
  const int32_t slabsKept = tilememory::SlabCount();

  const long faultsBefore = MinorFaults();
  std::vector<uint8_t*> second = fill(6 * perSlab, 100000);
  const long faults = MinorFaults() - faultsBefore;
  EXPECT_LT(faults, perSlab) << "a slab's worth of pages faulted in again";
  EXPECT_EQ(tilememory::SlabCount(), slabsKept) << "no new slab set up";
  for (size_t i = 0; i < second.size(); ++i) EXPECT_TRUE(HoldsStamp(second[i], 100000 + static_cast<uint32_t>(i)));
  for (uint8_t* b : second) tilememory::Give(b);

  // Beyond the limit the slabs go.
  std::vector<uint8_t*> third = fill(12 * perSlab, 7);
  for (uint8_t* b : third) tilememory::Give(b);
  EXPECT_EQ(tilememory::KeptSlabCount(), 8);
  EXPECT_LE(tilememory::SlabCount(), slabsBefore + 8);
  tilememory::SetKeptLimitForTests(2);
  EXPECT_EQ(tilememory::KeptSlabCount(), 2);
  tilememory::SetKeptLimitForTests(-1);
}

int32_t Mappings() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  int32_t n = 0;
  while (std::getline(maps, line)) ++n;
  return n;
}

// Slabs come from larger mappings: a hundred slabs add a few mappings (and
// the test's own memory some more), not a hundred (the system allows some
// 65,000 in all).
TEST(TileMemory, SlabsShareMappings) {
  const int32_t before = Mappings();
  std::vector<uint8_t*> blocks;
  for (int32_t i = 0; i < 100 * tilememory::BlocksPerSlab(); ++i) {
    uint8_t* b = tilememory::Take(false);
    ASSERT_NE(b, nullptr);
    blocks.push_back(b);
  }
  EXPECT_LT(Mappings() - before, 40);
  // Given back and taken again, the places' memory is there to use.
  for (uint8_t* b : blocks) tilememory::Give(b);
  uint8_t* b = tilememory::Take(true);
  ASSERT_NE(b, nullptr);
  Stamp(b, 5);
  EXPECT_TRUE(HoldsStamp(b, 5));
  tilememory::Give(b);
}

// The budget refuses a block as it refuses a guarded one, and a block given
// back makes room again.
TEST(TileMemory, BudgetRefusesAndGivesRoomBack) {
  const uint64_t before = MemoryInUse();
  ScopedMemoryLimits limits({uint64_t(1) << 30, before + 2 * tilememory::kBlockBytes});
  uint8_t* a = tilememory::Take(false);
  uint8_t* b = tilememory::Take(true);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(tilememory::Take(false), nullptr);
  EXPECT_EQ(MemoryInUse(), before + 2 * tilememory::kBlockBytes);
  tilememory::Give(a);
  uint8_t* c = tilememory::Take(false);
  EXPECT_NE(c, nullptr);
  tilememory::Give(b);
  tilememory::Give(c);
  EXPECT_EQ(MemoryInUse(), before);
}

// With the address checker, a block given back and the gap after a block
// in use are poisoned, so that writes past a tile or into a freed one are
// caught as with blocks of their own.
TEST(TileMemory, FreedBlocksAndGapsArePoisoned) {
  if (!addresscheck::kOn) GTEST_SKIP() << "built without the address checker";
  uint8_t* a = tilememory::Take(false);
  uint8_t* b = tilememory::Take(false);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(addresscheck::Marked(a));
  EXPECT_FALSE(addresscheck::Marked(a + tilememory::kBlockBytes - 1));
  EXPECT_TRUE(addresscheck::Marked(a + tilememory::kBlockBytes));
  tilememory::Give(a);
  EXPECT_TRUE(addresscheck::Marked(a));
  tilememory::Give(b);
  // Whether or not the slab is empty now and kept, its blocks stay marked.
  EXPECT_TRUE(addresscheck::Marked(a));
  EXPECT_TRUE(addresscheck::Marked(b));
  EXPECT_TRUE(addresscheck::Marked(b + tilememory::kBlockBytes));
}
