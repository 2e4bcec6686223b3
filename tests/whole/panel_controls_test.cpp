// The panels' small controls as a person works them: quick clicks on the
// layer panel's new button each count, a value typed into a panel's field
// replaces what it showed, the navigator's angle follows the view when the
// menu turns it back and the canvas stands where it stood, and the event
// log scrolls under the wheel and shows the document in front, and the
// wheel over any panel is the panel's, never the document's.
#include <QLineEdit>
#include <QWheelEvent>

#include "app/tool_brush_panel.h"
#include "app/tool_color_panel.h"
#include "app/tool_info_panel.h"
#include "app/tool_layer_panel.h"
#include "app/tool_loupe_panel.h"
#include "app/tool_mask_panel.h"
#include "app/tool_navigator_panel.h"
#include "app/tool_options_panel.h"
#include "app/tool_swatch_panel.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "model/event_list_view.h"
#include "tests/whole/program_fixture.h"
#include "widgets/item_list_widget.h"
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
  std::vector<std::string> LogTexts() {
    TEventListView& log = Tools().EventPanel().Log();
    std::vector<std::string> texts;
    for (int32_t i = 0; i < log.GetCount(); ++i) texts.push_back(log.GetItemText(i));
    return texts;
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

// A view turned by 30 degrees in the navigator and turned back with View >
// reset angle shows the canvas where it stood before the turn, pixel for
// pixel: at the zoom of the start, zoomed out (the canvas inside the
// window) and zoomed in (larger than the window).
TEST_F(PanelControlsTest, AViewTurnedAndTurnedBackShowsTheCanvasWhereItStood) {
  Start();
  TNumLabelEditPopup& angle = Tools().NavigatorPanel().RotationEdit();
  struct Row {
    const char* zoom;
    const char* command;  // after the rows before
    int times;
  } rows[] = {{"as started", nullptr, 0},
              {"zoomed out", "ActViewZoomO", 1},
              {"zoomed out twice", "ActViewZoomO", 1},
              {"zoomed in", "ActViewZoomI", 4}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.zoom);
    for (int i = 0; i < row.times; ++i) ASSERT_TRUE(Command(row.command));
    const QImage before = Canvas().grab().toImage();
    ASSERT_NE(OpenEditor(angle), nullptr);
    Type(QStringLiteral("30"));
    Type(QKeySequence(Qt::Key_Return));
    ASSERT_NE(Document()->PaperView().ViewAngle, 0.0f) << "the view did not turn";
    ASSERT_TRUE(Command("ActViewRot0"));
    const QImage after = Canvas().grab().toImage();
    ASSERT_EQ(after.size(), before.size());
    // Where the canvas stands now against before: the shift that makes the
    // two pictures one.
    const auto sameMoved = [&](int dx, int dy) {
      for (int y = 2; y < before.height() - 2; ++y)
        for (int x = 2; x < before.width() - 2; ++x)
          if (before.pixel(x, y) != after.pixel(x + dx, y + dy)) return false;
      return true;
    };
    std::string moved;
    if (!sameMoved(0, 0)) {
      moved = "by more than 2 pixels";
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
          if (sameMoved(dx, dy)) moved = "by " + std::to_string(dx) + "," + std::to_string(dy);
    }
    EXPECT_EQ(moved, "") << "the canvas moved";
  }
}

