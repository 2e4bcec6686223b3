// The document window on Qt's offscreen platform: titles, untitled numbers,
// the close question with scripted answers, what it paints, the brush-size
// circle, system commands during a drag and the wheel.
#include "app/draw_window.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPaintEvent>
#include <QRegion>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <deque>
#include <memory>

#include "app/main_form.h"
#include "app/status_panels.h"
#include "document/document_picture.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "events/older_event_stream.h"
#include "paint/stroke.h"
#include "platform/desktop.h"
#include "playback/older_player.h"
#include "raster/app_profile.h"
#include "raster/host.h"
#include "raster/language.h"
#include "raster/ttc.h"
#include "testing/events/older_stream_builder.h"
#include "testing/raster/fake_host.h"
#include "testing/widgets/config_home.h"
#include "widgets/document_links.h"
#include "widgets/grabber.h"

namespace kp {
namespace {

// A save dialog answered with a path, or cancelled when there is none.
class ScriptedSaveDialog final : public IFileDialogs {
 public:
  std::string path;
  int runs = 0;
  bool ExecuteFileDialog(std::string& chosen, uint8_t, std::string_view, std::string*,
                         int32_t*) override {
    ++runs;
    if (path.empty()) return false;
    chosen = path;
    return true;
  }
};

// A tool window in freehand mode with a brush of the given radius.
class FakeDocumentTools final : public IDocumentToolWindow {
 public:
  int32_t mode = 0, radius = 6;
  float scale = 0;
  TGrabberControl* grabber = nullptr;
  int32_t DrawingMode() const override { return mode; }
  TGrabberControl* Grabber() override { return grabber; }
  void BrushRadii(float, int32_t& rx, int32_t& ry) const override { rx = ry = radius; }
  void SetDisplayScale(float zoom) override { scale = zoom; }
};

class DrawWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    HostServices services = CurrentHost();
    services.messages = &messages_;
    services.fileDialogs = &saveDialog_;
    previousHost_ = InstallHost(services);
    previousTools_ = InstallDocumentToolWindow(&tools_);
    profile_.undoMax = 8;
    profile_.gridW = profile_.gridH = 32;
    profile_.AutoSizeAdjust = 0;
    TMainForm::TSetup setup;
    setup.title = "Kestrelpad test";
    form_ = std::make_unique<TMainForm>(profile_, setup);
    form_->resize(900, 700);
    form_->show();
  }
  void TearDown() override {
    form_.reset();
    InstallDocumentToolWindow(previousTools_);
    InstallHost(previousHost_);
  }

  TDrawWindow* NewWindow(int32_t width = 64, int32_t height = 48) {
    TDrawWindow* window = TDrawWindow::CreateNew(*form_, profile_, width, height);
    EXPECT_NE(window, nullptr);
    return window;
  }
  int WindowCount() const { return static_cast<int>(form_->Area().subWindowList().size()); }
  // The sub-window closes as the frame's close button would close it.
  bool CloseWindow(TDrawWindow* window) {
    const bool closed = window->SubWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return closed;
  }

  testing::ScopedConfigHome dir_;
  PlatformHost host_;
  ScopedLanguage language_{TLanguage::Japanese};
  fakes::ScriptedMessages messages_;
  ScriptedSaveDialog saveDialog_;
  FakeDocumentTools tools_;
  HostServices previousHost_;
  IDocumentToolWindow* previousTools_ = nullptr;
  CAppProfile profile_;
  std::unique_ptr<TMainForm> form_;
};

