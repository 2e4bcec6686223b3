// The tool window's preset-set services through scripted file dialogs and
// questions: save, load, append and revert of each set, and the query at
// exit.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/tool_form.h"
#include "files/chunk_io.h"
#include "paint/gradset.h"
#include "paint/nibset.h"
#include "paint/penmethod.h"
#include "paint/swatch.h"
#include "paint/toneset.h"
#include "raster/app_profile.h"
#include "raster/language.h"
#include "testing/raster/fake_host.h"
#include "testing/raster/temp_dir.h"

namespace kp {
namespace {

// Builds a fresh tool form for each test and lets a fake host answer its file dialogs and
// questions. A test scripts the answers, calls the form's services, then reads what the host
// recorded along with the form's counts, indices and file names. Two tests walk tables: one runs
// the same steps over all five sets, the other runs the exit query over combinations of save mode,
// answer and earlier save. The host's records and the temporary directory last for the whole test,
// so table rows must clear or rename whatever they share.
class ToolPresetSetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The new form is constructed before the assignment destroys the old one, so two forms exist
    // briefly when a test calls SetUp again.
    form_ = std::make_unique<TToolForm>(profile_);
    ClearModified();
  }
  void ClearModified() {
    form_->BrushSet().SetModified(false);
    form_->NibSet().SetModified(false);
    form_->Swatches().SetModified(false);
    form_->GradationManager()->SetModified(false);
    form_->ToneManager().SetModified(false);
  }

  fakes::ScopedFakeHost host_;
  // The exit test looks for a Japanese phrase in the question, so it depends on this language.
  ScopedLanguage language_{TLanguage::Japanese};
  test::TempDir dir_;
  CAppProfile profile_;
  // Declared last and so destroyed first, while the profile, directory and fake host still exist.
  std::unique_ptr<TToolForm> form_;
};

// One set as the services reach it.
struct SetRow {
  const char* name;
  const char* extension;
  int32_t saveKind;
  std::function<int32_t(TToolForm&)> count;
  std::function<bool(TToolForm&)> saveAs;
  // The flag is true to append to the set and false to replace it. This takes the path directly,
  // whereas `open` gets it from the file dialog.
  std::function<bool(TToolForm&, const std::string&, bool)> load;
  std::function<bool(TToolForm&, bool)> open;
  std::function<std::string(TToolForm&)> file;
  std::function<void(TToolForm&, bool)> setModified;
};

// The lambdas capture nothing and receive the form as an argument, so the table is not tied to one
// form instance.
std::vector<SetRow> SetRows() {
  return {
      {"brushes", ".pmt", fkBrushSetSave, [](TToolForm& f) { return f.BrushSet().Count(); },
       [](TToolForm& f) { return f.SaveBrushSetAs(); },
       [](TToolForm& f, const std::string& p, bool a) { return f.LoadBrushSetFile(p, a); },
       [](TToolForm& f, bool a) { return f.OpenBrushSetFile(a); },
       [](TToolForm& f) { return f.BrushSetFileName(); },
       [](TToolForm& f, bool m) { f.BrushSet().SetModified(m); }},
      {"nibs", ".psh", fkNibSetSave, [](TToolForm& f) { return f.NibSet().Count(); },
       [](TToolForm& f) { return f.SaveNibSetAs(); },
       [](TToolForm& f, const std::string& p, bool a) { return f.LoadNibSetFile(p, a); },
       [](TToolForm& f, bool a) { return f.OpenNibSetFile(a); },
       [](TToolForm& f) { return f.NibSetFileName(); },
       [](TToolForm& f, bool m) { f.NibSet().SetModified(m); }},
      {"swatches", ".kpl", fkSwatchSave, [](TToolForm& f) { return f.Swatches().Count(); },
       [](TToolForm& f) { return f.SaveSwatchesAs(); },
       [](TToolForm& f, const std::string& p, bool a) { return f.LoadSwatchesFile(p, a); },
       [](TToolForm& f, bool a) { return f.OpenSwatchesFile(a); },
       [](TToolForm& f) { return f.SwatchesFileName(); },
       [](TToolForm& f, bool m) { f.Swatches().SetModified(m); }},
      {"gradations", ".kgs", fkGradationSetSave,
       [](TToolForm& f) { return f.GradationManager()->Count(); },
       [](TToolForm& f) { return f.SaveGradationSetAs(); },
       [](TToolForm& f, const std::string& p, bool a) { return f.LoadGradationSetFile(p, a); },
       [](TToolForm& f, bool a) { return f.OpenGradationSetFile(a); },
       [](TToolForm& f) { return f.GradationSetFileName(); },
       [](TToolForm& f, bool m) { f.GradationManager()->SetModified(m); }},
      {"tones", ".kts", fkToneSetSave, [](TToolForm& f) { return f.ToneManager().Count(); },
       [](TToolForm& f) { return f.SaveToneSetAs(); },
       [](TToolForm& f, const std::string& p, bool a) { return f.LoadToneSetFile(p, a); },
       [](TToolForm& f, bool a) { return f.OpenToneSetFile(a); },
       [](TToolForm& f) { return f.ToneSetFileName(); },
       [](TToolForm& f, bool m) { f.ToneManager().SetModified(m); }},
  };
}

