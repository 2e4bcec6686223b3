// The brush and nib editor offscreen over the nine default brushes and the
// seven built-in nibs: the launchers' answers, the two modes' layout, the
// tabs, Apply, the menu button's menu and both languages.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <memory>
#include <string>

#include "dialogs/preset_editor_dialog.h"
#include "dialogs/pen_frames.h"
#include "platform/qt_text_renderer.h"
#include "raster/language.h"
#include "testing/raster/fake_host.h"
#include "testing/widgets/scripted_runner.h"
#include "widgets/item_list_widget.h"
#include "kit/text_renderer.h"
#include "widgets/menu_runner.h"
#include "widgets/tab_controls.h"

namespace kp {
namespace {

// A page with one spin box: the density on the method page, the radius on
// the nib page.
class SpinPage final : public QWidget, public IPenMethodPage {
 public:
  // The density flag picks the one value this page edits: opacity as a percentage when true, width
  // when false. The spin box is a child of the page, so Qt deletes it with the page.
  SpinPage(QWidget* parent, bool density) : QWidget(parent), density_(density) {
    Spin = new QSpinBox(this);
    Spin->setRange(1, 200);
    Spin->setGeometry(8, 8, 80, 22);
    // The lambda looks up onChange_ when the value changes, not when it is connected, so a handler
    // set later through SetOnChange still gets called. With no handler set, changes pass silently.
    connect(Spin, &QSpinBox::valueChanged, this, [this] {
      if (!loading_ && onChange_) onChange_();
    });
  }
  bool LoadFromParams(const TPaintParam* p) override {
    if (!p) return false;
    // setValue emits valueChanged at once. The flag keeps that signal from reaching onChange_,
    // otherwise loading a preset would count as an edit by the user.
    loading_ = true;
    // The cast drops any fraction, and the spin box pulls the result into 1 to 200, so a width of
    // 0.5 shows as 1.
    Spin->setValue(static_cast<int>(density_ ? p->Values.Opacity * 100 : p->Values.Width));
    loading_ = false;
    return true;
  }
  bool SaveToParams(TPaintParam* p) override {
    if (!p) return false;
    // Just the page's own value is written. Both pages can therefore save into the same record, in
    // either order, without undoing each other: 42 becomes opacity 0.42 and leaves the width
    // alone.
    if (density_)
      p->SetOpacity(Spin->value() / 100.0f);
    else
      p->SetWidth(static_cast<float>(Spin->value()));
    return true;
  }
  void SetOnChange(std::function<void()> handler) override { onChange_ = std::move(handler); }
  // The flag is merely stored, so that a test can read what the form last decided.
  void SetKindEnabled(bool enabled) override { KindEnabled = enabled; }

  QSpinBox* Spin;
  bool KindEnabled = true;

 private:
  bool density_, loading_ = false;
  std::function<void()> onChange_;
};

// Each page goes in twice because one object is both the widget to place and the IPenMethodPage to
// load and save. The form becomes the parent and owns them.
TBrushEditorPages SpinPages(QWidget* form, const TBrushEditorContext&) {
  auto* method = new SpinPage(form, true);
  auto* nib = new SpinPage(form, false);
  return {method, method, nib, nib};
}

TFormBrushEditor& EditorForm(QDialog& dialog) {
  auto* form = dynamic_cast<TFormBrushEditor*>(&dialog);
  EXPECT_NE(form, nullptr);
  return *form;
}

// The cast is unchecked, so it holds just while SpinPages is the installed page maker. The test
// that uses the default frames takes its pages by qobject_cast instead.
SpinPage& Page(QWidget* w) { return *static_cast<SpinPage*>(w); }

// Goes through key events as a user would. Selecting the old text first makes the digits replace
// it. The spin box reports after each key, so typing 42 passes through 4 on the way.
void SetSpin(QSpinBox* spin, int value) {
  spin->setFocus();
  spin->selectAll();
  QTest::keyClicks(spin, QString::number(value));
}

// Holds both preset sets, the current brush parameters and the context that points at them. The
// context has raw pointers to these members, so they have to outlive each dialog a test opens.
class BrushEditorDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(brushes.AddMissingDefaults());
    ASSERT_TRUE(nibs.AddBuiltIn());
    // Brush 4 is the one the tests edit and read back later. The modified flags are cleared after
    // the sets are filled, so a flag found set at the end of a test comes from the editor.
    brushes.SetCurrentIndex(4);
    brushes.SetModified(false);
    nibs.SetModified(false);
    bool ok = false;
    current = TPaintParam::CreateFromPenMethod(*brushes.GetCurrent(), ok);
    context = {&brushes, &nibs, current.get(), nullptr};
    // The page maker outlasts the fixture, which is why TearDown sets an empty one again; without
    // that the spin pages would leak into later tests.
    SetBrushEditorPageMaker(SpinPages);
  }
  void TearDown() override { SetBrushEditorPageMaker({}); }