// The window as the screen shows it.
QImage Grab(TDrawWindow& window) {
  return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

TEST_F(DrawWindowTest, WindowsSharingANameAreNumbered) {
  TDrawWindow* first = NewWindow();
  TDrawWindow* second = NewWindow();
  TDrawWindow* third = NewWindow();
  const QString thirdTitle = third->windowTitle();
  TPaperState::Of(first->Paper()).FileName = "/pictures/same.kpi";
  TPaperState::Of(second->Paper()).FileName = "/elsewhere/same.kpi";
  second->UpdateTitle(false);
  EXPECT_EQ(second->windowTitle(), "same.kpi (1)");
  EXPECT_EQ(first->windowTitle(), "same.kpi (2)");
  EXPECT_EQ(third->windowTitle(), thirdTitle);
  // The status bar shows the zoom of the window whose title was updated.
  EXPECT_EQ(form_->StatusPanels().PanelText(0).toStdString(), ZoomText(100.0));
}

// A new window, a new canvas of an older event stream, a new window: three
// consecutive untitled numbers.
TEST_F(DrawWindowTest, UntitledNumbersComeFromOneCounter) {
  TDrawWindow* first = NewWindow();
  TDrawWindow* older = TDrawWindow::Create(*form_, profile_);
  ASSERT_NE(older, nullptr);
  older->State().SetPlaying(true, false, false);
  ASSERT_TRUE(testing::Adopt(older->EventStream(), testing::OlderRecord().Canvas(20, 10).End().bytes));
  {
    COlderPlayer player(older->Paper(), *older->FlowImage(), older->EventStream(),
                        *older->OwnStroke());
    bool refresh = false;
    uint16_t opcode = 0;
    EXPECT_TRUE(player.PlayPacketEvent(refresh, opcode));
  }
  TDrawWindow* last = NewWindow();
  const std::string name = TPaperState::Of(first->Paper()).FileName;
  const std::string prefix = "名称未設定 ";
  ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
  const int32_t number = std::stoi(name.substr(prefix.size()));
  EXPECT_EQ(TPaperState::Of(older->Paper()).FileName, UntitledDocumentName(number + 1));
  EXPECT_EQ(TPaperState::Of(last->Paper()).FileName, UntitledDocumentName(number + 2));
}

TEST_F(DrawWindowTest, CloseQuestionWithScriptedAnswers) {
  TDrawWindow* window = NewWindow();
  window->SetModified(true);
  const std::string title = TPaperState::Of(window->Paper()).DocumentTitle();

  // Cancel keeps the window.
  messages_.answers = {kResultCancel};
  EXPECT_FALSE(CloseWindow(window));
  ASSERT_EQ(messages_.questions.size(), 1u);
  EXPECT_NE(messages_.questions[0].find("\"" + title + "\" は変更されています。"), std::string::npos);
  EXPECT_EQ(WindowCount(), 1);

  // Yes with the Save As dialog cancelled keeps it too.
  messages_.answers = {kResultYes};
  EXPECT_FALSE(CloseWindow(window));
  EXPECT_EQ(saveDialog_.runs, 1);
  EXPECT_EQ(WindowCount(), 1);

  // Yes with a path writes the document and closes.
  saveDialog_.path = (dir_.path() + "/saved.kpi").toStdString();
  messages_.answers = {kResultYes};
  EXPECT_TRUE(CloseWindow(window));
  EXPECT_EQ(WindowCount(), 0);
  EXPECT_GT(QFileInfo(QString::fromStdString(saveDialog_.path)).size(), 0);

  // No closes without saving.
  TDrawWindow* unsaved = NewWindow();
  unsaved->SetModified(true);
  messages_.answers = {kResultNo};
  EXPECT_TRUE(CloseWindow(unsaved));
  EXPECT_EQ(WindowCount(), 0);
  EXPECT_EQ(messages_.questions.size(), 4u);
}

// Documents that cannot be saved, or a run without a user, ask nothing.
TEST_F(DrawWindowTest, ProtectedRecordAndRenderModeAskNothing) {
  TDrawWindow* guarded = NewWindow();
  guarded->SetModified(true);
  TPaperState::Of(guarded->Paper()).Protected = 1;
  EXPECT_TRUE(CloseWindow(guarded));

  TDrawWindow* batch = TDrawWindow::CreateNew(*form_, profile_, 32, 32, /*renderMode=*/true);
  ASSERT_NE(batch, nullptr);
  batch->SetModified(true);
  EXPECT_FALSE(batch->CanEditDocument(true, true, false));
  EXPECT_TRUE(CloseWindow(batch));
  EXPECT_TRUE(messages_.questions.empty());
  EXPECT_EQ(WindowCount(), 0);
}

// The margins beside the canvas are 0xCCCCCC; the rest is the view image.
TEST_F(DrawWindowTest, PaintShowsTheViewImageInsideTheMargins) {
  TDrawWindow* window = NewWindow(64, 48);
  window->Viewport().CentreScroll();
  window->Viewport().RefreshView(true);
  const QImage shown = Grab(*window);
  const TTC& view = TPaperState::Of(window->Paper()).ViewImage();
  ASSERT_EQ(shown.width(), view.Width);
  ASSERT_EQ(shown.height(), view.Height);
  int marginPixels = 0, canvasPixels = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      bool inMargin = false;
      for (const QRect& margin : window->MarginRects()) inMargin |= margin.contains(x, y);
      const QRgb pixel = shown.pixel(x, y) & 0xFFFFFF;
      if (inMargin) {
        ++marginPixels;
        ASSERT_EQ(pixel, 0xCCCCCCu) << x << "," << y;
      } else {
        ++canvasPixels;
        ASSERT_EQ(pixel, *PixelAddress32(view, x, y) & 0xFFFFFF) << x << "," << y;
      }
    }
  EXPECT_GT(marginPixels, 0);
  // The white canvas is where the bars put it.
  EXPECT_GT(canvasPixels, 64 * 48 - 1);
  TFloatPoint corner{0, 0};
  window->Viewport().PaperView().CanvasToWindow(corner);
  EXPECT_EQ(shown.pixel(int(corner.x) + 1, int(corner.y) + 1) & 0xFFFFFF, 0xFFFFFFu);
}

