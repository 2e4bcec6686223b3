#include "widgets/base_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "raster/language.h"
#include "raster/texts.h"
#include "testing/raster/fake_host.h"
#include "testing/widgets/scripted_runner.h"
#include "kit/font_catalog.h"
#include "kit/menu_entries.h"
#include "widgets/menu_runner.h"
#include "widgets/progress_dlg.h"

namespace kp {
namespace {

// Acts on the dialog as a person would and reports what it ended with; no
// event loop runs.
using ScriptedRunner = testing::ScriptedModalRunner;

void PressEscape(QDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }

TEST(DialogBaseForm, ButtonModesAndEscape) {
  ScriptedRunner runner;
  ScopedModalRunner installed(&runner);
  runner.act = PressEscape;

  TDialogBaseForm both;
  EXPECT_EQ(both.ButtonMode(), 1);
  EXPECT_FALSE(both.ButtonCancel()->isHidden());
  EXPECT_EQ(both.ButtonOK()->geometry(), QRect(216, 8, 88, 20));
  EXPECT_EQ(both.ButtonCancel()->geometry(), QRect(216, 40, 88, 20));
  EXPECT_TRUE(both.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(RunModal(both), mrCancel);

  TDialogBaseForm okOnly;
  okOnly.SetButtonMode(0);
  EXPECT_TRUE(okOnly.ButtonCancel()->isHidden());
  EXPECT_EQ(RunModal(okOnly), mrOk);

  // Mode 1 on a new dialog changes nothing; an unknown mode only is stored.
  TDialogBaseForm same;
  same.SetButtonMode(1);
  EXPECT_FALSE(same.ButtonCancel()->isHidden());
  EXPECT_EQ(RunModal(same), mrCancel);
  same.SetButtonMode(7);
  EXPECT_EQ(same.ButtonMode(), 7);
  EXPECT_FALSE(same.ButtonCancel()->isHidden());
  EXPECT_EQ(runner.runs, 3);
}

TEST(DialogBaseForm, ButtonsEndTheDialogAndKeepToTheRightEdge) {
  ScriptedRunner runner;
  ScopedModalRunner installed(&runner);
  TDialogBaseForm dialog;
  runner.act = [](QDialog& d) { static_cast<TDialogBaseForm&>(d).ButtonOK()->click(); };
  EXPECT_EQ(RunModal(dialog), mrOk);
  EXPECT_TRUE(dialog.ButtonOK()->hasFocus() || QApplication::focusWidget() == nullptr);
  runner.act = [](QDialog& d) { static_cast<TDialogBaseForm&>(d).ButtonCancel()->click(); };
  EXPECT_EQ(RunModal(dialog), mrCancel);
  runner.act = [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Return); };
  EXPECT_EQ(RunModal(dialog), mrOk);

  // Shown, the dialog keeps its size against the window manager; its own
  // change of size still moves the buttons with the right edge.
  dialog.show();
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
  dialog.ResizeShown(400, 120);
  EXPECT_EQ(dialog.size(), QSize(400, 120));
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
  EXPECT_EQ(dialog.ButtonOK()->geometry(), QRect(296, 8, 88, 20));
  EXPECT_EQ(dialog.ButtonCancel()->geometry(), QRect(296, 40, 88, 20));
}

TEST(DialogBaseForm, ButtonTextsFollowTheLanguage) {
  {
    ScopedLanguage language(TLanguage::Japanese);
    TDialogBaseForm dialog;
    EXPECT_EQ(dialog.ButtonOK()->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog.ButtonCancel()->text(), QStringLiteral("キャンセル"));
  }
  {
    ScopedLanguage language(TLanguage::Chinese);
    TDialogBaseForm dialog;
    EXPECT_EQ(dialog.ButtonOK()->text(), QStringLiteral("确定"));
    EXPECT_EQ(dialog.ButtonCancel()->text(), QStringLiteral("取消"));
  }
}

TEST(DialogBaseForm, FormsTakeTheInterfaceFont) {
  TListFontCatalog catalog(
      {{"DejaVu Sans", {TWritingSystem::Latin}},
       {"IPAPGothic", {TWritingSystem::Latin, TWritingSystem::Japanese}},
       {"WenQuanYi Micro Hei", {TWritingSystem::Latin, TWritingSystem::Japanese, TWritingSystem::SimplifiedChinese}}});
  ScopedFontCatalog fonts(&catalog);
  {
    // The Latin-only first place is skipped for the Japanese set.
    ScopedLanguage language(TLanguage::Japanese);
    TDialogBaseForm dialog;
    EXPECT_EQ(dialog.font().families().value(0), QStringLiteral("IPAPGothic"));
    EXPECT_EQ(dialog.font().pixelSize(), 12);
  }
  {
    // The Chinese texts take a face that covers them all.
    ScopedLanguage language(TLanguage::Chinese);
    TDialogBaseForm dialog;
    EXPECT_EQ(dialog.font().families().value(0), QStringLiteral("WenQuanYi Micro Hei"));
    EXPECT_EQ(dialog.font().pixelSize(), 12);
  }
  {
    // Without any of the faces the form keeps the application's font.
    TListFontCatalog none;
    ScopedFontCatalog noFonts(&none);
    TDialogBaseForm dialog;
    EXPECT_EQ(dialog.font(), QApplication::font());
  }
}

// The popup menus the kit runs (the status bar's among them) draw in the
// same interface font as the forms and the kit's own popups.
TEST(DialogBaseForm, PopupMenusTakeTheInterfaceFont) {
  TListFontCatalog catalog({{"DejaVu Sans", {TWritingSystem::Latin}},
                            {"IPAPGothic", {TWritingSystem::Latin, TWritingSystem::Japanese}}});
  ScopedFontCatalog fonts(&catalog);
  for (const TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    ScopedLanguage scoped(language);
    TPopupMenuModel model;
    model.Add(Text(TextId::PopupTabletType1), 0);
    model.Add(Text(TextId::PopupTabletModeTablet), 1);
    const std::unique_ptr<QMenu> menu = TQtMenuRunner::BuildMenu(model);
    EXPECT_EQ(menu->font(), InterfaceFormFont()) << int(language);
    EXPECT_NE(menu->font(), QApplication::font()) << int(language);
  }
}

// ---- the progress dialog ----------------------------------------------------------------

TEST(ProgressDlg, PositionsAndPercentages) {
  struct Case {
    const char* what;
    int32_t maximum, position, percent;
    const char* shown;
  };
  const Case cases[] = {
      {"a maximum of 0 counts as 1", 0, 1, 100, "100%"},
      {"a quarter", 1000, 250, 25, "25%"},
      {"past the maximum", 1000, 1500, 100, "100%"},
      {"a negative position", 1000, -10, 0, "0%"},
      {"beyond 32-bit products", 60000000, 30000000, 50, "50%"},
  };
  TProgressDlg dialog;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dialog.SetMax(c.maximum, c.position), c.percent);
    EXPECT_EQ(dialog.ProgressBar1()->value(), c.percent);
    EXPECT_EQ(dialog.Label3()->text(), QString::fromUtf8(c.shown));
  }
  EXPECT_EQ(dialog.Maximum(), 60000000);
}

