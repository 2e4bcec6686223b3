// The main window's commands on Qt's offscreen platform: the menu bar and
// its shortcuts, commands refused in states that disable them, one effect
// per command family undone back to the start, the filter repeat, the
// status-bar popups and the window arrangement.
#include "app/draw_window.h"
#include "app/main_commands.h"
#include "app/main_form.h"
#include "app/status_panels.h"
#include "dialogs/color_mask_dialog.h"
#include "dialogs/filter_ui_dialogs.h"
#include "dialogs/layer_dialogs.h"
#include "dialogs/preferences_dialog.h"
#include "dialogs/size_dialogs.h"
#include "document/command_context.h"
#include "document/commands/selection.h"
#include "document/document_history.h"
#include "document/layer.h"
#include "document/mask.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "events/event_mngr.h"
#include "files/clipboard.h"
#include "filters/filter_commands.h"
#include "filters/filter_ui.h"
#include "model/draw_window_model.h"
#include "model/main_frame.h"
#include "model/size_dialogs.h"
#include "platform/desktop.h"
#include "raster/app_profile.h"
#include "raster/host.h"
#include "raster/language.h"
#include "raster/texts.h"
#include "raster/ttc.h"
#include "testing/raster/fake_host.h"
#include "testing/raster/image_hash.h"
#include "testing/widgets/config_home.h"
#include "widgets/base_form.h"
#include "widgets/num_edit.h"
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <set>

namespace kp {
namespace {

// Every dialog is cancelled unless a script acts on it as a person would
// (the dialog shown, its fields typed into, then OK or Cancel).
class ScriptedDialogs final : public IModalRunner {
 public:
  int runs = 0;
  std::function<void(QDialog&)> act;
  int RunModal(QDialog& dialog) override {
    ++runs;
    if (!act) return mrCancel;
    dialog.setModal(true);
    dialog.show();
    act(dialog);
    const int result = dialog.isVisible() ? 0 : dialog.result();
    dialog.hide();
    return result;
  }
};

// The modifier keys a test holds.
class TestKeys final : public IKeyState {
 public:
  int32_t modifiers = 0;
  int32_t ModifierState() override { return modifiers; }
  bool IsKeyDown(int) override { return false; }
};

void TypeIntoField(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, text);
}
void ClickOk(QDialog& dialog) { QTest::mouseClick(dynamic_cast<TDialogBaseForm&>(dialog).ButtonOK(), Qt::LeftButton); }

class MainCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    HostServices services = CurrentHost();
    services.messages = &messages_;
    services.keys = &keys_;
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
  }
  TMainCommands& Commands() { return form_->Commands(); }
  TDrawWindow* NewWindow(int32_t width = 40, int32_t height = 30) {
    TDrawWindow* window = TDrawWindow::CreateNew(*form_, profile_, width, height);
    EXPECT_NE(window, nullptr);
    return window;
  }

  testing::ScopedConfigHome dir_;
  PlatformHost host_;
  ScopedLanguage language_{TLanguage::Japanese};
  fakes::ScriptedMessages messages_;
  TestKeys keys_;
  ScriptedDialogs dialogs_;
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
  return {TPaperState::Of(paper).LayerCount(),
          TPaperState::Of(paper).MaskCount(),
          TPaperState::Of(paper).CurrentLayerIndex(),
          IDocumentHistory::Of(paper).CanRedo(TPaperState::Of(paper).CurrentLayerIndex()) ? 1 : 0,
          TPaperState::Of(paper).EventManager().BackCount(),
          IDocumentHistory::Of(paper).CanUndo(TPaperState::Of(paper).CurrentLayerIndex()),
          window.State().Modified(),
          test::ImageHash(TPaperState::Of(paper).CanvasImage()),
          TPaperState::Of(paper).FileName};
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
  // A panel is checked while its view is shown, as the tool window tells.
  Commands().dockViewState = [](int32_t view) -> uint8_t { return view == 8 ? 0 : 2; };
  Commands().UpdateAll();
  EXPECT_TRUE(Commands().Action("actShowLayerWindow")->isChecked());
  EXPECT_FALSE(Commands().Action("actShowSelectWindow")->isChecked());
  std::vector<std::pair<int32_t, bool>> shown;
  Commands().showDockView = [&shown](int32_t view, bool rollUp) { shown.emplace_back(view, rollUp); };
  EXPECT_TRUE(Commands().Execute("actShowLayerWindow"));
  EXPECT_TRUE(Commands().Execute("actShowSelectWindow"));
  EXPECT_EQ(shown, (std::vector<std::pair<int32_t, bool>>{{8, true}, {9, false}}));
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
    bool plain;  // one layer, one mask, no selection, nothing to undo
    int minRefused;
  } states[] = {
      {"playing", [](TDrawWindow& w) { w.State().SetPlaying(true, true, false); }, false, 20},
      {"paused", [](TDrawWindow& w) { w.State().SetPlaying(true, true, true); }, false, 20},
      {"paper lock", [](TDrawWindow& w) { w.State().SetPaperLock(2); }, false, 20},
      {"paper lock 1", [](TDrawWindow& w) { w.State().SetPaperLock(1); }, false, 20},
      {"keyboard move", [](TDrawWindow& w) { w.SetInputFlags(kInputKeyboardMove); }, false, 20},
      {"protected record", [](TDrawWindow& w) { TPaperState::Of(w.Paper()).Protected = 1; }, false,
       5},
      {"never saved, one layer, one mask, no selection", [](TDrawWindow&) {}, true, 20},
  };
  // Without a window nothing refused makes one or opens a dialog.
  {
    const TCommandState state = Commands().Snapshot();
    for (const TCommandEntry& cmdEntry : CommandTable())
      if (!UpdateCommand(cmdEntry, state).enabled) EXPECT_FALSE(Commands().Execute(cmdEntry.name)) << cmdEntry.name;
    EXPECT_EQ(form_->Area().subWindowList().size(), 0);
    EXPECT_EQ(dialogs_.runs, 0);
  }
  for (const auto& s : states) {
    TDrawWindow* window = NewWindow();
    ASSERT_NE(window, nullptr);
    // Something to undo and a selection, so that most commands would act.
    if (!s.plain) {
      ASSERT_TRUE(Commands().Execute("ActLyrDup"));
      ASSERT_TRUE(Commands().Execute("ActSelAll"));
    }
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
    EXPECT_GT(refused, s.minRefused) << s.state;
    EXPECT_EQ(dialogs_.runs, 0) << s.state;
    // The one-click new layer of the panel's button follows the new-layer
    // test: refused while the window plays or the lock byte is 1.
    if (!UpdateCommand(*FindCommand("ActLyrNew"), state).enabled) {
      EXPECT_FALSE(Commands().Execute("actLyrNewStd")) << s.state;
      EXPECT_EQ(TPaperState::Of(window->Paper()).LayerCount(), before.layers) << s.state;
    }
    window->State().SetPlaying(false, false, false);
    window->State().SetPaperLock(0);
    window->SetInputFlags(0);
    TPaperState::Of(window->Paper()).Protected = 0;
    window->SetModified(false);
    delete window->SubWindow();
  }
}

