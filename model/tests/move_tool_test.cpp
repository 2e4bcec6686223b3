// The drag-and-move family's commits and the selection outline's preview:
// a move by a canvas delta moves the layer, the selection or both
// (recorded), a zero delta moves and records nothing; the outline follows a
// drag and goes back where it was; the crop keeps to the canvas unless it
// enlarges; the gradation fills the layer.
#include <gtest/gtest.h>

#include "document/flow_image.h"
#include "document/layer.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "events/event_mngr.h"
#include "raster/host.h"
#include "testing/document/paper_fixture.h"
#include "model/tools/move_tool.h"

namespace kp::testing {
namespace {

class MoveTool : public PaperTest {
 protected:
  void SetUp() override {
    NewDocument(32, 32);
    paper->SetClientSize(32, 32);
    ASSERT_TRUE(paper->SelectRect(flow.get(), 0, {4, 4}, {12, 10}, kCombineReplace, false));
  }
  void TearDown() override {
    flow.reset();
    paper.reset();
  }
};

TEST_F(MoveTool, AMoveByADeltaMovesWhatItNamesAndAZeroDeltaNothing) {
  struct TCase {
    TMoveTarget target;
    TPoint delta;
    bool committed;
  };
  for (const TCase c : {TCase{TMoveTarget::Layer, {3, 2}, true}, TCase{TMoveTarget::Selection, {-2, 5}, true},
                        TCase{TMoveTarget::Both, {1, 1}, true}, TCase{TMoveTarget::Layer, {0, 0}, false},
                        TCase{TMoveTarget::Both, {0, 0}, false}}) {
    SCOPED_TRACE(int(c.target));
    const auto recorded = paper->EventManager().WritePos();
    const TMoveCommit move = CommitMove(*paper, *flow, c.target, c.delta);
    EXPECT_EQ(move.committed, c.committed);
    EXPECT_FALSE(move.layerRefused);
    EXPECT_EQ(paper->EventManager().WritePos() != recorded, c.committed);
    EXPECT_TRUE(paper->HasSelection());
  }
}

TEST_F(MoveTool, TheOutlineFollowsTheDragAndGoesBack) {
  TSelectionMovePreview preview(*paper);
  EXPECT_FALSE(preview.Restore());
  preview.Prepare();
  ASSERT_TRUE(preview.Active());
  const TPoint saved = paper->GetOutlineOrigin();
  preview.Show({6, -3});
  EXPECT_EQ(paper->GetOutlineOrigin(), (TPoint{saved.x + 6, saved.y - 3}));
  EXPECT_TRUE(preview.Restore());
  EXPECT_FALSE(preview.Active());
  EXPECT_EQ(paper->GetOutlineOrigin(), saved);
  EXPECT_FALSE(preview.Restore());
}

TEST_F(MoveTool, TheCropKeepsToTheCanvasUnlessItEnlarges) {
  struct TCase {
    const char* name;
    TPoint p0, p1;
    bool square, enlarge;
    bool done;
    TRasterSize size;  // the canvas after
  };
  const TCase cases[] = {
      {"inside", {4, 6}, {20, 16}, false, false, true, {16, 10}},
      {"dragged backwards", {20, 16}, {4, 6}, false, false, true, {16, 10}},
      {"squared", {4, 6}, {20, 16}, true, false, true, {16, 16}},
      {"past the canvas, clipped", {20, 20}, {40, 44}, false, false, true, {12, 12}},
      {"past the canvas, enlarging", {20, 20}, {40, 44}, false, true, true, {20, 24}},
      {"outside the canvas", {40, 40}, {50, 50}, false, false, false, {32, 32}},
      {"a line", {4, 6}, {4, 16}, false, false, false, {32, 32}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(NewDocument(32, 32));
    EXPECT_EQ(CommitCrop(*paper, *flow, c.p0, c.p1, c.square, c.enlarge), c.done);
    EXPECT_EQ((TRasterSize{paper->CanvasWidth(), paper->CanvasHeight()}), c.size);
  }
}

TEST(KeyboardMove, ArrowsStepReturnAndSpaceCommitEscapeCancels) {
  struct TCase {
    int key;
    bool shift;
    TKeyboardMoveStep step;
    TPoint offset;  // from (5, 5)
  };
  const TCase cases[] = {
      {vk::Left, false, TKeyboardMoveStep::Moved, {4, 5}},
      {vk::Down, true, TKeyboardMoveStep::Moved, {5, 15}},
      {vk::Right, true, TKeyboardMoveStep::Moved, {15, 5}},
      {0x0D, false, TKeyboardMoveStep::Commit, {5, 5}},
      {0x20, true, TKeyboardMoveStep::Commit, {5, 5}},
      {0x1B, false, TKeyboardMoveStep::Cancel, {5, 5}},
      {'A', false, TKeyboardMoveStep::None, {5, 5}},
  };
  for (const TCase& c : cases) {
    TPoint offset{5, 5};
    EXPECT_EQ(KeyboardMoveStep(c.key, c.shift, offset), c.step) << c.key;
    EXPECT_EQ(offset, c.offset) << c.key;
  }
  // The offset saturates.
  TPoint far{2147483640, 0};
  KeyboardMoveStep(vk::Right, true, far);
  EXPECT_EQ(far.x, 2147483647);
}

TEST_F(MoveTool, TheGradationFillsTheLayer) {
  const auto recorded = paper->EventManager().WritePos();
  EXPECT_TRUE(CommitGradation(*paper, *flow, {2, 2}, {30, 20}, false));
  EXPECT_NE(paper->EventManager().WritePos(), recorded);
}

}  // namespace
}  // namespace kp::testing
