// The panels and the playback controls as a person uses them: the layer
// thumbnail follows a stroke, the layers are reordered by keys and by a
// row drag in a list that shows several rows, the event log shows what is
// recorded and replayed, the playback buttons and Enter pause, step and
// resume, the loupe forgets a closed document, Ctrl+A stays in the text
// window, and at 200 % without scroll bars the whole canvas is reachable
// with the mouse.
#include <QCheckBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <functional>

#include "app/dock_views.h"
#include "app/playback_host.h"
#include "app/tool_layer_panel.h"
#include "app/tool_loupe_panel.h"
#include "app/tool_navigator_panel.h"
#include "dialogs/event_report_dialog.h"
#include "dialogs/text_window.h"
#include "document/document_picture.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "events/event_mngr.h"
#include "kit/memory_graphic.h"
#include "kit/ui_colors.h"
#include "model/dock_layout.h"
#include "model/event_report.h"
#include "model/event_list_view.h"
#include "model/layer_mask_lists.h"
#include "model/tool_model.h"
#include "model/tool_playback.h"
#include "raster/app_profile.h"
#include "raster/dib.h"
#include "raster/texts.h"
#include "raster/ttc.h"
#include "tests/whole/program_fixture.h"
#include "widgets/item_list_widget.h"
#include "widgets/option_editors.h"
#include "widgets/loupe.h"

namespace kp {
namespace {

std::vector<uint32_t> Pixels(const TTC& image) {
  std::vector<uint32_t> all;
  for (int32_t y = 0; y < image.Height; ++y)
    for (int32_t x = 0; x < image.Width; ++x) all.push_back(image.GetPixel(x, y));
  return all;
}

bool AnyOpaquePixel(const TMTC& image) {
  for (int32_t y = 0; y < image.Height; ++y)
    for (int32_t x = 0; x < image.Width; ++x)
      if (image.GetPixel(x, y) >> 24) return true;
  return false;
}

class PanelsPlaybackTest : public testing::ProgramTest {
 protected:
  TPaper& Paper() { return Document()->Paper(); }
  TToolLayerPanel& Layers() { return Tools().LayerPanel(); }
  // A pencil drag across the middle of the current document.
  void Stroke(int dy = 0) {
    QWidget& canvas = Canvas();
    const QPoint c(canvas.width() / 2, canvas.height() / 2 + dy);
    QTest::mousePress(&canvas, Qt::LeftButton, {}, c + QPoint(-30, 0));
    for (int i = 1; i <= 12; ++i) QTest::mouseMove(&canvas, c + QPoint(-30 + 5 * i, i % 3));
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, c + QPoint(30, 0));
    Settle();
  }
  void FocusCanvas() {
    Activate(Main());
    Canvas().setFocus(Qt::MouseFocusReason);
    Settle();
  }
  std::vector<std::string> LayerNames() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < TPaperState::Of(Paper()).LayerCount(); ++i)
      names.push_back(TPaperState::Of(Paper()).LayerAt(i)->Name);
    return names;
  }
  std::vector<std::string> LogTexts() {
    TEventListView& log = Tools().EventPanel().Log();
    std::vector<std::string> texts;
    for (int32_t i = 0; i < log.GetCount(); ++i) texts.push_back(log.GetItemText(i));
    return texts;
  }
  // A long pencil drag, point by point across the canvas.
  void LongStroke(int dy) {
    QWidget& canvas = Canvas();
    const QPoint from(20, canvas.height() / 4 + dy);
    QTest::mousePress(&canvas, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 160; ++i) QTest::mouseMove(&canvas, from + QPoint(2 * i, (i / 4) % 5));
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, from + QPoint(320, 0));
    Settle();
  }
  // Strokes on a layer of their own, the record saved from the event menu
  // and opened again with "open paused" ticked.
  TDrawWindow* OpenRecordPaused() { return OpenRecord(true, false); }
  TDrawWindow* OpenRecord(bool paused, bool longStrokes) {
    TDrawWindow* source = Document();
    Click(Layers().NewButton());
    for (int i = 0; i < 4; ++i) longStrokes ? LongStroke(10 * i) : Stroke(10 * i);
    const QString path = FilePath(QStringLiteral("strokes.ke4"));
    answers.push_back(ChooseFile(path));
    if (!Command("ActEventSaveAs")) return nullptr;
    answers.push_back([path, paused](QDialog& dialog) {
      if (auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("eventBox"))) box->setChecked(paused);
      ChooseFile(path)(dialog);
    });
    if (!Command("ActEventOpen")) return nullptr;
    TDrawWindow* played = Document();
    return played && played != source && played->State().IsPlaying() ? played : nullptr;
  }
  static int32_t Played(TDrawWindow& window) {
    return TPaperState::Of(window.Paper()).EventManager().PlayStepCount();
  }
  // Quits whatever is asked on the way out: nothing kept.
  bool QuitKeepingNothing() {
    for (int i = 0; i < 4; ++i)
      answers.push_back([](QDialog& dialog) {
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        if (box && box->button(QMessageBox::No))
          box->button(QMessageBox::No)->click();
        else
          dialog.accept();
      });
    const bool quit = Quit();
    answers.clear();
    return quit;
  }
  bool Checked(const char* name) {
    Main().Commands().UpdateAll();
    return Action(name)->isChecked();
  }
};

