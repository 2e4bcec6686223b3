// The value dialogs offscreen: the scripted runner types into the form and
// presses OK or Cancel; the runner hands the number back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "dialogs/value_dialogs.h"
#include "raster/language.h"
#include "raster/prompter.h"
#include "raster/texts.h"
#include "testing/widgets/scripted_runner.h"
#include "widgets/num_edit.h"
#include "widgets/trackbar.h"

namespace kp {
namespace {

void TypeIntoValue(QLineEdit* edit, const char* text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, QString::fromLatin1(text));
}

void PressOk(QDialog& dialog) {
  auto& form = dynamic_cast<TDialogBaseForm&>(dialog);
  QTest::mouseClick(form.ButtonOK(), Qt::LeftButton);
}

TEST(ValueDialogForms, TypedValuesReachTheCaller) {
  testing::ScriptedModalRunner runner;
  ScopedModalRunner scoped(&runner);

  runner.act = [](QDialog& d) {
    auto& form = dynamic_cast<ValueForm&>(d);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8(Text(TextId::SplitCaption)));
    EXPECT_EQ(form.Edit->text(), "2");
    TypeIntoValue(form.Edit, "9");
    PressOk(d);
  };
  int32_t count = 12;
  EXPECT_TRUE(RunSplitDialog(count, 5));
  EXPECT_EQ(count, 5) << "the limit holds";

  runner.act = [](QDialog& d) {
    auto& form = dynamic_cast<ValueForm&>(d);
    EXPECT_EQ(form.Track->Orientation(), gtCounterClockWise);
    TypeIntoValue(form.Edit, "190");
    PressOk(d);
  };
  float angle = 0;
  EXPECT_TRUE(RunRotationDialog(angle));
  EXPECT_FLOAT_EQ(angle, -170);

  runner.act = [](QDialog& d) {
    auto& form = dynamic_cast<ForceForm&>(d);
    TypeIntoValue(form.EditWidth, "200");
    form.reject();
  };
  int32_t w = 64, h = 80;
  EXPECT_FALSE(RunForceDialog(w, h));
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 80);

  ScopedLanguage chinese(TLanguage::Chinese);
  runner.act = [](QDialog& d) {
    auto& form = dynamic_cast<ValueForm&>(d);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8(Text(TextId::LogCountCaption)));
    const float before = form.Track->Position();
    TypeIntoValue(form.Edit, "50");
    EXPECT_NE(form.Track->Position(), before) << "the trackbar follows the edit";
    PressOk(d);
  };
  count = 10;
  EXPECT_TRUE(RunLogCountDialog(count));
  EXPECT_EQ(count, 50);
}

// Text that is no number yet ("-.") waits while it is typed; leaving the
// field or Enter checks it once, and the field then shows the value OK
// applies.
TEST(ValueDialogForms, TypedTextIsCheckedWhenTheFieldIsLeft) {
  struct Case {
    const char* what;
    const char* typed;  // after the start value 12
    bool enter;         // Enter, else the focus moves to OK's button
    int boxes;          // messages about text that is no number
    const char* shown;  // the field afterwards
    float angle;        // what OK hands back
  };
  const Case cases[] = {
      {"a negative fraction typed key by key", "-.5", true, 0, "-.5", -0.5f},
      {"a lone minus and separator, Enter", "-.", true, 1, "12", 12},
      {"a lone minus and separator, left", "-.", false, 1, "12", 12},
      {"an emptied field, left", "", false, 0, "12", 12},
      {"an emptied field, Enter", "", true, 0, "12", 12},
  };
  testing::ScriptedModalRunner runner;
  ScopedModalRunner scoped(&runner);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedPrompter prompter;
    ScopedPrompter quiet(prompter);
    QString shown;
    size_t boxesWhileTyping = 0;
    runner.act = [&](QDialog& d) {
      auto& form = dynamic_cast<ValueForm&>(d);
      QApplication::setActiveWindow(&form);
      TypeIntoValue(form.Edit, "12");
      form.Edit->selectAll();
      QTest::keyClick(form.Edit, Qt::Key_Backspace);
      for (const char* k = c.typed; *k; ++k) QTest::keyClick(form.Edit, *k);
      boxesWhileTyping = prompter.prompts.size();
      if (c.enter)
        QTest::keyClick(form.Edit, Qt::Key_Return);
      else
        form.ButtonOK()->setFocus();
      shown = form.Edit->text();
      if (form.isVisible()) PressOk(d);
    };
    float angle = 0;
    EXPECT_TRUE(RunRotationDialog(angle));
    EXPECT_EQ(boxesWhileTyping, 0u);
    EXPECT_EQ(prompter.Texts(ScriptedPrompter::pkInfo).size(), size_t(c.boxes));
    EXPECT_EQ(shown, QString::fromLatin1(c.shown));
    EXPECT_FLOAT_EQ(angle, c.angle);
  }
}

}  // namespace
}  // namespace kp
