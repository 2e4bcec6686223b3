// The lighting dialog's two light views without a window: placing and
// dragging the light, its direction and spread in the top view, the height,
// pitch and spread in the side view, the thumbnail's size and its lighting
// against the filter's own routine, and views smaller than their drawing.
#include "model/light_controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "document/document_work.h"
#include "document/paper_state.h"
#include "filters/filter_commands.h"
#include "filters/flt4core.h"
#include "filters/light.h"
#include "testing/filters/filter_document.h"

namespace kp {
namespace {

// Drives the lighting dialog's top view and side view with plain mouse coordinates and reads back
// the light they describe. A view gets its bounds first, then, where a picture is needed, a source
// from a filter run, then the light's values. Where a press lands decides what is dragged: the
// light itself, its direction (mode 2) or its spread (mode 3), and later moves change that value
// until the release. Further tests compare the lit thumbnail with the filter's result and shrink
// the views below the size of their drawing.
class LightViews : public testing::FilterDocument {
 protected:
  // A document of the size, opaque, without a mask.
  void Document(int32_t width, int32_t height) {
    // The flow works on the paper, so it is released before it. Both must go before a new document
    // takes their place.
    flow.reset();
    paper.reset();
    NewDocument(width, height);
    CLayerData& layer = *TPaperState::Of(*paper).LayerAt(0);
    // Noise gives the lighting varied colours to work on, and the forced alpha keeps the area
    // opaque.
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) layer.Pixels->SetPixel(x, y, testing::NoisePixel(3, x, y) | 0xFF000000u);
    ASSERT_TRUE(IDocumentWork::Of(*paper).SyncFlowImage(*flow, 0, false));
  }
};

// The view's centre is 104. The 160 × 100 thumbnail spans x 24..184 and y 54..154, so the click at
// (5, 200) lies outside it and must still move the light.
TEST_F(LightViews, APointLightMovesToAnyClickAndStaysWithinOneThumbnail) {
  Document(160, 100);
  CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, *FindFilterByKind(FilterKind::kLighting2));
  TLightPreview view;
  view.SetBounds(208, 208);
  ASSERT_TRUE(view.SetSource(run));
  EXPECT_EQ(view.ThumbWidth(), 160);
  EXPECT_EQ(view.ThumbHeight(), 100);
  int changes = 0;
  view.OnChange = [&] { ++changes; };
  view.SetParams(LightFromPreset(0), kDefaultAmbientColor, 0, true);
  EXPECT_EQ(view.LightX(), 104);
  const std::pair<int, int> clicks[] = {{5, 200}, {60, 30}, {150, 150}};
  for (const auto& click : clicks) {
    view.MouseDown(click.first, click.second);
    view.MouseUp();
    EXPECT_EQ(view.LightX(), click.first);
    EXPECT_EQ(view.LightY(), click.second);
    // The position counts thumbnail widths from the centre: a click at 60 gives (60 − 104) / 160 =
    // −0.275.
    EXPECT_FLOAT_EQ(view.PosX(), (click.first - 104) / 160.0f);
  }
  EXPECT_GE(changes, 4);
  // The position reaches ±1.5, the marker one thumbnail from the centre.
  view.SetPosX(1.5f);
  view.SetPosY(-9);
  EXPECT_EQ(view.PosX(), 1.5f);
  EXPECT_EQ(view.PosY(), -1.5f);
  // 1.5 widths would put the marker at 344, but it stops at 264. ThumbLight follows the marker:
  // (264 − 24) / 160 = 1.5, where 24 is the thumbnail's left edge.
  EXPECT_EQ(view.LightX(), 104 + 160);
  EXPECT_EQ(view.LightY(), 104 - 100);
  EXPECT_FLOAT_EQ(view.ThumbLight().X, (264 - 24) / 160.0f);
}

