// The tone and gradation editors offscreen: the launchers' answers, the
// controls a mode enables, Apply through the form, the actions' enabling
// after a change and when a menu opens, and the custom split through the
// split dialog.
#include "dialogs/tone_grad_editor_dialogs.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "dialogs/value_dialogs.h"
#include "platform/qt_text_renderer.h"
#include "testing/raster/fake_host.h"
#include "testing/widgets/scripted_runner.h"
#include "widgets/item_list_widget.h"
#include "kit/text_renderer.h"
#include "widgets/num_edit.h"
#include "widgets/trackbar.h"

namespace kp {
namespace {

// Reaches the concrete form behind the QDialog that the runner hands over. Form may also be a
// shared base: TFormPresetEditor fits both the tone and the gradation editor.
template <class Form>
Form& EditorFormOf(QDialog& dialog) {
  auto* form = dynamic_cast<Form*>(&dialog);
  EXPECT_NE(form, nullptr);
  return *form;
}

class ToneGradEditorDialogs : public ::testing::Test {
 protected:
  // Gives each test one tone at index 0 followed by the built-in patterns, and the built-in
  // gradations. The modified flags are cleared last, since filling the sets may raise them and the
  // tests read them as proof of an edit.
  void SetUp() override {
    SToneAttr a;
    InitToneAttr(a);
    a.Resolution = 320;
    a.LineCount = 40;
    a.Density = 20;
    a.Softness = 10;
    ASSERT_GE(tones.AddTone(a, true, nullptr), 0);
    ASSERT_TRUE(tones.CreateBuiltIns());
    tones.SetCurrentIndex(0);
    tones.SetModified(false);
    grads.AddBuiltIns();
    grads.SetCurrentIndex(0);
    grads.SetModified(false);
  }

