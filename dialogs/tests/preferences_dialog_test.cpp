// The preferences dialog offscreen: pages, enabling, "初期化", the browse
// buttons and the hooks that run after it whatever its result.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <cstdlib>
#include <string>

#include "dialogs/preferences_dialog.h"
#include "platform/settings_store.h"
#include "raster/app_profile.h"
#include "raster/language.h"
#include "testing/raster/default_profile.h"
#include "testing/raster/fake_host.h"
#include "testing/raster/temp_dir.h"
#include "testing/widgets/scripted_runner.h"
#include "widgets/num_edit.h"

namespace kp {
namespace {

TFormPreference& PrefForm(QDialog& dialog) {
  auto* form = dynamic_cast<TFormPreference*>(&dialog);
  EXPECT_NE(form, nullptr);
  return *form;
}

// visualItemRect gives viewport coordinates and the list receives its mouse events there, so the
// click goes to the viewport and not to the list itself. Page indexes equal list rows. A failed
// ASSERT leaves only this helper, not the calling test.
void ShowPage(TFormPreference& f, int row) {
  const QRect cell = f.LstPage->visualItemRect(f.LstPage->item(row));
  QTest::mouseClick(f.LstPage->viewport(), Qt::LeftButton, {}, cell.center());
  ASSERT_EQ(f.Pages->currentIndex(), row);
}

// Aims at the box near the left edge, because the centre of a wide check box can lie outside its
// clickable part.
void ClickBox(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 10)); }

// Holds what one dialog run takes and counts the hook calls. The counters are not reset by Run, so
// a test that runs twice sees the sum.
struct PrefRun {
  CAppProfile profile;
  fakes::FakeFileDialogs dialogs;
  TPreferencesMemory memory;
  int reloads = 0, reapplies = 0;

  PrefRun() : profile(test::DefaultProfile()) {}
  bool Run(IModalRunner& runner) {
    const ScopedModalRunner scoped(&runner);
    TPreferenceHooks hooks;
    // The hooks capture this, so the object must stay in place until the dialog call returns.
    hooks.ReloadToolCursors = [this] { ++reloads; };
    hooks.ReapplyDocumentSettings = [this] { ++reapplies; };
    return RunPreferenceDialog(hooks, profile, dialogs, memory);
  }
};

// A runner that declines, as the main window's does while another dialog runs.
class DecliningPrefRunner final : public IModalRunner {
 public:
  int RunModal(QDialog&) override { return mrCancel; }
};