// At zoom 1 the window copies the canvas as it stands and a scroll renders
// nothing; once the view image is needed again (here: the background colour
// hidden) it is rendered for the place the view has moved to.
TEST_F(DrawWindowTest, AtZoomOneTheCanvasIsShownAsItStands) {
  TDrawWindow* window = NewWindow(300, 200);
  TPaper& paper = window->Paper();
  TTC& canvas = TPaperState::Of(paper).CanvasImage();
  for (int32_t y = 0; y < canvas.Height; ++y)
    for (int32_t x = 0; x < canvas.Width; ++x)
      *PixelAddress32(canvas, x, y) =
          0xFF000000u | uint32_t(x * 7 & 0xFF) << 16 | uint32_t(y * 5 & 0xFF) << 8 | uint32_t((x + y) & 0xFF);
  ASSERT_TRUE(TPaperState::Of(paper).ShowsCanvasDirectly(window->Viewport().PaperView()));
  // Every pixel outside the margins is the view image's (rendered afresh).
  auto expectViewShown = [&](const QImage& shown, const char* what) {
    IDocumentPicture::Of(paper).RebuildView();
    const TTC& view = TPaperState::Of(paper).ViewImage();
    ASSERT_EQ(shown.size(), QSize(view.Width, view.Height)) << what;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        bool inMargin = false;
        for (const QRect& margin : window->MarginRects()) inMargin |= margin.contains(x, y);
        if (!inMargin)
          ASSERT_EQ(shown.pixel(x, y) & 0xFFFFFF, *PixelAddress32(view, x, y) & 0xFFFFFF)
              << what << " " << x << "," << y;
      }
  };
  TPoint at{window->HorizontalBar().value() + 13, window->VerticalBar().value() + 7};
  window->Viewport().RepaintAt(true, &at);
  expectViewShown(Grab(*window), "direct");
  at = {at.x + 9, at.y + 5};
  window->Viewport().RepaintAt(true, &at);
  TPaperState::Of(paper).ShowBackgroundColor = 0;
  ASSERT_FALSE(TPaperState::Of(paper).ShowsCanvasDirectly(window->Viewport().PaperView()));
  expectViewShown(Grab(*window), "rendered after the scroll");
}

