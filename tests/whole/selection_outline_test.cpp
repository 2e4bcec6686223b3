// The selection outline a person sees after a command that changes the
// canvas: it traces the selection as it stands on the new canvas, never an
// old tracing left from the canvas before. And the selection tools' button
// that ends the arrow keys' move: there with the tool, live only while the
// keys move the selection.
#include <QPushButton>
#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/size_dialogs.h"
#include "document/antpoints.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper_state.h"
#include "app/tool_form.h"
#include "app/tool_options_panel.h"
#include "model/tool_model.h"
#include "tests/whole/program_fixture.h"
#include "widgets/num_edit.h"

namespace kp {
namespace {


std::string Describe(const TRectLTRB& r) {
  return std::to_string(r.l) + "," + std::to_string(r.t) + " " + std::to_string(r.r - r.l) + " x " +
         std::to_string(r.b - r.t);
}

class SelectionOutlineTest : public testing::ProgramTest {
 protected:
  // The selected part of the canvas: the current mask's non-zero pixels
  // that lie on the canvas.
  std::string Selected() {
    const TPaperState& paper = TPaperState::Of(Document()->Paper());
    const CMaskData* mask = paper.CurrentMask();
    TRectLTRB r{};
    if (!mask || !mask->ContentBounds(r)) return "nothing";
    r.l = std::max(r.l, 0);
    r.t = std::max(r.t, 0);
    r.r = std::min(r.r, paper.CanvasWidth());
    r.b = std::min(r.b, paper.CanvasHeight());
    if (r.r <= r.l || r.b <= r.t) return "nothing";
    return Describe(r);
  }
  // What the outline traces: the bounds of its edges.
  std::string Outlined() {
    const CAntPoints& ants = TPaperState::Of(Document()->Paper()).MaskManager().Outline;
    if (!ants.HasPoints()) return "nothing";
    TRectLTRB r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (int32_t i = 0; i < ants.LeftEdges.PointCount(); ++i) r.l = std::min(r.l, ants.LeftEdges.At(i).x);
    for (int32_t i = 0; i < ants.RightEdges.PointCount(); ++i) r.r = std::max(r.r, ants.RightEdges.At(i).x);
    for (int32_t i = 0; i < ants.TopEdges.PointCount(); ++i) r.t = std::min(r.t, ants.TopEdges.At(i).y);
    for (int32_t i = 0; i < ants.BottomEdges.PointCount(); ++i) r.b = std::max(r.b, ants.BottomEdges.At(i).y);
    r.l += ants.OffsetX;
    r.r += ants.OffsetX;
    r.t += ants.OffsetY;
    r.b += ants.OffsetY;
    return Describe(r);
  }
};

// A 401 x 301 selection on a document cropped to it: a quarter turn keeps
// the selection where it is (a 301 x 301 part of it lies on the turned
// canvas) and the outline shows that part closed on all four sides; the
// same through undo and redo, another turn back, the flips, the canvas
// size, the resampling and the crop tool.
TEST_F(SelectionOutlineTest, TheOutlineTracesTheSelectionOnTheNewCanvas) {
  Start();
  ToolKey(Qt::Key_M, kSelectRectangleTool);
  DragCanvas({100, 100}, {500, 400});
  ASSERT_TRUE(Command("ActImgTrim"));
  ASSERT_TRUE(Command("ActSelAll"));
  struct Step {
    const char* name;
    std::function<void()> act;
  };
  const std::vector<Step> steps = {
      {"rotate 90 degrees", [&] { ASSERT_TRUE(Command("ActImgRot90")); }},
      {"undo", [&] { ASSERT_TRUE(Command("ActEditUndo")); }},
      {"redo", [&] { ASSERT_TRUE(Command("ActEditRedo")); }},
      {"undo", [&] { ASSERT_TRUE(Command("ActEditUndo")); }},
      {"rotate 90 degrees counter-clockwise", [&] { ASSERT_TRUE(Command("ActImgRot270")); }},
      {"a selection of the turned canvas, turned back",
       [&] {
         ASSERT_TRUE(Command("ActSelAll"));
         ASSERT_TRUE(Command("ActImgRot270"));
       }},
      {"undo", [&] { ASSERT_TRUE(Command("ActEditUndo")); }},
      {"flip horizontally", [&] { ASSERT_TRUE(Command("ActImgFlipH")); }},
      {"flip vertically", [&] { ASSERT_TRUE(Command("ActImgFlipV")); }},
      {"undo", [&] { ASSERT_TRUE(Command("ActEditUndo")); }},
      {"canvas size",
       [&] {
         AnswerSize<ImageSizeForm>(500, 250);
         ASSERT_TRUE(Command("ActImgSize"));
       }},
      {"undo", [&] { ASSERT_TRUE(Command("ActEditUndo")); }},
      {"redo", [&] { ASSERT_TRUE(Command("ActEditRedo")); }},
      {"resample",
       [&] {
         AnswerSize<ResolutionForm>(250, 125);
         ASSERT_TRUE(Command("ActImgReso"));
       }},
      {"undo", [&] { ASSERT_TRUE(Command("ActEditUndo")); }},
      {"redo", [&] { ASSERT_TRUE(Command("ActEditRedo")); }},
      {"crop tool",
       [&] {
         ToolKey(Qt::Key_C, kToolCrop);
         DragCanvas({20, 20}, {120, 80});
       }},
      {"undo", [&] { ASSERT_TRUE(Command("ActEditUndo")); }},
      {"redo", [&] { ASSERT_TRUE(Command("ActEditRedo")); }},
  };
  ASSERT_EQ(Selected(), "0,0 401 x 301");
  ASSERT_EQ(Outlined(), Selected());
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    ASSERT_TRUE(answers.empty());
    Settle();
    EXPECT_EQ(Outlined(), Selected());
  }
}

TEST_F(SelectionOutlineTest, TheEndMoveButtonIsLiveOnlyWhileTheArrowKeysMoveTheSelection) {
  Start();
  ToolKey(Qt::Key_M, kSelectRectangleTool);
  DragCanvas({100, 100}, {300, 200});
  auto* button = qobject_cast<QPushButton*>(Tools().OptionsPanel().Control(TOptionControl::MoveOK));
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isVisible());
  EXPECT_FALSE(button->isEnabled()) << "live before any arrow key";
  Canvas().setFocus(Qt::MouseFocusReason);
  Keys(QKeySequence(Qt::Key_Right));
  EXPECT_TRUE(button->isEnabled()) << "dead while the arrow keys move the selection";
  Click(*button);
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(Selected(), "101,100 201 x 101");
  // Another tool of the group, and back.
  ToolKey(Qt::Key_M, kSelectRectangleTool + 1);
  ToolKey(Qt::Key_M, kSelectRectangleTool);
  EXPECT_FALSE(button->isEnabled());
}

}  // namespace
}  // namespace kp
