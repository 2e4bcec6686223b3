// What the frame shows of a document window whose size a command changes:
// the pixels of the main window as last painted (the screen's picture of
// it, not a fresh rendering) hold no old picture of the window where it
// stood, and show the whole window as it paints itself now. Also where
// such a window may stand: never past the part of the document area that
// the floating windows leave free. And what the area shows as windows
// come, go, take turns and are arranged: what it paints now, with no
// window showing only a sliver of itself from under another.
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComplex>
#include <QStyleOptionTitleBar>
#include <algorithm>
#include <cstdlib>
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

  // Where the frame's picture of the document area differs from what the
  // area and its windows paint now (an old picture left, a part not
  // painted), as a description; empty when there is none.
  std::string AreaNotAsPainted() {
    Settle();
    QWidget* viewport = Main().Area().viewport();
    const QRect area(viewport->mapTo(&Main(), QPoint(0, 0)), viewport->size());
    const QImage frame = FramePicture().copy(area);
    const QImage now = Main().grab(area).toImage().convertToFormat(frame.format());
    // A title bar's shading may round a level apart painted in place and
    // painted apart; an old picture differs by more.
    const auto apart = [](QRgb a, QRgb b) {
      return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) > 8;
    };
    QRect differs;
    for (int y = 0; y < area.height(); ++y)
      for (int x = 0; x < area.width(); ++x)
        if (apart(frame.pixel(x, y), now.pixel(x, y))) differs |= QRect(x, y, 1, 1);
    if (differs.isEmpty()) return {};
    return "the area's picture is not what it paints within " + std::to_string(differs.x()) + "," +
           std::to_string(differs.y()) + " " + std::to_string(differs.width()) + " x " +
           std::to_string(differs.height());
  }
  // A document window in front of another whose top or left edge stands
  // less than a title bar's height inside the other's: the one behind shows
  // a sliver of its title bar or its side, like an old picture of it. As a
  // description; empty when there is none.
  std::string Sliver() {
    std::vector<QMdiSubWindow*> stack;
    for (QMdiSubWindow* sub : Main().Area().subWindowList(QMdiArea::StackingOrder))
      if (sub->isVisible() && !sub->isMinimized()) stack.push_back(sub);
    for (size_t behind = 0; behind < stack.size(); ++behind) {
      const QRect under = stack[behind]->geometry();
      const int title = stack[behind]->widget()->y();
      for (size_t front = behind + 1; front < stack.size(); ++front) {
        const QRect over = stack[front]->geometry();
        if (!over.intersects(under)) continue;
        const int down = over.top() - under.top(), right = over.left() - under.left();
        if ((down > 0 && down < title) || (right > 0 && right < title))
          return stack[front]->windowTitle().toStdString() + " stands " + std::to_string(right) + "," +
                 std::to_string(down) + " from the corner of " + stack[behind]->windowTitle().toStdString() +
                 ", whose title bar is " + std::to_string(title) + " high";
      }
    }
    return {};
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

// Documents opened, made, closed, taken in turn, arranged, maximised,
// restored and minimised as a person does, in both programs: after each,
// the area shows what it paints now, and no window peeks out from under
// another by less than its title bar. A new window too large for its
// cascade place stands at an earlier one, over the window there, not a
// few pixels beside it.
TEST_F(WindowPicturesTest, DocumentWindowsComingAndGoingLeaveNoOldPictureOrSliver) {
  if (!testing::OnScreenOfSize(1600, 1000)) return;
  for (const TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    SCOPED_TRACE(language == TLanguage::Japanese ? "kestrelpad" : "KestrelpadCn");
    Start(language);
    QMdiSubWindow& first = *Document()->SubWindow();
    // A picture whose window, sized for it, misses the next cascade place
    // by less than a step each way and is pulled back.
    const QRect free = Main().FreeDocumentArea();
    const int edge = first.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &first);
    const int title = first.widget()->y();
    QImage picture(free.width() - edge - 14 - 2 * edge - 80, free.height() - edge - 14 - title - edge - 80,
                   QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString path = FilePath(QStringLiteral("wide.png"));
    ASSERT_TRUE(picture.save(path));
    const auto newDocument = [&](int width, int height) {
      AnswerNewDocument(width, height);
      ASSERT_TRUE(Command("ActFileNew"));
    };
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"File > new, a canvas larger than the area", [&] { newDocument(3000, 2500); }},
        {"Ctrl+W", [&] { Keys(QKeySequence(Qt::CTRL | Qt::Key_W)); }},
        {"File > open, a picture just too large for the next place",
         [&] {
           answers.push_back(ChooseFile(path));
           ASSERT_TRUE(Command("ActFileOpen"));
           ASSERT_EQ(Documents().size(), 2u);
         }},
        {"File > new, a third document", [&] { newDocument(640, 480); }},
        {"Ctrl+Tab", [&] { Keys(QKeySequence(Qt::CTRL | Qt::Key_Tab)); }},
        {"Window > the first document", [&] { ASSERT_TRUE(ChooseFromWindowList(first.windowTitle())); }},
        {"Window > tile side by side", [&] { ASSERT_TRUE(Command("actWindowTileVertical")); }},
        {"Window > tile one above the other", [&] { ASSERT_TRUE(Command("actWindowTileHorizontal")); }},
        {"Window > cascade", [&] { ASSERT_TRUE(Command("actWindowCascade")); }},
        {"the title bar's maximise button",
         [&] {
           ClickTitleButton(*Document()->SubWindow(), QStyle::SC_TitleBarMaxButton);
           ASSERT_TRUE(Document()->SubWindow()->isMaximized());
         }},
        {"the menu bar's restore button",
         [&] {
           ClickMenuBarRestore();
           ASSERT_FALSE(Document()->SubWindow()->isMaximized());
         }},
        {"the title bar's minimise button",
         [&] {
           QMdiSubWindow& down = *Document()->SubWindow();
           ClickTitleButton(down, QStyle::SC_TitleBarMinButton);
           ASSERT_TRUE(down.isMinimized());
           // The one used before it comes to the front.
           ASSERT_NE(Main().Area().activeSubWindow(), &down);
         }},
        {"Ctrl+W with two more open", [&] { Keys(QKeySequence(Qt::CTRL | Qt::Key_W)); }},
    };
    for (const auto& [name, act] : steps) {
      SCOPED_TRACE(name);
      act();
      ASSERT_TRUE(answers.empty());
      EXPECT_EQ(AreaNotAsPainted(), "");
      EXPECT_EQ(Sliver(), "");
    }
    EXPECT_EQ(Documents().size(), 2u);
    EXPECT_TRUE(MessageBoxes().empty());
    ASSERT_TRUE(Quit());
  }
}

}  // namespace
}  // namespace kp
