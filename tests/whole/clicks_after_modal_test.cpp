// The mouse answers after every modal run, popup and field's Enter: a left
// click on the canvas draws, a menu title opens its menu, a tool button
// chooses its tool, the layer panel's blend mode drops its menu and a click
// on a layer row makes that layer the current one. Every click here goes
// the way the window system hands it on (to the window under the pointer,
// which gives it to its widget), so what the program keeps between a press
// and its release takes part as it does on a desktop. What the window system
// does by itself (hiding or closing a window, bringing another program to
// the front, the button coming up over another program, which the program
// never hears of) is done here as it would.
#include <QMenu>
#include <QMenuBar>
#include <QWindow>
#include <functional>
#include <string>
#include <vector>

#include "app/tool_layer_panel.h"
#include "app/tool_navigator_panel.h"
#include "dialogs/text_window.h"
#include "document/paper_state.h"
#include "model/layer_mask_lists.h"
#include "model/tool_model.h"
#include "tests/whole/program_fixture.h"
#include "widgets/item_list_widget.h"
#include "widgets/loupe.h"
#include "widgets/menu_runner.h"
#include "widgets/num_popup_button.h"
#include "widgets/trackbar.h"
#include "widgets/option_editors.h"

namespace kp {
namespace {

class ClicksAfterModalTest : public testing::ProgramTest {
 protected:
  // ---- the pointer as the window system moves it -----------------------------
  static QPoint InWindow(QWidget& widget, QPoint at) { return widget.mapTo(widget.window(), at); }
  static void Press(QWidget& widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(widget.window()->windowHandle(), button, {}, InWindow(widget, at));
  }
  static void Release(QWidget& widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseRelease(widget.window()->windowHandle(), button, {}, InWindow(widget, at));
  }
  static void MoveTo(QWidget& widget, QPoint at) {
    QTest::mouseMove(widget.window()->windowHandle(), InWindow(widget, at));
  }
  static void PersonClick(QWidget& widget, QPoint at = {}, Qt::MouseButton button = Qt::LeftButton) {
    const QPoint p = at.isNull() ? widget.rect().center() : at;
    Press(widget, p, button);
    Release(widget, p, button);
    Settle();
  }

  // ---- what the checks click ---------------------------------------------------
  TToolLayerPanel& Layers() { return Tools().LayerPanel(); }
  // The middle of the opacity field's arrow.
  QPoint OpacityArrow() {
    const TLabelEditPopupLayout& layout = Layers().DensityEdit().Layout();
    return QPoint((layout.arrow.l + layout.arrow.r) / 2, (layout.arrow.t + layout.arrow.b) / 2);
  }
  // The opacity's slider opened by a press on the arrow, the button held.
  TTrackPopupForm* PressOpacitySlider() {
    Press(Layers().DensityEdit(), OpacityArrow());
    Settle();
    return Layers().DensityEdit().PopupForm();
  }
  // A layer row pressed and dragged down the list, the button held.
  void DragLayerRow() {
    QWidget& list = Layers().List();
    Press(list, LayerRow(0));
    for (int dy = 6; dy <= 24; dy += 6) MoveTo(list, LayerRow(0) + QPoint(0, dy));
    Settle();
  }
  // Another program's window made the active one: the window system takes
  // the activation from the program and tells it so.
  static void AnotherProgramToFront() {
    QApplication::setActiveWindow(nullptr);
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(qApp, &deactivate);
    Settle();
  }
  // A floating window hidden by the window system and shown again.
  static void HideAndShow(QWidget& window) {
    window.hide();
    Settle();
    window.show();
    Settle();
  }
  QPoint LayerRow(int32_t index) {
    TLayerListView& view = Layers().ListView();
    const TRectLTRB r = view.GetGridItemRect(index);
    return QPoint(view.ListRect().l + (r.l + r.r) / 2, view.ListRect().t + (r.t + r.b) / 2);
  }

