/*
 * Exercises TGrabberModel, a control whose ring sets a rotation, whose slider sets a scale and
 * whose buttons change either. Some tests call its static geometry functions to pin which part
 * lies under a point and which scale a slider x gives. The others feed such coordinates to
 * MouseDown, MouseMove and MouseUp, then read back rotation, scale, hot part and callbacks.
 * Coordinates are pixels of the control's face, with the ring centred on (64, 64). The one global
 * setting changed here lives in AppProfile and is put back after use.
 */
#include "model/grabber.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raster/app_profile.h"
#include "kit/appearance.h"

namespace kp {
namespace {

// Sets the setting that swaps the adjust key for the test's duration.
class SwappedAdjustKey {
 public:
  // The old value is read in the initializer, before the body overwrites it. The destructor
  // restores it even when a failed ASSERT leaves the test early, so later tests see the profile
  // unchanged.
  explicit SwappedAdjustKey(bool on) : before_(AppProfile().ForceDispParam) {
    AppProfile().ForceDispParam = on;
  }
  ~SwappedAdjustKey() { AppProfile().ForceDispParam = before_; }

 private:
  bool before_;
};

TEST(GrabberModel, RotationWrapsIntoItsRangeAndFiresOnChange) {
  TGrabberModel g;
  int changes = 0;
  g.OnChange = [&] { ++changes; };
  // Stored angles lie in [-180, 180): 180 itself becomes -180, 540 - 720 gives -180, and -190 +
  // 360 gives 170.
  const struct {
    float in, stored;
  } rows[] = {{180, -180}, {190, -170}, {-180, -180}, {540, -180}, {-190, 170}, {179.5f, 179.5f}};
  for (const auto& r : rows) {
    g.SetRotation(r.in);
    EXPECT_EQ(g.Rotation(), r.stored) << r.in;
  }
  EXPECT_EQ(changes, 5);  // -180 twice in a row is one change
}

TEST(GrabberModel, PartsUnderPoints) {
  // The two points near the ring's inner edge differ by one pixel: (64, 27) is 37 from the centre
  // and hits, (64, 28) is 36 away and misses.
  const struct {
    int x, y;
    uint8_t part;
  } rows[] = {
      {64, 64, TGrabberModel::kPartNone},    {64, 14, TGrabberModel::kPartRing},
      {64, 27, TGrabberModel::kPartRing},    {64, 28, TGrabberModel::kPartNone},
      {20, 140, TGrabberModel::kPartSlider}, {120, 60, TGrabberModel::kPartReset},
      {60, 120, TGrabberModel::kPartTurnRight}, {5, 65, TGrabberModel::kPartTurn180},
      {65, 5, TGrabberModel::kPartTurnLeft},  {125, 140, TGrabberModel::kPartZoomIn},
      {5, 140, TGrabberModel::kPartZoomOut},  {0, 0, TGrabberModel::kPartNone},
  };
  for (const auto& r : rows) EXPECT_EQ(TGrabberModel::HitPart(r.x, r.y), r.part) << r.x << "," << r.y;
}

TEST(GrabberModel, SliderScaleEndsMiddleAndSnapping) {
  EXPECT_FLOAT_EQ(TGrabberModel::SliderScale(0), 1.0f / 16);
  // Positions left of 20 or right of 110 are held at the end scales, so 0 gives the same as 20.
  EXPECT_FLOAT_EQ(TGrabberModel::SliderScale(20), 1.0f / 16);
  EXPECT_FLOAT_EQ(TGrabberModel::SliderScale(65), 1.0f);
  EXPECT_FLOAT_EQ(TGrabberModel::SliderScale(110), 16.0f);
  EXPECT_FLOAT_EQ(TGrabberModel::SliderScale(200), 16.0f);
  // 1.25 is exactly halfway between the ratios 1 and 1.5 and goes up; 20 lies past the last ratio
  // and is held at 16.
  const struct {
    float in, out;
  } rows[] = {{1.4f, 1.5f}, {1.2f, 1.0f}, {1.25f, 1.5f}, {1.0f, 1.0f}, {0.06f, 1.0f / 16}, {20, 16}};
  for (const auto& r : rows) EXPECT_FLOAT_EQ(TGrabberModel::SnapScale(r.in), r.out) << r.in;
  // The knob of scale 1 sits in the slider's middle.
  TGrabberModel g;
  EXPECT_EQ(g.SliderKnob(), (TPoint{14 + 45, 133}));
  EXPECT_EQ(g.RingKnob(), (TPoint{59 + 45, 59}));
}

TEST(GrabberModel, SliderDragSnapsWithShiftOrWithoutWhenSwapped) {
  // x where the unsnapped scale is 1.4 and 1.2: t = (x − 20) / 90.
  const auto xFor = [](float s) {
    // Returns the first whole pixel whose scale reaches s. That scale can lie a little above s, so
    // the test reads the real value back into plain instead of comparing with the target.
    for (int x = 20; x <= 110; ++x)
      if (TGrabberModel::SliderScale(x) >= s) return x;
    return 110;
  };
  for (bool swapped : {false, true}) {
    SwappedAdjustKey setting(swapped);
    for (const auto& [target, snapped] : {std::pair{1.4f, 1.5f}, std::pair{1.2f, 1.0f}}) {
      TGrabberModel g;
      std::vector<std::string> events;
      g.OnGrabberEnter = [&] { events.push_back("enter"); };
      g.OnGrabberExit = [&] { events.push_back("exit"); };
      const int x = xFor(target);
      const float plain = TGrabberModel::SliderScale(x);
      // Snapping is on when shift differs from the swapped setting. The press uses the snapping
      // state and the move the opposite one at the same x, which shows that the key is evaluated
      // anew on each event of a drag.
      g.MouseDown(x, 138, /*shift=*/!swapped);
      EXPECT_FLOAT_EQ(g.Scale(), snapped) << target << " swapped " << swapped;
      g.MouseMove(x, 138, /*shift=*/swapped);
      EXPECT_FLOAT_EQ(g.Scale(), plain);
      g.MouseUp(x, 138);
      EXPECT_EQ(events, (std::vector<std::string>{"enter", "exit"}));
    }
  }
}

TEST(GrabberModel, RingDragFollowsThePointer) {
  TGrabberModel g;
  g.MouseDown(114, 64, false);  // right of the centre: angle 0
  EXPECT_NEAR(g.Rotation(), 0.0f, 1.0f);
  // Screen y grows downward, so a pointer below the centre gives +90.
  g.MouseMove(64, 114, false);  // below: 90
  EXPECT_NEAR(g.Rotation(), 90.0f, 1.0f);
  g.MouseMove(20, 60, true);  // snapped to 15 degrees
  EXPECT_EQ(static_cast<int>(g.Rotation()) % 15, 0);
  g.MouseUp(20, 60);
  EXPECT_EQ(g.DragPart(), TGrabberModel::kPartNone);
}

TEST(GrabberModel, ButtonsActOnReleaseWhereverThePointerIs) {
  TGrabberModel g;
  int changes = 0;
  g.OnChange = [&] { ++changes; };
  g.MouseDown(5, 65, false);  // 180
  EXPECT_EQ(changes, 0);
  g.MouseMove(64, 64, false);
  g.MouseUp(64, 64);  // released off the button
  EXPECT_EQ(g.Rotation(), -180.0f);
  EXPECT_EQ(changes, 1);
  g.MouseDown(5, 65, false);
  g.MouseUp(5, 65);
  EXPECT_EQ(changes, 1);  // already -180
  EXPECT_EQ(g.HotPart(), TGrabberModel::kPartTurn180);
  const struct {
    int x, y;
    float rotation;
  } turns[] = {{60, 120, -90}, {65, 5, 90}, {120, 60, 0}};
  // The buttons set absolute angles: starting from -180, no single fixed step could yield -90 and
  // then 90.
  for (const auto& t : turns) {
    g.MouseDown(t.x, t.y, false);
    g.MouseUp(t.x, t.y);
    EXPECT_EQ(g.Rotation(), t.rotation);
  }
  // Zoom buttons step through the ratios.
  g.MouseDown(125, 140, false);
  g.MouseUp(125, 140);
  EXPECT_FLOAT_EQ(g.Scale(), 1.5f);
  // Two presses are needed to get below 1: the scale goes from 1.5 to 1 and then to 2/3.
  g.MouseDown(5, 140, false);
  g.MouseUp(5, 140);
  g.MouseDown(5, 140, false);
  g.MouseUp(5, 140);
  EXPECT_FLOAT_EQ(g.Scale(), 2.0f / 3);
}

TEST(GrabberModel, HotPartHintsAndHitTest) {
  TGrabberModel g;
  std::vector<std::string> hints;
  g.OnHint = [&](const std::string& h) { hints.push_back(h); };
  g.MouseMove(120, 60, false);
  EXPECT_EQ(g.HotPart(), TGrabberModel::kPartReset);
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_NE(hints[0].find('|'), std::string::npos);
  g.MouseMove(121, 61, false);  // the same part: no new hint
  EXPECT_EQ(hints.size(), 1u);
  // The hot button shows its hot image.
  const TMemoryGraphic& hot = AppearanceManager().GetArrowImage(kArrowDotRight, 1);
  // The button's image starts at (118, 59) on the face, so face pixel (123, 64) must equal image
  // pixel (5, 5).
  EXPECT_EQ(g.Face().GetPixel(118 + 5, 59 + 5), hot.GetPixel(5, 5));
  // HitTest also updates the hot part: a miss in the empty middle clears the reset button that the
  // moves had made hot.
  EXPECT_FALSE(g.HitTest(64, 64));
  EXPECT_EQ(g.HotPart(), TGrabberModel::kPartNone);
  EXPECT_TRUE(g.HitTest(64, 20));
}

}  // namespace
}  // namespace kp
