// The freehand tool: a press, moves and a release in canvas coordinates
// paint one stroke on the document; the document's own stroke state decides
// begin, add and end; the refusals and the abandoned stroke leave the
// document as it was.
#include "model/tools/freehand_tool.h"

#include <gtest/gtest.h>

#include <memory>

#include "document/document_session.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "events/event_mngr.h"
#include "paint/nib.h"
#include "paint/penrender.h"
#include "paint/stroke.h"
#include "raster/ttc.h"
#include "testing/document/paper_fixture.h"
#include "testing/raster/image_hash.h"

namespace kp::testing {
namespace {

// Feeds press, move and release events to TFreehandTool and checks what reaches the document and
// the tool's host. FhHost answers the tool's questions from plain flags and records its
// notifications, so a test can have a stroke refused or see that one ended. The fixture ties one
// stroke and its renderer to the windows and to that host through raw pointers, and the tests
// compare hashes of the first layer before and after. Make() has to run first in a test, since the
// document and the tool are created there.
class FhHost final : public IToolHost {
 public:
  bool IsPlaying() const override { return playing; }
  bool ModifierHeld() const override { return modifier; }
  void SetCanvasCursor(int32_t x, int32_t y) override { cursor = {x, y}; }
  void NoteStrokeInput() override { ++inputTimes; }
  void MarkModified() override { modified = true; }
  void StrokeEnded() override { ++strokesEnded; }
  TStroke* CurrentStroke() override { return stroke; }
  bool PenNear() const override { return penNear; }
  void DragMoved() override { ++moves; }
  void DragEnded() override { ++ends; }

  bool playing = false, modifier = false, modified = false, penNear = false;
  int moves = 0, ends = 0;
  TPoint cursor{-1, -1};
  int inputTimes = 0, strokesEnded = 0;
  TStroke* stroke = nullptr;
};

class FreehandTool : public PaperTest {
 protected:
  void TearDown() override {
    // The tool was built on references to the document and the flow, so it goes before either of
    // them.
    tool.reset();
    flow.reset();
    paper.reset();
  }
  // The argument picks the stroke engine, for the stroke and the document alike. An ASSERT that
  // fails in here leaves just this function, which is why the tests call it inside
  // ASSERT_NO_FATAL_FAILURE.
  void Make(uint8_t proc) {
    stroke = std::make_unique<TStroke>(proc);
    stroke->SetColor(0xC02010);
    stroke->SetWidth(4.0f);
    stroke->SetEffect(50);
    // The renderer gets a bare pointer to the stroke; it is declared after it in the fixture and
    // so is destroyed first.
    renderer = std::make_unique<CPenRender>(stroke.get());
    TNibGeometry nib;
    InitNibGeometry(nib, 4.0f);
    renderer->SetNibParams(nib);
    host.toolWindow.renderer = renderer.get();
    window.stroke = stroke.get();
    toolHost.stroke = stroke.get();
    NewDocument(64, 64);
    ASSERT_TRUE(IDocumentSession::Of(*paper).CreateStrokeManager());
    ASSERT_TRUE(IDocumentSession::Of(*paper).SelectStrokeProc(proc));
    tool = std::make_unique<TFreehandTool>(*paper, *flow, toolHost);
  }
  // Draws layer 0 into a fresh image and hashes that, so equal hashes stand for an unchanged
  // picture.
  uint64_t LayerHash() {
    const CLayerData& layer = *TPaperState::Of(*paper).LayerAt(0);
    TMTC image(layer.BlockSize().Width, layer.BlockSize().Height);
    layer.DrawTo(image);
    return kp::test::ImageHash(image);
  }
  static TToolEvent At(float x, float y) {
    TToolEvent e;
    e.x = x;
    e.y = y;
    return e;
  }

