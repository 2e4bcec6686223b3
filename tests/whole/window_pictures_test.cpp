// What the frame shows of a document window whose size a command changes:
// the pixels of the main window as last painted (the screen's picture of
// it, not a fresh rendering) hold no old picture of the window where it
// stood, and show the whole window as it paints itself now. Also where
// such a window may stand: never past the part of the document area that
// the floating windows leave free.
#include <QImage>
#include <QPushButton>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/size_dialogs.h"
#include "document/paper_state.h"
#include "model/tool_model.h"
#include "tests/whole/program_fixture.h"
#include "widgets/num_edit.h"

namespace kp {
namespace {

// The document area's own background.
constexpr QRgb kWorkAreaGrey = 0x808080;

class WindowPicturesTest : public testing::ProgramTest {
 protected:
  // Where the frame's picture is wrong after a change of the document
  // windows: a point of `before` (the area's coordinates) that no document
  // window covers now and does not show the area's grey, or a document
  // window not shown as it paints itself now. Empty when there is none.
  std::string Stale(const QRect& before) {
    Settle();
    const QImage frame = FramePicture();
    QWidget* viewport = Main().Area().viewport();
    const QList<QMdiSubWindow*> subs = Main().Area().subWindowList();
    for (int y = before.top(); y <= before.bottom(); y += 5)
      for (int x = before.left(); x <= before.right(); x += 5) {
        const QPoint at(x, y);
        if (!viewport->rect().contains(at) ||
            std::any_of(subs.begin(), subs.end(), [&](QMdiSubWindow* s) { return s->isVisible() && s->geometry().contains(at); }))
          continue;
        if ((frame.pixel(viewport->mapTo(&Main(), at)) & 0xFFFFFFu) != kWorkAreaGrey)
          return "an old picture at " + std::to_string(x) + "," + std::to_string(y) + " of the area";
      }
    return UnshownDocumentPart();
  }

