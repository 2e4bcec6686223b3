// The document windows as a person handles several of them: maximised,
// minimised and restored by every way in, arranged, taken in turn, closed,
// asked about at the quit; the keys that reach them from a floating window;
// the view of a zoom step; where the dialogs stand; the navigator after an
// open; and the viewer's window.
#include <QImage>
#include <QMenuBar>
#include <QMessageBox>
#include <QStyle>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/tool_layer_panel.h"
#include "app/tool_navigator_panel.h"
#include "document/document_picture.h"
#include "document/paper_state.h"
#include "raster/dib.h"
#include "tests/whole/program_fixture.h"
#include "widgets/document_links.h"
#include "widgets/item_list_widget.h"
#include "widgets/loupe.h"

namespace kp {
namespace {

class DocumentWindowsTest : public testing::ProgramTest {
 protected:
  void NewDocument(int width = 640, int height = 480) {
    AnswerNewDocument(width, height);
    ASSERT_TRUE(Command("ActFileNew"));
    ASSERT_TRUE(answers.empty());
  }
  QMdiSubWindow& Sub(TDrawWindow* window) { return *window->SubWindow(); }
  TDrawWindow* Current() { return qobject_cast<TDrawWindow*>(Main().ActiveDocument()); }
  // The window has room for its whole canvas at its zoom, with the margins
  // a window sized for its canvas gets, and stands in the free part of the
  // area.
  ::testing::AssertionResult AtItsCanvasSize(TDrawWindow* window) {
    const TPaperState& paper = TPaperState::Of(window->Paper());
    const float zoom = window->Viewport().ZoomRatio();
    const int w = int(paper.CanvasWidth() * zoom), h = int(paper.CanvasHeight() * zoom);
    const QRect place = Sub(window).geometry();
    if (Sub(window).isMaximized() || Sub(window).isMinimized())
      return ::testing::AssertionFailure() << "not shown normal";
    if (window->width() < w + 80 || window->height() < h + 80)
      return ::testing::AssertionFailure() << "a client of " << window->width() << " x " << window->height()
                                           << " for a canvas of " << w << " x " << h;
    if (!Main().FreeDocumentArea().contains(place))
      return ::testing::AssertionFailure() << "outside the free area at " << place.x() << "," << place.y();
    // And it shows the whole canvas.
    TFloatPoint first{0.0f, 0.0f}, last{float(paper.CanvasWidth()), float(paper.CanvasHeight())};
    window->Viewport().PaperView().CanvasToWindow(first);
    window->Viewport().PaperView().CanvasToWindow(last);
    if (first.x < 0 || first.y < 0 || last.x > float(window->width()) || last.y > float(window->height()))
      return ::testing::AssertionFailure() << "the canvas shown at " << first.x << "," << first.y << " to "
                                           << last.x << "," << last.y << " of a client of " << window->width()
                                           << " x " << window->height();
    return ::testing::AssertionSuccess();
  }
  // A stroke of the current tool on the current document.
  void Stroke() { DragCanvas({30, 30}, {90, 60}); }
  std::vector<uint32_t> PixelsOf(TDrawWindow* window) {
    TDrawWindow* before = Current();
    Main().Area().setActiveSubWindow(&Sub(window));
    std::vector<uint32_t> pixels = CanvasPixels();
    Main().Area().setActiveSubWindow(&Sub(before));
    return pixels;
  }
  // The pixels of a small picture as shown.
  static std::vector<uint32_t> Pixels(const TMTC& image) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < image.Height; ++y)
      for (int x = 0; x < image.Width; ++x) pixels.push_back(image.GetPixel(x, y) & 0xFFFFFFu);
    return pixels;
  }
  // The floating window of the layer panel made the active window, its
  // list holding the focus, as after a click on it.
  void FocusLayerPanel() {
    QWidget& list = Tools().LayerPanel().List();
    Activate(*list.window());
    list.setFocus(Qt::MouseFocusReason);
    Settle();
    ASSERT_EQ(QApplication::activeWindow(), list.window());
  }
  // Quits whatever is asked on the way out: nothing kept.
  void QuitKeepingNothing() {
    for (int i = 0; i < 6; ++i)
      answers.push_back([](QDialog& dialog) {
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        if (box && box->button(QMessageBox::No))
          box->button(QMessageBox::No)->click();
        else
          dialog.reject();
      });
    ASSERT_TRUE(Quit());
    answers.clear();
  }
};