TEST_F(LightViews, TheDirectionHandleGivesTiltAndTheSpreadStaysInItsRange) {
  TLightPreview view;
  view.SetBounds(208, 208);
  view.SetParams(LightFromPreset(1), kDefaultAmbientColor, 0, true);
  EXPECT_FLOAT_EQ(view.Angle(), 120) << "the record holds the angle negated";
  EXPECT_FLOAT_EQ(view.Tilt(), 30);
  const int32_t cx = view.LightX(), cy = view.LightY();
  // 12 pixels from the marker picks the direction, 32 pixels further down picks the spread.
  view.MouseDown(cx + 12, cy);
  ASSERT_EQ(view.DragMode(), 2);
  view.MouseMove(cx - 1, cy - 1);  // the pointer on the marker's centre
  EXPECT_EQ(view.Tilt(), 0) << "straight down";
  // 24 pixels right of the marker's centre, which is the full tilt of 90. Angles count
  // anticlockwise from the right, so straight up is 90.
  view.MouseMove(cx + 23, cy - 1);
  EXPECT_EQ(view.Tilt(), 90);
  EXPECT_EQ(view.Angle(), 0);
  view.MouseMove(cx - 1, cy - 61);
  EXPECT_EQ(view.Tilt(), 90) << "beyond 24 pixels";
  EXPECT_FLOAT_EQ(view.Angle(), 90);
  view.MouseUp();

  view.MouseDown(cx + 32, cy);
  ASSERT_EQ(view.DragMode(), 3);
  // Circles the marker at 40 pixels, so directions on both sides of the light are tried. Only the
  // limits are checked, not the spread each place gives. Screen y grows downwards, hence the
  // minus.
  for (int32_t a = 0; a < 360; a += 15) {
    const double r = a * std::numbers::pi / 180;
    view.MouseMove(cx + static_cast<int32_t>(40 * std::cos(r)), cy - static_cast<int32_t>(40 * std::sin(r)));
    EXPECT_GE(view.Spread(), 3) << a;
    EXPECT_LE(view.Spread(), 180) << a;
  }
  view.MouseUp();

  TLightControl side;
  side.SetBounds(88, 208);
  // The kind comes before the values, because a point light would turn pitch and spread into 0.
  side.SetKind(1);
  side.SetValues(0.5f, 1, 1, 30, 10);
  const TFloatPoint c = side.Centre();
  side.MouseDown(static_cast<int32_t>(c.x) + 32, static_cast<int32_t>(c.y));
  ASSERT_EQ(side.DragMode(), 3);
  for (int32_t a = 0; a < 360; a += 15) {
    const double r = a * std::numbers::pi / 180;
    side.MouseMove(static_cast<int32_t>(c.x + 40 * std::cos(r)), static_cast<int32_t>(c.y - 40 * std::sin(r)));
    EXPECT_GE(side.Diffuse(), 3) << a;
    EXPECT_LE(side.Diffuse(), 180) << a;
  }
}

TEST_F(LightViews, TheSideViewDragsHeightAndPitchAndKeepsPointLightsStraight) {
  TLightControl side;
  side.SetBounds(88, 208);
  EXPECT_EQ(side.TrackLength(), 208 - 76);
  int changes = 0;
  side.OnChange = [&] { ++changes; };
  side.SetValues(0.5f, 3, 1, 30, 10);
  EXPECT_EQ(side.Pitch(), 0) << "the point light has no direction";
  EXPECT_EQ(side.Diffuse(), 0);
  side.MouseDown(44, TLightControl::kTop);
  EXPECT_EQ(side.Distance(), 1);
  // Far below the view's 208 pixels: the height stops at 0, as kTop gives 1.
  side.MouseMove(44, 500);
  EXPECT_EQ(side.Distance(), 0);
  side.MouseUp();
  EXPECT_EQ(changes, 3);
  side.SetKind(2);
  side.SetValues(0.5f, 1, 1, 0, 45);
  const TFloatPoint c = side.Centre();
  EXPECT_FLOAT_EQ(side.Handle().y, c.y + 24.5f) << "pitch 0 points down";
  // The handle hangs 24.5 pixels below the centre at pitch 0, so a press 24 below takes hold of
  // it.
  side.MouseDown(static_cast<int32_t>(c.x), static_cast<int32_t>(c.y) + 24);
  ASSERT_EQ(side.DragMode(), 2);
  side.MouseMove(static_cast<int32_t>(c.x) + 30, static_cast<int32_t>(c.y));
  EXPECT_FLOAT_EQ(side.Pitch(), 90) << "horizontal";
  // Straight up would be 180 from straight down. The pitch stays at 90, so the light never points
  // upwards.
  side.MouseMove(static_cast<int32_t>(c.x), static_cast<int32_t>(c.y) - 30);
  EXPECT_FLOAT_EQ(side.Pitch(), 90) << "never beyond";
}

