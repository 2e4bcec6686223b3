// The tool window as a person uses it: its group buttons choose the tool
// that the options panel shows and that a drag on the canvas uses; its
// loupe follows the canvas under the pointer.
#include <vector>

#include "app/dock_views.h"
#include "app/tool_loupe_panel.h"
#include "document/paper_state.h"
#include "kit/dock_model.h"
#include "model/dock_layout.h"
#include "model/tool_model.h"
#include "raster/ttc.h"
#include "tests/whole/program_fixture.h"
#include "widgets/item_picker.h"
#include "widgets/loupe.h"

namespace kp {
namespace {

constexpr int32_t kPencilGroup = 0, kLayerMoveGroup = 10;

class ToolButtonsTest : public testing::ProgramTest {
 protected:
  // A click on a group button's glyph (left of a split button's arrow).
  void ClickGroup(int32_t group) {
    TkPGlyphButton& button = Tools().GroupButton(group);
    Click(button, QPoint((button.width() - 9) / 2, button.height() / 2));
  }
  uint32_t CanvasPixel(int x, int y) {
    return TPaperState::Of(Document()->Paper()).CanvasImage().GetPixel(x, y) & 0xFFFFFFu;
  }
};

TEST_F(ToolButtonsTest, EachGroupButtonSelectsItsGroupsTool) {
  Start();
  // Every group once, then the pencil's again: each click leaves another group.
  for (int32_t group = 1; group <= kToolGroupCount; ++group) {
    const int32_t clicked = group % kToolGroupCount;
    SCOPED_TRACE(clicked);
    ClickGroup(clicked);
    const int32_t tool = Tools().CurrentTool();
    EXPECT_EQ(GroupOfTool(tool), clicked);
    EXPECT_EQ(Tools().Model().CurrentGroup(), clicked);
    EXPECT_TRUE(Tools().GroupButton(clicked).Model().Down());
    // The options panel shows the tool chosen.
    EXPECT_EQ(Tools().DockViewOf(kOptionView).Model().Caption, ToolName(tool));
  }
}

TEST_F(ToolButtonsTest, TheButtonChosenDecidesWhatACanvasDragDoes) {
  Start();
  ASSERT_NE(Document(), nullptr);
  ASSERT_EQ(CanvasPixel(150, 125), 0xFFFFFFu);
  // The layer move tool draws nothing.
  ClickGroup(kLayerMoveGroup);
  DragCanvas({100, 100}, {200, 150});
  EXPECT_EQ(CanvasPixel(150, 125), 0xFFFFFFu);
  // The pencil draws its line.
  ClickGroup(kPencilGroup);
  DragCanvas({100, 100}, {200, 150});
  EXPECT_NE(CanvasPixel(150, 125), 0xFFFFFFu);
}

// The loupe shows the canvas about the pointer; a command that changes the
// canvas while the pointer stays (an undo from the keyboard) shows at once.
TEST_F(ToolButtonsTest, TheLoupeShowsWhatAnUndoTakesBack) {
  Start();
  ASSERT_NE(Document(), nullptr);
  ASSERT_TRUE(Tools().LoupeShown());
  const TTC& face = Tools().LoupePanel().Loupe().Model().Surface();
  auto pixels = [&face] {
    std::vector<uint32_t> all;
    for (int32_t y = 0; y < face.Height; ++y)
      for (int32_t x = 0; x < face.Width; ++x) all.push_back(face.GetPixel(x, y));
    return all;
  };
  // The first move only enters the window.
  QTest::mouseMove(Document(), CanvasPoint(118, 100));
  QTest::mouseMove(Document(), CanvasPoint(120, 100));
  Settle();
  const std::vector<uint32_t> before = pixels();
  ClickGroup(kPencilGroup);
  DragCanvas({100, 100}, {140, 100});
  QTest::mouseMove(Document(), CanvasPoint(120, 100));
  Settle();
  const std::vector<uint32_t> drawn = pixels();
  ASSERT_NE(drawn, before);
  // The pointer stays where it is; the menu's timer has enabled the undo
  // by the time a person's fingers reach the keys.
  Main().Commands().UpdateAll();
  Keys(QKeySequence(Qt::CTRL | Qt::Key_Z));
  EXPECT_EQ(CanvasPixel(120, 100), 0xFFFFFFu);
  EXPECT_EQ(pixels(), before);
  // And a redo brings the line back into the face.
  Main().Commands().UpdateAll();
  Keys(QKeySequence(Qt::CTRL | Qt::Key_Y));
  EXPECT_NE(CanvasPixel(120, 100), 0xFFFFFFu);
  EXPECT_EQ(pixels(), drawn);
}

}  // namespace
}  // namespace kp
