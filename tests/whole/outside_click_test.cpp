// A click with a tool on the grey beside the picture changes nothing of
// the picture, so it leaves no step behind: the next Ctrl+Z undoes the
// last thing the person saw change.
#include <string>

#include "document/paper.h"
#include "document/paper_state.h"
#include "document/undo_ex.h"
#include "events/event_mngr.h"
#include "model/tool_model.h"
#include "tests/whole/program_fixture.h"

namespace kp {
namespace {

class OutsideClickTest : public testing::ProgramTest {
 protected:
  TPaper& Paper() { return Document()->Paper(); }
  int32_t Steps() { return TPaperState::Of(Paper()).EventManager().StepCount(); }
  int32_t UndoSteps() { return Paper().UndoManager()->UndoCount(); }
};

// Every tool group's first tool (the text tools aside, whose window says
// why it draws nothing there), clicked on the grey above and left of the
// picture; the stroke and figure tools also dragged on the grey below it.
TEST_F(OutsideClickTest, AClickOnTheGreyBesideThePictureLeavesNoStep) {
  Start();
  // Zoomed out, the picture leaves grey all round it in its window.
  ASSERT_TRUE(Command("ActViewZoomO"));
  ASSERT_TRUE(Command("ActViewZoomO"));
  const int32_t w = TPaperState::Of(Paper()).CanvasWidth(), h = TPaperState::Of(Paper()).CanvasHeight();
  const QPoint aboveLeft = CanvasPoint(-24, -24), below = CanvasPoint(w / 4, h + 24),
               belowRight = CanvasPoint(w / 2, h + 40);
  for (const QPoint p : {aboveLeft, below, belowRight})
    ASSERT_TRUE(Canvas().rect().contains(p)) << p.x() << "," << p.y() << " is not in the window";
  // Something to undo first: a line on the picture.
  Click(Tools().GroupButton(0), QPoint((Tools().GroupButton(0).width() - 9) / 2, Tools().GroupButton(0).height() / 2));
  DragCanvas({20, 20}, {120, 60});
  const int32_t steps = Steps(), undo = UndoSteps();
  ASSERT_GT(undo, 0);
  const std::vector<uint32_t> picture = CanvasPixels();

  for (int32_t group = 0; group < kToolGroupCount; ++group) {
    TkPGlyphButton& button = Tools().GroupButton(group);
    if (!button.isVisible() || !button.isEnabled()) continue;
    Click(button, QPoint((button.width() - 9) / 2, button.height() / 2));
    const int32_t tool = Tools().CurrentTool();
    const TToolFamily family = FamilyOfMode(ModeOfTool(tool));
    if (family == kTextFamily) continue;
    const std::string name = ToolName(tool);
    Click(Canvas(), aboveLeft);
    EXPECT_EQ(Steps(), steps) << name << ": a click recorded a step";
    EXPECT_EQ(UndoSteps(), undo) << name << ": a click left a step to undo";
    // A stroke or a figure drawn on the grey alone.
    if (family != kFreehandFamily && family != kShapeFamily) continue;
    Drag(Canvas(), below, belowRight);
    EXPECT_EQ(Steps(), steps) << name << ": a stroke recorded a step";
    EXPECT_EQ(UndoSteps(), undo) << name << ": a stroke left a step to undo";
  }
  EXPECT_EQ(CanvasPixels(), picture);
  // Ctrl+Z takes the line away.
  Activate(Main());
  Canvas().setFocus();
  Keys(QKeySequence(Qt::CTRL | Qt::Key_Z));
  EXPECT_NE(CanvasPixels(), picture) << "the undo took nothing visible away";
}

}  // namespace
}  // namespace kp
