/*
 * Runs the value dialogs without a window: each runner gets a function in place of the form, which
 * edits the dialog's model and returns true for OK or false for Cancel. After OK the runner writes
 * the result back to the caller's variable, rounded, clamped or wrapped as its form requires;
 * after Cancel the variable keeps its value. The last test drives a model directly to see that its
 * edit and trackbar keep each other up to date.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/value_dialogs.h"

namespace kp {
namespace {

// What the person does in the dialog, then OK (true) or Cancel.
TShowValueDialog Typing(float value, bool ok = true) {
  // Captures by value because the runner calls the function after Typing has returned.
  return [value, ok](TValueDialogModel& m) {
    m.Value.Num.SetValue(value);
    return ok;
  };
}

TEST(ValueDialogs, RunnersRoundAndClampAsTheirFormsSay) {
  struct Case {
    const char* what;
    int32_t count;
    float typed;
    int32_t want;
  } cases[] = {
      {"2.5 rounds up", 10, 2.5f, 3},
      {"0 lines", 10, 0, 0},
      {"beyond the maximum", 10, 80, 50},
  };
  for (const auto& c : cases) {
    int32_t count = c.count;
    EXPECT_TRUE(RunLogCountModel(count, Typing(c.typed))) << c.what;
    EXPECT_EQ(count, c.want) << c.what;
  }
  int32_t count = 7;
  // The comparison doubles as the OK answer: a wrong opening value acts as Cancel, and the runner
  // returns false.
  EXPECT_TRUE(RunLogCountModel(count, [](TValueDialogModel& m) { return m.Value.Num.GetValue() == 7; }))
      << "opens at the current count";
  EXPECT_FALSE(RunLogCountModel(count, Typing(20, false)));
  EXPECT_EQ(count, 7) << "Cancel leaves the count";

  int32_t size = 24;
  EXPECT_TRUE(RunSelExtModel(size, "grow", [](TValueDialogModel& m) {
    EXPECT_EQ(m.Caption, "grow");
    EXPECT_EQ(m.Value.Num.GetValue(), 24);
    m.Value.Num.SetValue(40);
    return true;
  }));
  // The typed 40 is above the form's maximum, so it is held to 32.
  EXPECT_EQ(size, 32);
}

// The split count opens at 2 and is limited by how many points the
// gradation can still take; a limit of 2 or 1 leaves a range of one value
// whose trackbar sits at 0 and keeps the value when moved.
TEST(ValueDialogs, SplitLimits) {
  struct Case {
    int32_t limit;
    float typed, minimum, maximum;
    int32_t want;
  } cases[] = {{5, 9, 2, 5, 5}, {20, 9, 2, 16, 9}, {2, 9, 2, 2, 2}, {1, 9, 1, 1, 1}};
  // The range ends at 16 even when the limit is 20, so a typed 9 stands; with a limit of 5 it
  // becomes 5.
  for (const auto& c : cases) {
    int32_t count = 12;
    EXPECT_TRUE(RunSplitModel(count, c.limit, [&](TValueDialogModel& m) {
      EXPECT_EQ(m.Value.Num.GetValue(), std::min(2.0f, c.maximum)) << "opens at 2";
      EXPECT_EQ(m.Value.Num.ValueMin(), c.minimum);
      EXPECT_EQ(m.Value.Num.ValueMax(), c.maximum);
      if (c.minimum == c.maximum) {
        EXPECT_EQ(m.Value.Track(), 0);
        m.Value.TrackMoved(0.8f);
        EXPECT_EQ(m.Value.Num.GetValue(), c.maximum);
      }
      m.Value.Num.SetValue(c.typed);
      return true;
    })) << c.limit;
    EXPECT_EQ(count, c.want) << c.limit;
  }
  int32_t count = 4;
  bool shown = false;
  EXPECT_FALSE(RunSplitModel(count, 0, [&](TValueDialogModel&) { return shown = true; }));
  EXPECT_FALSE(shown) << "no room for a point: no dialog";
  EXPECT_EQ(count, 4);
}

TEST(ValueDialogs, RotationKeepsFractionsAndWrapsTypedAngles) {
  // Angles beyond half a turn lose 360: 190 becomes -170 and 370 becomes 10.
  struct Case {
    float typed, want;
  } cases[] = {{12.5f, 12.5f}, {190, -170}, {370, 10}, {-45.25f, -45.25f}};
  for (const auto& c : cases) {
    float angle = 99;
    EXPECT_TRUE(RunRotationModel(angle, Typing(c.typed)));
    EXPECT_FLOAT_EQ(angle, c.want) << c.typed;
  }
  TValueDialogModel model(TValueFormKind::Rotation);
  EXPECT_EQ(model.Layout().TrackWidth, model.Layout().TrackHeight) << "a dial";
}

TEST(ValueDialogs, ForceSizeCancelLeavesBothAndOkRounds) {
  int32_t w = 100, h = 120;
  EXPECT_FALSE(RunForceModel(w, h, [](TForceDialogModel& m) {
    m.Width.Num.SetValue(200);
    return false;
  }));
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 120);
  EXPECT_TRUE(RunForceModel(w, h, [](TForceDialogModel& m) {
    EXPECT_EQ(m.Height.Num.GetValue(), 120);
    m.Width.Num.SetValue(200.5f);
    m.Height.Num.SetValue(8);
    return true;
  }));
  // 200.5 rounds up to 201, and the typed 8 is raised to 16.
  EXPECT_EQ(w, 201);
  EXPECT_EQ(h, 16);
}

// The edit moves the trackbar once and the trackbar the edit, without the
// change coming back.
TEST(ValueDialogs, EditAndTrackbarFollowEachOtherOnce) {
  TValueDialogModel model(TValueFormKind::LogCount);
  int trackChanges = 0, numChanges = 0;
  model.Value.OnTrackChanged = [&] { ++trackChanges; };
  // The handler already installed is kept and called from the counting one; replacing it outright
  // would cut the link that moves the trackbar.
  auto previous = model.Value.Num.OnChange;
  model.Value.Num.OnChange = [&](TNumMngr& n) {
    ++numChanges;
    previous(n);
  };
  model.Value.Num.SetValue(25);
  EXPECT_EQ(trackChanges, 1);
  EXPECT_FLOAT_EQ(model.Value.Track(), 0.5f) << "the centre 25 sits in the middle";
  model.Value.TrackMoved(1.0f);
  EXPECT_EQ(model.Value.Num.GetValue(), 50);
  EXPECT_EQ(numChanges, 2);
  EXPECT_EQ(trackChanges, 1) << "the trackbar's own move does not come back to it";
  // NaN has no integer value and gives 0; a number too large for int32_t is held at the largest
  // one.
  EXPECT_EQ(TruncHalfUp(NAN), 0);
  EXPECT_EQ(TruncHalfUp(1e12), INT32_MAX);
}

}  // namespace
}  // namespace kp
