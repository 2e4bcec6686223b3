// The main window's commands on Qt's offscreen platform: the menu bar and
// its shortcuts, commands refused in states that disable them, one effect
// per command family undone back to the start, the filter repeat, the
// status-bar popups and the window arrangement.
#include "app/main_commands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <deque>
#include <memory>

#include "app/draw_window.h"
#include "app/main_form.h"
#include "ui/model/size_dialogs.h"
#include "app/status_panels.h"
#include "document/paper.h"
#include "events/event_mngr.h"
#include "files/clipboard.h"
#include "document/layer.h"
#include "filters/filter_commands.h"
#include "platform/desktop.h"
#include "raster/app_profile.h"
#include "raster/host.h"
#include "raster/language.h"
#include "raster/texts.h"
#include "raster/ttc.h"
#include "testing/raster/image_hash.h"
#include "ui/base_form.h"
#include "ui/model/draw_window_model.h"

namespace kp {
namespace {

class CommandMessages final : public IMessageSink {
 public:
  std::deque<int> answers;
  std::vector<std::string> questions, warnings;
  void ShowWarning(std::string_view text) override { warnings.emplace_back(text); }
  void ShowInformation(std::string_view) override {}
  int AskConfirm(std::string_view text, int) override {
    questions.emplace_back(text);
    if (answers.empty()) return kResultCancel;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// Every dialog is cancelled.
class CancelAllDialogs final : public IModalRunner {
 public:
  int runs = 0;
  int RunModal(QDialog&) override {
    ++runs;
    return mrCancel;
  }
};

class MainCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    previousConfig_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
    HostServices services = CurrentHost();
    services.messages = &messages_;
    previousHost_ = InstallHost(services);
    profile_.undoMax = 8;
    profile_.AutoSizeAdjust = 0;
    TMainForm::TSetup setup;
    setup.title = "Kestrelpad test";
    setup.dialogs = &dialogs_;
    form_ = std::make_unique<TMainForm>(profile_, setup);
    form_->resize(900, 700);
    form_->show();
    Commands().hasPrinter = [] { return false; };
    Commands().clipboardHasImage = [] { return false; };
    ClearRepeatStateForTests();
  }
  void TearDown() override {
    form_.reset();
    InstallHost(previousHost_);
    qputenv("XDG_CONFIG_HOME", previousConfig_);
  }
  TMainCommands& Commands() { return form_->Commands(); }
  TDrawWindow* NewWindow(int32_t width = 40, int32_t height = 30) {
    TDrawWindow* window = TDrawWindow::CreateNew(*form_, profile_, width, height);
    EXPECT_NE(window, nullptr);
    return window;
  }

  QTemporaryDir dir_;
  QByteArray previousConfig_;
  PlatformHost host_;
  ScopedLanguage language_{TLanguage::Japanese};
  CommandMessages messages_;
  CancelAllDialogs dialogs_;
  HostServices previousHost_;
  CAppProfile profile_;
  std::unique_ptr<TMainForm> form_;
};

// What a refused command must leave as it was.
struct DocumentTrace {
  int32_t layers, masks, current, undoSteps, recordSteps;
  bool canUndo, modified;
  uint64_t canvas;
  std::string fileName;
  friend bool operator==(const DocumentTrace&, const DocumentTrace&) = default;
};
DocumentTrace TraceOf(TDrawWindow& window) {
  TPaper& paper = window.Paper();
  return {paper.LayerCount(),
          paper.MaskCount(),
          paper.CurrentLayerIndex(),
          paper.CanRedo(paper.CurrentLayerIndex()) ? 1 : 0,
          paper.EventManager().BackCount(),
          paper.CanUndo(paper.CurrentLayerIndex()),
          window.Modified(),
          test::ImageHash(paper.CanvasImage()),
          paper.FileName};
}

}  // namespace

TEST_F(MainCommandsTest, MenuBarShortcutsAndCaptions) {
  const QList<QAction*> menus = form_->menuBar()->actions();
  ASSERT_EQ(menus.size(), 9);
  EXPECT_EQ(menus[0]->text().toStdString(), Text(TextId::MenuFile));
  EXPECT_EQ(menus[8]->text().toStdString(), Text(TextId::MenuHelp));
  // Close: Ctrl+F4 on the action, Ctrl+W on its File item, both live.
  QAction* close = Commands().Action("ActFileClose");
  EXPECT_EQ(close->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F4));
  QAction* closeItem = form_->findChild<QAction*>("ActFileCloseItem");
  ASSERT_NE(closeItem, nullptr);
  EXPECT_EQ(closeItem->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
  EXPECT_TRUE(closeItem->text().endsWith("\tCtrl+W"));
  EXPECT_TRUE(form_->actions().contains(close));
  // The keypad's plus and minus, the panels' digits, the texts after a tab.
  EXPECT_EQ(Commands().Action("ActViewZoomI")->shortcut(),
            QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)));
  EXPECT_EQ(Commands().Action("ActViewZoomO")->text().toStdString(), "縮小表示(&M)\tCtrl+-");
  EXPECT_EQ(Commands().Action("actShowLayerWindow")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_8));
  EXPECT_EQ(Commands().Action("ActLyrNew")->text().toStdString(), "新規レイヤ(&N)...\tShift+Ctrl+N");
  EXPECT_EQ(Commands().Action("ActEditFill")->text().toStdString(), "塗りつぶし(&F)\tInsert");
  EXPECT_FALSE(Commands().Action("ActEventWait6")->isVisible());
  EXPECT_EQ(MenuShortCutText(0x4000 | 192), "Ctrl+" + QKeySequence(Qt::Key_QuoteLeft).toString(QKeySequence::NativeText).toStdString());
}