  // What failed of the five, each as a person tries it; empty when all
  // answered.
  std::string WhatDoesNotAnswer() {
    std::string failed;
    Settle();
    if (QWidget* popup = QApplication::activePopupWidget()) {
      failed += "a popup stayed open; ";
      popup->close();
      Settle();
    }
    // A stroke on the canvas.
    ToolKey(Qt::Key_A, kToolPencil);
    Activate(Main());
    const std::vector<uint32_t> before = CanvasPixels();
    const QPoint from = CanvasPoint(20, 20 + strokes_ * 6), to = CanvasPoint(200, 20 + strokes_ * 6);
    ++strokes_;
    Press(Canvas(), from);
    for (int i = 1; i <= 4; ++i) MoveTo(Canvas(), from + (to - from) * i / 4);
    Release(Canvas(), to);
    Settle();
    if (CanvasPixels() == before) failed += "the canvas drew nothing; ";
    // A menu title.
    QMenuBar& bar = *Main().menuBar();
    const QRect title = bar.actionGeometry(bar.actions().front());
    PersonClick(bar, title.center());
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) failed += "the File menu did not open; ";
    while (QWidget* popup = QApplication::activePopupWidget()) {
      popup->close();
      Settle();
    }
    // A tool button.
    TkPGlyphButton& eraser = Tools().GroupButton(1);
    PersonClick(eraser, QPoint((eraser.width() - 9) / 2, eraser.height() / 2));
    if (Tools().CurrentTool() == kToolPencil) failed += "the eraser's button left the pencil; ";
    ToolKey(Qt::Key_A, kToolPencil);
    // The blend mode drop-down.
    {
      TQtMenuRunner menus;
      const ScopedMenuRunner scoped(&menus);
      bool dropped = false;
      menus.Pick = [&](QMenu&, QPoint) -> QAction* {
        dropped = true;
        return nullptr;
      };
      PersonClick(Layers().BlendDropDown());
      if (!dropped) failed += "the blend mode did not drop; ";
    }
    // A layer row.
    const int32_t current = TPaperState::Of(Document()->Paper()).CurrentLayerIndex();
    const int32_t other = current == 0 ? 1 : 0;
    PersonClick(Layers().List(), LayerRow(other));
    if (TPaperState::Of(Document()->Paper()).CurrentLayerIndex() != other) failed += "the layer row was not chosen; ";
    return failed;
  }