// Every way a document window comes back from maximised or minimised
// brings it back at the size it had, or, made while another stood
// maximised (it opens maximised), at the size it would have had: never as
// tall as its title bar. Minimise all leaves no document on the area.
TEST_F(DocumentWindowsTest, ARestoredDocumentWindowComesBackAtItsSize) {
  if (!testing::OnScreenOfSize(1600, 1000)) return;
  const QString picture = FilePath(QStringLiteral("opened.png"));
  QImage image(500, 400, QImage::Format_RGB32);
  image.fill(Qt::blue);
  ASSERT_TRUE(image.save(picture));
  enum class Way { NewMaximised, OpenMaximised, MinimiseAllTitleButtons, MinimiseAllWindowMenu, AfterTiling };
  const struct {
    const char* name;
    Way way;
  } cases[] = {
      {"File > new while maximised, the menu bar's restore button", Way::NewMaximised},
      {"File > open while maximised, the menu bar's restore button", Way::OpenMaximised},
      {"minimise all, each restored by its title bar's button", Way::MinimiseAllTitleButtons},
      {"minimise all, each restored from the Window menu", Way::MinimiseAllWindowMenu},
      {"tiled, maximised, restored", Way::AfterTiling},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    TDrawWindow* first = Document();
    const QRect firstPlace = Sub(first).geometry();
    ClickTitleButton(Sub(first), QStyle::SC_TitleBarMaxButton);
    ASSERT_TRUE(Sub(first).isMaximized());
    if (c.way == Way::OpenMaximised) {
      answers.push_back(ChooseFile(picture));
      ASSERT_TRUE(Command("ActFileOpen"));
    } else {
      NewDocument();
    }
    TDrawWindow* second = Document();
    ASSERT_NE(second, first);
    ASSERT_TRUE(Sub(second).isMaximized()) << "made while another stood maximised";
    switch (c.way) {
      case Way::NewMaximised:
      case Way::OpenMaximised:
        ClickMenuBarRestore();
        EXPECT_TRUE(AtItsCanvasSize(second));
        Main().Area().setActiveSubWindow(&Sub(first));
        Settle();
        EXPECT_EQ(Sub(first).geometry(), firstPlace);
        break;
      case Way::MinimiseAllTitleButtons:
      case Way::MinimiseAllWindowMenu: {
        ASSERT_TRUE(Command("actWindowMinimizeAll"));
        for (TDrawWindow* window : {first, second}) {
          EXPECT_TRUE(Sub(window).isMinimized()) << window->windowTitle().toStdString();
          EXPECT_FALSE(Sub(window).isMaximized()) << window->windowTitle().toStdString();
        }
        for (TDrawWindow* window : {second, first}) {
          if (c.way == Way::MinimiseAllTitleButtons)
            ClickTitleButton(Sub(window), QStyle::SC_TitleBarNormalButton);
          else
            ASSERT_TRUE(ChooseFromWindowList(Sub(window).windowTitle()));
          ASSERT_FALSE(Sub(window).isMinimized())
              << window->windowTitle().toStdString() << " at " << Sub(window).x() << "," << Sub(window).y() << " "
              << Sub(window).width() << " x " << Sub(window).height() << ", state " << int(Sub(window).windowState());
        }
        // A window that stood maximised may come back so (the one in
        // front then stands maximised); its restore button brings it to
        // its place.
        for (TDrawWindow* window : {first, second})
          if (Sub(window).isMaximized()) ClickMenuBarRestore();
        EXPECT_TRUE(AtItsCanvasSize(second));
        EXPECT_EQ(Sub(first).geometry(), firstPlace);
        break;
      }
      case Way::AfterTiling: {
        ASSERT_TRUE(Command("actWindowTileVertical"));
        const QRect tile = Sub(second).geometry();
        ClickTitleButton(Sub(second), QStyle::SC_TitleBarMaxButton);
        ASSERT_TRUE(Sub(second).isMaximized());
        ClickMenuBarRestore();
        EXPECT_EQ(Sub(second).geometry(), tile);
        break;
      }
    }
    ASSERT_TRUE(Quit());
  }
}