TEST_F(LightViews, AVeryWideAreaGivesAThumbnailOnePixelHigh) {
  Document(2000, 3);
  CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, *FindFilterByKind(FilterKind::kLighting2));
  TLightPreview view;
  view.SetBounds(208, 208);
  ASSERT_TRUE(view.SetSource(run));
  EXPECT_EQ(view.ThumbWidth(), 160);
  // Scaled by 160 / 2000, the height of 3 would be 0.24 pixels. It is raised to 1.
  EXPECT_EQ(view.ThumbHeight(), 1);
  view.SetParams(LightFromPreset(2), kDefaultAmbientColor, 50, true);
  EXPECT_EQ(view.ThumbLit().Height(), 1);
}

// The top view lights its thumbnail as the filter lights the layer.
TEST_F(LightViews, TheThumbnailOfAnOpaqueAreaEqualsTheLightingRoutine) {
  for (int32_t kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    // Made anew for each kind, since Apply lights the layer itself. At 160 × 160 the thumbnail is
    // as large as the layer, so pixels compare one to one.
    Document(160, 160);
    CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, *FindFilterByKind(FilterKind::kLighting2));
    TLightPreview view;
    view.SetBounds(208, 208);
    ASSERT_TRUE(view.SetSource(run));
    SFltLight light = LightFromPreset(kind);
    // Off the centre and different in x and y, so mirrored or swapped axes would show.
    light.X = 0.25f;
    light.Y = 0.75f;
    view.SetParams(light, 0xFFC08040u, 40, true);
    SFltParamArray params;
    // Takes the light as the thumbnail sees it, so both sides are lit from the same place.
    ASSERT_TRUE(MakeLightingParams(params, 0xFFC08040u, 40, view.ThumbLight()));
    ASSERT_TRUE(run.Apply(&params, SFltParamArray::kSize));
    const CLayerData& layer = *TPaperState::Of(*paper).LayerAt(0);
    int32_t differing = 0;
    // Adds 1 for each unequal pixel, which gives one number instead of up to 25600 failures.
    for (int32_t y = 0; y < 160; ++y)
      for (int32_t x = 0; x < 160; ++x) differing += view.ThumbLit().GetPixel(x, y) != layer.Pixels->GetPixel(x, y);
    EXPECT_EQ(differing, 0);
  }
}

// Views lower than their drawing: the track, the lit area and the
// thumbnail keep at least one pixel, and nothing turns into NaN.
TEST_F(LightViews, ViewsSmallerThanTheirDrawingStayFinite) {
  // The track is the height less 76, so these would give −76, −36, 0 and 1. The first three need
  // the lower limit of 1.
  for (const int32_t height : {0, 40, 76, 77}) {
    SCOPED_TRACE(height);
    TLightControl side;
    side.SetBounds(20, height);
    EXPECT_GE(side.TrackLength(), 1);
    side.SetKind(1);
    side.SetValues(0.5f, 1, 1, 30, 10);
    side.MouseDown(10, 2);
    side.MouseMove(10, 90);
    // A distance divided by a track of length 0 would turn up here as NaN or infinity.
    EXPECT_TRUE(std::isfinite(side.Distance()));
    EXPECT_GE(side.Distance(), 0);
    EXPECT_LE(side.Distance(), 1);
    int32_t area = 0;
    const SFltLight lit = side.LitLight(area);
    EXPECT_GE(area, 1);
    EXPECT_TRUE(std::isfinite(lit.X) && std::isfinite(lit.Y));
    side.RenderLit();
  }
  TLightPreview view;
  // No source is set here: placing and dragging the light must work without a picture.
  view.SetBounds(2, 2);
  view.SetParams(LightFromPreset(1), kDefaultAmbientColor, 0, true);
  view.MouseDown(1, 1);
  EXPECT_TRUE(std::isfinite(view.PosX()));
}

}  // namespace
}  // namespace kp