TEST_F(PanelsPlaybackTest, ANewLayersThumbnailFollowsAStrokeOnIt) {
  Start();
  Click(Layers().NewButton());
  ASSERT_EQ(TPaperState::Of(Paper()).LayerCount(), 2);
  const CLayerData& layer = *TPaperState::Of(Paper()).CurrentLayer();
  ASSERT_TRUE(layer.Thumbnail);
  EXPECT_FALSE(AnyOpaquePixel(*layer.Thumbnail));
  Stroke();
  EXPECT_TRUE(AnyOpaquePixel(*layer.Thumbnail)) << "the thumbnail shows the stroke at once";
  // Undo takes it back out of the thumbnail too.
  ASSERT_TRUE(Command("ActEditUndo"));
  EXPECT_FALSE(AnyOpaquePixel(*TPaperState::Of(Paper()).CurrentLayer()->Thumbnail));
}

// On a desktop's screen, where the layer panel reaches down the right edge.
TEST_F(PanelsPlaybackTest, LayersAreReorderedByKeysAndByARowDrag) {
  if (!testing::OnScreenOfSize(1600, 1000)) return;
  Start();
  Click(Layers().NewButton());
  Click(Layers().NewButton());
  ASSERT_EQ(TPaperState::Of(Paper()).LayerCount(), 3);
  const std::vector<std::string> start = LayerNames();  // bottom to top
  ASSERT_EQ(TPaperState::Of(Paper()).CurrentLayerIndex(), 2);

  // Ctrl+[ and Ctrl+] with the canvas focused move the current layer.
  FocusCanvas();
  Keys(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
  EXPECT_EQ(LayerNames(), (std::vector<std::string>{start[0], start[2], start[1]}));
  EXPECT_EQ(TPaperState::Of(Paper()).CurrentLayerIndex(), 1);
  Keys(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
  Keys(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));  // at the bottom: nothing more
  EXPECT_EQ(LayerNames(), (std::vector<std::string>{start[2], start[0], start[1]}));
  Keys(QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
  Keys(QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
  EXPECT_EQ(LayerNames(), start);
  // One undo takes back one move.
  ASSERT_TRUE(Command("ActEditUndo"));
  EXPECT_EQ(LayerNames(), (std::vector<std::string>{start[0], start[2], start[1]}));
  ASSERT_TRUE(Command("ActEditRedo"));
  // Alt+[ picks the layer below without moving anything.
  FocusCanvas();
  Keys(QKeySequence(Qt::ALT | Qt::Key_BracketLeft));
  EXPECT_EQ(TPaperState::Of(Paper()).CurrentLayerIndex(), 1);
  EXPECT_EQ(LayerNames(), start);

  // The list shows the three layers; a person drags the top row below the
  // bottom one, which moves the top layer to the bottom.
  TItemListWidget& list = Layers().List();
  TLayerListView& view = Layers().ListView();
  ASSERT_TRUE(list.isVisible());
  EXPECT_GE(view.GridSize().Height, 3) << "rows shown in " << view.ListHeight() << " px";
  const auto centre = [&](int32_t index) {
    const TRectLTRB r = view.GetGridItemRect(index);
    return QPoint(view.ListRect().l + (r.l + r.r) / 2, view.ListRect().t + (r.t + r.b) / 2);
  };
  const QPoint from = centre(2), to = centre(0) + QPoint(0, view.GetCellHeight() / 2 - 2);
  QTest::mousePress(&list, Qt::LeftButton, {}, from);
  for (int i = 1; i <= 10; ++i) QTest::mouseMove(&list, from + (to - from) * i / 10);
  QTest::mouseRelease(&list, Qt::LeftButton, {}, to);
  Settle();
  EXPECT_EQ(LayerNames(), (std::vector<std::string>{start[2], start[0], start[1]}));
  EXPECT_EQ(view.ScrollPosition(), 0);
}

TEST_F(PanelsPlaybackTest, TheEventLogShowsRecordedAndReplayedEvents) {
  Start();
  EXPECT_TRUE(LogTexts().empty());
  for (int i = 0; i < 3; ++i) Stroke(8 * i);
  Click(Layers().NewButton());
  Stroke();
  // The strokes in a row make one entry with their count; the new layer
  // one of its own; the stroke after it another.
  const std::vector<std::string> recorded = LogTexts();
  ASSERT_EQ(recorded.size(), 3u);
  EXPECT_NE(recorded[0].find('3'), std::string::npos) << recorded[0];
  EXPECT_NE(recorded[1], recorded[0]);

  // A record played step by step in its window: the log follows the replay.
  TDrawWindow* played = OpenRecordPaused();
  ASSERT_NE(played, nullptr);
  Tools().EventPanel().Log().Clear();
  for (int i = 0; i < 100 && played->State().IsPlaying(); ++i)
    Click(Tools().PlaybackButton(TPlaybackButton::kStep));
  EXPECT_FALSE(LogTexts().empty());
}

TEST_F(PanelsPlaybackTest, PlaybackPausesStepsAndResumesFromButtonsAndKeys) {
  Start();
  TDrawWindow* played = OpenRecordPaused();
  ASSERT_NE(played, nullptr);
  ASSERT_TRUE(played->State().IsPlaybackPaused());
  TkPGlyphButton& play = Tools().PlaybackButton(TPlaybackButton::kPlayPause);
  TkPGlyphButton& step = Tools().PlaybackButton(TPlaybackButton::kStep);
  ASSERT_TRUE(play.isVisible());
  ASSERT_TRUE(step.isEnabled());

  // ▶| plays one step and stays paused.
  const int32_t at = Played(*played);
  Click(step);
  EXPECT_EQ(Played(*played), at + 1);
  EXPECT_TRUE(played->State().IsPlaybackPaused());
  EXPECT_TRUE(Checked("ActEventPause"));
  // ▶ resumes, the same button pauses again.
  QTest::mouseClick(&play, Qt::LeftButton, {}, play.rect().center());
  EXPECT_FALSE(played->State().IsPlaybackPaused());
  EXPECT_FALSE(Checked("ActEventPause"));
  QTest::mouseClick(&play, Qt::LeftButton, {}, play.rect().center());
  EXPECT_TRUE(played->State().IsPlaybackPaused());

  // Enter on the canvas resumes and pauses.
  FocusCanvas();
  ASSERT_EQ(&Canvas(), played);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_FALSE(played->State().IsPlaybackPaused());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(played->State().IsPlaybackPaused());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_FALSE(played->State().IsPlaybackPaused());
  // A step of a running replay leaves it paused after one step.
  const int32_t running = Played(*played);
  QTest::mouseClick(&step, Qt::LeftButton, {}, step.rect().center());
  EXPECT_EQ(Played(*played), running + 1);
  EXPECT_TRUE(played->State().IsPlaybackPaused());
}

// A record playing on its own (strokes point by point, between steps the
// replayed stroke stays open): Enter, View > pause and the tool window's
// pause and play buttons work one pause, each pausing what another resumed
// and resuming what another paused.
TEST_F(PanelsPlaybackTest, EnterPausesAndResumesARunningPlaybackAsTheCommandAndButtonsDo) {
  Start();
  ASSERT_TRUE(Command("ActEventWait3"));  // 8 ms between steps
  TDrawWindow* played = OpenRecord(false, true);
  ASSERT_NE(played, nullptr);
  ASSERT_FALSE(played->State().IsPlaybackPaused());
  TkPGlyphButton& play = Tools().PlaybackButton(TPlaybackButton::kPlayPause);
  const auto enter = [&] {
    FocusCanvas();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    Settle();
  };
  const auto button = [&] { QTest::mouseClick(&play, Qt::LeftButton, {}, play.rect().center()); Settle(); };
  const auto menu = [&] { ASSERT_TRUE(Command("ActEventPause")); };
  struct Turn {
    const char* by;
    std::function<void()> act;
  } turns[] = {{"Enter pauses", enter},  {"Enter resumes", enter},  {"the button pauses", button},
               {"Enter resumes", enter}, {"Enter pauses", enter},   {"the button resumes", button},
               {"View > pause", menu},   {"Enter resumes", enter},  {"Enter pauses", enter},
               {"View > resume", menu}};
  bool paused = false;
  for (const Turn& turn : turns) {
    SCOPED_TRACE(turn.by);
    // A running replay is caught in the middle of a stroke.
    for (int i = 0; i < 400 && !paused && played->State().IsPlaying() && !played->IsEventBusy(); ++i) QTest::qWait(2);
    ASSERT_TRUE(played->State().IsPlaying()) << "the record ended first";
    if (!paused) ASSERT_TRUE(played->IsEventBusy()) << "not within a stroke";
    turn.act();
    paused = !paused;
    EXPECT_EQ(played->State().IsPlaybackPaused(), paused);
    // Every place that shows the pause shows it.
    EXPECT_EQ(Checked("ActEventPause"), paused);
    EXPECT_EQ(play.GlyphModel().GlyphType(), paused ? kgPlay : kgPause);
    EXPECT_EQ(Tools().DockViewOf(kOptionView).Model().Caption, PlaybackDisplayCaption(paused));
    if (paused) {
      const int32_t at = Played(*played);
      QTest::qWait(60);
      EXPECT_EQ(Played(*played), at) << "a paused replay stands";
    }
  }
}

// The playback's progress bar shows each of its texts whole, in either
// language: the percentage, the steps and the time played, as each click
// on the bar turns to the next, and the widest text of each.
TEST_F(PanelsPlaybackTest, TheProgressBarShowsEachOfItsTextsWhole) {
  for (const TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    SCOPED_TRACE(language == TLanguage::Chinese ? "KestrelpadCn" : "Kestrelpad");
    Start(language);
    ASSERT_NE(OpenRecordPaused(), nullptr);
    TGraphicProgressBar& bar = Tools().PlaybackProgressBar();
    ASSERT_TRUE(bar.isVisible());
    const int room = bar.width() - 4;  // inside its two frames
    const std::string widest[] = {"100.00%", "99999 / 99999",
                                  FormatText(TextId::ProgressElapsed, {int64_t{99}, int64_t{59}, int64_t{59}, int64_t{999}})};
    std::vector<std::string> faults;
    std::vector<int> modes;
    for (int click = 0; click < 3; ++click) {
      const uint8_t mode = bar.Model().DisplayMode();
      modes.push_back(mode);
      for (const std::string& text : {bar.Model().Text(), widest[std::min<int>(mode, 2)]})
        if (bar.fontMetrics().horizontalAdvance(QString::fromStdString(text)) > room)
          faults.push_back("\"" + text + "\" in " + std::to_string(room) + " pixels");
      Click(bar, QPoint(5, 5));
    }
    EXPECT_EQ(modes, (std::vector<int>{0, 1, 2}));
    // Two quick clicks turn it twice: the window system gives the second
    // press as a double click.
    ASSERT_EQ(bar.Model().DisplayMode(), 0);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseDClick(&bar, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(bar.Model().DisplayMode(), 2);
    EXPECT_TRUE(faults.empty()) << faults.front();
    ASSERT_TRUE(QuitKeepingNothing());
  }
}

// A record opened paused counts the steps played of all its steps, not of
// a hundred, before it goes on.
TEST_F(PanelsPlaybackTest, TheProgressBarCountsTheRecordsOwnSteps) {
  Start();
  TDrawWindow* played = OpenRecordPaused();
  ASSERT_NE(played, nullptr);
  const int32_t steps = TPaperState::Of(played->Paper()).EventManager().StepCount();
  TGraphicProgressBar& bar = Tools().PlaybackProgressBar();
  Click(bar, QPoint(5, 5));
  ASSERT_EQ(bar.Model().DisplayMode(), 1);
  ASSERT_NE(steps, 100);
  EXPECT_EQ(bar.Model().Text(), std::to_string(Played(*played)) + " / " + std::to_string(steps));
  ASSERT_TRUE(QuitKeepingNothing());
}

// In playback the tool window's controls under the opacity field fill it to
// its bottom edge: no empty strip is left below the last row, and the rows
// stand as far apart as the first stands from the opacity field's row.
TEST_F(PanelsPlaybackTest, ThePlaybackControlsFillTheToolWindowToItsBottom) {
  Start();
  ASSERT_NE(OpenRecordPaused(), nullptr);
  std::vector<std::pair<int, int>> rows;  // top and bottom of each row of controls
  for (QWidget* w : Tools().findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&Tools()) || !w->findChildren<QWidget*>().isEmpty() || w->window() != &Tools()) continue;
    const QRect at(w->mapTo(&Tools(), QPoint(0, 0)), w->size());
    if (at.top() < 256) continue;  // the tool buttons and the opacity field
    auto row = std::find_if(rows.begin(), rows.end(),
                            [&](const auto& r) { return at.top() < r.second && at.bottom() + 1 > r.first; });
    if (row == rows.end())
      rows.push_back({at.top(), at.bottom() + 1});
    else
      *row = {std::min(row->first, at.top()), std::max(row->second, at.bottom() + 1)};
  }
  std::sort(rows.begin(), rows.end());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_LE(Tools().height() - rows.back().second, 4) << "empty below the last row";
  for (size_t i = 1; i < rows.size(); ++i)
    EXPECT_LE(rows[i].first - rows[i - 1].second, 2 * (rows[0].first - 252) + 4) << "row " << i;
  ASSERT_TRUE(QuitKeepingNothing());
}

// A short record played to its end: the report shows the pictures taken
// side by side from its first cell, with no empty cell between them (the
// playback steps over the slots of the steps a short record lacks).
TEST_F(PanelsPlaybackTest, TheReportShowsThePicturesTakenSideBySide) {
  Start();
  ASSERT_NE(OpenRecord(false, false), nullptr);
  std::vector<bool> filled;
  answers.push_back([&](QDialog& dialog) {
    auto* report = qobject_cast<TFormEventReport*>(&dialog);
    ASSERT_NE(report, nullptr) << dialog.metaObject()->className();
    const TMemoryGraphic& pictures = report->Pictures();
    for (int32_t cell = 0; cell < kReportPictureCount; ++cell) {
      const TRectXYWH at = ReportPictureCell(cell);
      filled.push_back(pictures.GetPixel(at.x + at.w / 2, at.y + at.h / 2) != UIColors().BtnFace);
    }
    report->ButtonOK()->click();
  });
  for (int i = 0; i < 1000 && !answers.empty(); ++i) QTest::qWait(10);
  ASSERT_TRUE(answers.empty()) << "the playback ended with its report";
  const auto gap = std::find(filled.begin(), filled.end(), false);
  EXPECT_GE(gap - filled.begin(), 3) << "pictures from the first cell on";
  EXPECT_EQ(std::count(gap, filled.end(), true), 0) << "no empty cell between two pictures";
}

// A record played to its end, at once or opened paused and resumed with
// ▶: the navigator shows the picture the playback drew, as a fresh
// rendering of the canvas shows it.
TEST_F(PanelsPlaybackTest, TheNavigatorShowsWhatAPlaybackDrew) {
  for (const bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "opened paused, then resumed" : "played at once");
    Start();
    TDrawWindow* played = OpenRecord(paused, false);
    ASSERT_NE(played, nullptr);
    if (paused) Click(Tools().PlaybackButton(TPlaybackButton::kPlayPause));
    answers.push_back([](QDialog& dialog) { dialog.accept(); });  // the report
    for (int i = 0; i < 1000 && !answers.empty(); ++i) QTest::qWait(10);
    ASSERT_TRUE(answers.empty()) << "the playback ended with its report";
    Settle();
    ASSERT_EQ(Document(), played);
    const TPreviewModel& navigator = Tools().NavigatorPanel().Picture().Model();
    const std::vector<uint32_t> shown = Pixels(navigator.Display());
    const TMTC& small = TPaperState::Of(played->Paper()).NavigatorImage();
    ASSERT_TRUE(small.IsValid()) << "the document has its small picture";
    IDocumentPicture::Of(played->Paper()).ResizeNavigator(small.Width, small.Height);
    Tools().NavigatorPanel().RefreshPicture();
    EXPECT_TRUE(shown == Pixels(navigator.Display())) << "the navigator shows the picture played";
    ASSERT_TRUE(QuitKeepingNothing());
  }
}

TEST_F(PanelsPlaybackTest, TheLoupeForgetsAClosedDocument) {
  Start();
  TToolLoupePanel& loupe = Tools().LoupePanel();
  if (!loupe.isVisible()) ASSERT_TRUE(Command("ActShowLoupeWindow"));
  ASSERT_TRUE(loupe.isVisible());
  // The layer filled with the tool colour (black), the pointer over it.
  ASSERT_TRUE(Command("ActEditFill"));
  QWidget& canvas = Canvas();
  const QPoint middle(canvas.width() / 2, canvas.height() / 2);
  QTest::mouseMove(&canvas, middle);
  QTest::mouseMove(&canvas, middle + QPoint(3, 3));
  const auto showsFill = [&] {
    const TTC& face = loupe.Loupe().Model().Surface();
    return (face.GetPixel(face.Width / 2 + 5, face.Height / 2 + 5) & 0xFFFFFFu) == 0u;
  };
  ASSERT_TRUE(showsFill());
  // The window closes (Ctrl+F4) without saving; a new one comes from the
  // File menu.
  answers.push_back(Press(QMessageBox::No));
  ASSERT_TRUE(Command("ActFileClose"));
  // The event loop takes the closed window away.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(Documents().empty());
  EXPECT_FALSE(showsFill());
  answers.push_back([](QDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Return); });
  ASSERT_TRUE(Command("ActFileNew"));
  ASSERT_NE(Document(), nullptr);
  EXPECT_FALSE(showsFill()) << "the closed document's picture stays away";
}

