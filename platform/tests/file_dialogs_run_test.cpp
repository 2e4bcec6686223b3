// The file dialogs as a person meets them, offscreen through a scripted
// runner (no exec() is reached): the save dialog's extension swap, the
// question before a file is replaced, the event dialogs' boxes and the
// preview frame with what it shows of each kind of file.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <functional>

#include "files/layered_file.h"
#include "platform/file_dialogs.h"
#include "platform/file_preview.h"
#include "raster/app_profile.h"
#include "raster/language.h"
#include "testing/document/paper_fixture.h"
#include "testing/raster/temp_dir.h"

namespace kp {
namespace {

// A runner that shows the dialog, lets the script act and answers the
// dialog's result; every run is counted.
struct DialogScript {
  // May be left empty: the call operator tests it first, and then the dialog is only shown and
  // hidden again.
  std::function<void(QFileDialog&)> act;
  int runs = 0;
  // The dialog is shown without entering an event loop, so the script has finished by the time the
  // result is read.
  int operator()(QDialog& dialog) {
    ++runs;
    dialog.show();
    // The cast is unchecked, so only a QFileDialog may be run through this script.
    if (act) act(static_cast<QFileDialog&>(dialog));
    // accept() and reject() hide a dialog, so one that is still visible was never closed, either
    // because the script did nothing or because the accept was not taken. That counts as 0, the
    // same value as a rejection.
    const int result = dialog.isVisible() ? 0 : dialog.result();
    dialog.hide();
    return result;
  }
};

class FileDialogRun : public testing::PaperTest {
 protected:
  void SetUp() override {
    // The lambda reaches the script through this rather than holding a copy. A test can therefore
    // replace script.act between calls and still read the run count afterwards.
    dialogs.run = [this](QDialog& d) { return script(d); };
  }
  QtFileDialogs dialogs;
  DialogScript script;
  test::TempDir dir;
};

TEST_F(FileDialogRun, SaveDialogSwapsExtensionAndAsksBeforeReplacing) {
  // No dialog above kind 18.
  std::string path;
  // Kind 19 is refused before any dialog is built or run, which the run count of 0 confirms.
  EXPECT_FALSE(dialogs.ExecuteFileDialog(path, 19, "a", nullptr, nullptr));
  EXPECT_EQ(script.runs, 0);

  // Kind 8: the fourth filter turns "a.kpi" into "a.png".
  std::string folder = dir.Path();
  int32_t filter = 1;
  std::string shown;
  // The lambda runs inside ExecuteFileDialog. A failing ASSERT leaves only the lambda, not the
  // test; the dialog then stays visible and the runner answers 0.
  script.act = [&](QFileDialog& d) {
    auto* types = d.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(types && name);
    EXPECT_EQ(name->text().toStdString(), "a.kpi");
    ASSERT_NE(d.findChild<TFilePreviewFrame*>(), nullptr);
    // Setting the index from code does not emit activated(), which Qt sends only for a choice by
    // the user. It is emitted by hand so that the dialog reacts as it would to a click.
    types->setCurrentIndex(3);
    emit types->activated(3);
    shown = name->text().toStdString();
    // QFileDialog declares accept() protected, while QDialog has it public. Calling through the
    // base class compiles and still reaches the override, as the function is virtual.
    static_cast<QDialog&>(d).accept();
  };
  // The name comes with a folder of its own, yet the edit shows just "a.kpi" and the result lies
  // in the folder passed separately.
  ASSERT_TRUE(dialogs.ExecuteFileDialog(path, 8, "/elsewhere/a.kpi", &folder, &filter));
  EXPECT_EQ(shown, "a.png");
  EXPECT_EQ(path, dir.File("a.png"));
  // Filters are counted from 1 and combo box entries from 0, so entry 3 comes back as filter 4.
  EXPECT_EQ(filter, 4);
  // The folder is written back with a trailing slash, although it went in without one.
  EXPECT_EQ(folder, dir.Path() + "/");
  EXPECT_TRUE(host.messages.confirmations.empty());

  // An existing file: No goes back to the dialog (cancelled there), Yes
  // takes it.
  test::TempDir::Write(dir.File("a.png"), "old");
  script.runs = 0;
  int pass = 0;
  // The first run accepts, the answer No brings the dialog up again, and the second run rejects
  // it. That makes two runs but a single question, because the cancelled run asks nothing.
  script.act = [&](QFileDialog& d) {
    if (++pass == 1) static_cast<QDialog&>(d).accept(); else d.reject();
  };
  host.messages.confirmAnswer = kResultNo;
  EXPECT_FALSE(dialogs.ExecuteFileDialog(path, 8, "a.png", &folder, &filter));
  EXPECT_EQ(script.runs, 2);
  ASSERT_EQ(host.messages.confirmations.size(), 1u);
  // The question must name the full path of the file at stake, not just its name.
  EXPECT_NE(host.messages.confirmations[0].find(dir.File("a.png")), std::string::npos);
  host.messages.confirmAnswer = kResultYes;
  script.act = [](QFileDialog& d) { static_cast<QDialog&>(d).accept(); };
  EXPECT_TRUE(dialogs.ExecuteFileDialog(path, 8, "a.png", &folder, &filter));
  EXPECT_EQ(path, dir.File("a.png"));
}

TEST(FileDialogKinds, EventExtensionsAndPreviewKinds) {
  struct Case {
    const char* ext;
    uint8_t kind;
    bool accepted;
  };
  // Letter case is ignored. Kind 2 takes the three older-style extensions listed, kind 10 takes
  // .ke4 but neither .ke3 nor .vx4, and a kind beyond the table takes nothing.
  for (const Case& c : {Case{".KE3", 2, true}, Case{".vx4", 2, true}, Case{".qde", 2, true},
                        Case{".ke4", 10, true}, Case{".KE4", 10, true}, Case{".ke3", 10, false},
                        Case{".vx4", 10, false}, Case{".ke4", 19, false}}) {
    SCOPED_TRACE(std::string(c.ext) + " " + std::to_string(c.kind));
    EXPECT_EQ(IsFileKindExt(c.ext, c.kind), c.accepted);
  }
  // The loop runs one past the last kind, so 19 must answer false as well. The kinds with a
  // preview are 0 to 2, 8 to 10 and 17.
  for (uint8_t kind = 0; kind <= 19; ++kind) {
    const bool preview = kind <= 2 || (kind >= 8 && kind <= 10) || kind == 17;
    EXPECT_EQ(UsesFilePreview(kind), preview) << int{kind};
  }
}

TEST_F(FileDialogRun, EventDialogsGiveTheirBoxes) {
  std::string folder = dir.Path();
  test::TempDir::Write(dir.File("r.ke4"), "x");
  for (const bool tick : {false, true}) {
    SCOPED_TRACE(tick);
    // One script serves both the open and the save dialog, since both name their box eventBox.
    script.act = [&](QFileDialog& d) {
      auto* box = d.findChild<QCheckBox*>(QStringLiteral("eventBox"));
      ASSERT_NE(box, nullptr);
      // The box starts clear even when the flag passed in is true, as it is in the pass with tick
      // false: the incoming value does not preset it.
      EXPECT_FALSE(box->isChecked());
      box->setChecked(tick);
      d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("r.ke4"));
      static_cast<QDialog&>(d).accept();
    };
    std::string path;
    // Starts as the opposite of the expected answer, so the check below fails if the dialog leaves
    // the flag untouched.
    bool paused = !tick;
    ASSERT_TRUE(dialogs.ExecuteEventOpenDialog(path, paused, "", &folder, nullptr));
    EXPECT_EQ(path, dir.File("r.ke4"));
    EXPECT_EQ(paused, tick);
    bool protectedRecord = !tick;
    // r.ke4 already exists, so the save dialog asks before replacing it; without Yes the accepted
    // dialog would not be taken.
    host.messages.confirmAnswer = kResultYes;
    ASSERT_TRUE(dialogs.ExecuteEventSaveDialog(path, protectedRecord, "r", &folder, nullptr));
    EXPECT_EQ(protectedRecord, tick);
  }
  // The save dialog's box has the protected caption, the open one its own.
  script.act = [](QFileDialog& d) {
    EXPECT_EQ(d.findChild<QCheckBox*>(QStringLiteral("eventBox"))->text().toStdString(),
              "保護付きイベント(&V)");
    d.reject();
  };
  std::string path;
  bool flag = false;
  EXPECT_FALSE(dialogs.ExecuteEventSaveDialog(path, flag, "r", &folder, nullptr));
}

TEST_F(FileDialogRun, PreviewShowsWhatTheReaderTakes) {
  NewDocument(300, 200);
  ASSERT_TRUE(SaveImageFile(dir.File("doc.kpi"), *paper, kSaveLayers | kSaveThumbnail));
  test::TempDir::Write(dir.File("bad.png"), "not a picture at all");
  test::TempDir::Write(dir.File("old.qdb"), "QDB2....");
  // A folder whose name ends like a picture's, to show that the extension alone does not make a
  // preview.
  std::filesystem::create_directory(dir.File("folder.png"));

  TFilePreview kpi = ReadFilePreview(dir.File("doc.kpi"), true);
  ASSERT_TRUE(kpi.valid);
  EXPECT_EQ(FilePreviewSizeText(kpi), "大きさ: 300 × 200");
  // A search from the end limited to position 0 finds the caption only at the very start, so this
  // is a "begins with" test.
  EXPECT_EQ(FilePreviewDateText(kpi).rfind("更新日: ", 0), 0u);
  // Only the length is compared, as the time of writing varies. It holds when month, day, hour and
  // minute are padded to two digits.
  EXPECT_EQ(FilePreviewDateText(kpi).size(), std::string("更新日: 0000/00/00 00:00").size());
  ASSERT_TRUE(kpi.picture);
  EXPECT_EQ(kpi.picture->Width, kFilePreviewSide);

  for (const char* name : {"bad.png", "old.qdb", "folder.png", "missing.kpi", ""}) {
    SCOPED_TRACE(name);
    const TFilePreview none = ReadFilePreview(*name ? dir.File(name) : "", true);
    EXPECT_FALSE(none.valid);
    EXPECT_EQ(FilePreviewSizeText(none), "大きさ:");
    EXPECT_EQ(FilePreviewDateText(none), "更新日:");
  }
  // Unreadable files must fail quietly: moving through a folder may not raise a message for each
  // one.
  EXPECT_TRUE(host.messages.warnings.empty());

  // The frame follows the dialog's selection.
  TFilePreviewFrame frame;
  frame.resize(140, 252);
  frame.Select(QString::fromStdString(dir.File("doc.kpi")));
  EXPECT_EQ(frame.SizeLabel().text().toStdString(), "大きさ: 300 × 200");
  EXPECT_TRUE(frame.SizeLabel().isEnabled());
  // Selecting something unreadable after a good file must clear the old size and date and disable
  // the date label, so nothing of the previous file lingers.
  frame.Select(QString::fromStdString(dir.File("folder.png")));
  EXPECT_EQ(frame.SizeLabel().text().toStdString(), "大きさ:");
  EXPECT_EQ(frame.DateLabel().text().toStdString(), "更新日:");
  EXPECT_FALSE(frame.DateLabel().isEnabled());
  {
    // The frame is both built and filled while the language object lives; only the caption
    // changes, not the form of the size.
    ScopedLanguage chinese(TLanguage::Chinese);
    TFilePreviewFrame zh;
    zh.Select(QString::fromStdString(dir.File("doc.kpi")));
    EXPECT_EQ(zh.SizeLabel().text().toStdString(), "大小: 300 × 200");
  }
}

}  // namespace
}  // namespace kp