  fakes::ScopedFakeHost host;
  QtTextRenderer renderer;
  // Declared after the renderer it points to, so it is destroyed first.
  ScopedTextRenderer scopedRenderer{&renderer};
  CPenMethodMngr brushes;
  CPenShapeMngr nibs;
  std::unique_ptr<TPaintParam> current;
  TBrushEditorContext context;
  testing::ScriptedModalRunner runner;
};

TEST_F(BrushEditorDialog, ADensityTypedAndAppliedMarksTheSetAndCloseAnswersTrue) {
  // The script runs while the dialog is up, inside ShowBrushEditor, and has to close the dialog
  // itself at its end.
  runner.act = [&](QDialog& d) {
    TFormBrushEditor& f = EditorForm(d);
    EXPECT_EQ(f.windowTitle(), "ブラシエディタ");
    EXPECT_EQ(f.ButtonOK()->text(), "適用(&A)");
    EXPECT_EQ(f.ButtonCancel()->text(), "閉じる(&C)");
    EXPECT_FALSE(f.ButtonOK()->isEnabled());
    EXPECT_EQ(f.ButtonOK()->pos(), QPoint(408, 420));
    EXPECT_EQ(f.ButtonCancel()->pos(), QPoint(504, 420));
    ASSERT_NE(f.ListWidget(), nullptr);
    EXPECT_EQ(f.ListWidget()->geometry().topLeft(), QPoint(16, 30));
    EXPECT_EQ(f.ListWidget()->View().GetCount(), 9);
    ASSERT_NE(f.Tabs(), nullptr);
    EXPECT_EQ(f.Tabs()->Model().Count(), 2);
    EXPECT_TRUE(f.MethodFrame()->isVisible());
    EXPECT_FALSE(f.NibFrame()->isVisible());
    // Brush 4 is the single brush of its kind here, so the kind cannot be changed. The menu test
    // sees this turn on once a duplicate exists.
    EXPECT_FALSE(Page(f.MethodFrame()).KindEnabled);
    SetSpin(Page(f.MethodFrame()).Spin, 42);
    EXPECT_TRUE(f.ButtonOK()->isEnabled());
    QTest::mouseClick(f.ButtonOK(), Qt::LeftButton);
    EXPECT_TRUE(d.isVisible()) << "Apply ends nothing";
    // Applying takes the edit into the set, so the button goes grey again until the next change,
    // while the path label now marks the set as modified.
    EXPECT_FALSE(f.ButtonOK()->isEnabled());
    EXPECT_TRUE(f.LblPath->Modified());
    QTest::mouseClick(f.ButtonCancel(), Qt::LeftButton);
  };
  const ScopedModalRunner scoped(&runner);
  EXPECT_TRUE(ShowBrushEditor(context));
  EXPECT_EQ(runner.runs, 1);
  EXPECT_TRUE(brushes.Modified());
  bool ok = false;
  // The stored brush is turned back into parameters to read its opacity. The tolerance takes 0.418
  // to 0.422, so 41 or 43 percent would fail.
  EXPECT_NEAR(TPaintParam::CreateFromPenMethod(*brushes.GetItem(4), ok)->Values.Opacity, 0.42f, 0.002f);
}

// The editor's own pages are the pen method and nib frames: a density
// moved on the method page reaches the brush, the values the page does not
// show stay.
TEST_F(BrushEditorDialog, TheFramesAreTheDefaultPages) {
  // Takes back the spin pages that SetUp installed. This has to come before ShowBrushEditor, since
  // the pages are made for the form it opens.
  SetBrushEditorPageMaker({});
  bool ok = false;
  const auto before = TPaintParam::CreateFromPenMethod(*brushes.GetItem(4), ok);
  ASSERT_TRUE(before && ok);
  runner.act = [&](QDialog& d) {
    TFormBrushEditor& f = EditorForm(d);
    auto* method = qobject_cast<TFramePenMtdEditor*>(f.MethodFrame());
    ASSERT_NE(method, nullptr);
    ASSERT_NE(qobject_cast<TFramePenNibEditor*>(f.NibFrame()), nullptr);
    // Moves the slider through the frame's model, so the test does not depend on where the slider
    // lies in pixels.
    method->Model().TrackMoved(method->Model().Density, 0.42f);
    EXPECT_TRUE(f.ButtonOK()->isEnabled());
    QTest::mouseClick(f.ButtonOK(), Qt::LeftButton);
    QTest::mouseClick(f.ButtonCancel(), Qt::LeftButton);
  };
  const ScopedModalRunner scoped(&runner);
  EXPECT_TRUE(ShowBrushEditor(context));
  const auto after = TPaintParam::CreateFromPenMethod(*brushes.GetItem(4), ok);
  ASSERT_TRUE(after && ok);
  // Rules out a default that already lies near 0.42, in which case the next check would pass
  // without any edit.
  EXPECT_NE(after->Values.Opacity, before->Values.Opacity);
  EXPECT_NEAR(after->Values.Opacity, 0.42f, 0.02f);  // the slider's whole percents
  EXPECT_EQ(after->Values.Spacing, before->Values.Spacing);
  EXPECT_EQ(after->Values.Width, before->Values.Width);
  EXPECT_EQ(after->Values.Gamma, before->Values.Gamma);
  EXPECT_EQ(after->Values.Extra1, before->Values.Extra1);
  EXPECT_EQ(after->Values.Extra2, before->Values.Extra2);
  EXPECT_EQ(after->Values.Hardness, before->Values.Hardness);
}

