/*
 * Drives a nib shape editor through plain calls and mouse events, without a window. Setters hold
 * values to their ranges and report through OnChange; mouse events first find the part under the
 * point, then a press starts a drag or an in-place edit of that part. The expected numbers come
 * from one geometry: centre (42.5, 36) and outer radius 32. Whether the nib is round or a bitmap
 * decides what the outer handle edits and when a set counts as a change.
 */
#include "model/nib_shape_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "raster/language.h"

namespace kp {
namespace {

struct NibShapeFixture {
  NibShapeFixture() {
    // The callback holds this fixture's address, so a copied or moved fixture would count into the
    // wrong object.
    editor.OnChange = [this] { ++changes; };
  }
  TAspectRotationModel editor;
  int changes = 0;
};

TEST(NibShapeEditor, ValuesAreHeldToTheirRanges) {
  NibShapeFixture f;
  struct AngleCase {
    float in, out;
  };
  // The range is half open: 180 itself becomes -180. Whole turns are added or taken off, as in 190
  // - 360 = -170 and -181 + 360 = 179.
  for (AngleCase c : {AngleCase{540, -180}, {180, -180}, {-180, -180}, {-540, -180}, {190, -170},
                      {-181, 179}, {359, -1}, {45, 45}}) {
    f.editor.SetAngle(c.in);
    EXPECT_EQ(f.editor.GetAngle(), c.out) << c.in;
  }
  f.editor.SetAspect(100);
  EXPECT_EQ(f.editor.GetAspect(), 99);
  f.editor.SetRadius(0);
  EXPECT_FLOAT_EQ(f.editor.Radius(), 0.1f);
  f.editor.SetRadius(500);
  EXPECT_EQ(f.editor.Radius(), 200);
  f.editor.SetMinRadius(0);
  EXPECT_EQ(f.editor.MinRadius(), 1);
  f.editor.SetNibParams(true, 10, 50, 0, 0, -5, 300);
  // The last two arguments are flat and add, each held to 0..100, so -5 and 300 end at the limits.
  EXPECT_EQ(f.editor.Flat(), 0);
  EXPECT_EQ(f.editor.Add(), 100);
  // Nothing changed: no event for a round nib, one for every set with a
  // bitmap nib.
  f.changes = 0;
  // These are the values the previous call was held to, so the set is equal to the present state.
  f.editor.SetNibParams(true, 10, 50, 0, 0, 0, 100);
  EXPECT_EQ(f.changes, 0);
  f.editor.SetNibBitmap(true, {30, 30}, 100);
  EXPECT_EQ(f.changes, 1);
  f.editor.SetNibParams(true, 10, 50, 0, 0, 0, 100);
  f.editor.SetNibParams(true, 10, 50, 0, 0, 0, 100);
  EXPECT_EQ(f.changes, 3);
}

TEST(NibShapeEditor, GeometryPartsHintsAndCursors) {
  ScopedLanguage japanese(TLanguage::Japanese);
  NibShapeFixture f;
  TAspectRotationModel& e = f.editor;
  EXPECT_EQ(e.Width(), 86);
  EXPECT_EQ(e.Centre().x, 42.5f);
  EXPECT_EQ(e.Centre().y, 36.0f);
  EXPECT_EQ(e.OuterRadius(), 32.0f);
  // The outline starts at the right and has 32 steps: point 0 is 42.5 + 32 = 74.5, point 8 is a
  // quarter turn on at 36 + 32 = 68, and point 32 closes the ring.
  EXPECT_FLOAT_EQ(e.Outer()[0].x, 74.5f);
  EXPECT_FLOAT_EQ(e.Outer()[8].y, 68.0f);
  // The inner ring stands at half the outer radius here: 42.5 + 16.
  EXPECT_FLOAT_EQ(e.Inner()[0].x, 58.5f);
  EXPECT_FLOAT_EQ(e.Outer()[32].x, e.Outer()[0].x);
  e.SetNibButtonVisible(true);
  struct Case {
    int x, y, part;
    TNibShapeCursor cursor;
    const char* hintStart;
  };
  // The handles sit on the rings: (75, 36) at the right of the outer one, (59, 36) at the right of
  // the inner one, (43, 68) at the bottom of the outer one.
  const Case cases[] = {
      {75, 36, npRadius, TNibShapeCursor::HandPoint, "最大半径|"},
      {71, 32, npRadius, TNibShapeCursor::HandPoint, "最大半径|"},  // the handle square's corner
      {59, 36, npMinRadius, TNibShapeCursor::HandPoint, "最小半径|"},
      {43, 68, npAspectAngle, TNibShapeCursor::HandPoint, "扁平率と回転角|"},
      {78, 62, npNibList, TNibShapeCursor::Default, "ペン先リスト|"},
      {5, 62, npToggle, TNibShapeCursor::Default, "表示切替|"},
      {20, 20, npPreview, TNibShapeCursor::Default, "|ダブルクリック"},
      {1, 1, npNone, TNibShapeCursor::Default, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(e.HitPart(c.x, c.y), c.part) << c.x << "," << c.y;
    e.MouseMove(c.x, c.y, 0);
    EXPECT_EQ(e.Cursor(), c.cursor) << c.x << "," << c.y;
    // rfind with position 0 can only match at the start, so this tests a prefix; the title comes
    // before the bar.
    EXPECT_EQ(e.Hint().rfind(c.hintStart, 0), 0u) << e.Hint();
  }
  const TRectLTRB& a = e.AspectValueRect();
  EXPECT_EQ(e.HitPart(a.l, a.t), npAspectValue);
  e.MouseMove(a.l, a.t, 0);
  EXPECT_EQ(e.Cursor(), TNibShapeCursor::IBeam);
  // Switching the aspect off takes both its value box and its handle out of the hit test.
  e.SetAspectEnabled(false);
  EXPECT_NE(e.HitPart(a.l, a.t), npAspectValue);
  EXPECT_NE(e.HitPart(43, 68), npAspectAngle);
  // A bitmap nib: the outer handle edits the scale, the toggle is disabled.
  e.SetNibBitmap(true, {40, 40}, 100);
  EXPECT_EQ(e.HitPart(75, 36), npScale);
  EXPECT_EQ(e.ToggleState(), 2);
  EXPECT_NE(e.HitPart(5, 62), npToggle);
  ScopedLanguage chinese(TLanguage::Chinese);
  e.MouseMove(20, 20, 0);
  e.MouseMove(75, 36, 0);
  // The hint is built in the language current at the move, and the handle's title changes with the
  // kind of nib.
  EXPECT_EQ(e.Hint().rfind("缩放率|", 0), 0u);
}

TEST(NibShapeEditor, DragsChangeTheirValues) {
  NibShapeFixture f;
  TAspectRotationModel& e = f.editor;
  struct RadiusCase {
    float r;
    int dx;
    float out;
  };
  // The step per pixel shrinks with the radius: 5 at 60, 2 at 30, 1 at 12, 0.5 at 6, 0.2 at 3 and
  // 0.1 at 1. So 60 + 2 × 5 = 70, and 3 + 5 × 0.2 = 4.
  for (RadiusCase c : {RadiusCase{60, 2, 70}, {30, 2, 34}, {12, 2, 14}, {6, 2, 7}, {3, 5, 4},
                       {1, 5, 1.5f}}) {
    e.SetRadius(c.r);
    EXPECT_FLOAT_EQ(e.RadiusFromDrag(c.dx), c.out) << c.r;
  }
  e.SetMinRadius(52);
  // One pixel is one percent; with the flag set the result lands on a multiple of five.
  EXPECT_EQ(e.MinRadiusFromDrag(1, true), 55);
  EXPECT_EQ(e.MinRadiusFromDrag(1, false), 53);
  // Straight down is angle 0, left 90, right −90; Shift snaps to 15 degrees.
  EXPECT_NEAR(e.AngleFromPoint(42, 60, false), 1.1936, 1e-3);
  EXPECT_FLOAT_EQ(e.AngleFromPoint(10, 36, false), 90);
  EXPECT_FLOAT_EQ(e.AngleFromPoint(80, 36, false), -90);
  // Snapping cuts towards zero instead of rounding: this point lies at about 100.5 degrees and
  // gives 90, the next at about -51.3 and gives -45.
  EXPECT_FLOAT_EQ(e.AngleFromPoint(10, 30, true), 90);
  EXPECT_FLOAT_EQ(e.AngleFromPoint(60, 50, true), -45);
  // Half the outer radius from the centre is an aspect of about 50.
  EXPECT_NEAR(e.AspectFromPoint(42, 52, false), 49.976, 1e-3);
  EXPECT_FLOAT_EQ(e.AspectFromPoint(42, 52, true), 50);
  // Next to the centre (42.5, 36): almost round no more.
  EXPECT_FLOAT_EQ(e.AspectFromPoint(42, 36, false), 98.4375f);
  // The nearest multiple of five would be 100, but the snapped aspect here is 95.
  EXPECT_FLOAT_EQ(e.AspectFromPoint(42, 36, true), 95);

  // Ctrl drags only the aspect, Alt only the angle.
  e.SetAspectAngle(0, 0);
  // With aspect and angle at 0 the handle is at the bottom of the ring, so this press hits it.
  e.MouseDown(43, 68);
  ASSERT_EQ(e.DragPart(), npAspectAngle);
  // The point is about 27.6 from the centre, inside the ring of 32, so the aspect rises, while its
  // direction would also turn the angle without Ctrl.
  e.MouseMove(20, 52, kNibCtrl);
  EXPECT_GT(e.GetAspect(), 0);
  EXPECT_EQ(e.GetAngle(), 0);
  const float aspect = e.GetAspect();
  e.MouseMove(20, 60, kNibAlt);
  EXPECT_EQ(e.GetAspect(), aspect);
  EXPECT_NE(e.GetAngle(), 0);
  e.MouseUp(20, 60);
  EXPECT_EQ(e.DragPart(), npNone);
  // The radius handle drags relative to the last point.
  e.SetAspectAngle(0, 0);
  e.SetRadius(10);
  e.MouseDown(75, 36);
  e.MouseMove(77, 36, 0);
  e.MouseMove(78, 36, 0);
  // Two pixels, then one, at 1 per pixel: 10 + 2 + 1. Measured from the press, the second move
  // would add three and give 15.
  EXPECT_EQ(e.Radius(), 13);
  e.MouseUp(78, 36);
  // A double click on the preview resets angle and aspect.
  e.SetAspectAngle(30, 45);
  e.DoubleClick(20, 20);
  EXPECT_EQ(e.GetAspect(), 0);
  EXPECT_EQ(e.GetAngle(), 0);
}

TEST(NibShapeEditor, BitmapScaleFollowsTheNibsOrderedRange) {
  NibShapeFixture f;
  TAspectRotationModel& e = f.editor;
  // A thin nib: the limits of CalcNibScaleRange would cross (4.0 .. 0.256);
  // the range the editor gets is ordered.
  e.SetNibBitmap(true, {1, 2000}, 100);
  float lo, hi;
  e.ScaleLimits(lo, hi);
  EXPECT_LE(lo, hi);
  e.SetBitmapScale(50);
  EXPECT_GE(e.BitmapScale(), lo);
  EXPECT_LE(e.BitmapScale(), hi);
  e.SetNibBitmap(true, {100, 100}, 100);
  e.ScaleLimits(lo, hi);
  EXPECT_FLOAT_EQ(lo, 4);
  EXPECT_FLOAT_EQ(hi, 500);
  e.SetBitmapScale(1000);
  EXPECT_FLOAT_EQ(e.BitmapScale(), 500);
  // Near the top of the range one pixel is worth 10 percent.
  EXPECT_FLOAT_EQ(e.ScaleFromDrag(-1), 490);
  e.SetNibBitmap(false, {100, 100}, 30);
  // Without a bitmap the passed scale of 30 is not taken up and the scale rests at 100.
  EXPECT_EQ(e.BitmapScale(), 100);
}

TEST(NibShapeEditor, TypingInPlaceRestoresOnCancel) {
  NibShapeFixture f;
  TAspectRotationModel& e = f.editor;
  e.SetAngle(30);
  int requested = 0;
  // The editor does not open a text field itself; it names the part and its rectangle and leaves
  // the field to the host.
  e.OnEditRequest = [&](int32_t part, const TRectLTRB&) { requested = part; };
  const TRectLTRB r = e.AngleValueRect();
  e.MouseDown(r.l, r.t);
  EXPECT_EQ(requested, npAngleValue);
  ASSERT_TRUE(e.Editing());
  f.changes = 0;
  e.AngleModel().SetValue(-60);  // as typed
  // During the edit each typed value goes straight into the editor, which is why cancelling has to
  // restore one.
  EXPECT_EQ(f.changes, 1);
  EXPECT_EQ(e.GetAngle(), -60);
  // 2 cancels and brings back the angle from before the press; 1, below, accepts.
  e.EndEdit(2);
  EXPECT_EQ(e.GetAngle(), 30);
  EXPECT_FALSE(e.Editing());
  // Accepted: the typed value stays; the models are let go afterwards.
  e.MouseDown(r.l, r.t);
  e.AngleModel().SetValue(-60);
  e.EndEdit(1);
  EXPECT_EQ(e.GetAngle(), -60);
  f.changes = 0;
  e.AngleModel().SetValue(10);
  EXPECT_EQ(f.changes, 0);
}

}  // namespace
}  // namespace kp