TEST_F(MainCommandsTest, DuplicateLayerUnderThePaperLockDoesNothing) {
  TDrawWindow* window = NewWindow();
  window->State().SetPaperLock(2);
  Commands().UpdateAll();
  EXPECT_TRUE(Commands().Action("ActLyrDup")->isEnabled());
  EXPECT_TRUE(Commands().Execute("ActLyrDup"));
  EXPECT_EQ(TPaperState::Of(window->Paper()).LayerCount(), 1);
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
      {"ActEditDens2A", 0, 0},
  };
  for (const auto& row : rows) {
    const DocumentTrace start = TraceOf(*window);
    ASSERT_TRUE(Commands().Execute(row.command)) << row.command;
    EXPECT_EQ(TPaperState::Of(paper).LayerCount(), start.layers + row.layerDelta) << row.command;
    EXPECT_EQ(TPaperState::Of(paper).MaskCount(), start.masks + row.maskDelta) << row.command;
    EXPECT_GT(TPaperState::Of(paper).EventManager().BackCount(), start.recordSteps) << row.command;
    ASSERT_TRUE(Commands().Execute("ActEditUndo")) << row.command;
    EXPECT_EQ(TPaperState::Of(paper).LayerCount(), start.layers) << row.command;
    EXPECT_EQ(TPaperState::Of(paper).MaskCount(), start.masks) << row.command;
    EXPECT_EQ(test::ImageHash(TPaperState::Of(paper).CanvasImage()), start.canvas) << row.command;
  }
}

