#include "model/gradient_edit.h"

#include <gtest/gtest.h>

#include <vector>

#include "paint/gradation.h"

namespace kp {
namespace {

// Face 215 wide: the span is 200 pixels, so x = 7 + 200 × position.
struct GradientFixture {
  GradientFixture() {
    edit.SetSize(215, 24);
    edit.OnChange = [this] { ++changes; };
  }
  std::vector<float> Positions() const {
    std::vector<float> p;
    for (int i = 0; i < edit.Count(); ++i) p.push_back(edit.GetStop(i)->Position);
    return p;
  }
  std::vector<bool> Joints() const {
    std::vector<bool> j;
    for (int i = 0; i < edit.Count(); ++i) j.push_back(edit.GetStop(i)->Joint);
    return j;
  }
  TGradientEditModel edit;
  int changes = 0;
};

uint32_t GradientStopRGB(const TGradientEditModel& e, int i) {
  return PickerColorToARGB(e.GetStop(i)->Color, 255);
}

TEST(GradientEdit, NewEditorIsBlackToWhite) {
  GradientFixture f;
  EXPECT_EQ(f.edit.Count(), 2);
  EXPECT_EQ(f.edit.SelectIndex(), 0);
  EXPECT_EQ(f.Positions(), (std::vector<float>{0, 1}));
  EXPECT_EQ(GradientStopRGB(f.edit, 0), 0xFF000000u);
  EXPECT_EQ(GradientStopRGB(f.edit, 1), 0xFFFFFFFFu);
  EXPECT_EQ(f.edit.GetStop(0)->Opacity, 1.0f);
  EXPECT_EQ(f.edit.GetStop(1)->Opacity, 1.0f);
  EXPECT_EQ(f.edit.Span(), 200);
  EXPECT_EQ(f.edit.NearestStop(3), 0);
  EXPECT_EQ(f.edit.NearestStop(210), 1);
  // The ends cannot be moved, joined or removed.
  EXPECT_FALSE(f.edit.MoveStop(0, 0.5f));
  EXPECT_FALSE(f.edit.RemoveStop(1));
  EXPECT_FALSE(f.edit.CanUnionR(0));
  EXPECT_EQ(f.edit.CanDisunion(1), 255);
}

TEST(GradientEdit, ClickBetweenStopsTakesKindAndColourFromTheNeighbours) {
  struct Case {
    uint8_t left, right, kind;
    uint32_t rgb;
  };
  const Case cases[] = {
      {1, 1, 1, 0xFF000000u},  // the foreground colour
      {2, 2, 2, 0xFFFFFFFFu},  // the background colour
      {1, 0, 0, 0xFF808080u},  // black copy and white own colour, halfway
      {1, 2, 0, 0xFF808080u},
  };
  for (const Case& c : cases) {
    GradientFixture f;
    f.edit.SetKind(c.left, 0);
    f.edit.SetKind(c.right, 1);
    f.edit.SetOpacity(1, 0.5f);
    f.edit.MouseDown(true, 107, 10);
    f.edit.MouseUp(true, 107, 10);
    ASSERT_EQ(f.edit.Count(), 3);
    EXPECT_EQ(f.edit.SelectIndex(), 1);
    EXPECT_EQ(f.edit.GetStop(1)->Position, 0.5f);
    EXPECT_EQ(f.edit.GetStop(1)->Kind, c.kind) << int(c.left) << int(c.right);
    EXPECT_EQ(GradientStopRGB(f.edit, 1), c.rgb) << int(c.left) << int(c.right);
    EXPECT_EQ(f.edit.GetStop(1)->Opacity, 0.75f);
    // A click on a marker selects its stop instead of adding one.
    f.edit.MouseDown(true, 9, 10);
    f.edit.MouseUp(true, 9, 10);
    EXPECT_EQ(f.edit.Count(), 3);
    EXPECT_EQ(f.edit.SelectIndex(), 0);
  }
  // Clicks are not limited by Capacity.
  GradientFixture f;
  f.edit.Capacity = 2;
  f.edit.MouseDown(true, 57, 10);
  f.edit.MouseUp(true, 57, 10);
  f.edit.MouseDown(true, 157, 10);
  f.edit.MouseUp(true, 157, 10);
  EXPECT_EQ(f.edit.Count(), 4);
  EXPECT_EQ(f.edit.AddStop(false, 1.5f), -1);
  EXPECT_EQ(f.edit.AddStop(false, -0.1f), -1);
}

TEST(GradientEdit, DistributeUpToCapacity) {
  GradientFixture f;
  f.edit.Capacity = 5;
  EXPECT_FALSE(f.edit.CanDistribute(0, 4));  // 2 + 4 > 5
  EXPECT_FALSE(f.edit.Distribute(0, 4));
  f.edit.Capacity = 6;
  EXPECT_TRUE(f.edit.Distribute(0, 4));
  EXPECT_EQ(f.Positions(), (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1}));
  EXPECT_FALSE(f.edit.CanDistribute(4, 2));  // the last stop has no next
  EXPECT_FALSE(f.edit.CanDistribute(0, 0));
}

TEST(GradientEdit, JointPairsMoveSelectAndGoTogether) {
  GradientFixture f;
  f.edit.Distribute(0, 4);  // 0, .25, .5, .75, 1
  EXPECT_TRUE(f.edit.CanUnionR(2));
  EXPECT_TRUE(f.edit.UnionR(2));
  EXPECT_EQ(f.Positions(), (std::vector<float>{0, 0.25f, 0.75f, 0.75f, 1}));
  EXPECT_EQ(f.edit.CanDisunion(2), 2);
  EXPECT_EQ(f.edit.CanDisunion(3), 1);
  EXPECT_FALSE(f.edit.CanUnionR(1));  // its neighbour is a joint
  f.edit.SetSelectIndex(3);
  EXPECT_EQ(f.edit.SelectIndex(), 2);
  f.edit.MoveStop(2, 0.6f);
  EXPECT_EQ(f.Positions(), (std::vector<float>{0, 0.25f, 0.6f, 0.6f, 1}));
  f.edit.MoveStop(2, 0.1f);  // held by the outer neighbour
  EXPECT_EQ(f.Positions(), (std::vector<float>{0, 0.25f, 0.25f, 0.25f, 1}));
  f.edit.CenterStop(2);
  EXPECT_EQ(f.Positions(), (std::vector<float>{0, 0.25f, 0.625f, 0.625f, 1}));
  EXPECT_TRUE(f.edit.RemoveStop(3));  // the right half removes the pair
  EXPECT_EQ(f.Positions(), (std::vector<float>{0, 0.25f, 1}));
  EXPECT_EQ(f.edit.SelectIndex(), 1);
  // UnionL joins with the stop on the left and selects the pair.
  GradientFixture g;
  g.edit.Distribute(0, 4);
  g.edit.SetSelectIndex(2);
  EXPECT_TRUE(g.edit.UnionL(2));
  EXPECT_EQ(g.Positions(), (std::vector<float>{0, 0.25f, 0.25f, 0.75f, 1}));
  EXPECT_EQ(g.Joints(), (std::vector<bool>{false, true, false, false, false}));
  EXPECT_EQ(g.edit.SelectIndex(), 1);
  EXPECT_TRUE(g.edit.Disunion(2));
  EXPECT_EQ(g.Joints(), (std::vector<bool>(5, false)));
}

TEST(GradientEdit, DragOutRemovesAndReleaseInsideKeeps) {
  GradientFixture f;
  f.edit.Distribute(0, 4);
  f.edit.UnionR(2);  // 0.75 pair
  // Drag the pair a little and release inside: kept, moved.
  f.edit.MouseDown(true, 157, 10);
  EXPECT_EQ(f.edit.SelectIndex(), 2);
  f.edit.MouseMove(147, 10);
  f.edit.MouseUp(true, 147, 10);
  EXPECT_EQ(f.Positions(), (std::vector<float>{0, 0.25f, 0.7f, 0.7f, 1}));
  // Out of the control: gone with its partner.
  f.edit.MouseDown(true, 147, 10);
  f.edit.MouseMove(148, 40);
  EXPECT_TRUE(f.edit.DraggedOutside());
  f.edit.MouseUp(true, 148, 40);
  EXPECT_EQ(f.Positions(), (std::vector<float>{0, 0.25f, 1}));
  // Out and back in again: kept.
  f.edit.MouseDown(true, 57, 10);
  f.edit.MouseMove(58, -5);
  f.edit.MouseMove(59, 5);
  f.edit.MouseUp(true, 59, 5);
  EXPECT_EQ(f.edit.Count(), 3);
}

TEST(GradientEdit, ReversingTwiceRestoresStopsAndSelection) {
  GradientFixture f;
  f.edit.Distribute(0, 4);
  f.edit.SetKind(1, 1);
  f.edit.SetOpacity(3, 0.5f);
  f.edit.UnionR(2);
  f.edit.SetSelectIndex(2);
  const std::vector<float> positions = f.Positions();
  const std::vector<bool> joints = f.Joints();
  ASSERT_TRUE(f.edit.Reverse());
  EXPECT_EQ(f.Positions(), (std::vector<float>{0, 0.25f, 0.25f, 0.75f, 1}));
  EXPECT_EQ(f.Joints(), (std::vector<bool>{false, true, false, false, false}));
  EXPECT_EQ(f.edit.SelectIndex(), 1);  // still the pair
  EXPECT_EQ(f.edit.GetStop(3)->Kind, 1);
  ASSERT_TRUE(f.edit.Reverse());
  EXPECT_EQ(f.Positions(), positions);
  EXPECT_EQ(f.Joints(), joints);
  EXPECT_EQ(f.edit.SelectIndex(), 2);
  EXPECT_EQ(f.edit.GetStop(1)->Kind, 1);
  EXPECT_EQ(f.edit.GetStop(3)->Opacity, 0.5f);
}

TEST(GradientEdit, StopListRoundTrip) {
  GradientFixture f;
  f.edit.Distribute(0, 4);
  f.edit.SetKind(1, 1);
  f.edit.SetKind(2, 3);
  f.edit.SetColor(PickerColorFromRGB(1, 0, 0), 2);
  f.edit.SetOpacity(2, 0.4f);
  f.edit.UnionR(2);
  CColorSlotGroup group;
  group.SetName("kept");
  ASSERT_TRUE(f.edit.SaveToGroup(group));
  EXPECT_EQ(group.Name(), "kept");
  ASSERT_EQ(group.LastIndex(), 4);
  // The last stop is written with a next position of 0.
  EXPECT_EQ(group.GetStop(4)->Weight, -0x10000);
  EXPECT_EQ(group.GetStop(2)->Separate, 0);
  EXPECT_EQ(group.GetStop(1)->ColorSource, 0);
  EXPECT_EQ(group.GetStop(0)->ColorSource, 255);

  GradientFixture g;
  g.edit.SetColorSlotGroup(group);
  EXPECT_EQ(g.Positions(), f.Positions());
  EXPECT_EQ(g.Joints(), f.Joints());
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(g.edit.GetStop(i)->Kind, f.edit.GetStop(i)->Kind) << i;
    EXPECT_EQ(GradientStopRGB(g.edit, i), GradientStopRGB(f.edit, i)) << i;
    EXPECT_NEAR(g.edit.GetStop(i)->Opacity, f.edit.GetStop(i)->Opacity, 1.0f / 255) << i;
  }
}