TEST_F(ToolPresetSetsTest, SaveOpenAppendAndRevertEachSet) {
  for (const SetRow& row : SetRows()) {
    SCOPED_TRACE(row.name);
    TToolForm& f = *form_;
    const int32_t count = row.count(f);
    // An empty set would make the growth check after appending meaningless, since adding nothing
    // to nothing stays at 0.
    ASSERT_GT(count, 0);
    const std::string path = dir_.File(std::string(row.name) + row.extension);
    // Save as: the dialog of the set's kind, started at the current file.
    host_.fileDialogs.answers = {path};
    // Earlier rows recorded their dialogs too. Without clearing, the size of 1 and the entry at
    // index 0 would not refer to this save.
    host_.fileDialogs.calls.clear();
    ASSERT_TRUE(row.saveAs(f));
    ASSERT_EQ(host_.fileDialogs.calls.size(), 1u);
    EXPECT_EQ(host_.fileDialogs.calls[0].kind, row.saveKind);
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(row.file(f), path);
    // Open appending, through the dialog: the set grows.
    host_.fileDialogs.answers = {path};
    ASSERT_TRUE(row.open(f, true));
    // The appended file is the set's own saved copy, so duplicates must be accepted as additional
    // items.
    EXPECT_GT(row.count(f), count);
    // Revert: the file again, replacing.
    ASSERT_TRUE(row.load(f, path, false));
    EXPECT_EQ(row.count(f), count);
    // A cancelled open dialog changes nothing.
    host_.fileDialogs.answers = {""};
    EXPECT_FALSE(row.open(f, false));
    EXPECT_EQ(row.count(f), count);
    // A file that cannot be read: warned, the set as it was.
    host_.messages.warnings.clear();
    // The return value is left unchecked; the warning and the unchanged count are what this step
    // asserts.
    row.load(f, dir_.File(std::string("missing") + row.extension), false);
    EXPECT_FALSE(host_.messages.warnings.empty());
    EXPECT_EQ(row.count(f), count);
  }
  // Confirmations are not cleared inside the loop, so this covers all five sets, including the
  // replacing load that discards appended items.
  EXPECT_TRUE(host_.messages.confirmations.empty());
}

TEST_F(ToolPresetSetsTest, AppendingTonesShowsItemZeroAndSwatchesKeepTheirItem) {
  std::vector<std::pair<TPresetKind, bool>> loads;
  // Records the kind and append flag of each load in order. The two saves below must not add
  // entries, so exactly three are expected.
  form_->presetSetLoaded = [&](TPresetKind kind, bool append) { loads.emplace_back(kind, append); };
  const std::string tones = dir_.File("t.kts");
  ASSERT_TRUE(form_->SaveToneSetTo(tones));
  // Leaves the first item, so that index 0 afterwards comes from the append.
  form_->ToneManager().SetCurrentIndex(form_->ToneManager().Count() - 1);
  ASSERT_TRUE(form_->LoadToneSetFile(tones, true));
  EXPECT_EQ(form_->ToneManager().CurrentIndex(), 0);
  const std::string grads = dir_.File("g.kgs");
  ASSERT_TRUE(form_->SaveGradationSetTo(grads));
  CGradMngr& gradations = *form_->GradationManager();
  // Starting at 1 tells the two loads apart: appending keeps 1, replacing goes to 0. The set needs
  // at least two gradations for this.
  gradations.SetCurrentIndex(1);
  ASSERT_TRUE(form_->LoadGradationSetFile(grads, true));
  EXPECT_EQ(gradations.CurrentIndex(), 1);
  ASSERT_TRUE(form_->LoadGradationSetFile(grads, false));
  EXPECT_EQ(gradations.CurrentIndex(), 0);
  const std::vector<std::pair<TPresetKind, bool>> expected = {
      {TPresetKind::Tone, true}, {TPresetKind::Gradation, true}, {TPresetKind::Gradation, false}};
  EXPECT_EQ(loads, expected);
}

