// The levels slider: handle places, the nearest handle with its ties, the
// mouse mapped to positions and the handles that meet.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kit/ui_colors.h"
#include "model/levels_trackbar.h"

namespace kp {
namespace {

// 264 wide: handles at (264 − 9) × position, the track 3..261.
void Place(TLevelsTrackbarModel& m, TLevelsTrackbarType type, float min, float mid, float max) {
  m.SetTrackbarType(type);
  m.SetBounds(264, 12);
  m.SetPositionMax(max);
  m.SetPositionMin(min);
  m.SetPositionMid(mid);
}

TEST(LevelsTrackbar, PressTakesTheNearestHandleWithItsTies) {
  struct Case {
    TLevelsTrackbarType type;
    float min, mid, max;
    int32_t x;
    TLevelsTrackbarPart part;
  };
  // min 0.2 at 51, max 0.6 at 153, the midpoint between at 102.
  const Case cases[] = {
      {ltInput, 0.2f, 0.5f, 0.6f, 51, ltpMin},
      {ltInput, 0.2f, 0.5f, 0.6f, 160, ltpMax},
      {ltInput, 0.2f, 0.5f, 0.6f, 76, ltpMin},  // 25 against 26
      {ltInput, 0.2f, 0.5f, 0.6f, 77, ltpMid},
      {ltOutput, 0.2f, 0.5f, 0.6f, 102, ltpMax},  // a tie of the two ends
      {ltOutput, 0.2f, 0.5f, 0.6f, 101, ltpMin},
      {ltOutput, 0.2f, 0.5f, 0.6f, 110, ltpMax},  // no midpoint on output
      // Midpoint at 127.5 → 128: a tie with the minimum at 64 goes to it.
      {ltInput, 0.0f, 0.5f, 1.0f, 64, ltpMid},
      {ltInput, 0.0f, 0.5f, 1.0f, 63, ltpMin},
      {ltInput, 0.0f, 0.5f, 1.0f, 191, ltpMid},
      {ltInput, 0.0f, 0.5f, 1.0f, 192, ltpMax},
  };
  for (const Case& c : cases) {
    TLevelsTrackbarModel m;
  Place(m, c.type, c.min, c.mid, c.max);
    EXPECT_EQ(m.NearestPart(c.x), c.part) << "x " << c.x << " type " << int(c.type);
  }
  TLevelsTrackbarModel m;
  Place(m, ltInput, 0.2f, 0.5f, 0.6f);
  EXPECT_EQ(m.HandleX(ltpMin), 51);
  EXPECT_EQ(m.HandleX(ltpMid), 102);
  EXPECT_EQ(m.HandleX(ltpMax), 153);
}

TEST(LevelsTrackbar, DraggedHandlesStayInOrderAndReportTheirPart) {
  TLevelsTrackbarModel m;
  Place(m, ltInput, 0.2f, 0.5f, 0.6f);
  std::vector<TLevelsTrackbarPart> changes;
  m.OnChange = [&] { changes.push_back(m.ChangePart()); };

  EXPECT_EQ(m.Press(51), ltpMin);
  EXPECT_FLOAT_EQ(m.PositionMin(), 48.0f / 258) << "the handle goes to the mouse";
  EXPECT_EQ(changes, std::vector<TLevelsTrackbarPart>{ltpMin});
  m.Drag(3 + 129);  // half of the track
  EXPECT_FLOAT_EQ(m.PositionMin(), 0.5f);
  m.Drag(250);
  EXPECT_FLOAT_EQ(m.PositionMin(), 0.6f) << "the minimum stops at the maximum";
  m.Release();
  m.Drag(3);
  EXPECT_FLOAT_EQ(m.PositionMin(), 0.6f) << "released";

  m.SetPositionMin(0.2f);
  EXPECT_EQ(m.Press(200), ltpMax);
  m.Drag(-40);
  EXPECT_FLOAT_EQ(m.PositionMax(), 0.2f) << "the maximum stops at the minimum";
  m.Release();

  // The midpoint relative to its ends: 0.2 .. 0.6, the mouse at 0.5.
  m.SetPositionMax(0.6f);
  changes.clear();
  m.Press(m.HandleX(ltpMid));
  m.Drag(3 + 129);
  EXPECT_NEAR(m.PositionMid(), 0.75f, 1e-6);
  EXPECT_EQ(changes.back(), ltpMid);
  m.Drag(1000);
  EXPECT_FLOAT_EQ(m.PositionMid(), 1.0f) << "clamped";

  changes.clear();
  m.SetPositionMin(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(m.PositionMin(), 0.0f);
  m.SetPositionMin(0.0f);
  EXPECT_EQ(changes, std::vector<TLevelsTrackbarPart>{ltpMin}) << "an unchanged value fires nothing";
}

TEST(LevelsTrackbar, MeetingHandlesKeepTheMidpoint) {
  TLevelsTrackbarModel m;
  Place(m, ltInput, 0.5f, 0.3f, 0.5f);
  int changes = 0;
  m.OnChange = [&] { ++changes; };
  EXPECT_EQ(m.Press(m.HandleX(ltpMax)), ltpMid) << "all three meet: the midpoint wins";
  m.Drag(10);
  m.Drag(250);
  m.Release();
  EXPECT_FLOAT_EQ(m.PositionMid(), 0.3f);
  EXPECT_TRUE(std::isfinite(m.MouseToPosition(ltpMid, 40)));
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(m.HandleX(ltpMid), m.HandleX(ltpMin));
}

TEST(LevelsTrackbar, PictureShowsTrackGradientAndHandles) {
  TLevelsTrackbarModel out;
  Place(out, ltOutput, 0.0f, 0.5f, 1.0f);
  out.SetChannel(lcRed);
  const TMemoryGraphic& p = out.Picture();
  ASSERT_EQ(p.Width(), 264);
  // Inside the track's frame the gradient runs from black to pure red.
  const uint32_t left = p.GetPixel(4, 2), right = p.GetPixel(259, 2);
  EXPECT_LT(left & 0x00FF0000u, 0x00200000u);
  EXPECT_GT(right & 0x00FF0000u, 0x00E00000u);
  EXPECT_EQ(right & 0x0000FFFFu, 0u);
  TLevelsTrackbarModel in;
  Place(in, ltInput, 0.0f, 0.5f, 1.0f);
  const TMemoryGraphic& q = in.Picture();
  EXPECT_EQ(q.GetPixel(130, 1), UIColors().WindowFrame) << "the thin input track";
  EXPECT_NE(q.GetPixel(132, 10), UIColors().BtnFace) << "the midpoint handle";
  EXPECT_EQ(q.GetPixel(100, 10), UIColors().BtnFace);
  in.SetEnabled(false);
  EXPECT_NE(in.Picture().GetPixel(130, 1), UIColors().WindowFrame) << "faded";
}

}  // namespace
}  // namespace kp
