// The drag-and-move family's commits and the selection outline's preview:
// a move by a canvas delta moves the layer, the selection or both
// (recorded), a zero delta moves and records nothing; the outline follows a
// drag and goes back where it was; the crop keeps to the canvas unless it
// enlarges; the gradation fills the layer.
#include "document/command_context.h"
#include "document/commands/selection.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/maskmngr.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "events/event_mngr.h"
#include "model/figure_input.h"
#include "model/tool_model.h"
#include "model/tools/layer_move_preview.h"
#include "model/tools/move_tool.h"
#include "model/tools/tool_input.h"
#include "raster/host.h"
#include "testing/document/paper_fixture.h"
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace kp::testing {
namespace {

// Gives each test a 32 by 32 document shown in a view of the same size, with a rectangle from (4,
// 4) to (12, 10) selected. The moves of the selection and the outline preview need that selection
// to work on.
class MoveTool : public PaperTest {
 protected:
  void SetUp() override {
    NewDocument(32, 32);
    paperView.SetClientSize(32, 32);
    ASSERT_TRUE(CSelectShapeCommand::Rect(0, {4, 4}, {12, 10}, kCombineReplace).Run(*paper, TCommandContext::Replay(flow.get())));
  }
  void TearDown() override {
    flow.reset();
    paper.reset();
  }
};

// The cases run on one document without a reset, so the moves add up. Each case therefore takes
// its own record position first and compares only against that.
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
    // The write position stands in for the record: if it has moved on, something was recorded.
    const auto recorded = TPaperState::Of(*paper).EventManager().WritePos();
    const TMoveCommit move = CommitMove(*paper, *flow, c.target, c.delta);
    EXPECT_EQ(move.committed, c.committed);
    // A zero delta is not a refusal. It reports neither a commit nor a refused layer.
    EXPECT_FALSE(move.layerRefused);
    EXPECT_EQ(TPaperState::Of(*paper).EventManager().WritePos() != recorded, c.committed);
    // The selection must outlive every case, including those that move the layer alone.
    EXPECT_TRUE(TPaperState::Of(*paper).HasSelection());
  }
}

// Walks the preview through its whole life: Prepare makes it active, Show shifts the outline, and
// Restore puts it back and ends it. Restore returns true only when there was something to take
// back, so it is false before Prepare and again after the first Restore.
TEST_F(MoveTool, TheOutlineFollowsTheDragAndGoesBack) {
  TSelectionMovePreview preview(*paper);
  EXPECT_FALSE(preview.Restore());
  preview.Prepare();
  ASSERT_TRUE(preview.Active());
  const TPoint saved = TPaperState::Of(*paper).GetOutlineOrigin();
  preview.Show({6, -3});
  // The delta counts from the origin saved before the drag. For {6, -3} the outline stands 6
  // further in x and 3 less in y.
  EXPECT_EQ(TPaperState::Of(*paper).GetOutlineOrigin(), (TPoint{saved.x + 6, saved.y - 3}));
  EXPECT_TRUE(preview.Restore());
  EXPECT_FALSE(preview.Active());
  EXPECT_EQ(TPaperState::Of(*paper).GetOutlineOrigin(), saved);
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
  // The size is the difference of the corners, in whichever order they come: 20 - 4 = 16 by 16 - 6
  // = 10. Squaring takes the longer side, 16. Past the edge, clipping leaves 32 - 20 = 12 each
  // way, while enlarging keeps 40 - 20 = 20 by 44 - 20 = 24. A crop with nothing left inside the
  // canvas, or with no width, returns false and the canvas stays 32 by 32.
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
    // A crop changes the canvas, so each case starts on a new one. The wrapper is needed because a
    // fatal failure inside a helper returns from the helper only and would let the loop go on.
    ASSERT_NO_FATAL_FAILURE(NewDocument(32, 32));
    EXPECT_EQ(CommitCrop(*paper, *flow, c.p0, c.p1, c.square, c.enlarge), c.done);
    EXPECT_EQ((TRasterSize{TPaperState::Of(*paper).CanvasWidth(),
                           TPaperState::Of(*paper).CanvasHeight()}),
              c.size);
  }
}

