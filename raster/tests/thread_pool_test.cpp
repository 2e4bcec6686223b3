#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "raster/thread_pool.h"

using namespace kp;

namespace {

struct TBandLog {
  std::mutex mutex;
  std::vector<std::pair<int32_t, int32_t>> bands;
  std::set<std::thread::id> threads;
};

void Record(TBandLog& log, int32_t a, int32_t b) {
  std::lock_guard lock(log.mutex);
  log.bands.emplace_back(a, b);
  log.threads.insert(std::this_thread::get_id());
}

struct TBandCase {
  int32_t threads, first, last, minRows;
};

// Runs one case through a band walk (ParallelBands or ParallelShrinkingBands)
// and checks what both promise: every row lands in exactly one band, on no
// more threads than forced. The bands come back sorted by their first row.
template <class Walk>
std::vector<std::pair<int32_t, int32_t>> WalkCase(const TBandCase& t, Walk walk) {
  ScopedThreadCount forced(t.threads);
  TBandLog log;
  std::vector<std::atomic<int32_t>> hits(static_cast<size_t>(t.last - t.first));
  walk(t.first, t.last, t.minRows, [&](int32_t a, int32_t b) {
    Record(log, a, b);
    for (int32_t y = a; y < b; ++y) hits[static_cast<size_t>(y - t.first)].fetch_add(1);
  });
  for (size_t i = 0; i < hits.size(); ++i) EXPECT_EQ(hits[i].load(), 1) << "row " << t.first + int32_t(i);
  EXPECT_LE(static_cast<int32_t>(log.threads.size()), t.threads);
  std::sort(log.bands.begin(), log.bands.end());
  return log.bands;
}

// On four threads, an exception in one band of a walk reaches the caller,
// and the pool then runs the next job whole.
template <class Walk>
void ExpectBandErrorReachesCaller(Walk walk) {
  ScopedThreadCount forced(4);
  EXPECT_THROW(walk(0, 400, 1,
                    [](int32_t a, int32_t b) {
                      if (a <= 200 && 200 < b) throw std::runtime_error("band");
                    }),
               std::runtime_error);
  std::atomic<int64_t> sum{0};
  walk(0, 400, 1, [&](int32_t a, int32_t b) {
    for (int32_t y = a; y < b; ++y) sum += y;
  });
  EXPECT_EQ(sum.load(), 399 * 400 / 2);
}

}  // namespace

// Every row lands in exactly one band, each band at least minRows long
// (the last may be shorter), on no more threads than forced.
TEST(ThreadPool, BandsCoverTheRangeOnceOnAtMostTheForcedThreads) {
  const TBandCase cases[] = {{1, 0, 100, 1},   {2, 0, 100, 1},     {2, -7, 3, 4},  {8, 0, 4096, 16},
                             {8, 5, 6, 1},     {8, 0, 1000, 999},  {3, 10, 11, 0}, {64, 0, 37, 1},
                             {8, -100, 100, 7}, {2, 0, 2, 1}};
  for (const TBandCase& t : cases) {
    SCOPED_TRACE(testing::Message() << t.threads << " threads, [" << t.first << ", " << t.last << ") by "
                                    << t.minRows);
    const auto bands = WalkCase(t, ParallelBands);
    for (size_t i = 0; i + 1 < bands.size(); ++i)
      EXPECT_GE(bands[i].second - bands[i].first, std::max(t.minRows, 1));
  }
}

TEST(ThreadPool, OneThreadEmptyRangesAndNestedCallsRunInline) {
  const std::thread::id caller = std::this_thread::get_id();
  {
    ScopedThreadCount forced(1);
    TBandLog log;
    ParallelBands(0, 5000, 1, [&](int32_t a, int32_t b) { Record(log, a, b); });
    ASSERT_EQ(log.bands.size(), 1u);
    EXPECT_EQ(log.bands[0], std::make_pair(0, 5000));
    EXPECT_EQ(*log.threads.begin(), caller);
  }
  ScopedThreadCount forced(4);
  int calls = 0;
  ParallelBands(3, 3, 1, [&](int32_t, int32_t) { ++calls; });
  ParallelBands(9, 2, 1, [&](int32_t, int32_t) { ++calls; });
  EXPECT_EQ(calls, 0);

  // Inside a band, a parallel call is one band on the band's own thread.
  std::atomic<int32_t> nestedWrong{0}, outerRows{0};
  ParallelBands(0, 64, 1, [&](int32_t a, int32_t b) {
    outerRows += b - a;
    const std::thread::id self = std::this_thread::get_id();
    int32_t inner = 0;
    ParallelBands(0, 1000, 1, [&](int32_t c, int32_t d) {
      if (std::this_thread::get_id() != self || c != 0 || d != 1000) ++nestedWrong;
      ++inner;
    });
    if (inner != 1) ++nestedWrong;
  });
  EXPECT_EQ(outerRows.load(), 64);
  EXPECT_EQ(nestedWrong.load(), 0);
}