TEST_F(MainCommandsTest, RefusedCommandsLeaveTheDocumentAsItWas) {
  using TSetState = void (*)(TDrawWindow&);
  const struct {
    const char* state;
    TSetState set;
  } states[] = {
      {"playing", [](TDrawWindow& w) { w.SetPlaying(true, true, false); }},
      {"paper lock", [](TDrawWindow& w) { w.SetPaperLock(2); }},
      {"paper lock 1", [](TDrawWindow& w) { w.SetPaperLock(1); }},
      {"keyboard move", [](TDrawWindow& w) { w.SetInputFlags(kInputKeyboardMove); }},
  };
  for (const auto& s : states) {
    TDrawWindow* window = NewWindow();
    ASSERT_NE(window, nullptr);
    // Something to undo and a selection, so that most commands would act.
    ASSERT_TRUE(Commands().Execute("ActLyrDup"));
    ASSERT_TRUE(Commands().Execute("ActSelAll"));
    s.set(*window);
    const DocumentTrace before = TraceOf(*window);
    const TCommandState state = Commands().Snapshot();
    int refused = 0;
    for (const TCommandEntry& cmdEntry : CommandTable()) {
      if (UpdateCommand(cmdEntry, state).enabled) continue;
      ++refused;
      EXPECT_FALSE(Commands().Execute(cmdEntry.name)) << s.state << ": " << cmdEntry.name;
      EXPECT_EQ(TraceOf(*window), before) << s.state << ": " << cmdEntry.name;
    }
    EXPECT_GT(refused, 20) << s.state;
    EXPECT_EQ(dialogs_.runs, 0) << s.state;
    // The one-click new layer of the panel's button follows the new-layer
    // test: refused while the window plays or the lock byte is 1.
    if (!UpdateCommand(*FindCommand("ActLyrNew"), state).enabled) {
      EXPECT_FALSE(Commands().Execute("actLyrNewStd")) << s.state;
      EXPECT_EQ(window->Paper().LayerCount(), before.layers) << s.state;
    }
    window->SetPlaying(false, false, false);
    window->SetPaperLock(0);
    window->SetInputFlags(0);
    window->SetModified(false);
    delete window->SubWindow();
  }
}

TEST_F(MainCommandsTest, DuplicateLayerUnderThePaperLockDoesNothing) {
  TDrawWindow* window = NewWindow();
  window->SetPaperLock(2);
  Commands().UpdateAll();
  EXPECT_TRUE(Commands().Action("ActLyrDup")->isEnabled());
  EXPECT_TRUE(Commands().Execute("ActLyrDup"));
  EXPECT_EQ(window->Paper().LayerCount(), 1);
}