// An arrow moves the offset by 1, or by 10 with Shift: Down with Shift takes y from 5 to 15. The
// commit, cancel and unrelated keys return their step and must leave the offset alone, since the
// caller still needs it for the commit.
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
  // A step of 10 would reach 2147483650, three past the largest 32-bit value. The offset stops at
  // 2147483647 and does not wrap to a negative one.
  KeyboardMoveStep(vk::Right, true, far);
  EXPECT_EQ(far.x, 2147483647);
}

// Looks at the return value and the record position, not at the pixels.
TEST_F(MoveTool, TheGradationFillsTheLayer) {
  const auto recorded = TPaperState::Of(*paper).EventManager().WritePos();
  EXPECT_TRUE(CommitGradation(*paper, *flow, {2, 2}, {30, 20}, false));
  EXPECT_NE(TPaperState::Of(*paper).EventManager().WritePos(), recorded);
}

// The drag family's window: the canvas input's protocol over the tool and
// a log of what the tool asks of the window.
class DragToolHost final : public IDragToolHost, public IToolInputHost {
 public:
  // The band is begun here, so there is a point list in use before the first press.
  explicit DragToolHost(TPaper& paper) : paper_(paper) { band.Begin(); }
  // The input gets the host itself, so what the tool input asks for comes back to the overrides
  // below.
  TToolInput input{*this};
  TFigurePointList band;
  // The tool is built from the host, so it can only be filled in afterwards. It must be set before
  // the input is used: the key, leave and abandon calls go straight through this pointer.
  TDragTool* tool = nullptr;
  int32_t mode = 0, mods = 0;
  bool playing = false;
  TPoint press{}, cursor{};
  int modified = 0, beeps = 0, refused = 0;
  // Keeps the order of the calls as well as their number, so a start without its end, or a second
  // end, would show.
  std::vector<bool> keyboardShown;

  // IDragToolHost
  int32_t ModifierState() const override { return mods; }
  int32_t KeyScheme() const override { return 0; }
  int32_t DrawingMode() const override { return mode; }
  bool IsPlaying() const override { return playing; }
  // The view converts x and y in place. The 32 by 32 passed here is the client size set by the
  // fixture and must stay the same as it.
  TFloatPoint CanvasPointOf(TPoint client) const override {
    float x = float(client.x), y = float(client.y);
    TPaperState::Of(paper_).View().WindowToCanvas(32, 32, x, y);
    return {x, y};
  }
  TPoint CursorPoint() const override { return cursor; }
  TToolInput& Input() override { return input; }
  TFigurePointList& Band() override { return band; }
  TPoint PressPoint() const override { return press; }
  void SetPressPoint(TPoint point) override { press = point; }
  bool BeginBand(TPoint) override { return band.Begin(); }
  // Nothing is drawn. Raising the flags is the only trace, and they stay up until someone clears
  // them.
  void ShowBand() override { input.flags |= inputflag::Overlay | inputflag::Moved; }
  void TrackCursorPosition(TPoint) override {}
  void RightClickPick(int32_t, TPoint) override {}
  void UpdateInfoPanel(int32_t, float, float) override {}
  void SuspendAntialias() override {}
  void RestoreAntialias() override {}
  void ShowMovedLayers(const TRectXYWH&) override {}
  void RecompositeAndRefresh() override {}
  void LayerMoveRefused() override { ++refused; }
  void MarkModified() override { ++modified; }
  void DragMoved() override {}
  void RefreshView(bool) override {}
  void ViewAfterRelease(bool, bool) override {}
  void InvalidateView() override {}
  void KeyboardMoveShown(bool running) override { keyboardShown.push_back(running); }
  void Beep() override { ++beeps; }
  // IToolInputHost
  bool HasDocument() const override { return true; }
  // The order matters: the leave has to run while the old mode still holds, and the input is bound
  // again only once the new mode is in place.
  void SetDrawingMode(int32_t m, bool notifyLeave) override {
    if (notifyLeave) input.Leave(true);
    mode = m;
    input.Bind(false);
  }
  // Other families get null, as this host has the drag tool alone.
  TTool* ToolOf(TToolFamily family) override { return family == kDragFamily ? tool : nullptr; }
  void MouseSlot(TToolFamily, TToolSlot, int32_t, TPoint) override {}
  void KeySlot(TToolFamily family, int key) override {
    if (family == kDragFamily) tool->Key(key);
  }
  void LeaveSlot(TToolFamily family, const TPoint* point) override {
    if (family == kDragFamily) tool->Leave(point);
  }
  bool TemporaryToolOfKeys(TTemporaryTool&, const TPoint*) override { return false; }
  int32_t MiddleButtonAction() const override { return 0; }
  void AbandonDrag() override { tool->Abandon(); }
  void EndDragCleanup() override {}
  void UpdateCursor(TPoint) override {}