TEST_F(DrawWindowTest, BrushGhostLeavesTheViewUntouched) {
  TDrawWindow* window = NewWindow(64, 48);
  window->Viewport().RefreshView(true);
  const QImage before = Grab(*window);
  const TTC& view = TPaperState::Of(window->Paper()).ViewImage();
  auto viewPixels = [&view] {
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < view.Height; ++y)
      pixels.insert(pixels.end(), PixelAddress32(view, 0, y), PixelAddress32(view, 0, y) + view.Width);
    return pixels;
  };
  const std::vector<uint32_t> pixels = viewPixels();
  window->BrushGhost().Draw(40, 30, true);
  EXPECT_TRUE(window->BrushGhost().Drawn());
  EXPECT_EQ(window->BrushGhost().Rect(), QRect(34, 24, 13, 13));
  const QImage drawn = Grab(*window);
  EXPECT_NE(drawn, before);
  EXPECT_EQ(drawn.pixel(34, 30) & 0xFFFFFF, 0x555555u);
  EXPECT_EQ(drawn.pixel(40, 30), before.pixel(40, 30));  // no brush inside
  window->BrushGhost().Erase();
  EXPECT_FALSE(window->BrushGhost().Drawn());
  EXPECT_EQ(Grab(*window), before);
  EXPECT_EQ(viewPixels(), pixels);
}

// Maximise and close requests wait while the left button drags on the canvas
// (as in the keyboard move mode); afterwards maximising is remembered.
TEST_F(DrawWindowTest, SystemCommandsDuringADragAreDropped) {
  TDrawWindow* window = NewWindow();
  QMdiSubWindow* sub = window->SubWindow();
  QTest::mousePress(window, Qt::LeftButton, {}, QPoint(20, 20));
  QTest::mouseMove(window, QPoint(30, 25));
  sub->showMaximized();
  EXPECT_FALSE(sub->isMaximized());
  EXPECT_FALSE(sub->close());
  EXPECT_EQ(WindowCount(), 1);
  QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(30, 25));

  window->SetInputFlags(kInputKeyboardMove);
  sub->showMinimized();
  EXPECT_FALSE(sub->isMinimized());
  window->SetInputFlags(0);

  sub->showMaximized();
  EXPECT_TRUE(sub->isMaximized());
  EXPECT_TRUE(profile_.childWinMax);
  sub->showNormal();
  EXPECT_FALSE(profile_.childWinMax);
}

// The wheel zooms one step about the view centre: in for a negative delta.
TEST_F(DrawWindowTest, WheelStepsTheZoomAboutTheCentre) {
  TDrawWindow* window = NewWindow(200, 100);
  auto wheel = [&](int delta) {
    const QPointF at(30, 30);
    QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window, &event);
  };
  int32_t cx = 0, cy = 0;
  window->Viewport().PaperView().ViewCenter(window->width(), window->height(), cx, cy);
  wheel(-120);
  EXPECT_GT(window->Viewport().PaperView().ZoomRatio(), 1.0f);
  EXPECT_FLOAT_EQ(tools_.scale, window->Viewport().PaperView().ZoomRatio());
  int32_t x = 0, y = 0;
  window->Viewport().PaperView().ViewCenter(window->width(), window->height(), x, y);
  EXPECT_NEAR(x, cx, 2);
  EXPECT_NEAR(y, cy, 2);
  wheel(120);
  EXPECT_FLOAT_EQ(window->Viewport().PaperView().ZoomRatio(), 1.0f);
  wheel(120);
  EXPECT_LT(window->Viewport().PaperView().ZoomRatio(), 1.0f);
}