TEST_F(MainCommandsTest, LayerCopiedAndPastedAsALayer) {
  TDrawWindow* window = NewWindow();
  TPaper& paper = window->Paper();
  ASSERT_TRUE(Commands().Execute("ActLyrFillA"));
  ASSERT_TRUE(Commands().Execute("ActEditCopyLayer"));
  Commands().clipboardHasImage = [this] { return ClipboardHasImage(WindowHandleOf(form_.get())); };
  ASSERT_TRUE(Commands().Execute("ActEditPasteNew"));
  ASSERT_EQ(TPaperState::Of(paper).LayerCount(), 2);
  EXPECT_EQ(TPaperState::Of(paper).LayerAt(1)->Name, TPaperState::Of(paper).LayerAt(0)->Name);
  ASSERT_TRUE(Commands().Execute("ActEditUndo"));
  EXPECT_EQ(TPaperState::Of(paper).LayerCount(), 1);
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
  const int32_t steps = TPaperState::Of(window->Paper()).EventManager().BackCount();
  EXPECT_TRUE(Commands().Execute("ActFilterRepeat"));
  EXPECT_EQ(TPaperState::Of(window->Paper()).EventManager().BackCount(), steps + 1);
  // Every filter command is off during playback, paused or not.
  for (bool paused : {false, true}) {
    window->State().SetPlaying(true, true, paused);
    Commands().UpdateAll();
    for (const TFilterEntry& entry : FilterTable())
      EXPECT_FALSE(Commands().Action(entry.Action)->isEnabled()) << entry.Action << paused;
    EXPECT_FALSE(Commands().Action("ActFilterRepeat")->isEnabled());
  }
  window->State().SetPlaying(false, false, false);
}

TEST_F(MainCommandsTest, ResolutionAloneIsUnrecordedButMarksTheWindowModified) {
  TDrawWindow* window = NewWindow(40, 30);
  window->SetModified(false);
  const DocumentTrace start = TraceOf(*window);
  ASSERT_TRUE(ApplyResolutionChange(*window, {40, 30, 350}));
  EXPECT_EQ(TPaperState::Of(window->Paper()).Resolution, 350);
  EXPECT_TRUE(window->State().Modified());
  EXPECT_EQ(TPaperState::Of(window->Paper()).EventManager().BackCount(), start.recordSteps);
  EXPECT_FALSE(IDocumentHistory::Of(window->Paper()).CanUndo(0));
  EXPECT_EQ(test::ImageHash(TPaperState::Of(window->Paper()).CanvasImage()), start.canvas);
  // A new size resamples, recorded.
  ASSERT_TRUE(ApplyResolutionChange(*window, {20, 15, 350}));
  EXPECT_EQ(TPaperState::Of(window->Paper()).CanvasWidth(), 20);
  EXPECT_EQ(TPaperState::Of(window->Paper()).EventManager().BackCount(), start.recordSteps + 1);
}