// A document window that goes down to its icon, or closes, hands the front
// to the one used last before it: the layer panel shows that one and
// Insert fills it. The area lists the documents by their last use: the
// oldest is not the one that comes.
TEST_F(DocumentWindowsTest, ADocumentGoneToItsIconOrClosedHandsTheFrontToTheOneUsedLast) {
  if (!testing::OnScreenOfSize(1600, 1000)) return;
  Start();
  TDrawWindow* oldest = Document();
  NewDocument();
  TDrawWindow* used = Document();
  NewDocument();
  TDrawWindow* front = Document();
  ASSERT_TRUE(ChooseFromWindowList(Sub(used).windowTitle()));
  ASSERT_TRUE(ChooseFromWindowList(Sub(front).windowTitle()));
  ASSERT_EQ(Current(), front);

  ClickTitleButton(Sub(front), QStyle::SC_TitleBarMinButton);
  ASSERT_TRUE(Sub(front).isMinimized());
  EXPECT_EQ(Current(), used);
  EXPECT_EQ(Tools().BoundDocument(), static_cast<IDocumentObserver*>(used)) << "the layer panel shows it";
  const std::vector<uint32_t> usedBefore = PixelsOf(used), frontBefore = PixelsOf(front),
                              oldestBefore = PixelsOf(oldest);
  Canvas().setFocus(Qt::MouseFocusReason);
  Keys(QKeySequence(Qt::Key_Insert));
  EXPECT_NE(PixelsOf(used), usedBefore) << "Insert fills the document in front";
  EXPECT_EQ(PixelsOf(front), frontBefore);
  EXPECT_EQ(PixelsOf(oldest), oldestBefore);

  ASSERT_TRUE(ChooseFromWindowList(Sub(front).windowTitle()));
  ASSERT_EQ(Current(), front);
  ASSERT_FALSE(Sub(front).isMinimized());
  Keys(QKeySequence(Qt::CTRL | Qt::Key_W));
  ASSERT_EQ(Documents().size(), 2u);
  EXPECT_EQ(Current(), used) << "closed: the one used last comes";
  QuitKeepingNothing();
}

// Tiling leaves the icons of minimised documents free; a cascade after a
// tiling gives each window the size it had before, not the tile's.
TEST_F(DocumentWindowsTest, TilesLeaveTheIconsFreeAndACascadeAfterThemGivesTheSizesBack) {
  if (!testing::OnScreenOfSize(1600, 1000)) return;
  for (const char* tiling : {"actWindowTileVertical", "actWindowTileHorizontal"}) {
    SCOPED_TRACE(tiling);
    Start();
    TDrawWindow* first = Document();
    NewDocument(300, 200);
    TDrawWindow* second = Document();
    NewDocument(200, 150);
    TDrawWindow* iconic = Document();
    ClickTitleButton(Sub(iconic), QStyle::SC_TitleBarMinButton);
    ASSERT_TRUE(Sub(iconic).isMinimized());
    const QSize firstSize = Sub(first).size(), secondSize = Sub(second).size();
    ASSERT_TRUE(Command(tiling));
    const QRect icon = Sub(iconic).geometry();
    EXPECT_TRUE(Main().Area().viewport()->rect().contains(icon));
    for (TDrawWindow* window : {first, second}) {
      EXPECT_FALSE(Sub(window).geometry().intersects(icon))
          << window->windowTitle().toStdString() << " covers the icon";
      EXPECT_FALSE(Sub(window).isMinimized());
    }
    ASSERT_TRUE(Command("actWindowCascade"));
    EXPECT_EQ(Sub(first).size(), firstSize);
    EXPECT_EQ(Sub(second).size(), secondSize);
    EXPECT_TRUE(Sub(iconic).isMinimized());
    ASSERT_TRUE(Quit());
  }
}

