// The levels and threshold dialogs offscreen, through the filter commands:
// the scripted runner types, clicks and drags as a person would, then
// presses OK or Cancel; the recorded packet replays on the start to the
// same pixels.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <vector>

#include "dialogs/filter_ui_dialogs.h"
#include "dialogs/levels_dialogs.h"
#include "filters/filter_commands.h"
#include "raster/language.h"
#include "raster/texts.h"
#include "testing/filters/filter_document.h"
#include "testing/ui/scripted_runner.h"
#include "ui/levels_trackbar.h"
#include "ui/num_edit.h"
#include "ui/trackbar.h"

namespace kp {
namespace {

using testing::BytesOf;

void TypeInto(QLineEdit* edit, const char* text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, QString::fromLatin1(text));
}

template <class Form>
Form& FormOf(QDialog& dialog) {
  auto* form = dynamic_cast<Form*>(&dialog);
  EXPECT_NE(form, nullptr);
  return *form;
}

struct LevelsDialogCase {
  const char* name;
  uint8_t kind;
  std::function<void(QDialog&)> act;
  std::vector<uint8_t> record;
};

class LevelsDialogs : public testing::FilterDocument {
 protected:
  void SetUp() override {
    FilterDocument::SetUp();
    InstallFilterUi(&dialogUi);
  }
  void TearDown() override {
    InstallFilterUi(&ui);
    FilterDocument::TearDown();
  }

  static std::vector<LevelsDialogCase> Cases() {
    std::vector<LevelsDialogCase> cases;
    SFltLevels levels;
    levels.InputMin[0] = 200;
    levels.InputMax[0] = 201;
    levels.OutputMax[2] = 128;
    levels.Linear = 1;
    cases.push_back({"levels", 60,
                     [](QDialog& d) {
                       auto& f = FormOf<LevelsDialog>(d);
                       QApplication::setActiveWindow(&d);  // focus moves as on a desktop
                       TypeInto(f.EditIMax, "100");
                       TypeInto(f.EditIMin, "200");
                       EXPECT_EQ(f.EditIMax->text(), "100") << "the edit is still open";
                       f.CmbC->setFocus();  // leaves the minimum
                       EXPECT_EQ(f.EditIMax->text(), "201");
                       f.CmbC->setCurrentIndex(2);
                       EXPECT_EQ(f.EditIMin->text(), "0") << "green's own entries";
                       // The output maximum's handle dragged to the middle.
                       TLevelsTrackbar* out = f.OutputSlider;
                       const int middle = 3 + (out->width() - 6) / 2;
                       QTest::mousePress(out, Qt::LeftButton, {}, QPoint(out->width() - 5, 6));
                       EXPECT_TRUE(f.EditOMax->hasFocus()) << "the handle's edit takes the focus";
                       QTest::mouseMove(out, QPoint(middle, 6));
                       QTest::mouseRelease(out, Qt::LeftButton, {}, QPoint(middle, 6));
                       EXPECT_EQ(f.EditOMax->text(), "128");
                     },
                     BytesOf(levels)});
    SFltThreshold threshold;
    threshold.Threshold = 90;
    threshold.Mode = 1;
    cases.push_back({"threshold", 49,
                     [](QDialog& d) { TypeInto(FormOf<ThresholdDialog>(d).Threshold.Edit, "90"); },
                     BytesOf(threshold)});
    return cases;
  }