TEST_F(PanelsPlaybackTest, CtrlAInTheTextWindowSelectsItsText) {
  Start();
  FocusCanvas();
  Keys(QKeySequence(Qt::Key_T));
  ASSERT_EQ(FamilyOfMode(Tools().Model().DrawingMode()), 9) << "the text tools";
  QString selected, whole;
  bool documentSelected = true;
  // The text window runs its own loop once the click has been handled: the
  // person acts in it as soon as it shows.
  QWidget& canvas = Canvas();
  ASSERT_TRUE(ActInWindowWhenShown<TextWindowForm>(
      [&] { QTest::mouseClick(&canvas, Qt::LeftButton, {}, canvas.rect().center()); },
      [&](TextWindowForm& text) {
        text.MemoText()->setFocus();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
        QTest::keySequence(QApplication::focusWidget(), QKeySequence(Qt::CTRL | Qt::Key_A));
        selected = text.MemoText()->textCursor().selectedText();
        whole = text.MemoText()->toPlainText();
        documentSelected = TPaperState::Of(Paper()).HasSelection();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      }))
      << "the text window opened";
  EXPECT_TRUE(selected.startsWith(QStringLiteral("abc"))) << selected.toStdString();
  EXPECT_EQ(selected, whole) << "the whole text";
  EXPECT_FALSE(documentSelected) << "the main window's Select All did not run";
}

