/*
 * Exercises popup placement, the press-and-hold rule for popups and the progress percentage, each
 * from plain numbers without real screens or clocks. Placement picks a monitor by the given point,
 * then moves the rectangle in place within that monitor's work area and returns whether it fits.
 * The hold rule needs Opened before Released, as it measures the time between them.
 */
#include "kit/popup_place.h"

#include <gtest/gtest.h>

#include <vector>

#include "kit/progress_steps.h"

using namespace kp;

namespace {

// Two monitors side by side; the first has a task bar of 40 pixels at the
// bottom, the second one at its top.
const std::vector<TMonitorArea> kMonitors = {
    {{0, 0, 1024, 768}, {0, 0, 1024, 728}},
    {{1024, 0, 2048, 768}, {1024, 40, 2048, 768}},
};

TEST(PopupPlacement, Table) {
  struct Case {
    const char* what;
    TRectLTRB rect;
    TPoint point;
    bool avoiding;
    TRectLTRB avoid;
    bool fits;
    TRectLTRB expected;
  };
  // The size is kept and only the position moves. With avoid the order is below, above, right,
  // left: 690 + 100 passes the work area's bottom at 728, so the popup goes above, at 580 - 100 =
  // 480.
  const Case cases[] = {
      {"inside stays", {100, 100, 300, 180}, {110, 110}, false, {}, true, {100, 100, 300, 180}},
      {"overhang right: right edge on the work area", {900, 100, 1100, 180}, {950, 120}, false,
       {}, true, {824, 100, 1024, 180}},
      {"below the task bar moves up", {100, 700, 300, 780}, {110, 710}, false, {}, true,
       {100, 648, 300, 728}},
      {"second monitor's task bar", {1200, 0, 1400, 80}, {1300, 10}, false, {}, true,
       {1200, 40, 1400, 120}},
      {"empty rect", {100, 100, 100, 180}, {110, 110}, false, {}, false, {100, 100, 100, 180}},
      {"point off every screen takes the nearest", {3000, 100, 3200, 180}, {5000, 100}, false,
       {}, true, {1848, 100, 2048, 180}},
      {"point far above takes the nearest", {100, -500, 300, -420}, {200, -9000}, false, {},
       true, {100, 0, 300, 80}},
      {"clear of avoid stays", {100, 100, 300, 180}, {110, 110}, true, {400, 400, 500, 420},
       true, {100, 100, 300, 180}},
      {"covering avoid goes below", {100, 100, 300, 180}, {110, 110}, true,
       {100, 90, 200, 110}, true, {100, 110, 300, 190}},
      {"avoid above the bottom: above", {100, 600, 300, 700}, {110, 610}, true,
       {100, 580, 200, 690}, true, {100, 480, 300, 580}},
      {"no room above or below: right", {100, 10, 300, 690}, {110, 20}, true,
       {50, 5, 120, 700}, true, {120, 10, 320, 690}},
      {"nothing fits: left of avoid, false", {0, 10, 1000, 700}, {110, 20}, true,
       {10, 5, 1010, 700}, false, {-990, 10, 10, 700}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fit functions write to their rectangle, even when they return false, so they get a copy
    // of the constant case.
    TRectLTRB r = c.rect;
    const bool fits = c.avoiding ? FitRectAvoiding(kMonitors, r, c.point, c.avoid)
                                 : FitRectToMonitor(kMonitors, r, c.point);
    EXPECT_EQ(fits, c.fits);
    EXPECT_EQ(r, c.expected);
  }
}

// With no monitor there is nothing to fit into: the rectangle is left alone, and the index is -1.
TEST(PopupPlacement, WithoutMonitorsEverythingFits) {
  TRectLTRB r{-50, -50, 10, 10};
  EXPECT_TRUE(FitRectToMonitor({}, r, {0, 0}));
  EXPECT_EQ(r, (TRectLTRB{-50, -50, 10, 10}));
  EXPECT_EQ(NearestMonitor({}, {0, 0}), -1);
}

TEST(PopupPressHold, QuickReleaseDisarmsAndHeldReleaseCloses) {
  TPressHold quick;
  quick.SetPressOpen(true);
  quick.Opened(5000);
  // 300 after opening is too early to close, and this release also clears the press-open flag, so
  // the one at 9000 is ignored.
  EXPECT_FALSE(quick.Released(5300));
  EXPECT_FALSE(quick.PressOpen());
  EXPECT_FALSE(quick.Released(9000));  // no later release closes it

  TPressHold held;
  held.SetPressOpen(true);
  held.Opened(5000);
  // Released on a copy, because an early release would disarm the object needed for the next
  // check. The limit is 1000: 999 keeps the popup open, 1000 closes it.
  EXPECT_FALSE(TPressHold(held).Released(5999));
  EXPECT_TRUE(held.Released(6000));

  // The clock wraps between press and release.
  TPressHold wrapped;
  wrapped.SetPressOpen(true);
  wrapped.Opened(0xFFFFFF00u);
  // Unsigned subtraction gives 0x300 - 0xFFFFFF00 = 0x400, so 1024 have passed.
  EXPECT_TRUE(wrapped.Released(0x300u));

  // Not press-opened: a release never closes.
  TPressHold plain;
  plain.Opened(0);
  EXPECT_FALSE(plain.Released(5000));
}

// Results stay within 0 to 100, and a maximum of 0 must not be divided by. -1 of -7 gives 0
// although -1 is the larger, so a negative position takes precedence over having passed the
// maximum.
TEST(ProgressPercent, Table) {
  struct Case {
    int32_t position, maximum, percent;
  };
  const Case cases[] = {
      {1, 0, 100},           {250, 1000, 25},      {1500, 1000, 100},   {0, 40, 0},
      {10, 40, 25},          {30, 40, 75},         {-5, 40, 0},         {-1, -7, 0},
      // 32-bit products overflow from 21474837 on.
      {30000000, 60000000, 50}, {2147483647, 2147483647, 100}, {-2147483647 - 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.position << " of " << c.maximum);
    EXPECT_EQ(ProgressPercent(c.position, c.maximum), c.percent);
  }
}

}  // namespace
