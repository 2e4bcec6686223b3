// The about box offscreen: every way of closing it gives OK; other keys
// leave it open.
#include <gtest/gtest.h>

#include <QEvent>
#include <QLabel>
#include <QTest>
#include <cstdlib>
#include <functional>

#include "dialogs/about_box.h"
#include "raster/language.h"
#include "testing/widgets/scripted_runner.h"
#include "kit/memory_graphic.h"

namespace kp {
namespace {

// Runs each row's action on a fresh form and compares what RunModal returns. A result of 0 means
// the action finished without closing the box.
TEST(AboutBox, ClosesWithOkOnEnterEscClickAndDeactivation) {
  const struct {
    const char* name;
    std::function<void(TFormAbout&)> act;
    int result;  // 0: still open
  } rows[] = {
      {"Esc", [](TFormAbout& f) { QTest::keyClick(&f, Qt::Key_Escape); }, mrOk},
      {"Enter", [](TFormAbout& f) { QTest::keyClick(&f, Qt::Key_Return); }, mrOk},
      {"keypad Enter", [](TFormAbout& f) { QTest::keyClick(&f, Qt::Key_Enter, Qt::KeypadModifier); }, mrOk},
      {"click on the picture", [](TFormAbout& f) { QTest::mouseClick(f.BoxImage, Qt::LeftButton, {}, {50, 50}); },
       mrOk},
      {"right click on a label", [](TFormAbout& f) { QTest::mouseClick(f.LblPhys, Qt::RightButton, {}, {3, 3}); },
       mrOk},
      {"deactivation",
       [](TFormAbout& f) {
         QEvent deactivate(QEvent::WindowDeactivate);
         // sendEvent delivers at once and does not take ownership, so an event on the stack is
         // enough.
         QCoreApplication::sendEvent(&f, &deactivate);
       },
       mrOk},
      {"another key", [](TFormAbout& f) { QTest::keyClick(&f, Qt::Key_A); }, 0},
      {"space", [](TFormAbout& f) { QTest::keyClick(&f, Qt::Key_Space); }, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    testing::ScriptedModalRunner runner;
    runner.act = [&](QDialog& d) {
      auto* form = dynamic_cast<TFormAbout*>(&d);
      // ASSERT_NE leaves only this lambda; RunModal still returns and the comparison below still
      // runs.
      ASSERT_NE(form, nullptr);
      r.act(*form);
    };
    // Declared before the form, so the form is destroyed while the scripted runner is still in
    // scope.
    const ScopedModalRunner scoped(&runner);
    TFormAbout form;
    EXPECT_EQ(RunModal(form), r.result);
  }
}

// Checks the contents once per language, from inside the modal run, because ShowAboutBox creates
// the form itself and only the runner gets to see it.
TEST(AboutBox, ShowsThePictureTitleAndFigures) {
  for (TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    const ScopedLanguage scopedLanguage(language);
    testing::ScriptedModalRunner runner;
    runner.act = [&](QDialog& d) {
      auto& f = dynamic_cast<TFormAbout&>(d);
      EXPECT_TRUE(f.windowFlags() & Qt::Popup);
      EXPECT_EQ(f.size(), QSize(382, 382));
      ASSERT_NE(f.Picture(), nullptr);
      EXPECT_EQ(f.Picture()->Width(), 382);
      EXPECT_FALSE(f.LblVersion->text().isEmpty());
      EXPECT_TRUE(f.LblPhys->text().contains(" / "));
      EXPECT_EQ(f.LabelShadow->text(), f.LabelIllustrator->text());
      // Saves a picture per language only when the variable is set; an ordinary run writes no
      // file.
      if (const char* out = std::getenv("KP_SHOT_DIR"))
        f.grab().save(QString::fromUtf8(out) + QString("/about_%1.png").arg(static_cast<int>(language)));
      // Closes the box with a click inside its 382 × 382 area, which is what makes ShowAboutBox
      // return true below.
      QTest::mouseClick(&f, Qt::LeftButton, {}, {300, 300});
    };
    const ScopedModalRunner scoped(&runner);
    EXPECT_TRUE(ShowAboutBox());
  }
}

}  // namespace
}  // namespace kp