  fakes::ScopedFakeHost host;
  QtTextRenderer renderer;
  // Declared after the renderer it points to, so it is destroyed first.
  ScopedTextRenderer scopedRenderer{&renderer};
  CToneMngr tones;
  CGradMngr grads;
  testing::ScriptedModalRunner runner;
};

TEST_F(ToneGradEditorDialogs, ToneEditorKindAppliedAndBitmapModeLocksTheToneControls) {
  // The runner calls this with the open dialog in place of a user; the launcher below returns only
  // after it has finished.
  runner.act = [&](QDialog& d) {
    auto& f = EditorFormOf<TFormToneEditor>(d);
    EXPECT_EQ(f.windowTitle(), "トーンエディタ");
    ASSERT_NE(f.ListWidget(), nullptr);
    EXPECT_EQ(f.ListWidget()->View().GetCount(), 3);
    EXPECT_FALSE(f.ButtonOK()->isEnabled());
    // The name follows the attributes from SetUp: 320 / 40 gives the 8px, and 20 and 10 are
    // Density and Softness.
    EXPECT_EQ(f.EdtName->text(), "円(網) 8px 0° 20, 10%");
    EXPECT_EQ(f.CmbType->count(), 10);
    EXPECT_EQ(f.CmbType->itemText(8), "ダイヤモンド");
    EXPECT_FALSE(f.BtnShapeRemove->isEnabled());
    EXPECT_FALSE(f.BtnShapeCreate->isEnabled());
    // Choosing another type changes the name and enables the OK button, which works as Apply here:
    // pressing it leaves the dialog open and disables the button again.
    f.CmbType->setCurrentIndex(3);
    EXPECT_TRUE(f.ButtonOK()->isEnabled());
    EXPECT_EQ(f.EdtName->text(), "線 8px 0° 20, 10%");
    // A slider moved shows its value in the edit.
    f.Model().TrackMoved(f.Model().Degree, 0.5f);
    EXPECT_EQ(f.Edits[2]->text(), "45");
    QTest::mouseClick(f.ButtonOK(), Qt::LeftButton);
    EXPECT_FALSE(f.ButtonOK()->isEnabled());
    EXPECT_TRUE(f.LblPath->Modified());
    // A bitmap pattern: the tone controls are locked, the picture shown.
    f.ListWidget()->View().SelectItem(1, true);
    EXPECT_FALSE(f.Model().ToneMode());
    EXPECT_FALSE(f.CmbType->isEnabled());
    EXPECT_FALSE(f.Tracks[0]->isEnabled());
    EXPECT_FALSE(f.ChkAutoName->isEnabled());
    EXPECT_TRUE(f.BtnShapeRemove->isEnabled());
    // Removing the picture turns the entry back into a tone, so the locked controls return and
    // automatic naming is on again.
    QTest::mouseClick(f.BtnShapeRemove, Qt::LeftButton);
    EXPECT_TRUE(f.CmbType->isEnabled());
    EXPECT_TRUE(f.ChkAutoName->isChecked());
    // Closing keeps what was applied earlier, so the tone at index 0 still has kind 3 afterwards.
    QTest::mouseClick(f.ButtonCancel(), Qt::LeftButton);
  };
  const ScopedModalRunner scoped(&runner);
  EXPECT_TRUE(ShowToneEditor({&tones, nullptr}));
  // Must hold before the casts below, which assume a CPat8Tone.
  ASSERT_TRUE(tones.GetItem(0)->IsTone());
  EXPECT_EQ(static_cast<const CPat8Tone*>(tones.GetItem(0))->Attr().Kind, 3u);
  EXPECT_FLOAT_EQ(static_cast<const CPat8Tone*>(tones.GetItem(0))->Attr().Angle, 45);
  EXPECT_TRUE(tones.Modified());
}

TEST_F(ToneGradEditorDialogs, LaunchersAnswerTheCloseButtonAndAddACopyFirst) {
  struct Case {
    bool closeButton;
  };
  // Each round opens both editors. The form's cancel button makes the launchers answer true, while
  // closing the window directly makes them answer false.
  for (const Case c : {Case{true}, Case{false}}) {
    runner.act = [&](QDialog& d) {
      if (c.closeButton)
        QTest::mouseClick(EditorFormOf<TFormPresetEditor>(d).ButtonCancel(), Qt::LeftButton);
      else
        d.close();
    };
    const ScopedModalRunner scoped(&runner);
    EXPECT_EQ(ShowToneEditor({&tones, nullptr}), c.closeButton);
    EXPECT_EQ(ShowGradEditor({&grads}), c.closeButton);
  }
  TToneListView toneList;
  toneList.SetOptions(0x0181);
  toneList.SetManager(&tones);
  TGradientListView gradList;
  gradList.SetOptions(0x0181);
  gradList.SetManager(&grads);
  int32_t shownCount = 0;
  runner.act = [&](QDialog& d) {
    // Read while the dialog is open, so a count of 4 shows that the copy was added before the
    // editor appeared and not after it closed.
    shownCount = EditorFormOf<TFormPresetEditor>(d).ListWidget()->View().GetCount();
    QTest::keyClick(&d, Qt::Key_Escape);
  };
  const ScopedModalRunner scoped(&runner);
  EXPECT_TRUE(AddToneAndEdit(toneList, {&tones, nullptr}));
  EXPECT_EQ(tones.Count(), 4);
  EXPECT_EQ(shownCount, 4);
  // The copy goes to the end of the four tones and becomes the current one.
  EXPECT_EQ(tones.CurrentIndex(), 3);
  const int32_t n = grads.Count();
  EXPECT_TRUE(AddGradationAndEdit(gradList, {&grads}));
  EXPECT_EQ(grads.Count(), n + 1);
  EXPECT_EQ(shownCount, n + 1);
  // The lists let go of the managers while both sides still exist.
  toneList.DetachManager();
  gradList.DetachManager();
}

TEST_F(ToneGradEditorDialogs, GradationEditorActionsFollowEachChangeAndTheCustomSplitAsks) {
  runner.act = [&](QDialog& d) {
    // The custom split opens a second dialog from inside the first, and the runner calls this same
    // function for it. The form's type tells the two apart; the return ends only the inner run.
    if (auto* split = dynamic_cast<ValueForm*>(&d)) {
      // The limit is 256 − 3 points, the dialog offers at most 16.
      split->Edit->setFocus();
      split->Edit->selectAll();
      QTest::keyClicks(split->Edit, QStringLiteral("4"));
      QTest::mouseClick(split->ButtonOK(), Qt::LeftButton);
      return;
    }
    auto& f = EditorFormOf<TFormGradEditor>(d);
    EXPECT_EQ(f.windowTitle(), "グラデーションエディタ");
    EXPECT_EQ(f.CmbType->itemText(1), "放射計");
    TGradientEditModel& s = f.Model().Strip();
    EXPECT_EQ(s.Count(), 2);
    EXPECT_FALSE(f.EdtPosition->isEnabled());
    EXPECT_FALSE(f.BtnDisunion->isEnabled());
    EXPECT_FALSE(f.Actions[geaUnionR]->isEnabled());
    EXPECT_TRUE(f.Actions[geaSplit2]->isEnabled());
    // Halving the only interval adds one point in the middle, so 2 points become 3 and the new one
    // stands at 50.
    f.Actions[geaSplit2]->trigger();
    EXPECT_EQ(s.Count(), 3);
    EXPECT_TRUE(f.ButtonOK()->isEnabled());
    s.SetSelectIndex(1);
    EXPECT_TRUE(f.EdtPosition->isEnabled());
    EXPECT_EQ(f.EdtPosition->text(), "50");
    EXPECT_FALSE(f.Actions[geaUnionR]->isEnabled());
    // The custom split of the first interval through the split dialog.
    s.SetSelectIndex(0);
    // Four parts need three new points between the ends of the interval, so 3 points become 6.
    f.Actions[geaSplitCustom]->trigger();
    EXPECT_EQ(s.Count(), 6);
    // An inner point, which can be united with its neighbour; the end points could not.
    s.SetSelectIndex(2);
    ASSERT_TRUE(f.BtnUnionR->isEnabled());
    QTest::mouseClick(f.BtnUnionR, Qt::LeftButton);
    EXPECT_TRUE(f.BtnDisunion->isEnabled());
    EXPECT_TRUE(f.RadR[0]->isEnabled());
    // The menu opening asks every action again.
    f.Actions[geaDisunion]->setEnabled(false);
    emit f.PopColor->aboutToShow();
    EXPECT_TRUE(f.Actions[geaDisunion]->isEnabled());
    // Shared attributes change the set at once without Apply.
    QTest::mouseClick(f.ButtonOK(), Qt::LeftButton);
    ASSERT_FALSE(f.ButtonOK()->isEnabled());
    f.CmbType->setCurrentIndex(2);
    EXPECT_FALSE(f.ButtonOK()->isEnabled());
    // Item 1 was not the one being edited, yet it takes the new shape too, which shows that the
    // attribute belongs to the whole set.
    EXPECT_EQ(grads.GetItem(1)->Attr().Shape, 2);
    QTest::mouseClick(f.ButtonCancel(), Qt::LeftButton);
  };
  const ScopedModalRunner scoped(&runner);
  EXPECT_TRUE(ShowGradEditor({&grads}));
  // One run for the editor and one for the split dialog nested in it.
  EXPECT_EQ(runner.runs, 2);
  // Uniting the points left their number unchanged.
  EXPECT_EQ(grads.GetItem(0)->Stops().ActiveCount(), 6);
  EXPECT_TRUE(grads.Modified());
}

}  // namespace
}  // namespace kp