 private:
  TPaper& paper_;
};

class DragTool : public MoveTool {
 protected:
  // The tool is built on the host and both previews, so it comes last, and only then can the host
  // be told of it.
  void SetUp() override {
    MoveTool::SetUp();
    host = std::make_unique<DragToolHost>(*paper);
    layerMove = std::make_unique<TLayerMovePreview>(*paper);
    selectionMove = std::make_unique<TSelectionMovePreview>(*paper);
    tool = std::make_unique<TDragTool>(*paper, *flow, *layerMove, *selectionMove, *host);
    host->tool = tool.get();
  }
  // Lets go in the reverse order of SetUp. This cannot be left to the members' own destructors:
  // they run after TearDown, when the base has already released the paper that these objects were
  // built on.
  void TearDown() override {
    tool.reset();
    selectionMove.reset();
    layerMove.reset();
    host.reset();
    MoveTool::TearDown();
  }
  // The current layer's position, which shows whether a preview has really been taken back.
  TPoint LayerOffset() const {
    const CLayerData& layer =
        *TPaperState::Of(*paper).LayerAt(TPaperState::Of(*paper).CurrentLayerIndex());
    return {layer.WindowX, layer.WindowY};
  }
  std::unique_ptr<DragToolHost> host;
  std::unique_ptr<TLayerMovePreview> layerMove;
  std::unique_ptr<TSelectionMovePreview> selectionMove;
  std::unique_ptr<TDragTool> tool;
};

// A drag previews and records nothing until the release, which records
// once; a click, an escape or an abandoned drag leave the document as it
// was.
TEST_F(DragTool, AMoveCommitsOnlyAtItsReleaseAndAnAbandonedOneLeavesNothing) {
  enum class TEnd { Release, Click, Escape, Abandon };
  struct TCase {
    const char* name;
    // The tool's place in the drag family. The rows use 0 for the layer, 1 for the selection, 2
    // for both and 4 for the crop.
    int32_t index;
    TEnd end;
    bool recorded;
  };
  const TCase cases[] = {
      {"layer released", 0, TEnd::Release, true},
      {"selection released", 1, TEnd::Release, true},
      {"both released", 2, TEnd::Release, true},
      {"layer clicked", 0, TEnd::Click, false},
      {"layer escaped", 0, TEnd::Escape, false},
      {"both escaped", 2, TEnd::Escape, false},
      {"layer abandoned", 0, TEnd::Abandon, false},
      {"selection abandoned", 1, TEnd::Abandon, false},
      {"crop abandoned", 4, TEnd::Abandon, false},
  };
  // The released cases leave the document changed for those after them, so the offset, outline and
  // record position are read again in each round.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The mode is set directly and then bound, which changes the tool without the leave that
    // SetDrawingMode can send.
    host->mode = ModeOfFamilyIndex(kDragFamily, c.index);
    host->input.Bind(false);
    host->modified = 0;
    const TPoint offset = LayerOffset();
    const TPoint outline = TPaperState::Of(*paper).GetOutlineOrigin();
    const auto recorded = TPaperState::Of(*paper).EventManager().WritePos();
    // The press at (10, 10) and the last move to (15, 14) make a delta of (5, 4), so a preview is
    // under way before the case ends in its own way.
    host->input.Press(TToolButton::Left, false, kShiftLeft, {10, 10});
    host->input.Move(kShiftLeft, {13, 12});
    host->input.Move(kShiftLeft, {15, 14});
    // Nothing is recorded while the drag runs.
    EXPECT_EQ(TPaperState::Of(*paper).EventManager().WritePos(), recorded);
    const TPoint release{15, 14}, press{10, 10};
    switch (c.end) {
      case TEnd::Release: host->input.EndDrag(TToolButton::Left, kShiftLeft, &release); break;
      case TEnd::Click:
        // Going back to the press point makes the delta zero, so the release has nothing to commit
        // although the drag did move.
        host->input.Move(kShiftLeft, press);
        host->input.EndDrag(TToolButton::Left, kShiftLeft, &press);
        break;
      // No release follows, so the key alone has to end the drag and clear its LeftDrag flag.
      case TEnd::Escape: host->input.Key(0x1B); break;
      // A null point ends the drag without a place to commit to, which abandons it.
      case TEnd::Abandon: host->input.EndDrag(TToolButton::Left, kShiftLeft, nullptr); break;
    }
    EXPECT_EQ(TPaperState::Of(*paper).EventManager().WritePos() != recorded, c.recorded);
    EXPECT_EQ(host->modified, c.recorded ? 1 : 0);
    EXPECT_FALSE(tool->Previewing());
    EXPECT_EQ(host->input.flags & inputflag::LeftDrag, 0);
    // Flags raised in this round, such as those of ShowBand, would otherwise carry over to the
    // next case.
    host->input.flags = 0;
    // A recorded move is meant to change these positions, so they are compared only for the cases
    // that were taken back.
    if (!c.recorded) {
      EXPECT_EQ(LayerOffset(), offset);
      EXPECT_EQ(TPaperState::Of(*paper).GetOutlineOrigin(), outline);
    }
  }
}

