/*
 * Exercises guarded allocation and the replaceable host services. The memory tests compare
 * MemoryInUse with a reading taken at their start, so blocks already held by the process do not
 * disturb them. Limits and fake hosts are installed by scope objects, and the restored state is
 * checked only after the inner block has closed. The settings test works on a MemorySettings
 * object directly, without a host.
 */
#include <gtest/gtest.h>

#include "raster/host.h"
#include "raster/address_check.h"
#include "raster/memory.h"
#include "testing/raster/fake_host.h"


using namespace kp;

TEST(GuardedMemory, LimitsRefuseAndBudgetIsReturned) {
  const uint64_t before = MemoryInUse();
  {
    ScopedMemoryLimits limits({1000, before + 1500});
    EXPECT_EQ(GuardedAlloc(0), nullptr);
    EXPECT_EQ(GuardedAlloc(1001), nullptr) << "above the per-block limit";
    // 1000 is exactly the per-block limit. It leaves 500 of the 1500 budget, so the 600 below is
    // refused and the 500 after it just fits.
    void* a = GuardedAlloc(1000);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GuardedSize(a), 1000u);
    EXPECT_EQ(MemoryInUse(), before + 1000);
    EXPECT_EQ(GuardedAlloc(600), nullptr) << "above the budget";
    void* b = GuardedAllocZeroed(500);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(b)[499], 0);
    GuardedFree(a);
    GuardedFree(b);
    GuardedFree(nullptr);
  }
  EXPECT_EQ(MemoryInUse(), before);
}

// Line-aligned blocks small and large (a large one is a mapping of its
// own): aligned, writable end to end, counted and given back alike.
TEST(GuardedMemory, LineAlignedBlocksSmallAndLarge) {
  const uint64_t before = MemoryInUse();
  // The last size is no multiple of 64, so the checks below show that the requested size is
  // counted, not one rounded up to a line.
  for (uint64_t size : {uint64_t(4096), uint64_t(100000), uint64_t(4) << 20, (uint64_t(9) << 20) + 3}) {
    SCOPED_TRACE(size);
    auto* block = static_cast<unsigned char*>(GuardedAllocLineAligned(size));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    EXPECT_EQ(GuardedSize(block), size);
    EXPECT_EQ(MemoryInUse(), before + size);
    block[0] = 1;
    block[size - 1] = 2;
    EXPECT_EQ(block[0] + block[size - 1], 3);
    if (addresscheck::kOn) EXPECT_TRUE(addresscheck::Marked(block + size)) << "the byte after the block";
    GuardedFree(block);
    EXPECT_EQ(MemoryInUse(), before);
  }
  ScopedMemoryLimits limits(uint64_t(8) << 20);
  EXPECT_EQ(GuardedAllocLineAligned((uint64_t(8) << 20) + 1), nullptr);
}

TEST(GuardedMemory, SizeArithmeticNeverWraps) {
  uint64_t out;
  // 2^32 × 2^32 is 2^64, which would wrap to 0 in 64 bits. The next product, 6400000000, needs
  // more than 32 bits but fits.
  EXPECT_FALSE(MulSize(uint64_t(1) << 32, uint64_t(1) << 32, out));
  EXPECT_TRUE(MulSize(40000, 40000, 4, out));
  EXPECT_EQ(out, 6400000000u);
  EXPECT_FALSE(GuardedAllocArray<uint32_t>(UINT64_MAX / 2));
  auto p = GuardedAllocArray<uint32_t>(16, true);
  ASSERT_TRUE(p);
  EXPECT_EQ(p.get()[15], 0u);
}

TEST(HostServices, DefaultsAndFakes) {
  // The defaults never block and never fail.
  EXPECT_EQ(Messages().AskConfirm("?", kButtonYes | kButtonNo), kResultNo);
  // A null task is a normal answer here, so callers must test it before stepping.
  EXPECT_EQ(Progress().Create(10, "t", "d"), nullptr);
  EXPECT_EQ(Keys().ModifierState(), 0);
  {
    fakes::ScopedFakeHost host;
    host.clock.now = 0xFFFFFFF0u;
    EXPECT_EQ(Clock().Milliseconds(), 0xFFFFFFF0u);
    Messages().ShowWarning("警告");
    ASSERT_EQ(host.messages.warnings.size(), 1u);
    EXPECT_EQ(host.messages.warnings[0], "警告");
    Settings().WriteInt("config", "undoMax", 12);
    EXPECT_EQ(Settings().IntOr("config", "undoMax", 8), 12);
    EXPECT_EQ(Settings().IntOr("config", "missing", 8), 8);
    // A maximum of 0 arrives as 1, while the position may pass the maximum: 3 of 1 is kept as it
    // is.
    auto task = Progress().Create(0, "title", "detail");
    ASSERT_TRUE(task);
    task->StepBy(3);
    EXPECT_EQ(host.progress.state.maximum, 1);
    EXPECT_EQ(host.progress.state.position, 3);
  }
  EXPECT_EQ(CurrentHost().messages, nullptr) << "the previous services are back";
}

TEST(HostServices, MemorySettingsKeepEachValuesType) {
  MemorySettings s;
  s.WriteInt("config", "undoMax", 12);
  s.WriteDouble("paper", "w0", 0.5);
  s.WriteString("fileIO", "loadPath", "/a/");
  int32_t i = 0;
  double d = 0;
  std::string text;
  EXPECT_FALSE(s.ReadDouble("config", "undoMax", d)) << "an integer is no float";
  EXPECT_FALSE(s.ReadInt("paper", "w0", i));
  EXPECT_FALSE(s.ReadInt("fileIO", "loadPath", i));
  // The stored 0.5 differs from the fallback 1.0, so a fallback cannot pass for a successful read.
  EXPECT_EQ(s.DoubleOr("paper", "w0", 1.0), 0.5);
  s.WriteString("config", "undoMax", "many");  // a value takes its latest type
  EXPECT_FALSE(s.ReadInt("config", "undoMax", i));
  EXPECT_TRUE(s.ReadString("config", "undoMax", text));
  EXPECT_TRUE(s.ValueExists("config", "undoMax"));
  s.DeleteValue("config", "undoMax");
  EXPECT_FALSE(s.ValueExists("config", "undoMax"));
  EXPECT_FALSE(s.ValueExists("config", "undomax"));
}