TEST_F(PanelsPlaybackTest, At200PercentTheWholeCanvasIsReachableWithTheMouse) {
  Start();
  // A fresh configuration shows no scroll bars.
  EXPECT_FALSE(AppProfile().showScrollBar);
  for (int i = 0; i < 4 && TPaperState::Of(Paper()).View().ZoomRatio() < 2.0f; ++i)
    ASSERT_TRUE(Command("ActViewZoomI"));
  ASSERT_FLOAT_EQ(TPaperState::Of(Paper()).View().ZoomRatio(), 2.0f);
  for (QScrollBar* bar : Document()->findChildren<QScrollBar*>()) EXPECT_FALSE(bar->isVisible());
  const int32_t w = TPaperState::Of(Paper()).CanvasWidth(),
                h = TPaperState::Of(Paper()).CanvasHeight();
  // Dragging the navigator's picture into each corner brings that corner
  // of the canvas into the window.
  TPreviewControl& picture = Tools().NavigatorPanel().Picture();
  ASSERT_TRUE(picture.isVisible());
  const TRectLTRB image = picture.Model().GetImageRect();
  const QPoint middle((image.l + image.r) / 2, (image.t + image.b) / 2);
  Activate(picture);  // the pointer comes over the picture's window
  QTest::mouseMove(&picture, middle);
  Settle();
  struct Corner {
    const char* name;
    QPoint to;
    int32_t x, y;
  } corners[] = {{"top left", {image.l, image.t}, 0, 0},
                 {"top right", {image.r - 1, image.t}, w - 1, 0},
                 {"bottom left", {image.l, image.b - 1}, 0, h - 1},
                 {"bottom right", {image.r - 1, image.b - 1}, w - 1, h - 1}};
  for (const Corner& c : corners) {
    SCOPED_TRACE(c.name);
    QTest::mousePress(&picture, Qt::LeftButton, {}, middle);
    for (int i = 1; i <= 8; ++i) QTest::mouseMove(&picture, middle + (c.to - middle) * i / 8);
    QTest::mouseRelease(&picture, Qt::LeftButton, {}, c.to);
    Settle();
    TRectLTRB shown;
    ASSERT_TRUE(TPaperState::Of(Paper()).VisibleCanvasRect(TPaperState::Of(Paper()).View(), shown));
    EXPECT_TRUE(shown.l <= c.x && c.x < shown.r && shown.t <= c.y && c.y < shown.b)
        << shown.l << "," << shown.t << " " << shown.r << "," << shown.b;
  }
}

}  // namespace
}  // namespace kp