// The keyboard move: an arrow begins it (one pixel whatever the keys),
// arrows step it, Return commits it once; refused while the document plays
// and while it runs already; a record that begins to play takes it back.
TEST_F(DragTool, TheKeyboardMoveGathersArrowsAndCommitsOnce) {
  host->mode = ModeOfFamilyIndex(kDragFamily, 0);
  host->input.Bind(false);
  // Begins with a refusal: while playing the call returns false, beeps once and starts nothing.
  host->playing = true;
  EXPECT_FALSE(tool->BeginKeyboardMove(0, vk::Right));
  EXPECT_EQ(host->beeps, 1);
  EXPECT_FALSE(tool->KeyboardMoveActive());
  host->playing = false;
  EXPECT_FALSE(tool->BeginKeyboardMove(0, 'A'));  // not an arrow
  const auto recorded = TPaperState::Of(*paper).EventManager().WritePos();
  // Shift is held for the first arrow on purpose, as it must not make the opening step ten pixels.
  host->mods = kModShift;
  host->input.Key(vk::Right);
  ASSERT_TRUE(tool->KeyboardMoveActive());
  EXPECT_FALSE(tool->BeginKeyboardMove(0, vk::Right));
  host->input.Key(vk::Down);
  host->mods = 0;
  host->input.Key(vk::Down);
  // The first Right gives (1, 0), Down with Shift adds 10 and plain Down adds 1, which makes (1,
  // 11). None of it is recorded yet.
  EXPECT_EQ(tool->KeyboardOffset(), (TPoint{1, 11}));
  EXPECT_EQ(TPaperState::Of(*paper).EventManager().WritePos(), recorded);
  host->input.Key(0x0D);
  EXPECT_FALSE(tool->KeyboardMoveActive());
  EXPECT_NE(TPaperState::Of(*paper).EventManager().WritePos(), recorded);
  EXPECT_EQ(host->modified, 1);
  // One start and one end, in that order.
  EXPECT_EQ(host->keyboardShown, (std::vector<bool>{true, false}));

  // New marks after the commit, so the second move is measured against the committed place and not
  // the original one.
  const auto committed = TPaperState::Of(*paper).EventManager().WritePos();
  const TPoint offset = LayerOffset();
  host->input.Key(vk::Left);
  ASSERT_TRUE(tool->KeyboardMoveActive());
  // Playing starts in the middle of the move. The next arrow does not step but ends the move, and
  // both the layer and the record are as they were after the commit.
  host->playing = true;
  host->input.Key(vk::Left);
  EXPECT_FALSE(tool->KeyboardMoveActive());
  EXPECT_EQ(TPaperState::Of(*paper).EventManager().WritePos(), committed);
  EXPECT_EQ(LayerOffset(), offset);
}

}  // namespace
}  // namespace kp::testing
