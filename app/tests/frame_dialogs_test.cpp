// Dialogs over dialogs and the progress window, through the real main
// window and tool window on Qt's offscreen platform: the colour picker opens
// from the filter dialogs' colour cells and the preferences, file dialogs
// from the browse buttons, Cancel on the progress window of a long filter
// leaves the document as it was, and the preset editors opened from the
// options panel's popups close without harm.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QRadioButton>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/draw_window.h"
#include "app/main_commands.h"
#include "app/main_form.h"
#include "app/tool_form.h"
#include "app/tool_options_panel.h"
#include "dialogs/filter_ui_dialogs.h"
#include "dialogs/floor_dialog.h"
#include "dialogs/generated_filter_dialogs.h"
#include "dialogs/lighting_dialog.h"
#include "dialogs/pen_frames.h"
#include "dialogs/preferences_dialog.h"
#include "dialogs/preset_file_dialog.h"
#include "dialogs/preset_editor_dialog.h"
#include "dialogs/tone_grad_editor_dialogs.h"
#include "document/document_history.h"
#include "document/paper_state.h"
#include "events/event_mngr.h"
#include "filters/filter_ui.h"
#include "platform/desktop.h"
#include "platform/file_dialogs.h"
#include "raster/app_profile.h"
#include "raster/host.h"
#include "raster/language.h"
#include "raster/ttc.h"
#include "testing/raster/fake_host.h"
#include "testing/raster/image_hash.h"
#include "testing/widgets/config_home.h"
#include "testing/widgets/scripted_runner.h"
#include "widgets/color_cell_widgets.h"
#include "widgets/color_picker_form.h"
#include "kit/menu_entries.h"
#include "model/dialog_memory.h"
#include "model/preset_editor.h"
#include "model/preset_file_editor.h"
#include "model/preset_popup.h"
#include "model/preset_services.h"
#include "widgets/option_editors.h"
#include "widgets/preset_popup_form.h"
#include "widgets/progress_dlg.h"
#include "widgets/tab_controls.h"
#include "model/brush_list_view.h"
#include "model/preset_list_views.h"

namespace kp {
namespace {

void ClickOn(QWidget* widget, QPoint at) { QTest::mouseClick(widget, Qt::LeftButton, {}, at); }
void ClickMiddle(QWidget* widget) { ClickOn(widget, widget->rect().center()); }

class FrameDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    fileDialogs_.run = [](QDialog& dialog) { return RunModal(dialog); };
    HostServices services = CurrentHost();
    services.messages = &messages_;
    services.fileDialogs = &fileDialogs_;
    previousHost_ = InstallHost(services);
    profile_.undoMax = 8;
    profile_.AutoSizeAdjust = 0;
    tools_ = std::make_unique<TToolForm>(profile_);
    previousTools_ = InstallDocumentToolWindow(tools_.get());
    previousToolWindow_ = InstallToolWindow(tools_.get());
    TMainForm::TSetup setup;
    setup.title = "Kestrelpad test";
    setup.dialogs = &dialogs_;
    form_ = std::make_unique<TMainForm>(profile_, setup);
    form_->resize(900, 700);
    form_->show();
    form_->SetToolWindow(tools_.get());
    Commands().hasPrinter = [] { return false; };
    Commands().clipboardHasImage = [] { return false; };
    filterUi_ = std::make_unique<TDialogFilterUi>(memory_, form_.get());
    previousFilterUi_ = InstallFilterUi(filterUi_.get());
    // Every dialog a test does not script is cancelled.
    dialogs_.act = [this](QDialog& d) {
      shown_.push_back(d.metaObject()->className());
      if (script_) script_(d);
      if (d.isVisible()) d.reject();
    };
  }
  void TearDown() override {
    InstallFilterUi(previousFilterUi_);
    form_.reset();
    InstallToolWindow(previousToolWindow_);
    InstallDocumentToolWindow(previousTools_);
    tools_.reset();
    InstallHost(previousHost_);
  }
  TMainCommands& Commands() { return form_->Commands(); }
  TDrawWindow* NewWindow(int32_t width, int32_t height) {
    TDrawWindow* window = TDrawWindow::CreateNew(*form_, profile_, width, height);
    EXPECT_NE(window, nullptr);
    if (!window) return nullptr;
    window->FormActivate();
    tools_->SetActiveDocument(window);
    tools_->SetPlaybackDisplay(false);
    tools_->ApplyToolParams();
    return window;
  }
  int Shown(const char* className) const {
    int n = 0;
    for (const std::string& s : shown_) n += s == className;
    return n;
  }