  int strokes_ = 0;
};

// Each modal run, popup and field's Enter as a person meets it, the
// button of the press that opened one coming up only once it shows where
// a press opens it, and each other way a held press, a popup or a drag
// can end (its window hidden or closed by the window system, a box over
// it, another program to the front, a menu taking the release):
// afterwards a left click on the canvas draws, a menu title opens its
// menu, a tool button chooses its tool, the blend mode drops its menu and
// a click on a layer row chooses that layer.
TEST_F(ClicksAfterModalTest, TheMouseAnswersAfterEachModalRunPopupAndEnter) {
  const QString png = FilePath(QStringLiteral("saved.png"));
  const QString kpi = FilePath(QStringLiteral("there.kpi"));
  // The focused widget of the dialog made the active window takes keys.
  const auto typeInto = [](QDialog& dialog, const QString& text, Qt::Key key) {
    Activate(dialog);
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &dialog;
    if (!text.isEmpty()) QTest::keyClicks(focus, text);
    QTest::keyClick(focus, key);
  };
  const auto enter = [&](QDialog& dialog) { typeInto(dialog, {}, Qt::Key_Return); };
  // A press whose menu opens at once: the menu runs while the button is
  // down, and the button comes up once it shows.
  struct HeldPress {
    QWidget* widget = nullptr;
    QPoint at;
    Qt::MouseButton button = Qt::LeftButton;
  };
  TQtMenuRunner menus;
  bool menuShown = false;
  HeldPress held;
  menus.Pick = [&](QMenu&, QPoint) -> QAction* {
    menuShown = true;
    if (held.widget) Release(*held.widget, held.at, held.button);
    return nullptr;
  };
  const auto pressOpeningMenu = [&](QWidget& widget, QPoint at, Qt::MouseButton button) {
    const ScopedMenuRunner scoped(&menus);
    held = {&widget, at, button};
    menuShown = false;
    Press(widget, at, button);
    Settle();
    held = {};
    EXPECT_TRUE(menuShown) << "the menu showed";
  };
  const auto typeOpacity = [&] {
    TNumLabelEditPopup& field = Layers().DensityEdit();
    const TLabelEditPopupLayout& layout = field.Layout();
    Activate(field);
    PersonClick(field, QPoint((layout.text.l + layout.text.r) / 2, (layout.text.t + layout.text.b) / 2));
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("50"));
    QTest::keyClick(editor, Qt::Key_Return);
    Settle();
  };
  struct Row {
    const char* what;
    std::function<void()> open;  // as a person opens it
    std::vector<TAnswer> answers;
  };
  const std::vector<Row> rows = {
      {"the opacity typed and Enter, Save As a PNG with Enter, Enter on the box that says so",
       [&] {
         typeOpacity();
         Keys(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_S));
       },
       {[&](QDialog& d) { typeInto(d, png, Qt::Key_Return); }, enter}},
      {"Save As over a file that is there, the question and the box by Enter",
       [&] { Keys(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_S)); },
       {[&](QDialog& d) { typeInto(d, kpi, Qt::Key_Return); }, enter, enter}},
      {"the opacity's slider opened by a press held until it shows, Enter",
       [&] {
         TNumLabelEditPopup& field = Layers().DensityEdit();
         const TLabelEditPopupLayout& layout = field.Layout();
         const QPoint arrow((layout.arrow.l + layout.arrow.r) / 2, (layout.arrow.t + layout.arrow.b) / 2);
         Press(field, arrow);
         Settle();
         ASSERT_NE(field.PopupForm(), nullptr);
         Release(field, arrow);
         Settle();
         QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : field.window(), Qt::Key_Return);
         Settle();
       },
       {}},
      {"a tool group's menu opened by a press, the button up once it shows",
       [&] {
         TkPGlyphButton& button = Tools().GroupButton(0);
         pressOpeningMenu(button, QPoint(button.width() - 4, button.height() / 2), Qt::LeftButton);
       },
       {}},
      {"the blend mode's menu opened by a press, the button up once it shows",
       [&] { pressOpeningMenu(Layers().BlendDropDown(), Layers().BlendDropDown().rect().center(), Qt::LeftButton); },
       {}},
      {"the layer list's menu opened by a right press, the button up once it shows",
       [&] { pressOpeningMenu(Layers().List(), LayerRow(0), Qt::RightButton); },
       {}},
      {"a layer row's double click: its options dialog, closed by Enter",
       [&] {
         QWidget& list = Layers().List();
         QTest::mouseDClick(list.window()->windowHandle(), Qt::LeftButton, {}, InWindow(list, LayerRow(0)));
         Settle();
       },
       {enter}},
      {"File > New by its key, closed by Enter", [&] { Keys(QKeySequence(Qt::CTRL | Qt::Key_N)); }, {enter}},
      {"Image > size from the menu, closed by Enter", [&] { ASSERT_TRUE(Command("ActImgSize")); }, {enter}},
      {"the navigator's picture clicked with the right button: the menu the window system asks for with the "
       "press, if one comes, takes the release and goes by Esc",
       [&] {
         TPreviewControl& picture = Tools().NavigatorPanel().Picture();
         const TRectLTRB image = picture.Model().GetImageRect();
         const QPoint at((image.l + image.r) / 2, (image.t + image.b) / 2);
         TQtMenuRunner shownMenus;
         bool menuShown = false;
         shownMenus.Pick = [&](QMenu& menu, QPoint place) -> QAction* {
           menuShown = true;
           menu.popup(place);
           Settle();
           QTest::mouseRelease(menu.windowHandle(), Qt::RightButton, {}, QPoint(-5, -5));
           QTest::keyClick(&menu, Qt::Key_Escape);
           Settle();
           return nullptr;
         };
         const ScopedMenuRunner scoped(&shownMenus);
         Press(picture, at, Qt::RightButton);
         Settle();
         if (!menuShown) Release(picture, at, Qt::RightButton);
       },
       {}},
      {"the opacity's slider opened by a press, its window closed by the window system, the button up over "
       "another program",
       [&] {
         TTrackPopupForm* slider = PressOpacitySlider();
         ASSERT_NE(slider, nullptr);
         slider->close();
       },
       {}},
      {"the opacity's slider opened by a press, the layer panel's window hidden by the window system, the "
       "button up over another program",
       [&] {
         ASSERT_NE(PressOpacitySlider(), nullptr);
         HideAndShow(*Layers().window());
       },
       {}},
      {"the opacity's slider held by its opening press when a box comes by itself (a file another start hands "
       "over is not there), its OK clicked, then the button up",
       [&] {
         ASSERT_NE(PressOpacitySlider(), nullptr);
         Main().openDocument(FilePath(QStringLiteral("gone.kpi")).toStdString());
         Settle();
         Release(Layers().DensityEdit(), OpacityArrow());
       },
       {[&](QDialog& box) {
         auto* ok = qobject_cast<QMessageBox*>(&box) ? qobject_cast<QMessageBox*>(&box)->button(QMessageBox::Ok)
                                                      : nullptr;
         ASSERT_NE(ok, nullptr);
         PersonClick(*ok);
         EXPECT_FALSE(box.isVisible()) << "the box's OK did not answer";
       }}},
      {"a layer row dragged, the layer panel's window hidden by the window system, the button up over "
       "another program",
       [&] {
         DragLayerRow();
         HideAndShow(*Layers().window());
       },
       {}},
      {"a layer row dragged, another program brought to the front, the button up over it",
       [&] {
         Activate(Main());
         DragLayerRow();
         AnotherProgramToFront();
       },
       {}},
      {"the text window opened by a press released once it shows, closed by its close box",
       [&] {
         ToolKey(Qt::Key_T, 31);
         const QPoint at = CanvasPoint(100, 150);
         ASSERT_TRUE(ActInWindowWhenShown<TextWindowForm>([&] { Press(Canvas(), at); },
                                                          [&](TextWindowForm& text) {
                                                            Release(Canvas(), at);
                                                            text.close();
                                                          }));
         Settle();
       },
       {}},
  };
  Start();
  ASSERT_TRUE(QFile(kpi).open(QIODevice::WriteOnly));
  PersonClick(Layers().NewButton());
  ASSERT_EQ(TPaperState::Of(Document()->Paper()).LayerCount(), 2);
  ASSERT_EQ(WhatDoesNotAnswer(), "") << "before any";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const TAnswer& answer : row.answers) answers.push_back(answer);
    row.open();
    EXPECT_TRUE(answers.empty()) << answers.size() << " dialogs did not come";
    answers.clear();
    // A second document may have come (File > New): the first is the one.
    while (Documents().size() > 1) {
      Documents().back()->SubWindow()->close();
      Settle();
    }
    EXPECT_EQ(WhatDoesNotAnswer(), "");
  }
  EXPECT_TRUE(QFile::exists(png));
}

}  // namespace
}  // namespace kp