TEST_F(BrushEditorDialog, TheCloseBoxAnswersFalseAndEscTrue) {
  struct Case {
    bool escape;
    bool answer;
  };
  // Nothing is edited in either pass, so the answer depends on the way of closing alone. Both
  // launchers run the same script and have to agree.
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    runner.act = [&](QDialog& d) {
      if (c.escape)
        QTest::keyClick(&d, Qt::Key_Escape);
      else
        d.close();
    };
    const ScopedModalRunner scoped(&runner);
    EXPECT_EQ(ShowBrushEditor(context), c.answer);
    EXPECT_EQ(ShowNibEditor(context), c.answer);
  }
}

TEST_F(BrushEditorDialog, TabsSwitchThePagesAndApplyWritesBoth) {
  runner.act = [&](QDialog& d) {
    TFormBrushEditor& f = EditorForm(d);
    SetSpin(Page(f.MethodFrame()).Spin, 30);
    // The tab's left edge comes from the model, so the click follows the tab when a caption
    // changes width; 20 pixels further lies within the tab.
    const int32_t second = f.Tabs()->Model().Tab(1).X + 20;
    QTest::mouseClick(f.Tabs(), Qt::LeftButton, {}, QPoint(second, 10));
    ASSERT_EQ(f.Tabs()->ActiveIndex(), 1);
    EXPECT_FALSE(f.MethodFrame()->isVisible());
    EXPECT_TRUE(f.NibFrame()->isVisible());
    SetSpin(Page(f.NibFrame()).Spin, 25);
    // Going back to the first tab hides the nib page with its 25 not yet applied. Apply must then
    // collect the hidden page as well as the visible one, giving opacity 0.30 and width 25.
    QTest::mouseClick(f.Tabs(), Qt::LeftButton, {}, QPoint(12, 10));
    EXPECT_TRUE(f.MethodFrame()->isVisible());
    QTest::mouseClick(f.ButtonOK(), Qt::LeftButton);
    QTest::mouseClick(f.ButtonCancel(), Qt::LeftButton);
  };
  const ScopedModalRunner scoped(&runner);
  ASSERT_TRUE(ShowBrushEditor(context));
  bool ok = false;
  auto stored = TPaintParam::CreateFromPenMethod(*brushes.GetItem(4), ok);
  EXPECT_NEAR(stored->Values.Opacity, 0.30f, 0.002f);
  EXPECT_FLOAT_EQ(stored->Values.Width, 25.0f);
}

TEST_F(BrushEditorDialog, NibModeShowsTheNibSetAndOnlyTheNibPage) {
  runner.act = [&](QDialog& d) {
    TFormBrushEditor& f = EditorForm(d);
    EXPECT_EQ(f.windowTitle(), "ペン先エディタ");
    EXPECT_EQ(f.Tabs(), nullptr);
    EXPECT_FALSE(f.MethodFrame()->isVisible());
    EXPECT_TRUE(f.NibFrame()->isVisible());
    EXPECT_EQ(f.NibFrame()->geometry(), QRect(240, 8, 352, 408));
    ASSERT_NE(f.ListWidget(), nullptr);
    EXPECT_EQ(f.ListWidget()->View().GetCount(), 7);
    // Selecting another nib loads it into the page, so the 55 typed next belongs to nib 2. Typing
    // before the selection would edit a different nib.
    f.ListWidget()->View().SelectItem(2, true);
    SetSpin(Page(f.NibFrame()).Spin, 55);
    QTest::mouseClick(f.ButtonOK(), Qt::LeftButton);
    QTest::mouseClick(f.ButtonCancel(), Qt::LeftButton);
  };
  const ScopedModalRunner scoped(&runner);
  ASSERT_TRUE(ShowNibEditor(context));
  EXPECT_FLOAT_EQ(nibs.GetItem(2)->GetSize(), 55.0f);
  EXPECT_TRUE(nibs.Modified());
  // The nib editor shares its context with the brush editor, yet an edit here must not mark the
  // brush set.
  EXPECT_FALSE(brushes.Modified());
}

