// The tool window's options panel on a document window, offscreen: typed
// values reach the selected brush (saved at once with the setting), the
// controls follow the tool, and while the document replays its record the
// panel shows the replayed values and edits nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>

#include "app/tests/document_window_fixture.h"
#include "app/tool_options_panel.h"
#include "paint/paint_param.h"
#include "paint/penmethod.h"
#include "widgets/item_picker.h"
#include "model/brush_list_view.h"
#include "widgets/num_edit.h"
#include "widgets/num_label.h"
#include "model/preset_list_views.h"

namespace kp {
namespace {

using C = TOptionControl;

// The document window, the tool window and the profile come from DocumentWindowTest. The helpers
// reach the controls through the panel, so a test names a TOptionControl and not a widget.
class ToolOptionsPanelTest : public testing::DocumentWindowTest {
 protected:
  TToolOptionsPanel& Panel() { return tools_->OptionsPanel(); }
  // The cast is unchecked, so pass only controls that are line edits. A button or a list would be
  // undefined behaviour.
  QLineEdit& Edit(C control) { return *static_cast<QLineEdit*>(Panel().Control(control)); }
  // Tells whether the control would show if the panel did, so it also works in tests that never
  // show the tool window.
  bool Shown(C control) { return Panel().Control(control)->isVisibleTo(&Panel()); }
  // Selecting everything first makes the text replace the old value. No Enter follows, so what the
  // tests see has been taken over by typing alone.
  void Type(C control, const char* text) {
    QLineEdit& edit = Edit(control);
    edit.selectAll();
    QTest::keyClicks(&edit, QString::fromLatin1(text));
  }
  // The selected brush as the set holds it.
  float StoredSpacing() {
    // Builds the parameters anew from the stored pen method and not from the list's working
    // values, so edits that are not saved yet do not appear. The answer is -1 when no parameters
    // could be built.
    TPenMethodListView& list = Panel().BrushList();
    bool ok = false;
    auto stored = TPaintParam::CreateFromPenMethod(*list.GetPenMethod(list.GetCurrentIndex()), ok);
    return stored ? stored->Values.Spacing : -1;
  }
};

TEST_F(ToolOptionsPanelTest, TypedValuesReachTheBrushAndAutoSaveStoresThemAtOnce) {
  ASSERT_EQ(tools_->CurrentTool(), kToolPencil);
  // The panel shows in its dock view.
  tools_->AttachFrame(form_.get());
  tools_->ResetPosition();
  ASSERT_TRUE(Panel().isVisible());
  ASSERT_TRUE(Shown(C::BrushSpace));
  // Typing changes the working brush only: the field counts in percent, so 37 gives 0.37 there,
  // while the stored brush keeps this value until the save button is clicked.
  const float stored = StoredSpacing();
  Type(C::BrushSpace, "37");
  EXPECT_FLOAT_EQ(tools_->PaintParam().Values.Spacing, 0.37f);
  EXPECT_FLOAT_EQ(StoredSpacing(), stored);
  QWidget* save = Panel().Control(C::SaveButton);
  ASSERT_TRUE(save->isVisibleTo(&Panel()) && save->isEnabled());
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_FLOAT_EQ(StoredSpacing(), 0.37f);

  profile_.DrawToolAutoSave = true;
  // The setting was written straight into the profile, so the panel has to lay itself out again to
  // notice it. With automatic saving on, the button has nothing left to do and is disabled.
  Panel().Model().Relayout();
  EXPECT_FALSE(save->isEnabled());
  Type(C::BrushSpace, "52");
  EXPECT_FLOAT_EQ(StoredSpacing(), 0.52f);

  // A toggle the brush offers: the pressure size.
  const bool pressure = tools_->PaintParam().Values.PressureSize;
  QTest::mouseClick(&Panel().Toggle(C::PressureSize), Qt::LeftButton, {}, {5, 5});
  EXPECT_EQ(tools_->PaintParam().Values.PressureSize, !pressure);
}

TEST_F(ToolOptionsPanelTest, TheControlsFollowTheTool) {
  // Each tool lists controls that must show and controls that must not, so one left over from the
  // tool before is caught as well.
  struct Case {
    int32_t tool;
    std::vector<C> shown, hidden;
  };
  const Case cases[] = {
      {kToolPencil, {C::BrushList, C::NibRadius, C::Aspect, C::SaveButton}, {C::GradList, C::SeedRange, C::MoveOK}},
      {kToolGradation, {C::GradList, C::GradRepeat, C::GradType, C::ToolName}, {C::BrushList, C::SaveButton}},
      {kToolSeedFill, {C::SeedRange, C::SeedUseAll, C::AntiAlias}, {C::BrushList, C::GradList}},
      {24, {C::MoveOK}, {C::BrushList, C::OptDens, C::SeedRange}},
  };
  for (const Case& c : cases) {
    tools_->Model().SelectTool(c.tool);
    for (C control : c.shown) EXPECT_TRUE(Shown(control)) << c.tool << " " << int(control);
    for (C control : c.hidden) EXPECT_FALSE(Shown(control)) << c.tool << " " << int(control);
  }
  // The seed range goes to the settings rounded.
  tools_->Model().SelectTool(kToolSeedFill);
  // 12.5 lies exactly between two whole numbers: 13 shows that the half goes up, where truncation
  // would give 12.
  Panel().Model().NumSeedRange.SetValue(12.5f);
  EXPECT_EQ(profile_.fillLimit, 13);
  QTest::mouseClick(&Panel().SeedUseAllBox(), Qt::LeftButton, {}, {4, 8});
  // Compared with the box's state after the click, so the check holds whichever state it started
  // in.
  EXPECT_EQ(profile_.fillTarget, Panel().SeedUseAllBox().isChecked() ? 1 : 0);
}

TEST_F(ToolOptionsPanelTest, InPlaybackTheReplayedValuesShowAndNothingIsEdited) {
  tools_->show();
  // The key stands for the whole brush. It is taken before playback and compared after every
  // attempt to edit.
  const std::string brushBefore = tools_->PaintParam().PreviewKey();
  // The playing state is set before the window is bound, and the tool window's mode is checked
  // after the binding. The return to editing below keeps the same order.
  window_->State().SetPlaying(true, true, false);
  tools_->SetActiveDocument(window_);
  ASSERT_TRUE(tools_->PlaybackMode());
  TPaintParam& replayed = tools_->PlaybackParam();
  replayed.SetKind(kFirstBrushKind + 4);
  replayed.SetOpacity(0.42f);
  replayed.SetSpacing(0.33f);
  replayed.SetEffect(12);
  replayed.SetWidth(17);
  // Setting values on replayed does not fill the controls. This call does: opacity 0.42 shows as
  // 42, spacing 0.33 as 33 and width 17 with one decimal.
  Panel().ShowPlaybackParams(replayed);

  EXPECT_EQ(Edit(C::OptDens).text(), "42");
  EXPECT_EQ(Edit(C::BrushSpace).text(), "33");
  EXPECT_EQ(Edit(C::BrushEfct1).text(), "12");
  EXPECT_EQ(Edit(C::NibRadius).text(), "17.0");
  std::string effectHint;
  replayed.GetEffectHint(0, effectHint);
  EXPECT_TRUE(QString::fromStdString(effectHint).startsWith(Edit(C::BrushEfct1).toolTip()));
  // Any text starts with an empty string, so the prefix check above would also pass for a missing
  // tooltip. This line rules that out.
  EXPECT_FALSE(Edit(C::BrushEfct1).toolTip().isEmpty());
  for (C c : {C::OptDens, C::BrushSpace, C::BrushEfct1, C::NibRadius}) {
    EXPECT_TRUE(Shown(c)) << int(c);
    EXPECT_TRUE(Edit(c).isReadOnly()) << int(c);
  }
  for (C c : {C::BrushList, C::ToolName, C::SaveButton, C::GradList, C::SeedRange, C::MoveOK})
    EXPECT_FALSE(Shown(c)) << int(c);
  EXPECT_EQ(Panel().Control(C::OptDens)->x(), TToolOptionsPanel::kWidth - 69);
  EXPECT_TRUE(Panel().KindButton().isVisibleTo(&Panel()));
  EXPECT_EQ(Panel().KindButton().GlyphModel().GlyphType(), PaintKindGlyphType(kFirstBrushKind + 4));

  // Typing, the toggles and the value models change nothing of the brush.
  Type(C::BrushSpace, "90");
  QTest::mouseClick(&Panel().Toggle(C::PressureSize), Qt::LeftButton, {}, {5, 5});
  // Goes past the read-only field to its value model, so the brush must be protected there too and
  // not just in the widget.
  Panel().Model().NumNibRadius.SetValue(60);
  EXPECT_EQ(tools_->PaintParam().PreviewKey(), brushBefore);
  // The list holds working parameters of its own, so they are checked apart from the tool
  // window's.
  EXPECT_EQ(Panel().BrushList().GetPaintParam().PreviewKey(), brushBefore);
  if (const char* shots = std::getenv("KP_DIALOG_SHOTS"))
    Panel().grab().save(QString::fromUtf8(shots) + "/tool_options_playback.png");

  // Editing again: the brush's values, editable.
  window_->State().SetPlaying(false, true, false);
  tools_->SetActiveDocument(window_);
  ASSERT_FALSE(tools_->PlaybackMode());
  EXPECT_FALSE(Edit(C::BrushSpace).isReadOnly());
  EXPECT_TRUE(Shown(C::BrushList));
  EXPECT_FALSE(Panel().KindButton().isVisibleTo(&Panel()));
  // The expected text comes from the brush and not from the replayed parameters, so a field left
  // at the playback value fails unless both are equal.
  EXPECT_EQ(Edit(C::BrushSpace).text().toFloat(), tools_->PaintParam().Values.Spacing * 100);
  if (const char* shots = std::getenv("KP_DIALOG_SHOTS"))
    Panel().grab().save(QString::fromUtf8(shots) + "/tool_options_brush.png");
}

// The name is a label a click edits: typing renames nothing, Escape keeps
// the name, Enter renames once.
TEST_F(ToolOptionsPanelTest, TheToolNameIsEditedInPlace) {
  tools_->AttachFrame(form_.get());
  tools_->ResetPosition();
  tools_->Model().SelectTool(kToolGradation);
  ASSERT_TRUE(Panel().isVisible());
  ASSERT_TRUE(Shown(C::ToolName));
  TGradientListView& list = Panel().GradList();
  const int32_t index = list.GetCurrentIndex();
  ASSERT_GE(index, 0);
  const std::string before = list.GetItemText(index);
  TLabelEdit& label = Panel().NameEdit();
  EXPECT_EQ(label.Caption(), before);
  struct Case {
    const char* typed;
    Qt::Key key;
    std::string after;
  };
  // Escape has to come first: the check while typing compares with the original name, which Enter
  // then replaces for good.
  const Case cases[] = {{"kept", Qt::Key_Escape, before}, {"sunset", Qt::Key_Return, "sunset"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The label's window is made active so that the editor opened by the click can take the
    // keyboard.
    QApplication::setActiveWindow(label.window());
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(5, 5));
    // One editor is shared between labels, so it is fetched after the click that opens it and must
    // be hidden again after either key.
    TCaptureEdit& editor = SharedCaptureEdit();
    ASSERT_TRUE(editor.isVisible());
    editor.selectAll();
    QTest::keyClicks(&editor, QString::fromLatin1(c.typed));
    EXPECT_EQ(list.GetItemText(index), before) << "renamed while typing";
    QTest::keyClick(&editor, c.key);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(list.GetItemText(index), c.after);
    EXPECT_EQ(label.Caption(), c.after);
  }
}

}  // namespace
}  // namespace kp