  testing::ScriptedModalRunner runner;
  ScopedModalRunner installed{&runner};
  DialogMemory memory;
  TDialogFilterUi dialogUi{memory};
};

TEST_F(LevelsDialogs, OkRunsTheFilterAndItsPacketReplays) {
  for (const LevelsDialogCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Fresh();
    paper->SetClientSize(64, 64);
    runner.runs = 0;
    const std::vector<uint32_t> start = Pixels();
    const int32_t steps = Events().StepCount();
    runner.act = [&](QDialog& dialog) {
      c.act(dialog);
      QTest::mouseClick(FormOf<FilterDialog>(dialog).ButtonOK(), Qt::LeftButton);
    };
    ASSERT_TRUE(ExecFilter(c.kind, *paper, *flow, 0, false));
    EXPECT_EQ(runner.runs, 1);
    EXPECT_EQ(Events().StepCount(), steps + 1) << "one packet";
    const std::vector<uint32_t> after = Pixels();
    EXPECT_NE(after, start);
    uint8_t category = 0, code = 0;
    std::vector<uint8_t> body;
    ASSERT_TRUE(LastPacket(category, code, body));
    EXPECT_EQ(code, c.kind);
    ASSERT_GE(body.size(), c.record.size());
    EXPECT_TRUE(std::equal(c.record.begin(), c.record.end(), body.end() - c.record.size()))
        << "the packet carries the dialog's record";

    ASSERT_TRUE(Undo());
    ASSERT_EQ(Pixels(), start);
    ASSERT_TRUE(PlayFilterPacket(*paper, *flow, category, code, body, 0));
    EXPECT_EQ(Pixels(), after) << "the packet replays to the painted pixels";

    // The repeat runs the confirmed record without a dialog.
    ASSERT_TRUE(ExecFilter(c.kind, *paper, *flow, 0, true));
    EXPECT_EQ(runner.runs, 1);
    std::vector<uint8_t> repeated;
    ASSERT_TRUE(LastPacket(category, code, repeated));
    EXPECT_EQ(repeated, body);
  }
}

TEST_F(LevelsDialogs, CancelChangesNothing) {
  for (const LevelsDialogCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Fresh();
    paper->SetClientSize(64, 64);
    const std::vector<uint32_t> start = Pixels();
    const int32_t steps = Events().StepCount(), undos = UndoCount();
    runner.act = [&](QDialog& dialog) {
      auto& form = FormOf<FilterDialog>(dialog);
      c.act(dialog);
      EXPECT_TRUE(form.CheckBoxPreview()->isChecked());
      host.clock.now += 700;
      form.TimerUpdateTimer();
      EXPECT_NE(Pixels(), start) << "the canvas preview";
      QTest::mouseClick(form.ButtonCancel(), Qt::LeftButton);
    };
    const DialogMemory before = memory;
    EXPECT_FALSE(ExecFilter(c.kind, *paper, *flow, 0, false));
    EXPECT_EQ(Pixels(), start);
    EXPECT_EQ(Events().StepCount(), steps);
    EXPECT_EQ(UndoCount(), undos);
    EXPECT_TRUE(memory == before);
  }
}

TEST_F(LevelsDialogs, FormsShowTheirTextsInBothLanguages) {
  CFlt4Core run(*paper, *flow, 0, FindFilterByKind(60)->Routine, true);
  for (const TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    ScopedLanguage scoped(language);
    TLevelsModel levels(memory);
    LevelsDialog levelsForm(levels);
    ASSERT_TRUE(levels.Setup(&run));
    EXPECT_EQ(levelsForm.windowTitle().toStdString(), Text(TextId::FilterLevels4));
    EXPECT_EQ(levelsForm.ButtonA->text().toStdString(), Text(TextId::FltAutoButtonA));
    EXPECT_EQ(levelsForm.CmbC->count(), 4);
    TThresholdModel threshold(memory);
    ThresholdDialog thresholdForm(threshold);
    ASSERT_TRUE(threshold.Setup(&run));
    EXPECT_EQ(thresholdForm.windowTitle().toStdString(), Text(TextId::FltThresholdCaption));
    EXPECT_EQ(thresholdForm.ButtonD->text().toStdString(), Text(TextId::FltDefaultsButtonD));
    levelsForm.show();
    thresholdForm.show();
    for (QWidget* w : levelsForm.findChildren<QWidget*>())
      if (w->parentWidget() == &levelsForm && w != levelsForm.GroupBoxC && w->isVisibleTo(&levelsForm))
        for (QWidget* other : std::initializer_list<QWidget*>{levelsForm.ButtonOK(), levelsForm.ButtonCancel()})
          EXPECT_TRUE(w == other || !w->geometry().intersects(other->geometry()))
              << w->metaObject()->className() << " over a button";
    if (const char* out = std::getenv("KP_SHOT_DIR")) {
      const QString tag = language == TLanguage::Japanese ? "ja" : "zh";
      levels.SelectChannel(0);
      levels.PressAuto();
      levelsForm.grab().save(QString::fromUtf8(out) + "/levels_" + tag + ".png");
      thresholdForm.grab().save(QString::fromUtf8(out) + "/threshold_" + tag + ".png");
    }
    run.EndPreview(false);
  }
}

}  // namespace
}  // namespace kp