TEST_F(BrushEditorDialog, TheMenuButtonOpensTheEditorMenuAndDuplicates) {
  TQtMenuRunner menus;
  QStringList shown;
  menus.Pick = [&](QMenu& menu, QPoint) -> QAction* {
    // Records the captions without separators and adds " -" to a disabled entry, so one list
    // comparison covers order, text and state.
    for (QAction* a : menu.actions())
      if (!a->isSeparator()) shown << a->text() + (a->isEnabled() ? "" : " -");
    // The enum value is used as an index into the menu's actions, separators included, so the menu
    // order and the enum have to stay in step.
    return menu.actions().at(pemDuplicate);
  };
  const ScopedMenuRunner scopedMenus(&menus);
  runner.act = [&](QDialog& d) {
    TFormBrushEditor& f = EditorForm(d);
    QTest::mouseClick(f.Menu, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(f.ListWidget()->View().GetCurrentIndex(), 9) << "the copy at the end is selected";
    EXPECT_TRUE(Page(f.MethodFrame()).KindEnabled) << "two brushes of the kind now";
    // Apply is not pressed. The duplicate is already in the set, so the count below is 10 all the
    // same.
    QTest::mouseClick(f.ButtonCancel(), Qt::LeftButton);
  };
  const ScopedModalRunner scoped(&runner);
  ASSERT_TRUE(ShowBrushEditor(context));
  EXPECT_EQ(brushes.Count(), 10);
  // The brush list allows every display item; revert is off for a set
  // without a file.
  EXPECT_EQ(shown, QStringList({"アイテムを複製(&D)", "アイテムを削除(&R) -", "テキストを表示(&1)",
                                "アイコン(小)を表示(&2)", "アイコンを表示(&3)", "アイコン(大)を表示(&4)",
                                "リスト(小)を表示(&5)", "リストを表示(&6)", "リスト(大)を表示(&7)",
                                "セットを復帰(&V)... -", "セットを追加(&A)...", "セットを保存(&S)...",
                                "セットの置き換え(&O)..."}));
}

TEST_F(BrushEditorDialog, AddLaunchersEditACopyAtTheEnd) {
  TPenMethodListView brushList;
  brushList.SetOptions(lvoHasCurrent);
  brushList.SetManager(&brushes, nullptr, nullptr);
  brushList.SetShowAll(true);
  TPenNibListView nibList;
  nibList.SetOptions(lvoHasCurrent);
  nibList.SetBuiltinItem(false);
  nibList.SetManager(&nibs);
  nibList.SelectItem(1, true);
  int32_t selected = -1;
  runner.act = [&](QDialog& d) {
    // Read while the dialog is open, because its list is gone after the launcher returns.
    selected = EditorForm(d).ListWidget()->View().GetCurrentIndex();
    QTest::mouseClick(EditorForm(d).ButtonCancel(), Qt::LeftButton);
  };
  const ScopedModalRunner scoped(&runner);
  // The set grows from nine brushes to ten, so the copy being edited has index 9. The nibs go from
  // seven to eight, with the copy at 7. Closing by the button keeps the copies.
  EXPECT_TRUE(AddPenMethodAndEdit(brushList, context));
  EXPECT_EQ(brushes.Count(), 10);
  EXPECT_EQ(selected, 9);
  EXPECT_TRUE(AddPenNibAndEdit(nibList, context));
  EXPECT_EQ(nibs.Count(), 8);
  EXPECT_EQ(selected, 7);
}

TEST_F(BrushEditorDialog, TextsInChinese) {
  // Set before the dialogs are opened, so that the forms take their texts in Chinese.
  const ScopedLanguage chinese(TLanguage::Chinese);
  QString caption, apply, close;
  runner.act = [&](QDialog& d) {
    caption = d.windowTitle();
    apply = EditorForm(d).ButtonOK()->text();
    close = EditorForm(d).ButtonCancel()->text();
    // The close box makes the launchers answer false, so their results are not looked at here. The
    // same script then serves the nib editor.
    d.close();
  };
  const ScopedModalRunner scoped(&runner);
  ShowBrushEditor(context);
  EXPECT_EQ(caption, "画笔编辑器");
  EXPECT_EQ(apply, "应用(&A)");
  EXPECT_EQ(close, "关闭(&C)");
  ShowNibEditor(context);
  EXPECT_EQ(caption, "笔尖编辑器");
}

}  // namespace
}  // namespace kp