TEST_F(MainCommandsTest, EachFamilyActsAndUndoesBackToTheStart) {
  TDrawWindow* window = NewWindow();
  TPaper& paper = window->Paper();
  const struct {
    const char* command;
    int32_t layerDelta;
    int32_t maskDelta;
  } rows[] = {
      {"actLyrNewStd", 1, 0}, {"ActLyrDup", 1, 0},     {"ActImgFlipH", 0, 0},  {"ActLyrFillA", 0, 0},
      {"ActSelAll", 0, 0},    {"ActMaskNew", 0, 1},   {"actLyrFlipLR", 0, 0}, {"ActViewNoLyr", 0, 0},
  };
  for (const auto& row : rows) {
    const DocumentTrace start = TraceOf(*window);
    ASSERT_TRUE(Commands().Execute(row.command)) << row.command;
    EXPECT_EQ(paper.LayerCount(), start.layers + row.layerDelta) << row.command;
    EXPECT_EQ(paper.MaskCount(), start.masks + row.maskDelta) << row.command;
    EXPECT_GT(paper.EventManager().BackCount(), start.recordSteps) << row.command;
    ASSERT_TRUE(Commands().Execute("ActEditUndo")) << row.command;
    EXPECT_EQ(paper.LayerCount(), start.layers) << row.command;
    EXPECT_EQ(paper.MaskCount(), start.masks) << row.command;
    EXPECT_EQ(test::ImageHash(paper.CanvasImage()), start.canvas) << row.command;
  }
}

TEST_F(MainCommandsTest, LayerCopiedAndPastedAsALayer) {
  TDrawWindow* window = NewWindow();
  TPaper& paper = window->Paper();
  ASSERT_TRUE(Commands().Execute("ActLyrFillA"));
  ASSERT_TRUE(Commands().Execute("ActEditCopyLayer"));
  Commands().clipboardHasImage = [this] { return ClipboardHasImage(WindowHandleOf(form_.get())); };
  ASSERT_TRUE(Commands().Execute("ActEditPasteNew"));
  ASSERT_EQ(paper.LayerCount(), 2);
  EXPECT_EQ(paper.LayerAt(1)->Name, paper.LayerAt(0)->Name);
  ASSERT_TRUE(Commands().Execute("ActEditUndo"));
  EXPECT_EQ(paper.LayerCount(), 1);
}

TEST_F(MainCommandsTest, FilterRepeatFollowsTheLastFilter) {
  TDrawWindow* window = NewWindow();
  Commands().UpdateAll();
  QAction* repeat = Commands().Action("ActFilterRepeat");
  EXPECT_FALSE(repeat->isEnabled());
  EXPECT_EQ(repeat->text().toStdString(), "フィルタの再実行(&L)\tCtrl+F");
  ASSERT_TRUE(Commands().Execute("actFilterMono"));
  Commands().UpdateAll();
  EXPECT_FALSE(repeat->isEnabled()) << "grayscale is never repeated";
  ASSERT_TRUE(Commands().Execute("actFilterBlur"));
  Commands().UpdateAll();
  EXPECT_TRUE(repeat->isEnabled());
  EXPECT_EQ(repeat->text().toStdString(), "ぼかし(&L)\tCtrl+F");
  const int32_t steps = window->Paper().EventManager().BackCount();
  EXPECT_TRUE(Commands().Execute("ActFilterRepeat"));
  EXPECT_EQ(window->Paper().EventManager().BackCount(), steps + 1);
  // Every filter command is off during playback, paused or not.
  for (bool paused : {false, true}) {
    window->SetPlaying(true, true, paused);
    Commands().UpdateAll();
    for (const TFilterEntry& entry : FilterTable())
      EXPECT_FALSE(Commands().Action(entry.Action)->isEnabled()) << entry.Action << paused;
    EXPECT_FALSE(Commands().Action("ActFilterRepeat")->isEnabled());
  }
  window->SetPlaying(false, false, false);
}

TEST_F(MainCommandsTest, ResolutionAloneIsUnrecordedButMarksTheWindowModified) {
  TDrawWindow* window = NewWindow(40, 30);
  window->SetModified(false);
  const DocumentTrace start = TraceOf(*window);
  ASSERT_TRUE(ApplyResolutionChange(*window, {40, 30, 350}));
  EXPECT_EQ(window->Paper().Resolution, 350);
  EXPECT_TRUE(window->Modified());
  EXPECT_EQ(window->Paper().EventManager().BackCount(), start.recordSteps);
  EXPECT_FALSE(window->Paper().CanUndo(0));
  EXPECT_EQ(test::ImageHash(window->Paper().CanvasImage()), start.canvas);
  // A new size resamples, recorded.
  ASSERT_TRUE(ApplyResolutionChange(*window, {20, 15, 350}));
  EXPECT_EQ(window->Paper().CanvasWidth(), 20);
  EXPECT_EQ(window->Paper().EventManager().BackCount(), start.recordSteps + 1);
}