TEST_F(DrawWindowTest, ScrollBarsZoomAndRotation) {
  profile_.showScrollBar = true;
  TDrawWindow* window = NewWindow(640, 480);
  window->Viewport().SetupScrollBars();
  QScrollBar& h = window->HorizontalBar();
  EXPECT_TRUE(h.isVisibleTo(window));
  EXPECT_EQ(h.maximum() + h.pageStep(), 640 + 2 * window->Viewport().MarginX());
  EXPECT_EQ(h.singleStep(), 10);

  // Out-of-range zooms are held at the ends.
  EXPECT_FLOAT_EQ(window->Viewport().SetZoomAtCentre(1, 32, false), 1.0f / 16);
  EXPECT_FLOAT_EQ(window->Viewport().SetZoomAtCentre(32, 1, false), 16.0f);
  window->Viewport().ZoomResetAtCentre(false);

  // A fit with enlarging refused keeps 1/1 for a small canvas.
  TDrawWindow* small = NewWindow(16, 16);
  EXPECT_TRUE(small->Viewport().FitZoomToWindow(false, false));
  EXPECT_EQ(small->Viewport().PaperView().Zoom.num, small->Viewport().PaperView().Zoom.den);

  // A rotated view hides the bars, and scrolling it does nothing.
  window->Viewport().PaperView().SetViewRotation(0.5f);
  window->Viewport().SetupScrollBars();
  EXPECT_FALSE(h.isVisibleTo(window));
  EXPECT_FALSE(window->VerticalBar().isVisibleTo(window));
  const int32_t originX = window->Viewport().PaperView().ViewOriginX, scrollX = window->Viewport().PaperView().ScrollX;
  window->Viewport().ScrollTo(0, 0);
  EXPECT_EQ(window->Viewport().PaperView().ViewOriginX, originX);
  EXPECT_EQ(window->Viewport().PaperView().ScrollX, scrollX);
}

// Playback and the edit check of the window itself.
TEST_F(DrawWindowTest, EditCheckFollowsPlayback) {
  TDrawWindow* window = NewWindow();
  EXPECT_TRUE(window->CanEditDocument(false, false, false));
  window->State().SetPlaying(true, true, false);
  EXPECT_EQ(window->State().PlaybackKind(), kPlayingRecord);
  EXPECT_TRUE(window->CanEditDocument(true, true, false));
  EXPECT_FALSE(window->CanEditDocument(true, true, true));
  EXPECT_FALSE(window->CanEditDocument(true, false, true));
  window->State().SetPlaying(true, true, true);
  EXPECT_TRUE(window->CanEditDocument(true, true, true));
  window->State().SetPaperLock(1);
  EXPECT_FALSE(window->CanEditDocument(false, true, true));
  window->State().SetPlaying(false, false, false);
  EXPECT_EQ(window->State().PlaybackKind(), kNotPlaying);
}

}  // namespace kp

