// The panels' small controls as a person works them: quick clicks on the
// layer panel's new button each count, a value typed into a panel's field
// replaces what it showed, and the navigator's angle follows the view when
// the menu turns it back.
#include <QLineEdit>

#include "app/tool_layer_panel.h"
#include "app/tool_navigator_panel.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "tests/whole/program_fixture.h"
#include "widgets/num_popup_button.h"

namespace kp {
namespace {

class PanelControlsTest : public testing::ProgramTest {
 protected:
  TPaper& Paper() { return Document()->Paper(); }
  // A click on a label field's text: its in-place editor opens there.
  QLineEdit* OpenEditor(TNumLabelEditPopup& field) {
    const TLabelEditPopupLayout& layout = field.Layout();
    Activate(field);
    Click(field, QPoint((layout.text.l + layout.text.r) / 2, (layout.text.t + layout.text.b) / 2));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    EXPECT_NE(editor, nullptr) << "no editor over the field";
    return editor;
  }
  // Keys typed into the focused editor as a person types them.
  static void Type(const QKeySequence& keys) {
    QTest::keySequence(QApplication::focusWidget(), keys);
    Settle();
  }
  static void Type(const QString& text) {
    QTest::keyClicks(QApplication::focusWidget(), text);
    Settle();
  }
};

// Nine double clicks on the new button (each as a widget receives it:
// press, release, double click, release): eighteen clicks, eighteen layers.
TEST_F(PanelControlsTest, EveryQuickClickOnTheNewLayerButtonMakesALayer) {
  Start();
  const int32_t before = TPaperState::Of(Paper()).LayerCount();
  QWidget& button = Tools().LayerPanel().NewButton();
  const QPoint at = button.rect().center();
  for (int i = 0; i < 9; ++i) {
    QTest::mousePress(&button, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, at);
    QTest::mouseDClick(&button, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, at);
    Settle();
  }
  EXPECT_EQ(TPaperState::Of(Paper()).LayerCount(), before + 18);
}

// The opacity field: what is typed replaces the value it showed, with or
// without Ctrl+A first (which does nothing in the field).
TEST_F(PanelControlsTest, AnOpacityTypedIntoTheLayerPanelReplacesTheValue) {
  Start();
  TNumLabelEditPopup& field = Tools().LayerPanel().DensityEdit();
  struct Row {
    const char* how;
    bool ctrlA;
    const char* typed;
    int density;  // of 255
  } rows[] = {{"typed at once", false, "50", 128}, {"after Ctrl+A", true, "25", 64}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    ASSERT_NE(OpenEditor(field), nullptr);
    if (row.ctrlA) Type(QKeySequence(Qt::CTRL | Qt::Key_A));
    Type(QString::fromLatin1(row.typed));
    Type(QKeySequence(Qt::Key_Return));
    EXPECT_EQ(field.ShownText(), row.typed);
    EXPECT_NEAR(TPaperState::Of(Paper()).CurrentLayer()->Density, row.density, 1);
  }
}

// An angle typed into the navigator turns the view; View > reset angle
// turns it back and the field shows 0.0 again, as the status bar does.
TEST_F(PanelControlsTest, TheNavigatorsAngleFollowsTheViewTurnedBackByTheMenu) {
  Start();
  TNumLabelEditPopup& angle = Tools().NavigatorPanel().RotationEdit();
  for (const char* typed : {"30", "-90"}) {
    SCOPED_TRACE(typed);
    ASSERT_NE(OpenEditor(angle), nullptr);
    Type(QString::fromLatin1(typed));
    Type(QKeySequence(Qt::Key_Return));
    ASSERT_NE(Document()->PaperView().ViewAngle, 0.0f) << "the view did not turn";
    EXPECT_EQ(angle.ShownText(), std::string(typed) + ".0");
    ASSERT_TRUE(Command("ActViewRot0"));
    EXPECT_EQ(Document()->PaperView().ViewAngle, 0.0f);
    EXPECT_EQ(angle.ShownText(), "0.0");
  }
}

}  // namespace
}  // namespace kp