TEST(ThreadPool, ScopesRestoreTheCountAndABandsExceptionReachesTheCaller) {
  const int32_t cores = ParallelThreadCount();
  EXPECT_GE(cores, 1);
  {
    ScopedThreadCount outer(2);
    EXPECT_EQ(ParallelThreadCount(), 2);
    {
      ScopedThreadCount inner(0);
      EXPECT_EQ(ParallelThreadCount(), 1) << "below 1 counts as 1";
    }
    EXPECT_EQ(ParallelThreadCount(), 2);
  }
  EXPECT_EQ(ParallelThreadCount(), cores);

  ExpectBandErrorReachesCaller(ParallelBands);
}

// Shrinking bands: every row once, in bands of at least minRows (the last
// may be shorter) that never grow from one to the next down the range, on
// no more threads than forced; one thread gets one band; an exception in a
// band reaches the caller and the pool runs the next job whole.
TEST(ThreadPool, ShrinkingBandsCoverTheRangeOnceAndNeverGrow) {
  const TBandCase cases[] = {{1, 0, 100, 1},  {2, 0, 100, 1},    {2, -7, 3, 4},   {8, 0, 4096, 32},
                             {8, 5, 6, 1},    {8, 0, 1000, 999}, {3, 10, 11, 0},  {64, 0, 37, 1},
                             {8, -100, 100, 7}, {7, 0, 181, 32},  {2, 0, 2, 1}};
  for (const TBandCase& t : cases) {
    SCOPED_TRACE(testing::Message() << t.threads << " threads, [" << t.first << ", " << t.last << ") by "
                                    << t.minRows);
    const auto bands = WalkCase(t, ParallelShrinkingBands);
    if (t.threads == 1) EXPECT_EQ(bands.size(), 1u);
    for (size_t i = 0; i + 1 < bands.size(); ++i) {
      const int32_t rows = bands[i].second - bands[i].first;
      EXPECT_GE(rows, std::max(t.minRows, 1)) << "band " << i;
      if (i + 2 < bands.size()) EXPECT_GE(rows, bands[i + 1].second - bands[i + 1].first) << "band " << i;
    }
  }
  // 4096 rows on 8 threads start with bands of a sixteenth of them.
  {
    ScopedThreadCount forced(8);
    TBandLog log;
    ParallelShrinkingBands(0, 4096, 32, [&](int32_t a, int32_t b) { Record(log, a, b); });
    std::sort(log.bands.begin(), log.bands.end());
    ASSERT_FALSE(log.bands.empty());
    EXPECT_EQ(log.bands[0], std::make_pair(0, 256));
    EXPECT_GT(log.bands.size(), 32u);
  }
  ExpectBandErrorReachesCaller(ParallelShrinkingBands);
}

// A thread with a wait hook keeps calling it while another thread's band
// runs on (here a band that waits for the hook), and what the hook starts
// in parallel runs inline; the hook goes with its scope.
TEST(ThreadPool, AWaitingCallerCallsItsHookUntilTheOtherBandsEnd) {
  ScopedThreadCount forced(2);
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> hooked{false};
  std::atomic<int32_t> inlineRows{0};
  bool helperWaited = false;
  {
    ScopedPoolWaitHook hook([&] {
      hooked = true;
      ParallelBands(0, 100, 1, [&](int32_t a, int32_t b) {
        if (std::this_thread::get_id() == caller) inlineRows += b - a;
      });
    });
    // The helper may not come in time to take a band: tried until it does.
    for (int attempt = 0; attempt < 50 && !helperWaited; ++attempt) {
      hooked = false;
      std::atomic<bool> released{false}, helperBand{false};
      ParallelBands(0, 2, 1, [&](int32_t, int32_t) {
        if (std::this_thread::get_id() == caller) {
          // The other band is left to the helper.
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
          while (!helperBand && std::chrono::steady_clock::now() < until) std::this_thread::yield();
          return;
        }
        helperBand = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!hooked && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        released = hooked.load();
      });
      if (!helperBand) continue;
      helperWaited = true;
      EXPECT_TRUE(released.load()) << "the caller called its hook while the helper's band ran";
    }
  }
  EXPECT_TRUE(helperWaited);
  EXPECT_GT(inlineRows.load(), 0);
  EXPECT_EQ(inlineRows.load() % 100, 0) << "the hook's parallel calls ran whole on the caller";
  EXPECT_EQ(ScopedPoolWaitHook::Current(), nullptr);
}