TEST(ProgressDlg, StepsAndTextsThroughTheHandle) {
  for (TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    ScopedLanguage scoped(language);
    QWidget owner;
    auto handle = CreateProgressDlg(&owner, 40, Text(TextId::ResamplingTitle), "detail");
    TProgressDlg* dialog = handle->Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->Label1()->text(), QString::fromUtf8(Text(TextId::ResamplingTitle)));
    EXPECT_EQ(dialog->Label2()->text(), QStringLiteral("detail"));
    EXPECT_EQ(dialog->Label3()->text(), QStringLiteral("0%"));
    EXPECT_FALSE(dialog->windowTitle().isEmpty());
    for (int expected : {25, 50, 75, 100}) {
      handle->StepBy(10);
      EXPECT_EQ(dialog->ProgressBar1()->value(), expected);
    }
    handle->SetDetail("next");
    EXPECT_EQ(dialog->Label2()->text(), QStringLiteral("next"));
    // A new maximum keeps the position.
    handle->SetMaximum(80);
    EXPECT_EQ(dialog->ProgressBar1()->value(), 50);
    handle->SetMaximum(0);
    EXPECT_EQ(dialog->Maximum(), 1);
    EXPECT_FALSE(handle->CancelRequested());
    QPointer<TProgressDlg> watch(dialog);
    handle.reset();
    EXPECT_TRUE(watch.isNull());
  }
}

// Cancel shows once the work asks whether to stop (work that never asks, a
// file read, shows none); a click on it or Esc answers the next question,
// and the window stays up until the work ends.
TEST(ProgressDlg, CancelAppearsWhenAskedAndAnswersTheNextQuestion) {
  struct Case {
    const char* what;
    std::function<void(TProgressDlg&)> act;
  };
  const Case cases[] = {
      {"the button", [](TProgressDlg& d) { QTest::mouseClick(d.ButtonCancel(), Qt::LeftButton); }},
      {"Esc", [](TProgressDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget owner;
    auto handle = CreateProgressDlg(&owner, 10, "t", "d");
    TProgressDlg* dialog = handle->Dialog();
    ASSERT_NE(dialog, nullptr);
    handle->StepBy(1);
    EXPECT_TRUE(dialog->ButtonCancel()->isHidden()) << "no question yet";
    // Esc before the work asks changes nothing.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(handle->CancelRequested());
    EXPECT_FALSE(dialog->ButtonCancel()->isHidden());
    EXPECT_EQ(dialog->height(), 118);
    c.act(*dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(handle->CancelRequested());
    EXPECT_TRUE(handle->CancelRequested()) << "it stays asked";
  }
}

TEST(ProgressDlg, MissingDialogAbsorbsEveryCall) {
  TProgressHandle none(nullptr);
  none.StepBy(5);
  none.SetDetail("x");
  none.SetMaximum(10);
  EXPECT_FALSE(none.CancelRequested());
  // A dialog destroyed with its owner leaves a handle that does nothing.
  auto owner = std::make_unique<QWidget>();
  auto handle = CreateProgressDlg(owner.get(), 10, "t", "d");
  owner.reset();
  EXPECT_EQ(handle->Dialog(), nullptr);
  handle->StepBy(1);
}

TEST(ProgressDlg, EngineProgressReachesTheDialogOnceInstalled) {
  QWidget owner;
  ProgressDlgFactory factory(&owner);
  HostServices services = CurrentHost();
  services.progress = &factory;
  const HostServices previous = InstallHost(services);
  auto progress = Progress().Create(4, "t", "d");
  auto* handle = dynamic_cast<TProgressHandle*>(progress.get());
  ASSERT_NE(handle, nullptr);
  ASSERT_NE(handle->Dialog(), nullptr);
  progress->StepBy(1);
  EXPECT_EQ(handle->Dialog()->ProgressBar1()->value(), 25);
  InstallHost(previous);
}

}  // namespace
}  // namespace kp
