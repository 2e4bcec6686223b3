// The tool window as a person uses it: its group buttons choose the tool
// that the options panel shows and that a drag on the canvas uses; its
// loupe follows the canvas under the pointer.
#include <functional>
#include <vector>

#include <QDialog>
#include <QPushButton>

#include "app/dock_views.h"
#include "app/tool_loupe_panel.h"
#include "app/tool_navigator_panel.h"
#include "dialogs/size_dialogs.h"
#include "document/document_picture.h"
#include "document/paper_state.h"
#include "kit/dock_model.h"
#include "model/dock_layout.h"
#include "model/tool_model.h"
#include "raster/ttc.h"
#include "testing/raster/image_hash.h"
#include "tests/whole/program_fixture.h"
#include "widgets/item_picker.h"
#include "widgets/base_form.h"
#include "widgets/loupe.h"

namespace kp {
namespace {

constexpr int32_t kPencilGroup = 0, kLayerMoveGroup = 10;
// The rectangle selection tool (the M key's group).
constexpr int32_t kRectangleSelectTool = 24;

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

// The loupe shows what the window shows: beside the canvas the grey the
// window paints there, and once a stroke's button is up (the loupe held
// where the stroke began while it ran), the place where it ended with the
// stroke in it, before the pointer moves on.
TEST_F(ToolButtonsTest, TheLoupeShowsTheGreyBesideTheCanvasAndWhereAStrokeEnded) {
  Start();
  ASSERT_TRUE(Tools().LoupeShown());
  ASSERT_NE(Tools().Profile().LoupeStroking, 0);
  TToolLoupePanel& panel = Tools().LoupePanel();
  const TLoupeModel& loupe = panel.Loupe().Model();
  const TTC& face = loupe.Surface();
  // Four loupe pixels right of and below the centre (off the centre
  // lines): at 100 % in the window, as many window pixels from the pointer
  // as the loupe's magnification makes of them.
  const int off = 4, away = static_cast<int>(off * loupe.Magnification());
  const auto near = [&] { return face.GetPixel(face.Width / 2 + off, face.Height / 2 + off) & 0xFFFFFFu; };
  // Beside the canvas, at the left.
  const QPoint beside = CanvasPoint(-20, 100);
  ASSERT_GE(beside.x(), 0);
  QTest::mouseMove(Document(), beside - QPoint(2, 0));
  QTest::mouseMove(Document(), beside);
  Settle();
  const QRgb painted = Document()->grab().toImage().pixel(beside + QPoint(away, away)) & 0xFFFFFFu;
  EXPECT_EQ(near(), painted) << std::hex << "the window paints " << painted;

  // A stroke from (100, 100) to (300, 200).
  DragCanvas({100, 100}, {300, 200});
  const TPoint ended = panel.Position();
  EXPECT_NEAR(ended.x, 300, 1);
  EXPECT_NEAR(ended.y, 200, 1);
  TLoupeModel fresh;
  fresh.SetSize(face.Width, face.Height);
  fresh.SetMagnification(loupe.Magnification());
  fresh.SetGrid(loupe.Grid());
  fresh.SetBackground(loupe.Background());
  fresh.ShowImage(TPaperState::Of(Document()->Paper()).CanvasImage(), ended.x, ended.y, 0, 0xFFCCCCCCu);
  EXPECT_EQ(kp::test::ImageHash(face), kp::test::ImageHash(fresh.Surface())) << "the stroke's end as drawn";
}

// Every command that gives the canvas another size, and its undo, leaves
// the loupe and the navigator showing the picture as it is now, as a fresh
// look at the canvas shows it: never the picture before (also where the
// new size has the old one's shape, as a crop to 401 x 301 of 800 x 600).
TEST_F(ToolButtonsTest, TheLoupeAndNavigatorShowTheNewPictureAfterTheCanvasSizeChanges) {
  Start();
  ASSERT_NE(Document(), nullptr);
  ASSERT_TRUE(Tools().LoupeShown());
  const TLoupeModel& loupe = Tools().LoupePanel().Loupe().Model();
  // What the loupe shows of the canvas as it is now, at the point it holds.
  const auto fresh = [&] {
    TLoupeModel look;
    look.SetSize(loupe.Surface().Width, loupe.Surface().Height);
    look.SetMagnification(loupe.Magnification());
    look.SetGrid(loupe.Grid());
    look.SetBackground(loupe.Background());
    const TPoint at = Tools().LoupePanel().Position();
    look.ShowImage(TPaperState::Of(Document()->Paper()).CanvasImage(), at.x, at.y,
                   Document()->Viewport().PaperView().ViewAngle);
    return kp::test::ImageHash(look.Surface());
  };
  // The navigator's picture as shown, and as a fresh rendering of the
  // canvas shows it.
  const auto navigator = [&] { return kp::test::ImageHash(Tools().NavigatorPanel().Picture().Model().Display()); };
  const auto freshNavigator = [&] {
    const TMTC& small = TPaperState::Of(Document()->Paper()).NavigatorImage();
    IDocumentPicture::Of(Document()->Paper()).ResizeNavigator(small.Width, small.Height);
    Tools().NavigatorPanel().RefreshPicture();
    return navigator();
  };
  // Black over a part 401 x 301, the pointer over it.
  Canvas().setFocus();
  for (int i = 0; i < 4 && Tools().Model().CurrentTool() != kRectangleSelectTool; ++i) Keys(QKeySequence('M'));
  ASSERT_EQ(Tools().Model().CurrentTool(), kRectangleSelectTool);
  DragCanvas({100, 100}, {500, 400});
  ASSERT_TRUE(Command("ActEditFill"));
  ClickGroup(kLayerMoveGroup);
  QTest::mouseMove(Document(), CanvasPoint(148, 118));
  QTest::mouseMove(Document(), CanvasPoint(150, 120));
  Settle();
  ASSERT_EQ(Tools().LoupePanel().Position().x, 150) << "the loupe follows the pointer";
  ASSERT_EQ(kp::test::ImageHash(loupe.Surface()), fresh());
  const auto okAfter = [](std::function<void(QDialog&)> fill) -> TAnswer {
    return [fill](QDialog& dialog) {
      fill(dialog);
      qobject_cast<TDialogBaseForm*>(&dialog)->ButtonOK()->click();
    };
  };
  struct Case {
    const char* what;
    const char* command;
    TAnswer answer;
  };
  const Case cases[] = {
      {"crop to the selection", "ActImgTrim", nullptr},
      {"rotate 90 degrees", "ActImgRot90", nullptr},
      {"rotate 270 degrees", "ActImgRot270", nullptr},
      {"canvas size", "ActImgSize", okAfter([](QDialog& d) { TypeNumber(*qobject_cast<ImageSizeForm*>(&d)->EdtPixelW, 500); })},
      {"resample", "ActImgReso", okAfter([](QDialog& d) { TypeNumber(*qobject_cast<ResolutionForm*>(&d)->EdtPixelW, 400); })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t width = TPaperState::Of(Document()->Paper()).CanvasWidth();
    const int32_t height = TPaperState::Of(Document()->Paper()).CanvasHeight();
    if (c.answer) answers.push_back(c.answer);
    ASSERT_TRUE(Command(c.command));
    ASSERT_TRUE(answers.empty());
    const TPaperState& paper = TPaperState::Of(Document()->Paper());
    ASSERT_TRUE(paper.CanvasWidth() != width || paper.CanvasHeight() != height);
    EXPECT_EQ(kp::test::ImageHash(loupe.Surface()), fresh()) << "the loupe after the command";
    EXPECT_EQ(navigator(), freshNavigator()) << "the navigator after the command";
    Main().Commands().UpdateAll();
    Keys(QKeySequence(Qt::CTRL | Qt::Key_Z));
    ASSERT_EQ(TPaperState::Of(Document()->Paper()).CanvasWidth(), width);
    EXPECT_EQ(kp::test::ImageHash(loupe.Surface()), fresh()) << "the loupe after its undo";
    EXPECT_EQ(navigator(), freshNavigator()) << "the navigator after its undo";
  }
}

}  // namespace
}  // namespace kp