  std::unique_ptr<TStroke> stroke;
  std::unique_ptr<CPenRender> renderer;
  FhHost toolHost;
  std::unique_ptr<TFreehandTool> tool;
};

TEST_F(FreehandTool, ADragPaintsOneStrokeOnTheDocument) {
  ASSERT_NO_FATAL_FAILURE(Make(2));
  const uint64_t before = LayerHash();
  tool->Begin(At(10, 10));
  EXPECT_TRUE(TPaperState::Of(*paper).InStroke());
  EXPECT_EQ(toolHost.inputTimes, 1);
  tool->Motion(At(20, 12));
  tool->Motion(At(30, 20));
  // The press is not counted: two moves give 2, and the release below makes it 3.
  EXPECT_EQ(TPaperState::Of(*paper).StrokePoints(), 2);
  EXPECT_TRUE(toolHost.modified);
  tool->End(At(40.6f, 20.2f));
  EXPECT_FALSE(TPaperState::Of(*paper).InStroke());
  // The fraction is cut off, not rounded: 40.6 would round to 41 but must give 40.
  EXPECT_EQ(toolHost.strokesEnded, 1);
  // The release point in whole pixels is the stroke's last.
  EXPECT_EQ(toolHost.cursor, (TPoint{40, 20}));
  EXPECT_EQ(TPaperState::Of(*paper).StrokePoints(), 3);
  EXPECT_NE(LayerHash(), before);
  // The moves asked for the autoscroll, the release for the view's
  // smoothing.
  EXPECT_EQ(toolHost.moves, 2);
  EXPECT_EQ(toolHost.ends, 1);
}

TEST_F(FreehandTool, RefusedWhilePlayingWithAModifierHeldOrThePenNear) {
  ASSERT_NO_FATAL_FAILURE(Make(2));
  struct TCase {
    bool playing, modifier, penNear;
  };
  for (const TCase c : {TCase{true, false, false}, TCase{false, true, false}, TCase{false, false, true}}) {
    // All three flags are set in each pass, so a case refuses for its own reason and not for the
    // one before.
    toolHost.playing = c.playing;
    toolHost.modifier = c.modifier;
    toolHost.penNear = c.penNear;
    const uint64_t before = LayerHash();
    tool->Begin(At(10, 10));
    tool->Motion(At(30, 30));
    tool->End(At(40, 40));
    EXPECT_FALSE(TPaperState::Of(*paper).InStroke());
    EXPECT_EQ(toolHost.strokesEnded, 0);
    EXPECT_EQ(LayerHash(), before);
  }
}

TEST_F(FreehandTool, AnAbandonedStrokeLeavesNothing) {
  ASSERT_NO_FATAL_FAILURE(Make(2));
  const uint64_t before = LayerHash();
  // The event log's write position must be back here after the stroke is abandoned; otherwise the
  // document would keep a record of a stroke it does not show.
  const auto recorded = TPaperState::Of(*paper).EventManager().WritePos();
  tool->Begin(At(10, 10));
  tool->Motion(At(30, 30));
  tool->Motion(At(50, 30));
  tool->Abandon();
  EXPECT_FALSE(TPaperState::Of(*paper).InStroke());
  EXPECT_EQ(toolHost.strokesEnded, 0);
  EXPECT_EQ(TPaperState::Of(*paper).EventManager().WritePos(), recorded);
  EXPECT_EQ(LayerHash(), before);
  // The next stroke begins afresh.
  tool->Begin(At(5, 5));
  EXPECT_TRUE(TPaperState::Of(*paper).InStroke());
  // A count left over from the abandoned stroke would show here as more than 0.
  EXPECT_EQ(TPaperState::Of(*paper).StrokePoints(), 0);
}

TEST_F(FreehandTool, PointsCloserThanTheMinimumAreDropped) {
  ASSERT_NO_FATAL_FAILURE(Make(1));
  // The classic engine at zoom 1 takes points more than 2 pixels from the
  // newest once the stroke has two (the recorder counts its begin).
  tool->Begin(At(10, 10));
  struct TStep {
    float x;
    int32_t points;
  };
  // Begin is at 10 and 12 is the second point. 13 and 14 lie 1 and 2 pixels from 12, not more than
  // 2, and are dropped; 20 is taken, 21 is dropped, and 23.5 is 3.5 from 20 and is taken.
  for (const TStep step : {TStep{12, 1}, TStep{13, 1}, TStep{14, 1}, TStep{20, 2}, TStep{21, 2},
                           TStep{23.5f, 3}}) {
    // A dropped point is no failure: the return value is 1 for it too, so the count alone tells
    // the two apart.
    EXPECT_EQ(tool->AddPoint(*stroke, step.x, 10, 1), 1);
    EXPECT_EQ(TPaperState::Of(*paper).StrokePoints(), step.points) << step.x;
  }
}

}  // namespace
}  // namespace kp::testing