TColorSlot GradientSlot(bool active, int32_t start, uint8_t grey) {
  TColorSlot s{};
  s.Used = 1;
  s.Enabled = active ? 1 : 0;
  s.Separate = 1;
  s.Alpha = 255;
  s.R = s.G = s.B = grey;
  s.ColorSource = 255;
  s.Start = start;
  return s;
}

TEST(GradientEdit, LoadedStopsAreBroughtIntoOrder) {
  // Stops as a record may carry them: an inactive first and last stop, inner
  // positions out of order and out of 0..1.
  CColorSlotGroup group;
  group.SetStop(0, GradientSlot(false, 0x8000, 10));
  group.SetStop(1, GradientSlot(true, 0xC000, 20));
  group.SetStop(2, GradientSlot(true, 0x4000, 30));
  group.SetStop(3, GradientSlot(true, -0x8000, 40));
  group.SetStop(4, GradientSlot(true, 0x30000, 50));
  group.SetStop(5, GradientSlot(false, 0x8000, 60));
  GradientFixture f;
  // What a previous gradation left must not survive in the ends.
  f.edit.SetKind(2, 0);
  f.edit.SetOpacity(1, 0.2f);
  f.edit.SetColorSlotGroup(group);
  EXPECT_EQ(f.Positions(), (std::vector<float>{0, 0.75f, 0.75f, 0.75f, 1, 1}));
  EXPECT_EQ(f.edit.GetStop(0)->Kind, 0);
  EXPECT_EQ(GradientStopRGB(f.edit, 0), 0xFF000000u);
  EXPECT_EQ(GradientStopRGB(f.edit, 5), 0xFFFFFFFFu);
  EXPECT_EQ(f.edit.GetStop(5)->Opacity, 1.0f);
  EXPECT_EQ(GradientStopRGB(f.edit, 1), 0xFF141414u);
  // Adding and picking work on the ordered stops.
  EXPECT_EQ(f.edit.AddStop(false, 0.5f), 1);
  EXPECT_EQ(f.edit.NearestStop(7 + 100), 1);
  // An empty group leaves the two ends.
  CColorSlotGroup empty;
  f.edit.SetColorSlotGroup(empty);
  EXPECT_EQ(f.Positions(), (std::vector<float>{0, 1}));
}

}  // namespace
}  // namespace kp