TEST(PreferencesDialog, HooksRunAfterOkCancelAndRefusal) {
  // In the declined row the script never runs, so the checks inside it apply to the other two rows
  // only.
  const struct {
    const char* name;
    bool ok, declined;
  } rows[] = {{"OK", true, false}, {"Cancel", false, false}, {"declined", false, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    PrefRun run;
    // 80 is above what the dialog shows: the edit opens with 50. OK stores that 50, while Cancel
    // and a refusal leave 80 untouched.
    run.profile.undoMax = 80;
    testing::ScriptedModalRunner scripted;
    scripted.act = [&](QDialog& d) {
      TFormPreference& f = PrefForm(d);
      EXPECT_EQ(f.EdtUndo->text(), "50");
      QTest::mouseClick(r.ok ? f.ButtonOK() : f.ButtonCancel(), Qt::LeftButton);
    };
    DecliningPrefRunner declining;
    // The cast gives both branches of the conditional a common type, as the two runner classes are
    // otherwise unrelated to each other.
    IModalRunner& runner = r.declined ? static_cast<IModalRunner&>(declining) : scripted;
    // The result is true even after Cancel or a refusal, so it does not tell whether the settings
    // were accepted.
    EXPECT_TRUE(run.Run(runner));
    EXPECT_EQ(run.reloads, 1);
    EXPECT_EQ(run.reapplies, 1);
    EXPECT_EQ(run.profile.undoMax, r.ok ? 50 : 80);
  }
}

TEST(PreferencesDialog, PagesEnablingAndInitialiseThenOk) {
  test::TempDir dir;
  ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
  // Built after the variable is set, so that its file belongs to the temporary folder.
  QtSettingsStore store;
  CAppProfile seed = test::DefaultProfile();
  // Stored with values that the initialise button will replace, so that its effect can be seen:
  // the flag goes from false to true and the colour from 0x00FF0000 to 0x80000000.
  seed.ToolFindNext = false;
  seed.GridColor = 0x00FF0000;
  seed.SaveSettings(store);

  PrefRun run;
  run.profile.LoadSettings(store, TSystemFacts{});
  for (TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    const ScopedLanguage scopedLanguage(language);
    testing::ScriptedModalRunner runner;
    runner.act = [&](QDialog& d) {
      TFormPreference& f = PrefForm(d);
      EXPECT_EQ(f.size(), QSize(496, 380));
      // OK ends at 300 + 88 = 388, which leaves 4 pixels before Cancel at 392. Cancel ends at 480,
      // 16 pixels from the right edge of the 496 wide form.
      EXPECT_EQ(f.ButtonCancel()->geometry(), QRect(392, 352, 88, 20));
      EXPECT_EQ(f.ButtonOK()->geometry(), QRect(300, 352, 88, 20));
      EXPECT_EQ(f.Pages->currentIndex(), 0);
      // The box shows the opposite of the flag: it is ticked while ToolFindNext is false and is
      // cleared once initialising makes the flag true.
      EXPECT_TRUE(f.ChkToolFindNext->isChecked());
      for (int page = 0; page < 4; ++page) {
        ShowPage(f, page);
        // Only the visible page is enabled; the other three are disabled as well as hidden.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(f.Pages->widget(i)->isEnabled(), i == page);
        if (const char* out = std::getenv("KP_SHOT_DIR"))
          f.grab().save(QString::fromUtf8(out) +
                        QString("/prefs_%1_%2.png").arg(static_cast<int>(language)).arg(page));
      }
      ShowPage(f, 2);
      // Read from the form instead of assumed, since the second pass opens with what OK stored in
      // the first.
      const bool autoSize = f.ChkAutoSize->isChecked();
      EXPECT_EQ(f.ChkAutoSizeOnlyEvent->isEnabled(), autoSize);
      ClickBox(f.ChkAutoSize);
      EXPECT_EQ(f.ChkAutoSizeOnlyEvent->isEnabled(), !autoSize);
      ShowPage(f, 1);
      // Moves the cursor choice away from its initial value, which disables the path edit, so that
      // the initialise button has something to restore.
      QTest::mouseClick(f.RadDrawCursorA, Qt::LeftButton, {}, QPoint(6, 10));
      EXPECT_FALSE(f.EdtCursorPath->isEnabled());
      QTest::mouseClick(f.BtnInitialize, Qt::LeftButton);
      EXPECT_TRUE(f.RadDrawCursorS->isChecked());
      EXPECT_TRUE(f.EdtCursorPath->isEnabled());
      EXPECT_EQ(f.EdtGridX->text(), "32");
      EXPECT_FALSE(f.ChkToolFindNext->isChecked());
      // Row 2 of this combo is stored as psdSaveVer 6 after OK.
      EXPECT_EQ(f.CmbPSD->currentIndex(), 2);
      ShowPage(f, 3);
      EXPECT_TRUE(f.ChkUseLastFile->isChecked());
      EXPECT_FALSE(f.StartupGroups[0]->isEnabled());
      EXPECT_EQ(run.profile.ToolFindNext, false);  // not before OK
      QTest::mouseClick(f.ButtonOK(), Qt::LeftButton);
    };
    EXPECT_TRUE(run.Run(runner));
    EXPECT_TRUE(run.profile.ToolFindNext);
    EXPECT_EQ(run.profile.psdSaveVer, 6);
    EXPECT_EQ(static_cast<uint32_t>(run.profile.GridColor), 0x80000000u);
    // Returns the flag to its seeded value so that the second pass again opens with a ticked box.
    run.profile.ToolFindNext = false;
  }
  // The loop leaves false here, the same as the seed in the file. Saving true makes the reread
  // show that the file was really rewritten.
  run.profile.ToolFindNext = true;
  run.profile.SaveSettings(store);
  ASSERT_TRUE(store.Sync());
  CAppProfile again;
  QtSettingsStore reread;
  again.LoadSettings(reread, TSystemFacts{});
  EXPECT_TRUE(again.ToolFindNext);
  EXPECT_EQ(again.gridW, 32);
  EXPECT_EQ(again.AutoSizeAdjust, 7);
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST(PreferencesDialog, CancelAfterABrowseKeepsTheFileButNotTheFolder) {
  PrefRun run;
  run.profile.brushFile = "/sets/old.pmt";
  run.profile.penPath = "/sets/";
  run.dialogs.answers = {"/picked/new.pmt"};
  testing::ScriptedModalRunner runner;
  runner.act = [&](QDialog& d) {
    TFormPreference& f = PrefForm(d);
    ShowPage(f, 3);
    // The startup buttons are enabled only while this box is clear, so it is unticked when needed
    // before browsing.
    if (f.ChkUseLastFile->isChecked()) ClickBox(f.ChkUseLastFile);
    ASSERT_TRUE(f.StartupButtons[0]->isEnabled());
    QTest::mouseClick(f.StartupButtons[0], Qt::LeftButton);
    EXPECT_EQ(f.StartupEdits[0]->text(), "/picked/new.pmt");
    QTest::mouseClick(f.ButtonCancel(), Qt::LeftButton);
  };
  EXPECT_TRUE(run.Run(runner));
  ASSERT_EQ(run.dialogs.calls.size(), 1u);
  // The file dialog was opened on the name the profile already held.
  EXPECT_EQ(run.dialogs.calls[0].initialName, "/sets/old.pmt");
  EXPECT_EQ(run.profile.brushFile, "/sets/old.pmt");
  // The folder is written to the profile during the browse, with its closing slash, so Cancel does
  // not take it back. The chosen file waits in the edit for OK and is dropped.
  EXPECT_EQ(run.profile.penPath, "/picked/");
}

}  // namespace
}  // namespace kp
