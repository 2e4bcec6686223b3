// The JPEG options dialog offscreen: a person types and ticks, OK stores
// the settings and the options drive a real JPEG save; Cancel changes
// nothing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialogs/jpeg_options_dialog.h"
#include "files/image_library.h"
#include "platform/settings_store.h"
#include "raster/app_profile.h"
#include "raster/bmp.h"
#include "raster/language.h"
#include "testing/raster/default_profile.h"
#include "testing/raster/temp_dir.h"
#include "testing/widgets/scripted_runner.h"
#include "widgets/num_edit.h"
#include "widgets/trackbar.h"

namespace kp {
namespace {

// XDG_CONFIG_HOME pointed at a folder for the test.
class ScopedJpegConfigHome {
 public:
  // The old value is copied into a string before setenv runs, because the pointer from getenv may
  // no longer be valid once the environment changes.
  explicit ScopedJpegConfigHome(const std::string& folder) {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) previous_ = old, had_ = true;
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
  // Puts the environment back as it was: an earlier value is set again, and a variable that did
  // not exist is removed instead of being left behind empty.
  ~ScopedJpegConfigHome() {
    if (had_) ::setenv("XDG_CONFIG_HOME", previous_.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
  }

 private:
  std::string previous_;
  // Separates a variable that was unset from one set to an empty string; previous_ is empty in
  // both cases.
  bool had_ = false;
};

// A failed cast is reported with EXPECT because the ASSERT macros return without a value and
// cannot be used in a function that returns a reference.
JpegOptionsDialog& JpegForm(QDialog& dialog) {
  auto* form = dynamic_cast<JpegOptionsDialog*>(&dialog);
  EXPECT_NE(form, nullptr);
  return *form;
}

TEST(JpegOptionsDialog, OkWithTypedQualityStoresTheSettingsAndWritesAProgressiveFile) {
  test::TempDir dir;
  // Must come before the store, so that the variable already names the temporary folder when the
  // store is built. Locals are destroyed in reverse order, so the store is gone before the
  // variable is restored.
  const ScopedJpegConfigHome home(dir.Path());
  QtSettingsStore store;
  CAppProfile profile = test::ProfileFrom(store);

  testing::ScriptedModalRunner runner;
  // Runs inside RunJpegOptionDialog while the form is open, so it has to be assigned before that
  // call and must end by pressing a button.
  runner.act = [](QDialog& d) {
    JpegOptionsDialog& f = JpegForm(d);
    EXPECT_EQ(f.CmbC->currentIndex(), 1);
    EXPECT_EQ(f.EditQ->text(), "90");
    f.EditQ->setFocus();
    // Selecting the old text makes the typed digits replace 90; otherwise they would be inserted
    // beside it.
    f.EditQ->selectAll();
    QTest::keyClicks(f.EditQ, "83");
    // Typing leaves the class combo at row 1. The class becomes 4 only in the stored result, where
    // 83 no longer matches the 90 that row 1 opened with.
    EXPECT_EQ(f.CmbC->currentIndex(), 1);
    // The point lies near the left edge, over the box itself, since a click at the centre of a
    // wide check box can miss its clickable part.
    QTest::mouseClick(f.ChkP, Qt::LeftButton, {}, QPoint(6, 10));
    QTest::mouseClick(f.ButtonOK(), Qt::LeftButton);
  };
  const ScopedModalRunner scoped(&runner);
  TJpegOptions options;
  ASSERT_TRUE(RunJpegOptionDialog(options, profile));
  EXPECT_EQ(options.QualityClass, 4);
  EXPECT_EQ(options.Quality, 83);
  EXPECT_TRUE(options.Progressive);
  EXPECT_FALSE(options.Monochrome);

  // A 32 × 24 picture saved with the options.
  const int32_t w = 32, h = 24;
  std::vector<uint8_t> bits(static_cast<size_t>(w) * h * 4);
  // The cast keeps the low eight bits, so the pattern wraps: byte 36 is 252 and byte 37 is 259 -
  // 256 = 3.
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(i * 7);
  TBitmapInfoHeader header;
  header.Size = 40;
  header.Width = w;
  // A negative height marks rows stored from the top down. The decoder may choose either
  // direction, so the check after loading compares the absolute height.
  header.Height = -h;
  header.Planes = 1;
  header.BitCount = 32;
  header.XPelsPerMeter = header.YPelsPerMeter = 2835;
  const std::string path = dir.File("saved.jpg");
  ASSERT_EQ(JpegSaveImage(path, header, bits.data(), JpegWriterOptionsOf(options)), 0);
  const std::string bytes = test::TempDir::Read(path);
  // FF C2 opens a progressive frame and FF C0 a baseline one. Compressed scan data cannot imitate
  // them, because JPEG stuffs a zero after each FF data byte there.
  EXPECT_NE(bytes.find("\xFF\xC2"), std::string::npos) << "progressive frame";
  EXPECT_EQ(bytes.find("\xFF\xC0"), std::string::npos) << "no baseline frame";
  TImageBits decoded;
  ASSERT_EQ(JpegGetImage(path, decoded), 0);
  EXPECT_EQ(decoded.Header.Width, w);
  EXPECT_EQ(std::abs(decoded.Header.Height), h);

  // The settings file holds the choice.
  profile.SaveSettings(store);
  // The settings have to reach the disk before a second store on the same path can read them back.
  ASSERT_TRUE(store.Sync());
  QtSettingsStore reread;
  EXPECT_EQ(reread.FilePath(), store.FilePath());
  const CAppProfile again = test::ProfileFrom(reread);
  EXPECT_EQ(again.jpegQType, 4);
  EXPECT_EQ(again.jpegQuality, 83);
  EXPECT_TRUE(again.jpegUseProgressive);
}

TEST(JpegOptionsDialog, CancelKeepsTheSettingsAndTheRecord) {
  MemorySettings store;
  CAppProfile profile = test::ProfileFrom(store);
  testing::ScriptedModalRunner runner;
  runner.act = [](QDialog& d) {
    JpegOptionsDialog& f = JpegForm(d);
    // The combo needs the focus for the key press; Down then moves from row 1 to row 2 and the
    // quality text follows to 75.
    f.CmbC->setFocus();
    QTest::keyClick(f.CmbC, Qt::Key_Down);  // JpegClassStandard
    EXPECT_EQ(f.EditQ->text(), "75");
    QTest::mouseClick(f.ChkG, Qt::LeftButton, {}, QPoint(6, 10));
    QTest::mouseClick(f.ButtonCancel(), Qt::LeftButton);
  };
  const ScopedModalRunner scoped(&runner);
  TJpegOptions options;
  // 12 differs from both the 90 in the profile and the 75 shown during the script, so a write to
  // the record on Cancel would be noticed.
  options.Quality = 12;
  EXPECT_FALSE(RunJpegOptionDialog(options, profile));
  // Proves that the form was really opened, since a false result alone could also mean that it
  // never ran.
  EXPECT_EQ(runner.runs, 1);
  EXPECT_EQ(options.Quality, 12);
  EXPECT_EQ(profile.jpegQType, 1);
  EXPECT_EQ(profile.jpegQuality, 90);
}

TEST(JpegOptionsDialog, TheTrackbarAndTheLowClass) {
  MemorySettings store;
  // Shared by both language passes, so the second one starts with class 3 already stored by the
  // first.
  CAppProfile profile = test::ProfileFrom(store);
  for (TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    const ScopedLanguage scopedLanguage(language);
    testing::ScriptedModalRunner runner;
    runner.act = [&](QDialog& d) {
      JpegOptionsDialog& f = JpegForm(d);
      // A press in the middle of the quality track gives 75.
      QTest::mousePress(f.TrackQ, Qt::LeftButton, {}, QPoint(f.TrackQ->width() / 2, 7));
      QTest::mouseRelease(f.TrackQ, Qt::LeftButton, {}, QPoint(f.TrackQ->width() / 2, 7));
      // Half the width is rounded down to a whole pixel, hence the tolerance of one.
      EXPECT_NEAR(f.EditQ->text().toDouble(), 75.0, 1.0);
      f.CmbC->setCurrentIndex(3);
      // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
      // the test emits it to reach whatever listens for that signal.
      emit f.CmbC->activated(3);
      EXPECT_EQ(f.EditQ->text(), "50");
      if (const char* out = std::getenv("KP_SHOT_DIR"))
        f.grab().save(QString::fromUtf8(out) + QString("/jpeg_%1.png").arg(static_cast<int>(language)));
      QTest::keyClick(&f, Qt::Key_Return);
    };
    const ScopedModalRunner scoped(&runner);
    TJpegOptions options;
    ASSERT_TRUE(RunJpegOptionDialog(options, profile));
    EXPECT_EQ(options.QualityClass, 3);
    EXPECT_EQ(profile.jpegQType, 3);
  }
}

}  // namespace
}  // namespace kp