namespace kp {

// Freehand with the size circle hides the cursor; the grab mode shows the
// shared grabber on the window, which survives the window's close.
TEST_F(DrawWindowTest, CursorAndGrabberFollowTheMode) {
  profile_.BrushGhost = true;
  TDrawWindow* window = NewWindow();
  window->UpdateCursor(10, 10);
  EXPECT_EQ(window->cursor().shape(), Qt::BlankCursor);
  profile_.ShowGhostCenter = true;
  window->UpdateCursor(10, 10);
  EXPECT_NE(window->cursor().shape(), Qt::BlankCursor);

  auto grabber = std::make_unique<TGrabberControl>();
  tools_.grabber = grabber.get();
  profile_.UseGrabCtrl = true;
  tools_.mode = 29;
  window->UpdateCursor(40, 40);
  EXPECT_EQ(grabber->parentWidget(), window);
  EXPECT_TRUE(grabber->isVisibleTo(window));
  // No size circle while the grabber shows.
  window->BrushGhost().Draw(40, 40, true);
  EXPECT_FALSE(window->BrushGhost().Drawn());
  tools_.mode = 0;
  window->UpdateCursor(40, 40);
  EXPECT_FALSE(grabber->isVisibleTo(window));
  tools_.mode = 29;
  window->UpdateCursor(40, 40);
  ASSERT_TRUE(CloseWindow(window));
  EXPECT_EQ(grabber->parentWidget(), nullptr);
  EXPECT_FALSE(grabber->isVisible());
  tools_.grabber = nullptr;
}

TEST_F(DrawWindowTest, AntialiasSettingAndThumbTracking) {
  TDrawWindow* window = NewWindow();
  EXPECT_FALSE(window->Viewport().SetAntialias(true));
  EXPECT_TRUE(window->Viewport().AntialiasInEffect());
  EXPECT_EQ(form_->StatusPanels().PanelText(3).toStdString(), "アンチエイリアス表示 有効");
  // A dragged thumb shows the plain view until it is let go.
  window->Viewport().SuspendAntialias();
  EXPECT_FALSE(window->Viewport().AntialiasInEffect());
  window->Viewport().RestoreAntialias();
  EXPECT_TRUE(window->Viewport().AntialiasInEffect());
  EXPECT_TRUE(window->Viewport().SetAntialias(false));
  EXPECT_FALSE(window->Viewport().AntialiasInEffect());
  EXPECT_EQ(form_->StatusPanels().PanelText(3).toStdString(), "アンチエイリアス表示 無効");
}

// A tick of the timer steps the marching ants: the window repaints the rect
// they cover (not the whole view) and then shows them in their new colours.
TEST_F(DrawWindowTest, TimerTickRepaintsTheAntsOnly) {
  TDrawWindow* window = NewWindow(200, 150);
  TPaper& paper = window->Paper();
  window->Viewport().CentreScroll();
  TChannel coverage(200, 150);
  coverage.Fill(0);
  coverage.FillRect({30, 20, 40, 25}, 255);
  std::unique_ptr<CMaskData> old;
  ASSERT_TRUE(TPaperState::Of(paper).MaskManager().ApplySelection(
      TPaperState::Of(paper).CurrentMaskIndex(), coverage, 0, old, {0, 0}, {200, 150}));
  TPaperState::Of(paper).SelectionOutlineShown = 1;
  ASSERT_TRUE(IDocumentPicture::Of(paper).UpdateSelectionOutline());
  window->Viewport().RefreshView(true);
  QCoreApplication::processEvents();
  const TTC& view = TPaperState::Of(paper).ViewImage();
  std::vector<uint32_t> before;
  for (int32_t y = 0; y < view.Height; ++y)
    for (int32_t x = 0; x < view.Width; ++x) before.push_back(view.GetPixel(x, y));

  struct PaintRegions : QObject {
    QRegion painted;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
      return false;
    }
  } regions;
  window->installEventFilter(&regions);
  window->TimerTick();
  QCoreApplication::processEvents();
  window->removeEventFilter(&regions);

  // Every pixel the step changed was repainted; the rest of the view was not.
  int32_t changed = 0;
  size_t i = 0;
  for (int32_t y = 0; y < view.Height; ++y)
    for (int32_t x = 0; x < view.Width; ++x, ++i)
      if (view.GetPixel(x, y) != before[i]) {
        ++changed;
        ASSERT_TRUE(regions.painted.contains(QPoint(x, y))) << x << "," << y;
      }
  EXPECT_GT(changed, 0);
  const QRect bounds = regions.painted.boundingRect();
  EXPECT_LT(int64_t{bounds.width()} * bounds.height(), int64_t{view.Width} * view.Height / 2);
  const QImage shown = Grab(*window);
  TPoint corner{30, 20};
  window->Viewport().PaperView().CanvasToWindowInt(corner);
  for (int32_t x = corner.x; x < corner.x + 40; ++x)
    EXPECT_EQ(shown.pixel(x, corner.y) & 0xFFFFFF, view.GetPixel(x, corner.y) & 0xFFFFFF) << x;
}

}  // namespace kp