TEST_F(MainCommandsTest, StatusBarPopups) {
  TDrawWindow* window = NewWindow();
  auto checkedCaptions = [](TPopupMenuModel menu) {
    std::vector<std::string> on;
    for (const TMenuEntry& entry : menu.Entries())
      if (entry.Checked) on.push_back(entry.Caption);
    return on;
  };
  window->Paper().Zoom = {1, 3};
  EXPECT_EQ(checkedCaptions(Commands().PanelPopup(0)), std::vector<std::string>{"33.33%"});
  window->Paper().SetViewAngleDegrees(45);
  EXPECT_TRUE(checkedCaptions(Commands().PanelPopup(1)).empty());
  window->Paper().SetViewAngleDegrees(0);
  EXPECT_EQ(checkedCaptions(Commands().PanelPopup(1)), std::vector<std::string>{"0°"});
  // The zoom chosen from the popup.
  TPopupMenuModel zoom = Commands().PanelPopup(0);
  ASSERT_TRUE(zoom.Choose(10));  // 200%
  EXPECT_FLOAT_EQ(window->Paper().ZoomRatio(), 2.0f);
  // The size panel's choice redraws panel 2.
  TPopupMenuModel size = Commands().PanelPopup(2);
  ASSERT_TRUE(size.Choose(3));
  EXPECT_EQ(form_->StatusSizeMode(), 3);
  EXPECT_NE(form_->StatusPanels().PanelText(2).toStdString().find(Text(TextId::StatusMemoryUndo)), std::string::npos);
  // Without a tablet the tablet popups' entries are off and clicks change nothing.
  for (int32_t panel : {5, 6}) {
    TPopupMenuModel tablet = Commands().PanelPopup(panel);
    ASSERT_EQ(tablet.Entries().size(), 2u);
    for (const TMenuEntry& entry : tablet.Entries()) EXPECT_FALSE(entry.Enabled);
    EXPECT_FALSE(tablet.Choose(1));
  }
  EXPECT_EQ(profile_.tabletType, 0);
  EXPECT_FALSE(profile_.DrawToolMode);
}

TEST_F(MainCommandsTest, WindowArrangementAndHelp) {
  NewWindow();
  Commands().UpdateAll();
  EXPECT_FALSE(Commands().Action("actWindowCascade")->isEnabled());
  EXPECT_FALSE(Commands().Action("actWindowTileVertical")->isEnabled());
  EXPECT_TRUE(Commands().Action("actWindowMinimizeAll")->isEnabled());
  NewWindow();
  NewWindow();
  Commands().UpdateAll();
  ASSERT_TRUE(Commands().Action("actWindowTileVertical")->isEnabled());
  Commands().Action("actWindowTileVertical")->trigger();
  const QList<QMdiSubWindow*> subs = form_->Area().subWindowList();
  const int width = form_->Area().viewport()->width();
  for (int i = 0; i < subs.size(); ++i) {
    EXPECT_EQ(subs[i]->geometry().left(), width * i / 3) << i;
    EXPECT_EQ(subs[i]->geometry().width(), width * (i + 1) / 3 - width * i / 3) << i;
    EXPECT_EQ(subs[i]->geometry().top(), 0);
  }
  // Help with its file missing warns with the path; with the file the shell opens it.
  std::vector<std::string> opened;
  Commands().shellOpen = [&opened](std::string_view path) {
    opened.emplace_back(path);
    return true;
  };
  const std::string help = dir_.filePath("help/index.html").toStdString();
  Commands().helpFilePath = [help] { return help; };
  EXPECT_TRUE(Commands().Execute("actOpenHtmlHelp"));
  ASSERT_EQ(messages_.warnings.size(), 1u);
  EXPECT_NE(messages_.warnings[0].find(help), std::string::npos);
  EXPECT_TRUE(opened.empty());
  // The wait entries past the fifth do nothing.
  profile_.eventWait = 3;
  EXPECT_TRUE(Commands().Execute("ActEventWait7"));
  EXPECT_EQ(profile_.eventWait, 3);
  EXPECT_TRUE(Commands().Execute("ActEventWait3"));
  EXPECT_EQ(profile_.eventWait, 8);
}

}  // namespace kp