// The quit's question about a changed document behind others, or down to
// its icon, shows that document in front while it asks.
TEST_F(DocumentWindowsTest, TheQuitQuestionShowsTheDocumentItAsksAbout) {
  const struct {
    const char* name;
    bool minimised;
    bool exitCommand;
  } cases[] = {
      {"the frame's close, the document behind another", false, false},
      {"the frame's close, the document down to its icon", true, false},
      {"File > exit, the document behind another", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    TDrawWindow* changed = Document();
    Stroke();
    ASSERT_TRUE(changed->State().Modified());
    if (c.minimised) ClickTitleButton(Sub(changed), QStyle::SC_TitleBarMinButton);
    NewDocument();
    ASSERT_NE(Current(), changed);
    bool asked = false;
    answers.push_back([&](QDialog& dialog) {
      asked = true;
      EXPECT_TRUE(dialog.findChild<QAbstractButton*>() != nullptr);
      EXPECT_EQ(Current(), changed);
      EXPECT_FALSE(Sub(changed).isMinimized());
      const QList<QMdiSubWindow*> stack = Main().Area().subWindowList(QMdiArea::StackingOrder);
      EXPECT_EQ(stack.last(), &Sub(changed)) << "on top of the others";
      Press(QMessageBox::Cancel)(dialog);
    });
    if (c.exitCommand)
      ASSERT_TRUE(Command("ActFileExit"));
    else
      Main().close();
    Settle();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(Main().isVisible()) << "Cancel keeps the program";
    QuitKeepingNothing();
  }
}

// Keys from a floating window reach the documents as from the canvas:
// Ctrl+Tab takes the next document, Shift+Ctrl+Alt+N (the one-key new
// layer) adds a layer, Ctrl+Alt held with it is no system key.
TEST_F(DocumentWindowsTest, KeysFromTheCanvasOrAFloatingWindowReachTheDocuments) {
  Start();
  NewDocument();
  const struct {
    const char* name;
    bool panel;
  } focuses[] = {{"the canvas", false}, {"the layer panel", true}};
  for (const auto& f : focuses) {
    SCOPED_TRACE(f.name);
    const auto focus = [&] {
      if (f.panel) {
        FocusLayerPanel();
      } else {
        Activate(Main());
        Canvas().setFocus(Qt::MouseFocusReason);
        Settle();
      }
    };
    focus();
    TDrawWindow* before = Current();
    const int32_t layers = TPaperState::Of(before->Paper()).LayerCount();
    Keys(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::ALT | Qt::Key_N));
    EXPECT_EQ(TPaperState::Of(before->Paper()).LayerCount(), layers + 1) << "Shift+Ctrl+Alt+N";
    focus();
    Keys(QKeySequence(Qt::CTRL | Qt::Key_Tab));
    EXPECT_NE(Current(), before) << "Ctrl+Tab";
  }
  QuitKeepingNothing();
}

// A zoom step out to a zoom where the picture fits the window (Ctrl+−, View
// > zoom out, the wheel) shows it in the middle, as the zoom menu of the
// status bar does: it does not hang off to one side.
TEST_F(DocumentWindowsTest, AZoomStepToAFittingZoomShowsThePictureInTheMiddle) {
  if (!testing::OnScreenOfSize(1600, 1000)) return;
  Start();
  const struct {
    const char* name;
    std::function<void()> step;
  } steps[] = {
      {"Ctrl+-", [&] { Keys(QKeySequence(Qt::CTRL | Qt::Key_Minus)); }},
      {"View > zoom out", [&] { ASSERT_TRUE(Command("ActViewZoomO")); }},
      {"the wheel", [&] { Wheel(Canvas(), Canvas().rect().center(), 120); }},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    NewDocument(800, 600);
    TDrawWindow* window = Document();
    ASSERT_FLOAT_EQ(window->Viewport().ZoomRatio(), 1.0f);
    Activate(Main());
    Canvas().setFocus(Qt::MouseFocusReason);
    s.step();
    const float zoom = window->Viewport().ZoomRatio();
    ASSERT_LT(zoom, 1.0f);
    const TPaperState& paper = TPaperState::Of(window->Paper());
    TFloatPoint first{0.0f, 0.0f}, last{float(paper.CanvasWidth()), float(paper.CanvasHeight())};
    window->Viewport().PaperView().CanvasToWindow(first);
    window->Viewport().PaperView().CanvasToWindow(last);
    const int client = window->Viewport().ClientWidth(), clientHeight = window->Viewport().ClientHeight();
    ASSERT_LE(last.x - first.x, float(client)) << "the picture fits";
    EXPECT_LE(std::abs(first.x - (float(client) - last.x)), 4.0f)
        << "left " << first.x << ", right " << float(client) - last.x;
    EXPECT_LE(std::abs(first.y - (float(clientHeight) - last.y)), 4.0f)
        << "top " << first.y << ", bottom " << float(clientHeight) - last.y;
  }
  QuitKeepingNothing();
}

