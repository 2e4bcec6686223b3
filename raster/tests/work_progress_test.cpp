#include "raster/work_progress.h"

#include <gtest/gtest.h>

#include <atomic>

#include "raster/thread_pool.h"
#include "testing/raster/fake_host.h"

using namespace kp;

namespace {

// Rows stepped on every thread of the pool reach the display, which only the
// thread that made it is asked (the fake fails the test otherwise); the
// person's Cancel, once the display says so, is seen on every thread and
// stays said.
TEST(WorkProgress, RowsOnEveryThreadReachTheDisplayOnlyThroughItsOwnThread) {
  fakes::ScopedFakeHost host;
  ScopedThreadCount forced(4);
  constexpr int32_t kRows = 400;
  for (const int cancelAt : {-1, 100}) {
    SCOPED_TRACE(cancelAt);
    host.progress.state.cancelAt = cancelAt;
    TWorkProgress work(kRows, "t", "d");
    ASSERT_TRUE(work.Shown());
    std::atomic<int32_t> rows{0};
    ParallelBands(0, kRows, 1, [&](int32_t a, int32_t b) {
      for (int32_t y = a; y < b && !work.CancelRequested(); ++y) {
        ++rows;
        work.StepBy(1);
      }
    });
    const bool cancelled = work.CancelRequested();
    EXPECT_EQ(cancelled, cancelAt >= 0);
    EXPECT_EQ(work.Cancelled(), cancelled);
    if (!cancelled) {
      EXPECT_EQ(rows.load(), kRows);
      EXPECT_EQ(host.progress.state.position, kRows) << "every step shown";
    }
    EXPECT_GT(host.progress.state.questions, 0);
  }
  EXPECT_FALSE(host.progress.state.open);
}

// Work asks on; a Cancel is told to every watch alive on the thread, a
// watch made later sees nothing, and work without a display never stops.
TEST(WorkProgress, ACancelMarksTheWatchesAliveAndNothingStopsWithoutADisplay) {
  fakes::ScopedFakeHost host;
  host.progress.state.cancelAt = 0;
  ScopedCancelWatch outer;
  {
    ScopedCancelWatch inner;
    TWorkProgress work(10, "t");
    EXPECT_FALSE(work.Cancelled()) << "nothing asked yet";
    EXPECT_TRUE(work.CancelRequested());
    EXPECT_TRUE(inner.Cancelled());
  }
  EXPECT_TRUE(outer.Cancelled());
  ScopedCancelWatch later;
  EXPECT_FALSE(later.Cancelled());

  host.progress.failCreate = true;
  TWorkProgress none(10, "t");
  EXPECT_FALSE(none.Shown());
  none.StepBy(3);
  none.SetDetail("x");
  EXPECT_FALSE(none.CancelRequested());
  EXPECT_FALSE(later.Cancelled());
}

}  // namespace