// The event log: the wheel over it scrolls it when it holds more entries
// than it shows (it takes no clicks; the document's zoom stays), it shows
// the entries of the document in front, and a closed document's go.
TEST_F(PanelControlsTest, TheEventLogScrollsUnderTheWheelAndShowsTheDocumentInFront) {
  Start();
  ASSERT_TRUE(Command("ActShowEventView"));
  TToolEventPanel& panel = Tools().EventPanel();
  TItemListWidget& list = panel.List();
  TEventListView& log = panel.Log();
  ASSERT_TRUE(list.isVisible());
  // Alternating commands, each an entry of its own.
  for (int i = 0; i < 5; ++i) {
    Click(Tools().LayerPanel().NewButton());
    DragCanvas({20, 20 + 10 * i}, {80, 20 + 10 * i});
  }
  ASSERT_EQ(log.GetCount(), log.GetCapacity());
  const std::vector<std::string> first = LogTexts();
  ASSERT_TRUE(log.ScrollBar().Enabled) << "the log shows all " << log.GetCount() << " entries";
  const int32_t bottom = log.ScrollPosition();
  const float zoom = Document()->PaperView().ZoomRatio();
  const QPoint over = list.rect().center();
  Wheel(list, over, 120);
  EXPECT_LT(log.ScrollPosition(), bottom) << "the log did not scroll";
  EXPECT_EQ(Document()->PaperView().ZoomRatio(), zoom) << "the document zoomed";

  // A second document: its own log; back to the first, the first's.
  TDrawWindow* firstWindow = Document();
  answers.push_back([](QDialog& dialog) { dialog.accept(); });
  ASSERT_TRUE(Command("ActFileNew"));
  ASSERT_NE(Document(), firstWindow);
  EXPECT_EQ(log.GetCount(), 0);
  DragCanvas({20, 20}, {80, 20});
  const std::vector<std::string> second = LogTexts();
  EXPECT_EQ(second.size(), 1u);
  Main().Area().setActiveSubWindow(firstWindow->SubWindow());
  Settle();
  EXPECT_EQ(LogTexts(), first);
  // Closed without saving, as a person answers: what is left shows its own.
  answers.push_back(Press(QMessageBox::No));
  ASSERT_TRUE(Command("ActFileClose"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Settle();
  ASSERT_EQ(Documents().size(), 1u);
  EXPECT_EQ(LogTexts(), second);
  answers.push_back(Press(QMessageBox::No));
  ASSERT_TRUE(Command("ActFileClose"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Settle();
  EXPECT_TRUE(Documents().empty());
  EXPECT_EQ(log.GetCount(), 0) << "a closed document's entries stayed";
}

// The wheel over a panel is the panel's: a list scrolls when it holds more
// than it shows and takes the wheel when it does not, a field steps; no
// point of any panel hands it on to the document, whose zoom and scroll
// stay, with the lists short (a new document) and long (many layers, a full
// log). Over the canvas the wheel still zooms.
TEST_F(PanelControlsTest, TheWheelOverAPanelNeverReachesTheDocument) {
  Start();
  struct Row {
    const char* panel;
    const char* show;  // the Window menu's command that shows it when it is not
    QWidget& widget;
  };
  const std::vector<Row> rows = {
      {"tool window", "actShowToolBox", Tools()},
      {"tool options", "actShowCtrlWindow", Tools().OptionsPanel()},
      {"navigator", "actShowPreviewWindow", Tools().NavigatorPanel()},
      {"information", "ActShowInfomationView", Tools().InfoPanel()},
      {"event log", "ActShowEventView", Tools().EventPanel()},
      {"colour", "actShowColorWindow", Tools().ColorPanel()},
      {"swatches", "actShowPalWindow", Tools().SwatchPanel()},
      {"brush list", "actShowPenMtdList", Tools().BrushPanel()},
      {"layers", "actShowLayerWindow", Tools().LayerPanel()},
      {"masks", "actShowSelectWindow", Tools().MaskPanel()},
      {"loupe", "ActShowLoupeWindow", Tools().LoupePanel()},
  };
  const auto view = [&] {
    const TPaperView& v = Document()->PaperView();
    return std::vector<float>{float(v.Zoom.num), float(v.Zoom.den), float(v.ScrollX), float(v.ScrollY),
                              float(v.ViewOriginX), float(v.ViewOriginY), v.CenterX, v.CenterY, v.ViewAngle};
  };
  // Every twelfth pixel of each panel, the wheel turned away and towards
  // the person by turns.
  const auto sweep = [&](const char* contents) {
    SCOPED_TRACE(contents);
    for (const Row& row : rows) {
      SCOPED_TRACE(row.panel);
      if (!row.widget.isVisible()) ASSERT_TRUE(Command(row.show));
      ASSERT_TRUE(row.widget.isVisible());
      const std::vector<float> before = view();
      std::string reached;
      int delta = 120;
      for (int y = 2; y < row.widget.height() && reached.empty(); y += 12)
        for (int x = 2; x < row.widget.width() && reached.empty(); x += 12) {
          Wheel(row.widget, {x, y}, delta = -delta);
          if (view() == before) continue;
          const QWidget* under = row.widget.childAt(x, y);
          reached = std::string("at ") + std::to_string(x) + "," + std::to_string(y) + " over " +
                    (under ? under->metaObject()->className() : "the panel");
        }
      EXPECT_EQ(reached, "") << "the wheel reached the document";
    }
  };
  sweep("a new document");
  // Long lists: layers past what the list shows, strokes to fill the log.
  if (!Tools().LayerPanel().isVisible()) ASSERT_TRUE(Command("actShowLayerWindow"));
  for (int i = 0; i < 12; ++i) {
    Click(Tools().LayerPanel().NewButton());
    DragCanvas({20, 20 + 10 * i}, {80, 20 + 10 * i});
  }
  ASSERT_TRUE(Tools().EventPanel().Log().ScrollBar().Enabled);
  ASSERT_TRUE(Tools().LayerPanel().List().View().ScrollBar().Enabled);
  sweep("long lists");

  const std::vector<float> before = view();
  Wheel(Canvas(), Canvas().rect().center(), -120);
  EXPECT_NE(view(), before) << "the wheel over the canvas did not zoom";
}

}  // namespace
}  // namespace kp