  testing::ScopedConfigHome dir_;
  PlatformHost host_;
  ScopedLanguage language_{TLanguage::Japanese};
  fakes::ScriptedMessages messages_;
  QtFileDialogs fileDialogs_;
  testing::ScriptedModalRunner dialogs_;
  std::function<void(QDialog&)> script_;
  std::vector<std::string> shown_;
  HostServices previousHost_;
  IDocumentToolWindow* previousTools_ = nullptr;
  IToolWindow* previousToolWindow_ = nullptr;
  CAppProfile profile_;
  DialogMemory memory_;
  std::unique_ptr<TDialogFilterUi> filterUi_;
  IFilterUi* previousFilterUi_ = nullptr;
  std::unique_ptr<TToolForm> tools_;
  std::unique_ptr<TMainForm> form_;
};

// What Cancel on the progress window must leave as it was.
struct FrameDocumentTrace {
  uint64_t canvas;
  int32_t recordSteps;
  bool canUndo, modified;
  friend bool operator==(const FrameDocumentTrace&, const FrameDocumentTrace&) = default;
};
FrameDocumentTrace FrameTraceOf(TDrawWindow& window) {
  const TPaperState& state = TPaperState::Of(window.Paper());
  return {test::ImageHash(state.CanvasImage()), state.EventManager().BackCount(),
          IDocumentHistory::Of(window.Paper()).CanUndo(state.CurrentLayerIndex()),
          window.State().Modified()};
}

}  // namespace