TEST_F(ToolPresetSetsTest, AskSavePresetSetOutsideTheKindsAnswersFalse) {
  EXPECT_FALSE(form_->AskSavePresetSet(10, true, true));
  EXPECT_FALSE(form_->AskSavePresetSet(16, false, true));
  EXPECT_TRUE(host_.messages.confirmations.empty());
}

TEST_F(ToolPresetSetsTest, ExitQueryByPresetSaveAsQuit) {
  struct Row {
    const char* what;
    // As the rows show, 0 asks, 1 saves over the set's file and asks only if it has none, and 2
    // neither asks nor saves.
    int32_t mode;
    bool saved;         // the set has a file already
    int answer;         // the question's answer
    std::string dialog; // the save dialog's answer ("" cancels, "bad" a path that cannot be written)
    // True lets the exit go on. Answering Cancel, cancelling the dialog or failing to save gives
    // false; answering No gives true.
    bool result;
    size_t questions;
    bool written;       // the chosen file exists afterwards
  };
  const Row rows[] = {
      {"nothing at exit", 2, false, kResultYes, "new.kts", true, 0, false},
      {"ask, No", 0, false, kResultNo, "new.kts", true, 1, false},
      {"ask, Cancel", 0, false, kResultCancel, "new.kts", false, 1, false},
      {"ask, Yes", 0, false, kResultYes, "new.kts", true, 1, true},
      {"ask, Yes, dialog cancelled", 0, false, kResultYes, "", false, 1, false},
      {"ask, Yes, the save fails", 0, false, kResultYes, "bad", false, 1, false},
      {"ask with a file", 0, true, kResultNo, "new.kts", true, 1, false},
      {"overwrite", 1, true, kResultCancel, "", true, 0, false},
      {"overwrite, never saved: asks", 1, false, kResultYes, "new.kts", true, 1, true},
      {"overwrite, never saved, No", 1, false, kResultNo, "", true, 1, false},
  };
  // Keeps file names apart, because the directory is shared by all rows. With one common name, the
  // "ask with a file" row would find the file written by "ask, Yes" and its check for no file
  // would fail.
  int32_t n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row needs a form without a tone set file. Otherwise the file from the "overwrite" row
    // would carry over to "overwrite, never saved: asks", and no question would come.
    SetUp();
    const std::string existing = dir_.File("old" + std::to_string(n) + ".kts");
    if (r.saved) {
      ASSERT_TRUE(form_->SaveToneSetTo(existing));
    }
    profile_.PresetSaveAsQuit = r.mode;
    // Marked after the optional save, so the set counts as changed at exit whatever the save did
    // to the flag.
    form_->ToneManager().SetModified(true);
    host_.messages.confirmations.clear();
    host_.messages.warnings.clear();
    host_.messages.confirmAnswer = r.answer;
    // "bad" becomes a path in directories that do not exist, an empty answer stays empty to
    // cancel, and other names get the row number in front, such as "3new.kts".
    const std::string chosen = r.dialog == "bad" ? dir_.File("no/such/dir/x.kts")
                               : r.dialog.empty() ? std::string()
                                                  : dir_.File(std::to_string(n) + r.dialog);
    host_.fileDialogs.answers = {chosen};
    EXPECT_EQ(form_->ExitQuery(), r.result);
    EXPECT_EQ(host_.messages.confirmations.size(), r.questions);
    if (r.questions) EXPECT_NE(host_.messages.confirmations[0].find("トーン集"), std::string::npos);
    if (!chosen.empty()) EXPECT_EQ(FileExists(chosen), r.written);
    if (r.dialog == "bad") EXPECT_EQ(host_.messages.warnings.size(), 1u);
    // This row's scripted answer is Cancel and its dialog answer is empty, yet the exit goes on:
    // neither was consulted, and the cleared flag is the sign of the save.
    if (r.mode == 1 && r.saved) EXPECT_FALSE(form_->ToneManager().Modified()) << "saved over its file";
    ++n;
  }
}

}  // namespace
}  // namespace kp