// Every dialog asked for while a floating window is the active one (the
// layer panel, typed into a moment before) stands over the main window,
// not over the panel at the screen's edge.
TEST_F(DocumentWindowsTest, DialogsStandOverTheMainWindowWhateverWindowIsActive) {
  if (!testing::OnScreenOfSize(1600, 1000)) return;
  Start();
  Stroke();
  const struct {
    const char* name;
    std::function<void()> ask;
  } dialogs[] = {
      {"Ctrl+S: Save As", [&] { Keys(QKeySequence(Qt::CTRL | Qt::Key_S)); }},
      {"Ctrl+O: open", [&] { Keys(QKeySequence(Qt::CTRL | Qt::Key_O)); }},
      {"Ctrl+N: new document", [&] { Keys(QKeySequence(Qt::CTRL | Qt::Key_N)); }},
      {"Ctrl+W: the question about the changes", [&] { Keys(QKeySequence(Qt::CTRL | Qt::Key_W)); }},
      {"Layer > properties", [&] { ASSERT_TRUE(Command("ActLyrOpt")); }},
      {"Help > about", [&] { ASSERT_TRUE(Command("actAboutBox")); }},
  };
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.name);
    FocusLayerPanel();
    const QRect panel = Tools().LayerPanel().window()->frameGeometry();
    bool shown = false;
    answers.push_back([&](QDialog& dialog) {
      shown = true;
      const QPoint centre = dialog.frameGeometry().center(), main = Main().frameGeometry().center();
      EXPECT_LE(std::abs(centre.x() - main.x()), 40) << dialog.metaObject()->className() << " at " << centre.x()
                                                      << "," << centre.y() << ", the main window's middle "
                                                      << main.x() << "," << main.y();
      EXPECT_LE(std::abs(centre.y() - main.y()), 40) << dialog.metaObject()->className();
      EXPECT_FALSE(panel.contains(centre)) << "over the layer panel";
      dialog.reject();
    });
    d.ask();
    EXPECT_TRUE(shown);
    answers.clear();
  }
  QuitKeepingNothing();
}

// A document opened from a file shows its picture in the navigator at
// once, as a fresh rendering of it does.
TEST_F(DocumentWindowsTest, TheNavigatorShowsAnOpenedDocumentAtOnce) {
  Start();
  ASSERT_TRUE(Command("ActEditFill"));  // the layer in the tool colour
  Stroke();
  const QString saved = FilePath(QStringLiteral("filled.kpi"));
  answers.push_back(ChooseFile(saved));
  ASSERT_TRUE(Command("ActFileSaveAs"));
  const QString copy = FilePath(QStringLiteral("copy.kpi"));
  ASSERT_TRUE(QFile::copy(saved, copy));
  answers.clear();
  answers.push_back(ChooseFile(copy));
  ASSERT_TRUE(Command("ActFileOpen"));
  TDrawWindow* opened = Document();
  ASSERT_EQ(opened->FilePath(), copy.toStdString());
  const TPreviewModel& navigator = Tools().NavigatorPanel().Picture().Model();
  const std::vector<uint32_t> shown = Pixels(navigator.Display());
  ASSERT_FALSE(shown.empty());
  const TMTC& small = TPaperState::Of(opened->Paper()).NavigatorImage();
  ASSERT_TRUE(small.IsValid());
  IDocumentPicture::Of(opened->Paper()).ResizeNavigator(small.Width, small.Height);
  Tools().NavigatorPanel().RefreshPicture();
  EXPECT_TRUE(shown == Pixels(navigator.Display())) << "the navigator shows the picture opened";
  QuitKeepingNothing();
}

// The viewer shows an 800 x 600 record in a window with room for it once
// the frame has its size, as a start document is shown, also when the
// frame had a small place when the record opened.
TEST_F(DocumentWindowsTest, TheViewerShowsItsRecordInAWindowOfItsSize) {
  if (!testing::OnScreenOfSize(1600, 1000)) return;
  Start();
  Stroke();
  const QString record = FilePath(QStringLiteral("record.ke4"));
  answers.push_back(ChooseFile(record));
  ASSERT_TRUE(Command("ActEventSaveAs"));
  // The frame left small, as a window manager first shows it.
  Main().showNormal();
  Main().resize(632, 428);
  Settle();
  QuitKeepingNothing();

  Start(TLanguage::Japanese, {"-viewer", "-T2", record.toStdString()});
  TDrawWindow* viewer = Document();
  ASSERT_NE(viewer, nullptr);
  Main().showMaximized();
  Settle();
  EXPECT_TRUE(AtItsCanvasSize(viewer));
  ASSERT_TRUE(Quit());
}

}  // namespace
}  // namespace kp
