// The preview frame's geometry, zoom, panning and picture, and the filter
// preview on a real run object.
#include "model/preview_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "document/document_work.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper_state.h"
#include "filters/adjust.h"
#include "filters/flt4core.h"
#include "kit/ui_colors.h"
#include "testing/filters/filter_document.h"

namespace kp {
namespace {

// Fixture for the frame tests. Document replaces the canvas with one of a chosen size, paints it
// and loads the flow from it, so it has to run before a frame is bound. The filter test at the end
// does not call it and works on the base fixture's own canvas.
class PreviewFrames : public testing::FilterDocument {
 protected:
  // A w × h document of the pattern; with a mask of the rect when given.
  void Document(int32_t w, int32_t h, const TRectLTRB* selection = nullptr) {
    // The flow and the paper of an earlier set-up are dropped before NewDocument, so a test can
    // change the canvas size at will.
    flow.reset();
    paper.reset();
    NewDocument(w, h);
    CLayerData& layer = Layer();
    // One pixel in three is painted along both axes; the pixels between keep what NewDocument gave
    // them.
    for (int32_t y = 0; y < h; y += 3)
      for (int32_t x = 0; x < w; x += 3) layer.Pixels->SetPixel(x, y, testing::NoisePixel(3, x, y));
    if (selection) {
      // The mask has the canvas's size. It is 255 inside the rectangle, whose right and bottom
      // edges are exclusive, as the loops below show.
      auto mask = std::make_unique<CMaskData>(0, w, h);
      for (int32_t y = selection->t; y < selection->b; ++y)
        for (int32_t x = selection->l; x < selection->r; ++x) mask->Channel->SetPixel(x, y, 255);
      ASSERT_EQ(TPaperState::Of(*paper).MaskManager().InsertMask(0, std::move(mask)), 0);
      // InsertMask put the mask at index 0, and Current has to name that index for the mask to
      // count as the selection.
      TPaperState::Of(*paper).MaskManager().Current = 0;
    }
    // Runs after the painting and the mask, because the flow takes the layer's pixels as they are
    // at this call.
    ASSERT_TRUE(IDocumentWork::Of(*paper).SyncFlowImage(*flow, 0, false));
  }
  // The track filters change their argument in place. In and Out wrap them to return the value, so
  // that they can be nested in one expression.
  static float In(const TPreviewFrameModel& f, float p) {
    f.TrackInFilter(p);
    return p;
  }
  static float Out(const TPreviewFrameModel& f, float t) {
    f.TrackOutFilter(t);
    return t;
  }
};

TEST_F(PreviewFrames, ALayerSmallerThanTheViewZoomsFromOneHundredPercent) {
  Document(64, 40);
  TPreviewFrameModel frame;
  ASSERT_TRUE(frame.BindPreview(paper.get(), flow.get(), 0));
  EXPECT_EQ(frame.Zoom().ValueMin(), 100);
  EXPECT_EQ(frame.Zoom().ValueMax(), 1600);
  EXPECT_EQ(frame.Zoom().GetValue(), 100);
  // Without a centre line the trackbar is not bent: both filters hand the position back unchanged,
  // hence the exact comparisons in the loop.
  EXPECT_FALSE(frame.TrackCenterLine());
  for (const float p : {0.0f, 0.3f, 0.5f, 1.0f}) {
    EXPECT_EQ(In(frame, p), p);
    EXPECT_EQ(Out(frame, p), p);
  }
  EXPECT_EQ(frame.ViewWidth(), 64);
  EXPECT_EQ(frame.ViewHeight(), 40);
  EXPECT_EQ(frame.CropWidth(), 64);
  // The picture is 208 wide, so a view of 64 is centred with 72 pixels to its left.
  EXPECT_EQ(frame.ViewLeft(), (208 - 64) / 2);
  EXPECT_GT(frame.RenderCount(), 0) << "the zoom's range renders";
}

TEST_F(PreviewFrames, ALargeLayerFitsWholeAtTheLeastZoomAndTheTrackbarIsBent) {
  Document(1000, 600);
  TPreviewFrameModel frame;
  ASSERT_TRUE(frame.BindPreview(paper.get(), flow.get(), 0));
  // The longer side decides the least zoom: 206 view pixels for 1000 source pixels give 20.6 %. At
  // that zoom the height takes 600 × 0.206 = 123.6 pixels and fits too.
  EXPECT_FLOAT_EQ(frame.Zoom().ValueMin(), 20.6f);
  EXPECT_TRUE(frame.TrackCenterLine());
  EXPECT_EQ(frame.CropWidth(), 206) << "opens at 100 %";
  EXPECT_NEAR(In(frame, frame.Zoom().GetPosition()), 0.5f, 1e-5f) << "100 % in the middle";
  EXPECT_EQ(In(frame, 0), 0);
  EXPECT_NEAR(In(frame, 1), 1, 1e-6f);
  for (int i = 0; i <= 100; ++i) {
    const float p = i / 100.0f;
    // Out undoes In over the whole track, within float rounding. If the two drifted apart, the
    // thumb would jump after a drag.
    EXPECT_NEAR(Out(frame, In(frame, p)), p, 2e-5f) << p;
  }
  frame.Zoom().SetValue(frame.Zoom().ValueMin());
  EXPECT_EQ(frame.ViewWidth(), 206);
  // At the least zoom the crop may come out slightly larger than the layer through rounding, so
  // its origin can be 0 or negative but not inside the layer.
  EXPECT_GE(frame.CropWidth(), 1000);
  EXPECT_GE(frame.CropHeight(), 600);
  EXPECT_LE(frame.CropLeft(), 0);
  EXPECT_LE(frame.CropTop(), 0);
  // The thumb at the left end gives the least zoom.
  frame.TrackChanged(Out(frame, 0));
  EXPECT_FLOAT_EQ(frame.Zoom().GetValue(), frame.Zoom().ValueMin());
}

TEST_F(PreviewFrames, ZoomKeepsTheCropCentreAndPanningStopsAtTheEdges) {
  Document(1000, 600);
  TPreviewFrameModel frame;
  ASSERT_TRUE(frame.BindPreview(paper.get(), flow.get(), 0));
  // Left plus right edge, which is twice the centre. Doubling keeps the half pixels of odd crop
  // widths in whole numbers.
  const auto centre = [&] { return frame.CropLeft() * 2 + frame.CropWidth(); };
  const int32_t before = centre();
  for (const float zoom : {200.0f, 400.0f, 150.0f}) {
    frame.Zoom().SetValue(zoom);
    // Two units of the doubled centre are one source pixel, the slack that rounding the crop's
    // size and origin may cost.
    EXPECT_LE(std::abs(centre() - before), 2) << zoom;
  }
  frame.Zoom().SetValue(400);
  ASSERT_EQ(frame.CropWidth(), 52);  // 206 / 4, rounded
  const int32_t left = frame.CropLeft();
  frame.MouseDown(100, 100, true);
  EXPECT_TRUE(frame.TimerEnabled());
  // Three pixels of the view are less than one of the source...
  frame.MouseMove(99, 100, true);
  // The moves are one and then two view pixels, and at 400 % a source pixel takes four. The
  // fractions have to add up over the moves; if they were dropped at each one, a slow drag would
  // not pan at all.
  frame.MouseMove(97, 100, true);
  EXPECT_EQ(frame.CropLeft(), left);
  // ...and the fourth makes one.
  frame.MouseMove(96, 100, true);
  // The picture follows the mouse: a move to the left brings the crop further right in the source.
  EXPECT_EQ(frame.CropLeft(), left + 1);
  EXPECT_TRUE(frame.Dragging());
  // Far right and far up at once, so that the two axes stop at opposite edges; the next move
  // checks the other two.
  frame.MouseMove(96 + 100000, 100 - 100000, true);
  EXPECT_EQ(frame.CropLeft(), 0);
  EXPECT_EQ(frame.CropTop(), 600 - frame.CropHeight());
  frame.MouseMove(-100000, 100000, true);
  EXPECT_EQ(frame.CropLeft(), 1000 - frame.CropWidth());
  EXPECT_EQ(frame.CropTop(), 0);
  frame.MouseUp();
  EXPECT_FALSE(frame.TimerEnabled());
  EXPECT_FALSE(frame.Dragging());
}

TEST_F(PreviewFrames, TheFirstViewIsCentredOnTheSelection) {
  const TRectLTRB selection{150, 100, 210, 160};
  Document(400, 300, &selection);
  TPreviewFrameModel frame;
  ASSERT_TRUE(frame.BindPreview(paper.get(), flow.get(), 0));
  // Gives 77 and 27, inside the crop's limits of 194 and 94, so the edges don't interfere.
  // Centring on the layer would give 97 and 47 instead.
  EXPECT_EQ(frame.CropLeft(), (150 + 210 - 206) / 2);
  EXPECT_EQ(frame.CropTop(), (100 + 160 - 206) / 2);
}

TEST_F(PreviewFrames, TransparentPixelsShowTheCheckerInsideTheFrame) {
  Document(64, 64);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) Layer().Pixels->SetPixel(x, y, 0x00FFFFFFu);
  // Document loaded the flow from the painted pattern, so the cleared pixels have to be loaded
  // again before the frame sees them.
  ASSERT_NE(flow->LoadLayer(0, *Layer().Pixels, true), TFlowLoad::kFailed);
  ASSERT_EQ(flow->PixelAt(10, 10) >> 24, 0u);
  TPreviewFrameModel frame;
  ASSERT_TRUE(frame.BindPreview(paper.get(), flow.get(), 0));
  const TMTC& picture = frame.PaintImage();
  const int32_t vl = frame.ViewLeft(), vt = frame.ViewTop();
  EXPECT_EQ(picture.GetPixel(0, 0), UIColors().BtnFace);
  EXPECT_EQ(picture.GetPixel(vl - 1, vt - 1), UIColors().WindowFrame);
  // The checker's squares are 8 pixels wide and counted from the view's corner: dark at the
  // corner, light one square to the right, dark again one square diagonally.
  EXPECT_EQ(picture.GetPixel(vl, vt), 0xFFC8C8C8u);
  EXPECT_EQ(picture.GetPixel(vl + 8, vt), 0xFFE0E0E0u);
  EXPECT_EQ(picture.GetPixel(vl + 8, vt + 8), 0xFFC8C8C8u);
}

TEST_F(PreviewFrames, ALayerWithoutPixelsBindsNothing) {
  Document(64, 64);
  // SetSize may report false for an empty size; what matters is the width of 0, which the next
  // line insists on.
  ASSERT_TRUE(Layer().Pixels->SetSize(0, 64) || Layer().Pixels->Width() == 0);
  ASSERT_EQ(Layer().Pixels->Width(), 0);
  TPreviewFrameModel frame;
  EXPECT_FALSE(frame.BindPreview(paper.get(), flow.get(), 0));
  EXPECT_EQ(frame.Zoom().ValueMin(), 6.25f) << "no range from a division by 0";
}

// The filter preview: nothing drawn before the record is bound; the frame
// shows the filtered crop; a pan leaves the canvas preview on the layer.
TEST_F(PreviewFrames, TheFilterPreviewDrawsOnceBoundAndLeavesTheCanvasPreview) {
  paperView.SetClientSize(64, 64);
  // The canvas before any preview, row by row at 64 pixels a row, which the index further down
  // relies on.
  const std::vector<uint32_t> start = Pixels();
  CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, Flt4Nega);
  ASSERT_TRUE(run.IsReady());
  TPreviewFilterModel frame;
  ASSERT_TRUE(frame.BindFilter(&run, nullptr, 0));
  EXPECT_EQ(frame.RenderCount(), 0) << "the zoom's render before the record is bound draws nothing";
  frame.RenderPreview();
  ASSERT_EQ(frame.RenderCount(), 1);
  EXPECT_EQ(Pixels(), start);
  // The crop shows the negative inside the mask's full part.
  const TRectLTRB& a = run.AffectedRect();
  const int32_t cx = (a.l + a.r) / 2, cy = (a.t + a.b) / 2;
  // Where the mask is below 255 the result would be a blend of old and new, so the exact
  // comparison needs a point under the full mask.
  ASSERT_EQ(MaskAt(cx, cy), 255);
  // Canvas coordinates become crop coordinates by taking off the crop's origin. The negative flips
  // the colour bits, 0x102030 to 0xEFDFCF, and the alpha is left out of the comparison.
  EXPECT_EQ(frame.Crop().GetPixel(cx - frame.CropLeft(), cy - frame.CropTop()) & 0xFFFFFFu,
            ~start[size_t(cy) * 64 + cx] & 0xFFFFFFu);

  ASSERT_TRUE(run.PreviewRect(nullptr, 0));
  const std::vector<uint32_t> previewed = Pixels();
  // The canvas preview must have changed something, or the final comparison would hold even if the
  // pan had wiped it.
  ASSERT_NE(previewed, start);
  frame.Zoom().SetValue(400);
  frame.MouseDown(100, 100, true);
  frame.MouseMove(60, 70, true);
  // Ticks the timer while the button is still down, so that work put off to the timer during a pan
  // also runs before the canvas is compared.
  frame.TimerTick();
  frame.MouseUp();
  EXPECT_EQ(Pixels(), previewed);
}

}  // namespace
}  // namespace kp