  // A drag on the canvas through canvas pixels.
  void CanvasDrag(QPoint from, QPoint to) {
    QTest::mousePress(&Canvas(), Qt::LeftButton, {}, CanvasPoint(from.x(), from.y()));
    QTest::mouseMove(&Canvas(), CanvasPoint((from.x() + to.x()) / 2, (from.y() + to.y()) / 2));
    QTest::mouseMove(&Canvas(), CanvasPoint(to.x(), to.y()));
    QTest::mouseRelease(&Canvas(), Qt::LeftButton, {}, CanvasPoint(to.x(), to.y()));
    Settle();
  }
  QSize CanvasSize() {
    const TPaperState& paper = TPaperState::Of(Document()->Paper());
    return {paper.CanvasWidth(), paper.CanvasHeight()};
  }
};

// Each command that changes the canvas's size sizes the window to the new
// canvas: where the window stood the grey area shows at once, and the
// window in its new size shows all of itself; a stroke and a selection
// outline on the old canvas leave nothing behind.
TEST_F(WindowPicturesTest, ACommandThatResizesTheWindowLeavesNoOldPictureBehind) {
  if (!testing::OnScreenOfSize(1600, 1000)) return;
  Start();
  ToolKey(Qt::Key_A, kToolPencil);
  CanvasDrag({40, 40}, {700, 500});
  struct Step {
    const char* name;
    std::function<void()> act;
    QSize canvas;
  };
  const std::vector<Step> steps = {
      {"Image > rotate 90 degrees", [&] { ASSERT_TRUE(Command("ActImgRot90")); }, {600, 800}},
      {"Edit > undo", [&] { ASSERT_TRUE(Command("ActEditUndo")); }, {800, 600}},
      {"Image > size, smaller",
       [&] {
         AnswerSize<ImageSizeForm>(500, 400);
         ASSERT_TRUE(Command("ActImgSize"));
       },
       {500, 400}},
      {"Image > resolution, 50 %",
       [&] {
         AnswerSize<ResolutionForm>(250, 200);
         ASSERT_TRUE(Command("ActImgReso"));
       },
       {250, 200}},
      {"Edit > undo twice",
       [&] {
         ASSERT_TRUE(Command("ActEditUndo"));
         ASSERT_TRUE(Command("ActEditUndo"));
       },
       {800, 600}},
      {"the crop tool",
       [&] {
         ToolKey(Qt::Key_C, kToolCrop);
         CanvasDrag({100, 100}, {400, 300});
       },
       {300, 200}},
      {"Edit > undo, a selection, Image > crop to the selection",
       [&] {
         ASSERT_TRUE(Command("ActEditUndo"));
         ToolKey(Qt::Key_M, kSelectRectangleTool);
         CanvasDrag({300, 200}, {650, 500});
         ASSERT_TRUE(TPaperState::Of(Document()->Paper()).HasSelection());
         Settle();
         ASSERT_EQ(Stale(Document()->SubWindow()->geometry()), "");
         ASSERT_TRUE(Command("ActImgTrim"));
       },
       {351, 301}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const QRect before = Document()->SubWindow()->geometry();
    step.act();
    ASSERT_TRUE(answers.empty());
    EXPECT_EQ(CanvasSize(), step.canvas);
    EXPECT_NE(Document()->SubWindow()->geometry(), before) << "the window kept its size";
    EXPECT_EQ(Stale(before), "");
    // Sized to the canvas: View > fit the window to the canvas changes
    // nothing.
    const QRect after = Document()->SubWindow()->geometry();
    ASSERT_TRUE(Command("ActViewSizeFit"));
    EXPECT_EQ(Document()->SubWindow()->geometry(), after) << "the window was not fitted to its canvas";
  }
  EXPECT_TRUE(MessageBoxes().empty());
}

// A window sized for a canvas larger than the free part of the document
// area, a new one beside it, and the windows tiled either way or cascaded
// all stand beside the floating windows: none reaches under a panel window
// or the tool window, and each lies inside the area, its title bar with
// its buttons within reach.
TEST_F(WindowPicturesTest, DocumentWindowsStayInTheAreaThePanelsLeaveFree) {
  if (!testing::OnScreenOfSize(1600, 1000)) return;
  Start();
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"Image > resolution, 200 %",
       [&] {
         AnswerSize<ResolutionForm>(1600, 1200);
         ASSERT_TRUE(Command("ActImgReso"));
         ASSERT_EQ(CanvasSize(), QSize(1600, 1200));
       }},
      {"File > new",
       [&] {
         answers.push_back([](QDialog& dialog) { dialog.accept(); });
         ASSERT_TRUE(Command("ActFileNew"));
       }},
      {"Window > tile side by side", [&] { ASSERT_TRUE(Command("actWindowTileVertical")); }},
      {"Window > tile one above the other", [&] { ASSERT_TRUE(Command("actWindowTileHorizontal")); }},
      {"Window > cascade", [&] { ASSERT_TRUE(Command("actWindowCascade")); }},
  };
  QWidget* viewport = Main().Area().viewport();
  for (const auto& [name, act] : steps) {
    SCOPED_TRACE(name);
    act();
    ASSERT_TRUE(answers.empty());
    const QRect area(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
    for (TDrawWindow* document : Documents()) {
      const QMdiSubWindow* sub = document->SubWindow();
      const QRect window(sub->mapToGlobal(QPoint(0, 0)), sub->size());
      const std::string where = document->windowTitle().toStdString() + " at " + std::to_string(window.x()) +
                                "," + std::to_string(window.y()) + " " + std::to_string(window.width()) + " x " +
                                std::to_string(window.height());
      EXPECT_TRUE(area.contains(window)) << where;
      for (QWidget* floating : FloatingWindows())
        if (floating->isVisible())
          EXPECT_FALSE(floating->frameGeometry().intersects(window))
              << where << " under " << floating->windowTitle().toStdString() << " at "
              << floating->frameGeometry().x() << "," << floating->frameGeometry().y();
    }
  }
}

// Where a command that changes the canvas's size leaves the canvas in its
// window: where opening a picture of the new size puts it, read from the
// frame's pixels (the canvas white, the margins about it grey).
TEST_F(WindowPicturesTest, ACommandThatResizesTheCanvasPlacesItAsOpeningAPictureDoes) {
  if (!testing::OnScreenOfSize(1600, 1000)) return;
  Start();
  // The canvas's place in its window as the frame shows it: the space
  // left, above, right and below it.
  const auto placement = [&] {
    Settle();
    const QPoint origin = Canvas().mapTo(&Main(), QPoint(0, 0));
    const QImage shown = FramePicture().copy(QRect(origin, Canvas().size()));
    QRect canvas;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        if ((shown.pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu) canvas |= QRect(x, y, 1, 1);
    return QMargins(canvas.left(), canvas.top(), shown.width() - 1 - canvas.right(),
                    shown.height() - 1 - canvas.bottom());
  };
  // The same for a white picture of that size, opened and closed again.
  const auto opened = [&](QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const QString path = FilePath(QStringLiteral("white.png"));
    EXPECT_TRUE(picture.save(path));
    TDrawWindow* before = Document();
    answers.push_back(ChooseFile(path));
    EXPECT_TRUE(Command("ActFileOpen"));
    EXPECT_NE(Document(), before);
    const QMargins margins = placement();
    EXPECT_TRUE(Command("ActFileClose"));
    EXPECT_EQ(Document(), before);
    return margins;
  };
  struct Step {
    const char* name;
    std::function<void()> act;
    QSize canvas;
  };
  const std::vector<Step> steps = {
      {"the crop tool",
       [&] {
         ToolKey(Qt::Key_C, kToolCrop);
         CanvasDrag({100, 100}, {400, 300});
       },
       {300, 200}},
      {"Image > rotate 90 degrees", [&] { ASSERT_TRUE(Command("ActImgRot90")); }, {200, 300}},
      {"a selection, Image > crop to the selection",
       [&] {
         ToolKey(Qt::Key_M, kSelectRectangleTool);
         CanvasDrag({20, 30}, {150, 250});
         ASSERT_TRUE(Command("ActImgTrim"));
       },
       {131, 221}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    ASSERT_EQ(CanvasSize(), step.canvas);
    const QMargins after = placement();
    ASSERT_EQ(after.left() + step.canvas.width() + after.right(), Canvas().width()) << "the canvas shown whole";
    const QMargins open = opened(step.canvas);
    EXPECT_EQ(after, open) << "left, top, right, bottom: " << after.left() << " " << after.top() << " "
                           << after.right() << " " << after.bottom() << " against " << open.left() << " "
                           << open.top() << " " << open.right() << " " << open.bottom();
  }
  EXPECT_TRUE(MessageBoxes().empty());
}

}  // namespace
}  // namespace kp