// A click on a filter dialog's colour cell opens the colour picker over the
// dialog.
TEST_F(FrameDialogsTest, FilterColourCellsOpenThePicker) {
  NewWindow(48, 40);
  struct Row {
    const char* action;
    std::function<TPickerColorCellWidget*(QDialog&)> cell;
  };
  const Row rows[] = {
      {"actFilterRock", [](QDialog& d) { return dynamic_cast<CloudsDialog&>(d).Color1; }},
      {"actFilterRock", [](QDialog& d) { return dynamic_cast<CloudsDialog&>(d).Color2; }},
      {"actFilterTile", [](QDialog& d) { return dynamic_cast<TilesDialog&>(d).Colors[0]; }},
      {"actFilterFloor",
       [](QDialog& d) {
         auto& floor = dynamic_cast<FloorDialog&>(d);
         ClickMiddle(floor.ColorFog);
         return floor.FogColor;
       }},
      {"actFilterLighting", [](QDialog& d) { return dynamic_cast<LightingDialog&>(d).LightColor; }},
      {"actFilterLighting", [](QDialog& d) { return dynamic_cast<LightingDialog&>(d).Ambient; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.action);
    shown_.clear();
    bool cellEnabled = false;
    script_ = [&](QDialog& d) {
      if (auto* picker = dynamic_cast<TColorPickerForm*>(&d)) {
        ClickMiddle(picker->ButtonOK());
        return;
      }
      TPickerColorCellWidget* cell = r.cell(d);
      ASSERT_NE(cell, nullptr);
      cellEnabled = cell->isEnabled();
      ClickMiddle(cell);
    };
    Commands().Execute(r.action);
    EXPECT_TRUE(cellEnabled);
    EXPECT_EQ(Shown("kp::TColorPickerForm"), 1);
    ASSERT_EQ(shown_.size(), 2u);
  }
}

// The preferences' grid colour cell opens the picker and its browse buttons
// open a file dialog; the floor dialog's texture buttons too.
TEST_F(FrameDialogsTest, BrowseButtonsAndThePreferencesColourOpenTheirDialogs) {
  NewWindow(48, 40);
  struct Row {
    const char* what;
    const char* action;
    std::function<QWidget*(QDialog&)> button;
    const char* opens;
  };
  // The preferences' page of the row, chosen as a person does.
  auto page = [](TFormPreference& form, int row) {
    const QRect at = form.LstPage->visualItemRect(form.LstPage->item(row));
    ClickOn(form.LstPage->viewport(), at.center());
  };
  const Row rows[] = {
      {"grid colour", "ActEditOpt",
       [&](QDialog& d) -> QWidget* {
         auto& form = dynamic_cast<TFormPreference&>(d);
         page(form, 1);
         return form.GridColorCell;
       },
       "kp::TColorPickerForm"},
      {"cursor file", "ActEditOpt",
       [&](QDialog& d) -> QWidget* {
         auto& form = dynamic_cast<TFormPreference&>(d);
         page(form, 1);
         ClickMiddle(form.RadDrawCursorS);
         return form.BtnCursorPath;
       },
       "QFileDialog"},
      {"start-up brushes", "ActEditOpt",
       [&](QDialog& d) -> QWidget* {
         auto& form = dynamic_cast<TFormPreference&>(d);
         page(form, 3);
         if (form.ChkUseLastFile->isChecked()) ClickOn(form.ChkUseLastFile, QPoint(6, 10));
         return form.StartupButtons[0];
       },
       "QFileDialog"},
      {"floor's ceiling", "actFilterFloor",
       [](QDialog& d) -> QWidget* { return dynamic_cast<FloorDialog&>(d).Browse[0]; }, "QFileDialog"},
      {"floor's floor", "actFilterFloor",
       [](QDialog& d) -> QWidget* { return dynamic_cast<FloorDialog&>(d).Browse[1]; }, "QFileDialog"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    shown_.clear();
    bool enabled = false;
    script_ = [&](QDialog& d) {
      if (qobject_cast<QFileDialog*>(&d) || dynamic_cast<TColorPickerForm*>(&d)) return;  // cancelled
      QWidget* button = r.button(d);
      ASSERT_NE(button, nullptr);
      enabled = button->isEnabled();
      ClickMiddle(button);
    };
    Commands().Execute(r.action);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(Shown(r.opens), 1);
  }
}

// A long filter shows the progress window with Cancel; a click on Cancel
// while it runs stops it, and the canvas, the record, the undo and the
// modified mark stay as they were. Without the click the same filter runs
// to its end.
TEST_F(FrameDialogsTest, CancelOnTheProgressWindowLeavesTheDocumentAsItWas) {
  ScopedProgressDlgs progress(form_.get());
  TDrawWindow* window = NewWindow(320, 2400);
  ASSERT_NE(window, nullptr);
  const FrameDocumentTrace before = FrameTraceOf(*window);

  // As a person would: once the bar moves, a click on the window's Cancel.
  QPointer<TProgressDlg> seen;
  bool clicked = false, watching = true;
  int barAtClick = -1;
  std::function<void()> watch = [&] {
    if (!watching) return;
    for (TProgressDlg* dialog : form_->findChildren<TProgressDlg*>()) {
      if (!dialog->isVisible()) continue;
      seen = dialog;
      if (dialog->ButtonCancel()->isVisible() && dialog->ProgressBar1()->value() > 0) {
        barAtClick = dialog->ProgressBar1()->value();
        ClickMiddle(dialog->ButtonCancel());
        clicked = true;
        return;
      }
    }
    QMetaObject::invokeMethod(qApp, watch, Qt::QueuedConnection);
  };
  QMetaObject::invokeMethod(qApp, watch, Qt::QueuedConnection);
  Commands().Execute("actFilterNega");
  watching = false;
  QApplication::processEvents();
  EXPECT_TRUE(clicked);
  EXPECT_GT(barAtClick, 0);
  EXPECT_LT(barAtClick, 100);
  EXPECT_TRUE(seen.isNull()) << "the window goes with the work";
  EXPECT_EQ(FrameTraceOf(*window), before);
  EXPECT_TRUE(messages_.warnings.empty());

  // Not cancelled: the filter changes the canvas and is recorded.
  ASSERT_TRUE(Commands().Execute("actFilterNega"));
  const FrameDocumentTrace after = FrameTraceOf(*window);
  EXPECT_NE(after.canvas, before.canvas);
  EXPECT_EQ(after.recordSteps, before.recordSteps + 1);
  EXPECT_TRUE(after.canUndo);
}

// Each preset editor opened from its popup in the options panel (the nib
// popup under the nib preview, the gradation list's and the tone picker's
// drop-downs)
// through the popup's menu, and closed at once with its close button: the
// menu and the editor run their own event loops, as on the screen, and the
// program goes on with the panel and its lists intact.
TEST_F(FrameDialogsTest, EditorsOpenedFromThePanelsPopupsCloseSafely) {
  NewWindow(48, 40);
  tools_->AttachFrame(form_.get());
  tools_->ResetPosition();
  tools_->show();
  TToolOptionsPanel& panel = tools_->OptionsPanel();
  struct Row {
    const char* what;
    int32_t tool;
    // Opens the popup as a person does; the popup form.
    std::function<TPresetPopupForm*()> open;
    const char* editor;
  };
  auto openedPopup = []() -> TPresetPopupForm* {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* popup = qobject_cast<TPresetPopupForm*>(w); popup && popup->isVisible()) return popup;
    return nullptr;
  };
  // The drop button right of the list's cell, shown compact.
  auto dropList = [&](TOptionControl control, TkPListView& view) {
    return [&, control]() -> TPresetPopupForm* {
      view.SetDisplayMode(lvmCompact);
      QWidget* list = panel.Control(control);
      const TRectLTRB& cell = view.ListRect();
      ClickOn(list, QPoint((cell.r + view.Width() - cell.l) / 2, (cell.t + cell.b) / 2));
      return openedPopup();
    };
  };
  const Row rows[] = {
      {"nib", kToolPencil,
       [&]() -> TPresetPopupForm* {
         TAspectRotation& aspect = panel.AspectControl();
         const TRectLTRB& r = aspect.Model().NibListRect();
         ClickOn(&aspect, QPoint((r.l + r.r) / 2, (r.t + r.b) / 2));
         return dynamic_cast<TPresetPopupForm*>(panel.NibPopup());
       },
       "kp::TFormBrushEditor"},
      {"gradation", kToolGradation, dropList(TOptionControl::GradList, panel.GradationList()),
       "kp::TFormGradEditor"},
      // The tone picker as the panel shows it (compact), with a brush.
      {"tone", kToolPencil,
       [&]() -> TPresetPopupForm* {
         QWidget* picker = panel.TonePicker();
         if (!picker || !picker->isVisible()) return nullptr;
         TkPListView& view = panel.ToneList();
         const TRectLTRB& cell = view.ListRect();
         ClickOn(picker, QPoint((cell.r + view.Width() - cell.l) / 2, (cell.t + cell.b) / 2));
         return openedPopup();
       },
       "kp::TFormToneEditor"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    tools_->Model().SelectTool(r.tool);
    shown_.clear();
    // The editor's close button, clicked from its own loop.
    script_ = [](QDialog& d) {
      auto* editor = dynamic_cast<TFormPresetEditor*>(&d);
      if (!editor) return;
      QMetaObject::invokeMethod(
          editor, [editor] { ClickMiddle(editor->ButtonCancel()); }, Qt::QueuedConnection);
      editor->exec();
    };
    QPointer<TPresetPopupForm> popup = r.open();
    ASSERT_FALSE(popup.isNull());
    ASSERT_TRUE(popup->isVisible());
    // The menu's edit entry, clicked in the menu as it drops.
    bool chosen = false;
    QMetaObject::invokeMethod(
        qApp,
        [&chosen] {
          auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
          if (!menu) return;
          for (QAction* action : menu->actions())
            if (action->isEnabled() && action->text().contains(QStringLiteral("(&E)"))) {
              chosen = true;
              ClickOn(menu, menu->actionGeometry(action).center());
              return;
            }
          menu->close();
        },
        Qt::QueuedConnection);
    QTest::mousePress(popup, Qt::LeftButton, {}, popup->MenuButtonRect().center());
    EXPECT_TRUE(chosen);
    if (popup) QTest::mouseRelease(popup, Qt::LeftButton, {}, popup->MenuButtonRect().center());
    EXPECT_EQ(Shown(r.editor), 1);
    QApplication::processEvents();
    if (QWidget* still = openedPopup()) QTest::keyClick(still, Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The panel and its lists still answer.
    EXPECT_GE(panel.BrushList().GetCount(), 1);
    EXPECT_EQ(openedPopup(), nullptr);
  }
}

// The brush and gradation editors as a person meets them from the options
// panel: Apply shows in the panel at once (the brush's spacing, the
// gradation's icon), before the editor closes; the label above the editor's
// list names the set's file.
TEST_F(FrameDialogsTest, EditorsApplyToThePanelAtOnceAndNameTheirSet) {
  NewWindow(48, 40);
  tools_->AttachFrame(form_.get());
  tools_->ResetPosition();
  tools_->show();
  TToolOptionsPanel& panel = tools_->OptionsPanel();
  auto fileNameOf = [](const std::string& path) {
    return QString::fromStdString(path).section(QLatin1Char('/'), -1);
  };
  // The sets come from files of their own.
  const std::string folder = dir_.path().toStdString();
  ASSERT_TRUE(tools_->SaveBrushSetTo(folder + "/painting brushes.pmt"));
  ASSERT_TRUE(tools_->SaveGradationSetTo(folder + "/sunset gradations.kgs"));
  ASSERT_TRUE(tools_->LoadBrushSetFile(folder + "/painting brushes.pmt", false));
  ASSERT_TRUE(tools_->LoadGradationSetFile(folder + "/sunset gradations.kgs", false));

  // The brush: spacing typed in the editor, then Apply.
  tools_->Model().SelectTool(kToolPencil);
  auto* space = static_cast<QLineEdit*>(panel.Control(TOptionControl::BrushSpace));
  QString spaceAtApply, label;
  script_ = [&](QDialog& d) {
    auto* editor = dynamic_cast<TFormBrushEditor*>(&d);
    if (!editor) return;
    label = editor->LblPath->ShownText();
    auto* method = dynamic_cast<TFramePenMtdEditor*>(editor->MethodFrame());
    ASSERT_NE(method, nullptr);
    method->EdtSpace->setFocus();
    method->EdtSpace->selectAll();
    QTest::keyClicks(method->EdtSpace, QStringLiteral("47"));
    QTest::keyClick(method->EdtSpace, Qt::Key_Return);
    ASSERT_TRUE(editor->ButtonOK()->isEnabled());
    ClickMiddle(editor->ButtonOK());
    spaceAtApply = space->text();
    ClickMiddle(editor->ButtonCancel());
  };
  panel.BrushList().EditItem(panel.BrushList().GetCurrentIndex());
  EXPECT_EQ(Shown("kp::TFormBrushEditor"), 1);
  EXPECT_EQ(spaceAtApply, QStringLiteral("47"));
  EXPECT_FALSE(tools_->BrushSetFileName().empty());
  EXPECT_TRUE(label.endsWith(fileNameOf(tools_->BrushSetFileName()))) << label.toStdString();

  // The gradation: flipped, then Apply; the panel's list shows the new icon.
  tools_->Model().SelectTool(kToolGradation);
  QWidget* gradations = panel.Control(TOptionControl::GradList);
  const QImage before = gradations->grab().toImage();
  QImage atApply;
  script_ = [&](QDialog& d) {
    auto* editor = dynamic_cast<TFormGradEditor*>(&d);
    if (!editor) return;
    label = editor->LblPath->ShownText();
    ClickMiddle(editor->BtnFlip);
    ASSERT_TRUE(editor->ButtonOK()->isEnabled());
    ClickMiddle(editor->ButtonOK());
    atApply = gradations->grab().toImage();
    ClickMiddle(editor->ButtonCancel());
  };
  shown_.clear();
  panel.GradationList().EditItem(panel.GradationList().GetCurrentIndex());
  EXPECT_EQ(Shown("kp::TFormGradEditor"), 1);
  EXPECT_NE(atApply, before);
  EXPECT_FALSE(tools_->GradationSetFileName().empty());
  EXPECT_TRUE(label.endsWith(fileNameOf(tools_->GradationSetFileName()))) << label.toStdString();
}

// The preset file editor with a changed set asks before it closes: No keeps
// it open, Yes closes it; unchanged, it closes without a question.
TEST_F(FrameDialogsTest, PresetFileEditorAsksBeforeDroppingAChangedSet) {
  struct Row {
    const char* what;
    bool change;
    std::deque<int> answers;
    size_t questions;
    bool closedAtFirst;
  };
  const Row rows[] = {
      {"unchanged", false, {}, 0, true},
      {"changed, kept open, then closed", true, {kResultNo, kResultYes}, 2, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    messages_.questions.clear();
    messages_.answers = r.answers;
    bool closedAtFirst = false, closedAtLast = false;
    script_ = [&](QDialog& d) {
      auto* form = dynamic_cast<TFormPresetFile*>(&d);
      if (!form) return;
      if (r.change) {
        // The right-hand set takes the left's item, as a drop from the left
        // list onto the right one does.
        TkPListView* left = form->Model().List(TPresetFileModel::kLeft);
        TkPListView* right = form->Model().List(TPresetFileModel::kRight);
        ASSERT_TRUE(left && right);
        ASSERT_TRUE(left->CopyPressedItemToView(*right, 0, true));
        ASSERT_TRUE(form->Model().PathModified(TPresetFileModel::kRight));
      }
      ClickMiddle(form->ButtonOK());  // 閉じる
      closedAtFirst = !form->isVisible();
      if (!closedAtFirst) ClickMiddle(form->ButtonOK());
      closedAtLast = !form->isVisible();
    };
    Commands().Execute("ActEditPresetFile");
    EXPECT_EQ(Shown("kp::TFormPresetFile"), 1);
    shown_.clear();
    EXPECT_EQ(closedAtFirst, r.closedAtFirst);
    EXPECT_TRUE(closedAtLast);
    EXPECT_EQ(messages_.questions.size(), r.questions);
  }
}

// The preset editors' own dialogs open over them: the gradation editor's
// fixed-colour cell the colour picker, the nib editor's and the tone
// editor's image buttons a file dialog.
TEST_F(FrameDialogsTest, EditorsOpenTheirPickerAndFileDialogs) {
  NewWindow(48, 40);
  TToolOptionsPanel& panel = tools_->OptionsPanel();
  TToneListView tones;
  tones.SetOptions(lvoHasCurrent);
  tones.SetManager(&tools_->ToneManager());
  struct Row {
    const char* what;
    std::function<void()> open;
    // The editor's control to click (set up as a person would first).
    std::function<QWidget*(QDialog&)> control;
    const char* opens;
  };
  const Row rows[] = {
      {"gradation colour", [&] { panel.GradationList().EditItem(panel.GradationList().GetCurrentIndex()); },
       [](QDialog& d) -> QWidget* {
         auto* editor = dynamic_cast<TFormGradEditor*>(&d);
         if (!editor) return nullptr;
         ClickMiddle(editor->RadL[0]);
         return editor->LColor;
       },
       "kp::TColorPickerForm"},
      {"nib image", [&] { PresetEditors().RunNibEditor(); },
       [](QDialog& d) -> QWidget* {
         auto* editor = dynamic_cast<TFormBrushEditor*>(&d);
         auto* nib = editor ? dynamic_cast<TFramePenNibEditor*>(editor->NibFrame()) : nullptr;
         return nib ? nib->BtnShapeLoad : nullptr;
       },
       "QFileDialog"},
      {"tone image", [&] { tones.EditItem(tones.GetCurrentIndex()); },
       [](QDialog& d) -> QWidget* {
         auto* editor = dynamic_cast<TFormToneEditor*>(&d);
         return editor ? editor->BtnShapeLoad : nullptr;
       },
       "QFileDialog"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    shown_.clear();
    bool enabled = false, found = false;
    script_ = [&](QDialog& d) {
      if (qobject_cast<QFileDialog*>(&d) || dynamic_cast<TColorPickerForm*>(&d)) return;  // cancelled
      QWidget* control = r.control(d);
      if (!control) return;
      found = true;
      enabled = control->isEnabled();
      ClickMiddle(control);
    };
    r.open();
    EXPECT_TRUE(found);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(Shown(r.opens), 1);
  }
  tones.DetachManager();
}

}  // namespace kp