TEST_F(MainCommandsTest, StatusBarPopups) {
  TDrawWindow* window = NewWindow();
  auto checkedCaptions = [](TPopupMenuModel menu) {
    std::vector<std::string> on;
    for (const TMenuEntry& entry : menu.Entries())
      if (entry.Checked) on.push_back(entry.Caption);
    return on;
  };
  window->Viewport().PaperView().Zoom = {1, 3};
  EXPECT_EQ(checkedCaptions(Commands().PanelPopup(0)), std::vector<std::string>{"33.33%"});
  window->Viewport().PaperView().SetViewAngleDegrees(45);
  EXPECT_TRUE(checkedCaptions(Commands().PanelPopup(1)).empty());
  window->Viewport().PaperView().SetViewAngleDegrees(0);
  EXPECT_EQ(checkedCaptions(Commands().PanelPopup(1)), std::vector<std::string>{"0°"});
  // The zoom chosen from the popup.
  TPopupMenuModel zoom = Commands().PanelPopup(0);
  ASSERT_TRUE(zoom.Choose(10));  // 200%
  EXPECT_FLOAT_EQ(window->Viewport().PaperView().ZoomRatio(), 2.0f);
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

// A click on a status-bar panel runs its popup through the kit's menu
// runner, and the choice reaches the document: the rotation panel's "90°".
TEST_F(MainCommandsTest, StatusBarClickRunsThePanelsPopup) {
  TDrawWindow* window = NewWindow();
  class ChoosingRunner final : public IMenuRunner {
   public:
    int32_t choice = -1;
    std::vector<std::string> captions;
    int32_t Run(TPopupMenuModel& menu, TPoint, const TRectLTRB&) override {
      for (const TMenuEntry& entry : menu.Entries()) captions.push_back(entry.Caption);
      return choice;
    }
  } runner;
  runner.choice = 1;
  IMenuRunner* previous = InstallMenuRunner(&runner);
  TStatusPanels& panels = form_->StatusPanels();
  QTest::mouseClick(&panels, Qt::LeftButton, {}, panels.PanelRect(1).center());
  InstallMenuRunner(previous);
  EXPECT_EQ(runner.captions, (std::vector<std::string>{"0°", "90°", "180°", "270°"}));
  EXPECT_FLOAT_EQ(window->Viewport().PaperView().AngleDegrees, -90.0f);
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

// Every command of the table runs a handler, except those empty on purpose
// and those another part of the program binds.
TEST_F(MainCommandsTest, EveryCommandHasAHandlerButTheEmptyOnes) {
  const std::set<std::string> emptyOnPurpose{
      "ActImgDPI", "actLangJapanese", "actLangEnglish", "actShowPatWindow", "actShowRgbWindow",
      "actShowHsvWindow", "actShowPenWindow", "actShowToneWindow", "actShowGradWindow", "actShowPenMethodWin",
      "actShowPenShapeWin", "actShowPenShpList", "actFilterLevel", "actFilterGamma", "actFilterContrast",
      "actFilterHLS", "actFilterPoster", "actFilterSharp", "actFilterSharpStrong", "actFilterSharpCustom",
      "actFilterNoize", "actFilterMosaic", "actFilterBlurMove", "actFilterEmboss"};
  // Printing and the scanner come with their own parts.
  const std::set<std::string> boundElsewhere{"ActFilePrint", "ActFilePrintPreview", "ActFileNewFromTwain32"};
  for (const TCommandEntry& cmdEntry : CommandTable()) {
    if (emptyOnPurpose.count(cmdEntry.name)) {
      EXPECT_FALSE(Commands().HasHandler(cmdEntry.name)) << cmdEntry.name;
      // Run anyway, they change nothing.
      Commands().Execute(cmdEntry.name);
    } else if (!boundElsewhere.count(cmdEntry.name)) {
      EXPECT_TRUE(Commands().HasHandler(cmdEntry.name)) << cmdEntry.name;
    }
  }
  EXPECT_EQ(form_->Area().subWindowList().size(), 0);
  EXPECT_EQ(dialogs_.runs, 0);
}

// The layer and mask options: OK applies what changed, each change recorded
// on its own; a value left as it was (or typed again) records nothing.
TEST_F(MainCommandsTest, OptionsApplyOnlyWhatChanged) {
  using TEdit = void (*)(LayerOptionForm&);
  const struct {
    const char* what;
    const char* command;
    TEdit edit;
    int32_t records;
  } cases[] = {
      {"layer left as it was", "ActLyrOpt", [](LayerOptionForm&) {}, 0},
      {"layer name typed again", "ActLyrOpt",
       [](LayerOptionForm& f) {
         const QString name = f.EdtLayerName->text();
         f.EdtLayerName->clear();
         f.EdtLayerName->insert(name);
       },
       0},
      {"layer renamed", "ActLyrOpt", [](LayerOptionForm& f) { TypeIntoField(f.EdtLayerName, "ink"); }, 1},
      {"layer moved", "ActLyrOpt", [](LayerOptionForm& f) { TypeIntoField(f.EdtX, "5"); }, 1},
      {"layer opacity and mode", "ActLyrOpt",
       [](LayerOptionForm& f) {
         TypeIntoField(f.EdtOpaque, "50");
         f.CmbDrawMode->setCurrentIndex(6);
       },
       2},
      {"mask left as it was", "ActMaskOption", [](LayerOptionForm&) {}, 0},
      {"mask renamed", "ActMaskOption", [](LayerOptionForm& f) { TypeIntoField(f.EdtLayerName, "edge"); }, 1},
      {"mask moved", "ActMaskOption", [](LayerOptionForm& f) { TypeIntoField(f.EdtY, "-3"); }, 1},
  };
  for (const auto& c : cases) {
    TDrawWindow* window = NewWindow();
    TPaper& paper = window->Paper();
    // A mask with content, so that it can move.
    ASSERT_TRUE(Commands().Execute("ActSelAll"));
    const DocumentTrace start = TraceOf(*window);
    const std::string layerName = TPaperState::Of(paper).CurrentLayer()->Name,
                      maskName = TPaperState::Of(paper).CurrentMask()->Name;
    dialogs_.act = [&c](QDialog& d) {
      auto& form = dynamic_cast<LayerOptionForm&>(d);
      c.edit(form);
      ClickOk(d);
    };
    ASSERT_TRUE(Commands().Execute(c.command)) << c.what;
    dialogs_.act = nullptr;
    EXPECT_EQ(TPaperState::Of(paper).EventManager().BackCount(), start.recordSteps + c.records)
        << c.what;
    if (std::string_view(c.what) == "layer renamed")
      EXPECT_EQ(TPaperState::Of(paper).CurrentLayer()->Name, "ink");
    if (std::string_view(c.what) == "layer moved")
      EXPECT_EQ(TPaperState::Of(paper).CurrentLayer()->WindowX, 5);
    if (std::string_view(c.what) == "layer opacity and mode")
      EXPECT_EQ(TPaperState::Of(paper).CurrentLayer()->Density, 128);
    if (std::string_view(c.what) == "mask renamed")
      EXPECT_EQ(TPaperState::Of(paper).CurrentMask()->Name, "edge");
    if (std::string_view(c.what) == "mask moved")
      EXPECT_EQ(TPaperState::Of(paper).CurrentMask()->OffsetY, -3);
    for (int32_t i = 0; i < c.records; ++i) ASSERT_TRUE(Commands().Execute("ActEditUndo")) << c.what;
    EXPECT_EQ(TraceOf(*window).canvas, start.canvas) << c.what;
    EXPECT_EQ(TPaperState::Of(paper).CurrentLayer()->Name, layerName) << c.what;
    EXPECT_EQ(TPaperState::Of(paper).CurrentMask()->Name, maskName) << c.what;
    EXPECT_EQ(TPaperState::Of(paper).CurrentLayer()->WindowX, 0) << c.what;
    EXPECT_EQ(TPaperState::Of(paper).CurrentMask()->OffsetY, 0) << c.what;
    window->SetModified(false);
    delete window->SubWindow();
  }
}

// The preferences run for the active window: OK stores the settings, then,
// whatever the answer, the tool window reloads its cursors, the window takes
// the grid again and the popup fields their slider direction.
TEST_F(MainCommandsTest, PreferencesThenCursorsGridAndSliderDirection) {
  TDrawWindow* window = NewWindow();
  int reloads = 0;
  std::vector<bool> directions;
  Commands().reloadToolCursors = [&reloads] { ++reloads; };
  Commands().applySliderOrientation = [&directions](bool vertical) { directions.push_back(vertical); };
  profile_.UseVertSlider = false;
  profile_.gridW = 32;
  dialogs_.act = [](QDialog& d) {
    auto& form = dynamic_cast<TFormPreference&>(d);
    form.ChkVerticalPopup->setChecked(true);
    // The grid is on the second page.
    const QRect row = form.LstPage->visualItemRect(form.LstPage->item(1));
    QTest::mouseClick(form.LstPage->viewport(), Qt::LeftButton, {}, row.center());
    TypeIntoField(form.EdtGridX, "40");
    ClickOk(d);
  };
  ASSERT_TRUE(Commands().Execute("ActEditOpt"));
  EXPECT_TRUE(profile_.UseVertSlider);
  EXPECT_EQ(profile_.gridW, 40);
  EXPECT_EQ(TPaperState::Of(window->Paper()).GridWidth, 40);
  dialogs_.act = nullptr;  // Cancel: nothing stored, the rest runs all the same
  ASSERT_TRUE(Commands().ShowPreferences());
  EXPECT_TRUE(profile_.UseVertSlider);
  EXPECT_EQ(reloads, 2);
  EXPECT_EQ(directions, (std::vector<bool>{true, true}));
  // Without a document window it runs too.
  delete window->SubWindow();
  EXPECT_TRUE(Commands().Execute("ActEditOpt"));
  EXPECT_EQ(reloads, 3);
}

// The main window's forwarding commands.
TEST_F(MainCommandsTest, ForwardingCommands) {
  // Help: the file of the data folder through the shell; missing, a warning
  // with its whole path.
  std::vector<std::string> opened, pages;
  Commands().shellOpen = [&opened](std::string_view path) {
    opened.emplace_back(path);
    return true;
  };
  Commands().navigateUrl = [&pages](std::string_view url) {
    pages.emplace_back(url);
    return true;
  };
  const std::string help = dir_.filePath("help/ja/index.html").toStdString();
  Commands().helpFilePath = [help] { return help; };
  EXPECT_FALSE(Commands().ShowHelp());
  ASSERT_EQ(messages_.warnings.size(), 1u);
  EXPECT_EQ(messages_.warnings[0], FormatText(TextId::HelpOpenFailedWarning, {help}));
  ASSERT_TRUE(QDir(dir_.path()).mkpath("help/ja"));
  QFile file(QString::fromStdString(help));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  EXPECT_TRUE(Commands().Execute("actOpenHtmlHelp"));
  EXPECT_EQ(opened, std::vector<std::string>{help});
  EXPECT_EQ(messages_.warnings.size(), 1u);
  // The two web pages: greyed while the settings give no address (there
  // is none by default), then each its own.
  MemorySettings settings;
  HostServices services = CurrentHost();
  services.settings = &settings;
  const HostServices outer = InstallHost(services);
  Commands().UpdateAll();
  for (const char* name : {"actWebHomePage", "ActEventUpload"}) {
    EXPECT_FALSE(Commands().Action(name)->isEnabled()) << name;
    EXPECT_FALSE(Commands().Execute(name)) << name;
  }
  EXPECT_FALSE(Commands().OpenHomePage());
  EXPECT_FALSE(Commands().OpenUploadPage());
  EXPECT_TRUE(pages.empty());
  settings.WriteString("web", "homePageUrl", "https://home.test/");
  settings.WriteString("web", "uploadPageUrl", "https://home.test/upload");
  Commands().UpdateAll();
  for (const char* name : {"actWebHomePage", "ActEventUpload"})
    EXPECT_TRUE(Commands().Action(name)->isEnabled()) << name;
  EXPECT_TRUE(Commands().OpenHomePage());
  EXPECT_TRUE(Commands().Execute("ActEventUpload"));
  EXPECT_EQ(pages, (std::vector<std::string>{"https://home.test/", "https://home.test/upload"}));
  InstallHost(outer);
  // The program's own help file for each language.
  EXPECT_EQ(HelpFileIn("/opt/kp", false), "/opt/kp/help/ja/index.html");
  EXPECT_EQ(HelpFileIn("/opt/kp/", true), "/opt/kp/help/zh_CN/index.html");

  TDrawWindow* window = NewWindow(40, 30);
  TPaper& paper = window->Paper();
  const DocumentTrace start = TraceOf(*window);
  // An image size confirmed unchanged records nothing; a new size one step.
  dialogs_.act = [](QDialog& d) { ClickOk(d); };
  EXPECT_FALSE(Commands().ChangeImageSize());
  EXPECT_EQ(TraceOf(*window), start);
  dialogs_.act = [](QDialog& d) {
    auto& form = dynamic_cast<ImageSizeForm&>(d);
    TypeIntoField(form.EdtPixelW, "50");
    ClickOk(d);
  };
  EXPECT_TRUE(Commands().ChangeImageSize());
  EXPECT_EQ(TPaperState::Of(paper).CanvasWidth(), 50);
  EXPECT_EQ(TPaperState::Of(paper).EventManager().BackCount(), start.recordSteps + 1);
  // Undone and redone, the canvas size follows.
  ASSERT_TRUE(Commands().Execute("ActEditUndo"));
  EXPECT_EQ(TPaperState::Of(paper).CanvasWidth(), 40);
  ASSERT_TRUE(Commands().Execute("ActEditRedo"));
  EXPECT_EQ(TPaperState::Of(paper).CanvasWidth(), 50);
  EXPECT_EQ(TPaperState::Of(paper).EventManager().BackCount(), start.recordSteps + 1);
  // A resolution alone: unrecorded, the window marked modified.
  window->SetModified(false);
  // The size stays in pixels: only the resolution changes.
  dialogs_.act = [](QDialog& d) {
    auto& form = dynamic_cast<ResolutionForm&>(d);
    TypeIntoField(form.EdtResolution, "300");
    ClickOk(d);
  };
  EXPECT_TRUE(Commands().Execute("ActImgReso"));
  EXPECT_EQ(TPaperState::Of(paper).Resolution, 300);
  EXPECT_EQ(TPaperState::Of(paper).CanvasWidth(), 50);
  EXPECT_TRUE(window->State().Modified());
  EXPECT_EQ(TPaperState::Of(paper).EventManager().BackCount(), start.recordSteps + 1);
  dialogs_.act = nullptr;
  // The canvas colour: recorded while the document may be edited, refused
  // while it plays.
  window->State().SetPlaying(true, true, false);
  EXPECT_FALSE(Commands().SetCanvasColor(0xFF336699));
  EXPECT_FALSE(Commands().ChangeImageSize());
  EXPECT_FALSE(Commands().ChangeResolution());
  window->State().SetPlaying(false, false, false);
  EXPECT_EQ(dialogs_.runs, 3);
  ASSERT_TRUE(Commands().SetCanvasColor(0xFF336699));
  EXPECT_EQ(TPaperState::Of(paper).BackgroundColor() & 0xFFFFFF, 0x336699u);
  EXPECT_EQ(TPaperState::Of(paper).EventManager().BackCount(), start.recordSteps + 2);
}

// The keys of the document window that run the main window's commands:
// Ctrl+Alt+F repeats the last filter, Shift+Ctrl+Alt+N adds a layer in one
// click, each only while its command may run.
TEST_F(MainCommandsTest, DocumentKeysRunTheCommandsTheyName) {
  TDrawWindow* window = NewWindow();
  TPaper& paper = window->Paper();
  ASSERT_TRUE(Commands().Execute("actFilterBlur"));
  const struct {
    const char* what;
    int key;
    int32_t modifiers;
    bool playing;
    bool handled;
    int32_t layers, records;
  } cases[] = {
      {"one-click layer", 'N', kModShift | kModCtrl | kModAlt, false, true, 1, 1},
      {"one-click layer while playing", 'N', kModShift | kModCtrl | kModAlt, true, true, 0, 0},
      {"N without Alt", 'N', kModShift | kModCtrl, false, false, 0, 0},
      {"filter repeat", 'F', kModCtrl | kModAlt, false, true, 0, 1},
      {"filter repeat while playing", 'F', kModCtrl | kModAlt, true, true, 0, 0},
      {"F without Ctrl", 'F', kModAlt, false, false, 0, 0},
  };
  // The repeat with Alt held asks the filter's dialog; blur has none.
  for (const auto& c : cases) {
    const int32_t layers = TPaperState::Of(paper).LayerCount(),
                  records = TPaperState::Of(paper).EventManager().BackCount();
    window->State().SetPlaying(c.playing, c.playing, false);
    keys_.modifiers = c.modifiers;
    EXPECT_EQ(window->HandleDocumentKey(c.key, false), c.handled) << c.what;
    keys_.modifiers = 0;
    window->State().SetPlaying(false, false, false);
    EXPECT_EQ(TPaperState::Of(paper).LayerCount(), layers + c.layers) << c.what;
    EXPECT_EQ(TPaperState::Of(paper).EventManager().BackCount(), records + c.records) << c.what;
  }
}

// The copies through the clipboard: the picture without a selection as an
// opaque 24-bit bitmap; with one, 32 bits whose alpha follows the mask and
// the selection's box as the clip box. Pasted back, a new layer.
TEST_F(MainCommandsTest, PictureCopiesRoundTripThroughTheClipboard) {
  Commands().clipboardHasImage = [this] { return ClipboardHasImage(WindowHandleOf(form_.get())); };
  const struct {
    const char* what;
    bool selection;
    int32_t bits;
  } cases[] = {{"without a selection", false, 24}, {"with a selection", true, 32}};
  for (const auto& c : cases) {
    TDrawWindow* window = NewWindow(40, 30);
    TPaper& paper = window->Paper();
    if (c.selection)
      ASSERT_TRUE(CSelectShapeCommand::Rect(0, {10, 5}, {30, 20}, 0).Run(paper, TCommandContext::Interactive(window->FlowImage())))
          << c.what;
    ASSERT_TRUE(Commands().Execute("ActEditCopyImage")) << c.what;
    const WindowHandle handle = WindowHandleOf(form_.get());
    int32_t w = 0, h = 0, bits = 0;
    ASSERT_TRUE(ClipboardDibSize(handle, w, h, bits)) << c.what;
    EXPECT_EQ(w, 40) << c.what;
    EXPECT_EQ(h, 30) << c.what;
    EXPECT_EQ(bits, c.bits) << c.what;
    std::unique_ptr<TMTC> picture = ClipboardImage(handle);
    ASSERT_TRUE(picture) << c.what;
    TRectXYWH box{};
    EXPECT_EQ(ReadClipBox(handle, box), c.selection) << c.what;
    if (c.selection) {
      EXPECT_EQ(box.x, 10);
      EXPECT_EQ(box.y, 5);
      EXPECT_EQ(box.w, 21);  // both corners inside
      EXPECT_EQ(box.h, 16);
      EXPECT_EQ(picture->GetPixel(2, 2) >> 24, 0u) << "outside the mask";
      EXPECT_EQ(picture->GetPixel(15, 10) >> 24, 255u) << "inside";
    } else {
      EXPECT_EQ(picture->GetPixel(2, 2) >> 24, 255u);
    }
    const int32_t layers = TPaperState::Of(paper).LayerCount();
    ASSERT_TRUE(Commands().Execute("ActEditPasteNew")) << c.what;
    EXPECT_EQ(TPaperState::Of(paper).LayerCount(), layers + 1) << c.what;
    ASSERT_TRUE(Commands().Execute("ActEditUndo")) << c.what;
    EXPECT_EQ(TPaperState::Of(paper).LayerCount(), layers) << c.what;
    window->SetModified(false);
    delete window->SubWindow();
  }
}

// Discarding the undo history asks first; No keeps it, Yes empties it.
TEST_F(MainCommandsTest, DiscardingTheHistoryAsksFirst) {
  TDrawWindow* window = NewWindow();
  ASSERT_TRUE(Commands().Execute("ActLyrDup"));
  for (const auto& [answer, kept] : {std::pair{kResultNo, true}, std::pair{kResultYes, false}}) {
    messages_.answers = {answer};
    EXPECT_TRUE(Commands().Execute("ActEditUndoClear"));
    EXPECT_EQ(messages_.questions.back(), Text(TextId::ClearUndoQuestion));
    EXPECT_EQ(IDocumentHistory::Of(window->Paper())
                  .CanUndo(TPaperState::Of(window->Paper()).CurrentLayerIndex()),
              kept)
        << answer;
  }
}

// The preset file editor needs no document and runs as a dialog.
TEST_F(MainCommandsTest, PresetFileEditorOpensWithoutADocument) {
  Commands().UpdateAll();
  ASSERT_TRUE(Commands().Action("ActEditPresetFile")->isEnabled());
  const int runs = dialogs_.runs;
  EXPECT_TRUE(Commands().Execute("ActEditPresetFile"));
  EXPECT_EQ(dialogs_.runs, runs + 1);
}

// The update pass asks the print system once whether there is a printer;
// a print dialog that closed makes the next pass ask again.
TEST_F(MainCommandsTest, ThePrinterIsAskedOnceAndAgainAfterThePrintDialogs) {
  int asked = 0;
  Commands().hasPrinter = [&asked] {
    ++asked;
    return true;
  };
  NewWindow(40, 30);
  for (int pass = 0; pass < 5; ++pass) Commands().UpdateAll();
  // Opening a menu of the bar runs the update too.
  for (QAction* item : form_->menuBar()->actions())
    if (QMenu* menu = item->menu()) emit menu->aboutToShow();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(Commands().Action("ActFilePrint")->isEnabled());
  for (const char* command : {"ActFilePrint", "ActFilePrintPreview", "ActFilePrinterSetup"}) {
    SCOPED_TRACE(command);
    const int before = asked;
    const int runs = dialogs_.runs;
    EXPECT_TRUE(Commands().Execute(command));
    EXPECT_EQ(dialogs_.runs, runs + 1) << "its dialog ran (and was cancelled)";
    for (int pass = 0; pass < 3; ++pass) Commands().UpdateAll();
    EXPECT_EQ(asked, before + 1);
  }
}

// The colour-range dialog keeps its last values in the application's dialog
// memory, the one the filter dialogs keep theirs in.
TEST_F(MainCommandsTest, TheColourRangeDialogKeepsItsValuesInTheApplicationsMemory) {
  DialogMemory memory;
  TDialogFilterUi filterUi(memory, form_.get());
  IFilterUi* const previousUi = InstallFilterUi(&filterUi);
  EXPECT_EQ(&form_->DialogMemories(), &memory);
  NewWindow(40, 30);
  int shown = -1;
  dialogs_.act = [&shown](QDialog& d) {
    auto& form = dynamic_cast<ColorMaskForm&>(d);
    shown = form.NumR()->value();
    form.NumR()->setValue(77);
    ClickOk(d);
  };
  ASSERT_TRUE(Commands().Execute("ActSelColorRange"));
  EXPECT_EQ(memory.ColorMask.Range, 77);
  ASSERT_TRUE(Commands().Execute("ActSelColorRange"));
  EXPECT_EQ(shown, 77) << "the dialog opens with the last values";
  InstallFilterUi(previousUi);
}

}  // namespace kp
