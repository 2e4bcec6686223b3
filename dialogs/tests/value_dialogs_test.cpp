// The value dialogs offscreen: the scripted runner types into the form and
// presses OK or Cancel; the runner hands the number back.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "dialogs/value_dialogs.h"
#include "raster/language.h"
#include "raster/texts.h"
#include "testing/ui/scripted_runner.h"
#include "ui/num_edit.h"
#include "ui/trackbar.h"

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

}  // namespace
}  // namespace kp
