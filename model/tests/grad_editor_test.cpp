// The gradation editor over the built-in gradations: splits and their
// limits, joints, centre and mirror, the colour copy and exchange table, the
// joint group, the shared attributes and Apply with a saved set.
#include "model/grad_editor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/raster/fake_host.h"
#include "testing/raster/temp_dir.h"

namespace kp {
namespace {

// Gives each test a fresh set of built-in gradations and an editor on the first one. The editor
// gets a plain pointer to the set, so e is declared after set and is destroyed before it.
// SetModified(false) comes after the set is filled and its current index chosen, so that a later
// Modified() reflects the test's own edits. Foreground is red and background blue, which keeps
// them apart from the black and white of the gradation.
struct GradEditor : ::testing::Test {
  fakes::ScopedFakeHost host;
  CGradMngr set;
  std::unique_ptr<TGradEditorModel> e;
  void SetUp() override {
    set.AddBuiltIns();
    set.SetCurrentIndex(0);  // black to white
    set.SetModified(false);
    TGradEditorContext c;
    c.GradSet = &set;
    c.Foreground = ARGBToPickerColor(0xFFFF0000u);
    c.Background = ARGBToPickerColor(0xFF0000FFu);
    e = std::make_unique<TGradEditorModel>(c);
  }
  TGradientEditModel& S() { return e->Strip(); }
  float Pos(int32_t i) { return S().GetStop(i)->Position; }
  // Points at 0, 1/n … 1 (a split of the first interval).
  void Points(int32_t n) {
    // Expects the strip to hold the plain two-point gradation; n parts then make n + 1 points. A
    // failing ASSERT here returns only from this helper, not from the calling test.
    S().SetSelectIndex(0);
    ASSERT_TRUE(S().Distribute(0, n));
  }
};

TEST_F(GradEditor, SplitIntoThreeInterpolatesOpacityAndFollowsTheKindRule) {
  struct Case {
    uint8_t left, right, made;
  };
  // New points take the neighbours' kind when both agree; different kinds, such as 1 and 2, give
  // kind 0, a colour of their own.
  for (const Case c : {Case{1, 1, 1}, Case{2, 2, 2}, Case{0, 0, 0}, Case{1, 2, 0}}) {
    // Reloading the stored stops undoes the previous round's split, which reached only the strip
    // and the working copy.
    S().SetColorSlotGroup(set.GetItem(0)->Stops());
    // The right point is prepared first because the kind, the opacity field and the split all act
    // on the selected point, and the split needs the left one selected.
    S().SetSelectIndex(1);
    e->SetLKind(c.right);
    e->LOpaque.Num.SetValue(40);
    S().SetSelectIndex(0);
    e->SetLKind(c.left);
    ASSERT_TRUE(e->ActionEnabled(geaSplit3));
    e->ExecuteAction(geaSplit3);
    ASSERT_EQ(S().Count(), 4);
    EXPECT_NEAR(Pos(1), 1.0f / 3, 1e-6);
    EXPECT_NEAR(Pos(2), 2.0f / 3, 1e-6);
    // Opacity runs from 1 on the left to 0.4 on the right (the field takes percent), so the thirds
    // are 1 - 0.2 = 0.8 and 1 - 0.4 = 0.6.
    EXPECT_NEAR(S().GetStop(1)->Opacity, 0.8f, 1e-5);
    EXPECT_NEAR(S().GetStop(2)->Opacity, 0.6f, 1e-5);
    EXPECT_EQ(S().GetStop(1)->Kind, c.made) << int{c.left} << int{c.right};
    EXPECT_EQ(S().GetStop(2)->Kind, c.made);
    // The working copy has the points at once.
    EXPECT_EQ(set.WorkingCopy()->Stops().ActiveCount(), 4);
  }
  // Black to white between fixed colours: grey at a third.
  S().SetColorSlotGroup(set.GetItem(0)->Stops());
  e->ExecuteAction(geaSplit3);
  EXPECT_NEAR(S().GetStop(1)->Color.rgb.r, 1.0f / 3, 1e-3);
}

TEST_F(GradEditor, SplitLimits) {
  Points(249);  // 250 points
  ASSERT_EQ(S().Count(), 250);
  S().SetSelectIndex(10);
  int32_t limit = -1;
  // The callback stands in for the dialog: it receives the largest permitted count in l, writes
  // the chosen count to n, and returns false to cancel.
  e->AskSplitCount = [&](int32_t& n, int32_t l) {
    limit = l;
    n = 6;
    return true;
  };
  // A split into n parts adds n - 1 points. From 250 points, six parts give 255, the most allowed,
  // while seven would give 256.
  EXPECT_TRUE(e->ActionEnabled(geaSplit6));
  EXPECT_FALSE(e->ActionEnabled(geaSplit7));
  e->ExecuteAction(geaSplitCustom);
  EXPECT_EQ(limit, 6);
  EXPECT_EQ(S().Count(), 255);
  // At 255 points even a split in two, which adds a single point, is refused. The loop relies on
  // the split actions being consecutive enum values ending with geaSplitCustom.
  for (int32_t a = geaSplit2; a <= geaSplitCustom; ++a)
    EXPECT_FALSE(e->ActionEnabled(static_cast<TGradEditorAction>(a))) << a;
  // The last point splits nothing; a cancelled dialog neither.
  S().SetColorSlotGroup(set.GetItem(0)->Stops());
  S().SetSelectIndex(1);
  EXPECT_FALSE(e->ActionEnabled(geaSplit2));
  S().SetSelectIndex(0);
  e->AskSplitCount = [](int32_t&, int32_t) { return false; };
  e->ExecuteAction(geaSplitCustom);
  EXPECT_EQ(S().Count(), 2);
}

TEST_F(GradEditor, JoinsDisjoinAndCentre) {
  Points(5);  // 0 .2 .4 .6 .8 1
  struct Case {
    int32_t index;
    bool left, right;
  };
  // The ends and the points beside them cannot join outward.
  for (const Case c : {Case{0, false, false}, Case{1, false, true}, Case{4, true, false}, Case{5, false, false}}) {
    S().SetSelectIndex(c.index);
    EXPECT_EQ(e->ActionEnabled(geaUnionL), c.left) << c.index;
    EXPECT_EQ(e->ActionEnabled(geaUnionR), c.right) << c.index;
    EXPECT_EQ(e->PointControls().UnionL, c.left) << c.index;
    EXPECT_EQ(e->PointControls().UnionR, c.right) << c.index;
  }
  S().SetSelectIndex(1);
  // Point 1 moves from 0.2 onto point 2 at 0.4. The Joint flag sits on the left half of the pair,
  // and the selection stays there.
  e->ExecuteAction(geaUnionR);
  EXPECT_TRUE(S().GetStop(1)->Joint);
  EXPECT_FLOAT_EQ(Pos(1), Pos(2));
  EXPECT_EQ(S().SelectIndex(), 1);
  // Beside the joint nothing joins toward it.
  S().SetSelectIndex(3);
  // Point 2 already belongs to a joint, so point 3 may not join it; a third point at one place is
  // not allowed.
  EXPECT_FALSE(e->ActionEnabled(geaUnionL));
  EXPECT_FALSE(e->ActionEnabled(geaDisunion));
  // UnionL moves the point onto its left neighbour and selects that.
  S().SetSelectIndex(4);
  e->ExecuteAction(geaUnionL);
  EXPECT_TRUE(S().GetStop(3)->Joint);
  EXPECT_EQ(S().SelectIndex(), 3);
  EXPECT_FLOAT_EQ(Pos(4), Pos(3));
  // Undo the first joint: both stay at one place, the right half selected;
  // centre moves it to the middle of its interval.
  S().SetSelectIndex(1);
  ASSERT_TRUE(e->ActionEnabled(geaDisunion));
  e->ExecuteAction(geaDisunion);
  EXPECT_FALSE(S().GetStop(1)->Joint);
  EXPECT_EQ(S().SelectIndex(), 2);
  EXPECT_FLOAT_EQ(Pos(1), Pos(2));
  // The points now stand at 0, 0.4, 0.4, 0.6, 0.6 and 1, so the freed point 2 goes to 0.5, midway
  // between points 1 and 3.
  e->BtnCenterClick();
  EXPECT_NEAR(Pos(2), (Pos(1) + Pos(3)) / 2, 1e-6);
  // The ends have no joint to undo.
  S().SetSelectIndex(0);
  EXPECT_FALSE(e->ActionEnabled(geaDisunion));
}

TEST_F(GradEditor, MirrorTwiceRestoresRampAndSelection) {
  Points(4);
  S().SetSelectIndex(1);
  e->ExecuteAction(geaUnionR);
  S().SetSelectIndex(3);
  e->LOpaque.Num.SetValue(30);
  std::vector<TGradientEditPos> before;
  // The stops are copied by value, since the flips below change the strip they come from.
  for (int32_t i = 0; i < S().Count(); ++i) before.push_back(*S().GetStop(i));
  e->BtnFlipClick();
  // Index i becomes Count - 1 - i: with five points, selected point 3 becomes point 1, and its
  // position 0.75 becomes 0.25.
  EXPECT_EQ(S().SelectIndex(), S().Count() - 1 - 3);
  EXPECT_NEAR(Pos(1), 1 - before[3].Position, 1e-6);
  e->BtnFlipClick();
  EXPECT_EQ(S().SelectIndex(), 3);
  for (int32_t i = 0; i < S().Count(); ++i) {
    EXPECT_NEAR(Pos(i), before[i].Position, 1e-6) << i;
    EXPECT_EQ(S().GetStop(i)->Joint, before[i].Joint) << i;
    EXPECT_FLOAT_EQ(S().GetStop(i)->Opacity, before[i].Opacity) << i;
  }
}

TEST_F(GradEditor, CopyAndExchangeTableWithJoints) {
  // Six points with a joint at (2, 3); opacities tell the points apart.
  auto setUp = [&] {
    S().SetColorSlotGroup(set.GetItem(0)->Stops());
    Points(5);
    // Point i gets opacity i / 10, so the value found after an action tells which point it came
    // from.
    for (int32_t i = 0; i < 6; ++i) S().SetOpacity(i, i / 10.0f);
    S().SetSelectIndex(2);
    e->ExecuteAction(geaUnionR);
    S().SetSelectIndex(2);
  };
  struct Case {
    TGradEditorAction action;
    int32_t target, source;
  };
  // Actions ending in 1 write to the joint's left half, point 2, and those ending in 2 to its
  // right half, point 3. The source is the nearest point outside the pair, 1 on the left or 4 on
  // the right, so geaCopyR1 skips the partner at 3.
  for (const Case c : {Case{geaCopyL1, 2, 1}, Case{geaCopyR1, 2, 4}, Case{geaCopyL2, 3, 1},
                       Case{geaCopyR2, 3, 4}, Case{geaExchangeL1, 2, 1}, Case{geaExchangeR1, 2, 4},
                       Case{geaExchangeL2, 3, 1}, Case{geaExchangeR2, 3, 4}}) {
    // Each action alters the opacities, so every row starts from a rebuilt strip.
    setUp();
    ASSERT_TRUE(e->ActionEnabled(c.action)) << c.action;
    const bool exchange = c.action == geaExchangeL1 || c.action == geaExchangeR1 ||
                          c.action == geaExchangeL2 || c.action == geaExchangeR2;
    e->ExecuteAction(c.action);
    EXPECT_FLOAT_EQ(S().GetStop(c.target)->Opacity, c.source / 10.0f) << c.action;
    // A copy leaves the source as it was, an exchange hands it the target's value: after
    // geaExchangeR2 point 3 has 0.4 and point 4 has 0.3.
    EXPECT_FLOAT_EQ(S().GetStop(c.source)->Opacity, (exchange ? c.target : c.source) / 10.0f) << c.action;
  }
  // Without a left neighbour there is nothing to copy from.
  S().SetSelectIndex(0);
  EXPECT_FALSE(e->ActionEnabled(geaCopyL1));
  EXPECT_TRUE(e->ActionEnabled(geaCopyR1));
}

TEST_F(GradEditor, TheJointGroupOnlyOnAJoint) {
  Points(3);
  S().SetSelectIndex(1);
  EXPECT_FALSE(e->PointControls().Joint);
  EXPECT_FALSE(e->PointControls().RightColor);
  EXPECT_TRUE(e->PointControls().Position);
  e->ExecuteAction(geaUnionR);
  ASSERT_TRUE(e->PointControls().Joint);
  // The fixed colour of the joint's right half.
  e->SetRKind(1);
  // With the joint's left half, point 1, selected, the R fields write to the point after it.
  EXPECT_EQ(S().GetStop(2)->Kind, 1);
  // Only kind 0 carries a colour of its own, so the right colour control is off for kind 1.
  EXPECT_FALSE(e->PointControls().RightColor);
  e->SetRKind(0);
  EXPECT_TRUE(e->PointControls().RightColor);
  e->RColor.SetColor(ARGBToPickerColor(0xFF00FF00u));
  EXPECT_EQ(PickerColorToARGB(S().GetStop(2)->Color, 255), 0xFF00FF00u);
  EXPECT_NE(PickerColorToARGB(S().GetStop(1)->Color, 255), 0xFF00FF00u);
  e->ROpaque.Num.SetValue(25);
  EXPECT_FLOAT_EQ(S().GetStop(2)->Opacity, 0.25f);
  EXPECT_FLOAT_EQ(e->ROpaque.Track, 0.25f);
  // The ends: no position, but their colour.
  S().SetSelectIndex(0);
  EXPECT_FALSE(e->PointControls().Position);
  EXPECT_TRUE(e->PointControls().Left);
  EXPECT_FALSE(e->PointControls().Joint);
  // An end point cannot move, so its position range shrinks to a single value, 0 for the first
  // point.
  EXPECT_FLOAT_EQ(e->Position.ValueMin(), 0);
  EXPECT_FLOAT_EQ(e->Position.ValueMax(), 0);
}

TEST_F(GradEditor, PositionRangeIsTheIntervalOfTheSelectedPoint) {
  Points(4);  // 0 .25 .5 .75 1
  S().SetSelectIndex(2);
  EXPECT_FLOAT_EQ(e->Position.ValueMin(), 25);
  EXPECT_FLOAT_EQ(e->Position.ValueMax(), 75);
  EXPECT_FLOAT_EQ(e->Position.GetValue(), 50);
  // The field works in percent and holds input to the neighbours' positions: 90 becomes 75, which
  // puts the point at 0.75.
  e->Position.SetValue(90);
  EXPECT_FLOAT_EQ(Pos(2), 0.75f);
  e->Position.SetValue(40);
  EXPECT_FLOAT_EQ(Pos(2), 0.4f);
  EXPECT_TRUE(e->ApplyEnabled());
}

TEST_F(GradEditor, SharedAttributesGoToTheSetAtOnceAndLeaveApplyAsItWas) {
  ASSERT_FALSE(e->Unique());
  // The first round starts with nothing to apply and the second with a pending rename, which shows
  // that a shared change neither sets nor clears that state.
  for (bool applyBefore : {false, true}) {
    if (applyBefore) e->SetName("renamed");
    ASSERT_EQ(e->ApplyEnabled(), applyBefore);
    // Picks a row other than the current one, so that each round really changes the type.
    const int32_t row = e->TypeRow() == 1 ? 2 : 1;
    e->SetTypeRow(row);
    for (int32_t i = 0; i < set.Count(); ++i)
      if (!set.GetItem(i)->Attr().OwnAttr) EXPECT_EQ(set.GetItem(i)->Attr().Shape, row) << i;
    TGradAttr shared;
    set.GetDefaultAttr(shared);
    EXPECT_EQ(shared.Shape, row);
    EXPECT_EQ(e->ApplyEnabled(), applyBefore);
  }
  // With own attributes only the current gradation changes, and Apply
  // becomes possible.
  CGradObj* other = set.GetItem(2);
  // Taken after the loop, because the shared type changes above may have reached this gradation
  // too.
  const uint8_t otherShape = other->Attr().Shape;
  e->SetUnique(true);
  e->SetAround(true);
  e->Repeat.SetValue(3);
  EXPECT_EQ(set.Current()->Attr().ColorMap, 1);
  EXPECT_EQ(set.Current()->Attr().RepeatCount, 3);
  EXPECT_EQ(other->Attr().Shape, otherShape);
  EXPECT_EQ(other->Attr().ColorMap, 0);
  TGradAttr a;
  e->ReadAttr(a);
  EXPECT_EQ(a.OwnAttr, 1);
  EXPECT_EQ(a.ColorMap, 1);
  // RepeatMode 1 reads back as Infinity and ColorMap as Around, so WriteAttr must update both
  // controls from the record.
  a.RepeatMode = 1;
  a.ColorMap = 0;
  e->WriteAttr(a);
  EXPECT_TRUE(e->Infinity());
  EXPECT_FALSE(e->Around());
}

TEST_F(GradEditor, ApplyWritesStopsNameAndAttributesAndTheSetReloadsEqual) {
  Points(2);
  S().SetSelectIndex(1);
  e->LOpaque.Num.SetValue(50);
  e->SetName("middle grey");
  e->SetUnique(true);
  // Until this call the edited stops are held apart from the stored gradation; it writes them to
  // the set and leaves nothing to apply.
  ASSERT_TRUE(e->ButtonOKClick());
  EXPECT_TRUE(set.Modified());
  EXPECT_TRUE(e->PathModified());
  EXPECT_FALSE(e->ApplyEnabled());
  const CGradObj& g = *set.Current();
  EXPECT_EQ(g.Stops().Name(), "middle grey");
  EXPECT_EQ(g.Stops().ActiveCount(), 3);
  EXPECT_EQ(g.Attr().OwnAttr, 1);
  test::TempDir dir;
  const std::string path = dir.Path() + "/edited.kgs";
  ASSERT_EQ(SaveGradSetFile(path, set), 0);
  CGradMngr loaded;
  ASSERT_EQ(LoadGradSetFile(path, loaded, false), 0);
  ASSERT_EQ(loaded.Count(), set.Count());
  // All gradations are compared, not just the edited one, so a save that disturbs a neighbour is
  // noticed too.
  for (int32_t i = 0; i < set.Count(); ++i) {
    EXPECT_TRUE(loaded.GetItem(i)->Stops().Equals(set.GetItem(i)->Stops())) << i;
    EXPECT_EQ(loaded.GetItem(i)->Stops().Name(), set.GetItem(i)->Stops().Name()) << i;
  }
  EXPECT_EQ(loaded.GetItem(set.CurrentIndex())->Attr().OwnAttr, 1);
  // Another gradation selected drops what was not applied.
  S().SetSelectIndex(1);
  e->LOpaque.Num.SetValue(10);
  // Going to another gradation and back reloads the strip from the set, which loses the 10 percent
  // just entered.
  e->List()->SelectItem(1, true);
  e->List()->SelectItem(0, true);
  // Opacity is stored as a byte: 50 percent is 127.5 of 255, kept as 128, so it returns as about
  // 0.502 and not exactly 0.5.
  EXPECT_FLOAT_EQ(S().GetStop(1)->Opacity, 128 / 255.0f);
  EXPECT_FALSE(e->ApplyEnabled());
}

}  // namespace
}  // namespace kp
