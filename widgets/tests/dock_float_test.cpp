/*
 * Tests floating dock windows, the popup menu runner and three small controls through real Qt
 * widgets and events. The DockWindows tests share a fake frame that supplies the parent window,
 * the document and the document area; windows are made through TDockFloatWindows, and results are
 * read from both the Qt widgets and the models behind them. Drags go through the one
 * TDragController instance, begun with the view as both widget and source and then moved or
 * dropped at screen points, so a test must end its drag before another can begin. In the menu
 * tests a Pick function stands in for the popup and returns the chosen action, so no event loop
 * has to run.
 */
#include "widgets/dock_float.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

#include "platform/qt_text_renderer.h"
#include "widgets/drag_controller.h"
#include "kit/appearance.h"
#include "widgets/menu_runner.h"
#include "widgets/tab_controls.h"

namespace kp {
namespace {

// A main window stand-in: a document widget and a document area.
class FakeDockFrame final : public IDockFrame {
 public:
  QWidget* FrameWindow() override { return &window; }
  // Answers false while area is empty, which is the default, so a test that sets no area runs as
  // if there were no document area to snap to. rect is written either way.
  bool DocumentAreaRect(QRect& rect) const override {
    rect = area;
    return !area.isEmpty();
  }
  QWidget* CurrentDocument() const override { return document; }
  void FocusFrame() override { ++focused; }

  QWidget window;
  QWidget* document = nullptr;
  QRect area;
  int focused = 0;
};

// Accepts the event as well as counting it, so as a document it marks the end of the wheel's way.
class WheelCounter final : public QWidget {
 public:
  int wheels = 0;

 protected:
  void wheelEvent(QWheelEvent* event) override {
    ++wheels;
    event->accept();
  }
};

// A panel that takes the wheel or lets it pass.
class WheelPanel final : public TCustomDockView {
 public:
  explicit WheelPanel(bool takes) : takes_(takes) {}
  int wheels = 0;

 protected:
  // Counts before deciding, so wheels also shows the offers that were turned down. An ignored
  // event stays open for the next receiver, while an accepted one is used up.
  void wheelEvent(QWheelEvent* event) override {
    ++wheels;
    if (takes_) {
      event->accept();
    } else {
      event->ignore();
    }
  }

 private:
  bool takes_;
};

class DockWindows : public ::testing::Test {
 protected:
  // A window with the views, one group each, at a place of the screen.
  TDockFloatForm* Window(std::initializer_list<TCustomDockView*> views, QPoint at) {
    // Index -1 puts the view in a new group of its own, so two views give two groups. The views
    // are inserted before the window is shown, and the test does not delete the returned form.
    TDockFloatForm* form = windows.CreateFloatForm();
    for (TCustomDockView* view : views) form->Model().InsertView(-1, &view->Model());
    form->move(at);
    form->show();
    return form;
  }
  QPoint Global(TDockFloatForm* form, QPoint client) {
    // ClientOrigin is the screen position of the client area, inside the border and below the
    // caption, so client points can be written without knowing the size of either.
    const TPoint o = form->Model().ClientOrigin();
    return {o.x + client.x(), o.y + client.y()};
  }

  // Members are destroyed in reverse order: the windows go before the frame they point to, and the
  // scoped registration goes before its renderer. Reordering these lines would leave pointers to
  // dead objects.
  QtTextRenderer renderer;
  ScopedTextRenderer scoped{&renderer};
  FakeDockFrame frame;
  TDockFloatWindows windows{&frame};
};

// The wheel over a floating window is offered to its panels and ends
// there when none takes it: the person points at a panel, not at the
// document (which the main window's own wheel still reaches).
TEST_F(DockWindows, WheelOverAFloatingWindowNeverReachesTheDocument) {
  WheelCounter document;
  frame.document = &document;
  WheelPanel passes(false);
  TDockFloatForm* form = Window({&passes}, {100, 100});
  // The first strip is 19 high and its view 96, so client y 40 lies on the panel, which covers 19
  // to 115.
  const QPoint at = Global(form, {20, 40});
  QWheelEvent wheel(form->mapFromGlobal(QPointF(at)), QPointF(at), {}, QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  // The event goes to the form and not to the panel, so the count of 1 below shows that the form
  // passed it on. The form must then accept it itself, or Qt would offer it to the parent, the
  // frame's window.
  QApplication::sendEvent(form, &wheel);
  EXPECT_EQ(passes.wheels, 1);
  EXPECT_EQ(document.wheels, 0);
  EXPECT_TRUE(wheel.isAccepted());
  // The same event through the broadcast does go on to the document once the panel has declined it
  // again.
  EXPECT_TRUE(windows.BroadcastWheel(wheel));
  EXPECT_EQ(document.wheels, 1);
}

TEST_F(DockWindows, WheelReachesTheFirstViewThatTakesIt) {
  WheelCounter document;
  frame.document = &document;
  WheelPanel passes(false), takes(true), later(true);
  TDockFloatForm* first = Window({&passes, &takes}, {100, 100});
  Window({&later}, {400, 100});
  QWheelEvent wheel(QPointF(5, 5), first->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  // Views are asked in order of window and group, and the search stops at the first that accepts.
  // passes declines, takes accepts, so neither the second window nor the document is asked.
  EXPECT_TRUE(windows.BroadcastWheel(wheel));
  EXPECT_EQ(passes.wheels, 1);
  EXPECT_EQ(takes.wheels, 1);
  EXPECT_EQ(later.wheels, 0);
  EXPECT_EQ(document.wheels, 0);
}

TEST_F(DockWindows, FloatingWindowIsAFramelessToolAboveTheFrameWithItsLimits) {
  TCustomDockView a, b;
  TDockFloatForm* form = Window({&a, &b}, {100, 100});
  EXPECT_EQ(form->parentWidget(), &frame.window);
  EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form->windowType(), Qt::Tool);
  EXPECT_EQ(a.parentWidget(), &form->Client());
  // Height of the frame around the client area: top and bottom border plus the caption. The client
  // area itself is 19 + 96 + 23 + 96 = 234 high for two groups.
  const int fy = TDockFloatForm::kBorder * 2 + TDockFloatForm::kCaptionHeight;
  EXPECT_EQ(form->height(), fy + 19 + 96 + 23 + 96);
  EXPECT_EQ(form->minimumWidth(), 210 + 2 * TDockFloatForm::kBorder);
  EXPECT_EQ(form->minimumHeight(), fy + 19 + 96 + 23 + 96);
  // In client coordinates the second view starts below the first strip, the first view and the
  // second strip: 19 + 96 + 23 = 138.
  EXPECT_EQ(b.geometry(), QRect(0, 19 + 96 + 23, 210, 96));
}

TEST_F(DockWindows, CaptionDoubleClickShrinksATwoGroupWindowToItsStrips) {
  TCustomDockView a, b;
  TDockFloatForm* form = Window({&a, &b}, {100, 100});
  const QPoint caption = form->CaptionRect().center();
  QTest::mouseDClick(form, Qt::LeftButton, {}, caption);
  const int fy = TDockFloatForm::kBorder * 2 + TDockFloatForm::kCaptionHeight;
  // Without the two views of 96 the client area shrinks from 234 to 19 + 23 = 42. The views are
  // hidden but stay in their groups, so the second double click can bring the full height back.
  EXPECT_EQ(form->height(), fy + 19 + 23);
  EXPECT_FALSE(a.isVisible());
  EXPECT_EQ(a.GetViewState(), 2);
  QTest::mouseDClick(form, Qt::LeftButton, {}, caption);
  EXPECT_EQ(form->height(), fy + 19 + 96 + 23 + 96);
  EXPECT_TRUE(b.isVisible());
}

TEST_F(DockWindows, MovingByTheCaptionSnapsToTheDocumentArea) {
  frame.area = QRect(50, 60, 700, 500);
  TCustomDockView a;
  TDockFloatForm* form = Window({&a}, {300, 300});
  // The press point is in window coordinates. Adding it to the wanted window position gives the
  // pointer's screen position, so the move below asks for a window at (56, 200).
  const QPoint press = form->CaptionRect().center();
  QTest::mousePress(form, Qt::LeftButton, {}, press);
  // Six pixels right of the area's left edge: pulled onto it.
  QMouseEvent move(QEvent::MouseMove, QPointF(press), QPointF(56 + press.x(), 200 + press.y()),
                   Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form, &move);
  QTest::mouseRelease(form, Qt::LeftButton, {}, press);
  // Only x snaps: 56 is 6 from the area's left edge at 50, while y 200 is 140 below its top edge
  // at 60 and stays as dragged.
  EXPECT_EQ(form->pos(), QPoint(50, 200));
}

TEST_F(DockWindows, ViewDroppedOutsideEveryWindowMakesAWindowAtTheOutline) {
  TCustomDockView a, b;
  TDockFloatForm* form = Window({&a, &b}, {100, 100});
  TDragController& drag = TDragController::Instance();
  ASSERT_TRUE(drag.Begin(&b, &b));
  // Over the window: the outline of the drop place.
  drag.MoveTo(Global(form, {20, 50}));
  // Client y 50 is inside the first group, so the outline covers that whole group: strip 19 plus
  // view 96 makes 115, at the full width of 210.
  const TPoint o = form->Model().ClientOrigin();
  EXPECT_EQ(drag.OutlineRect(), QRect(o.x, o.y, 210, 115));
  // Over nothing: the outline of a new window.
  const QPoint away(520, 330);
  drag.MoveTo(away);
  // Copied before the drop, because ending the drag clears the outline and the new window's width
  // is compared with it further down.
  const QRect outline = drag.OutlineRect();
  EXPECT_EQ(outline.topLeft(), away);
  drag.Drop(away);
  EXPECT_FALSE(drag.Dragging());
  ASSERT_EQ(windows.Model().GetFormCount(), 2);
  TDockFloatForm* made = b.GetFloatForm();
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made, form);
  EXPECT_TRUE(made->isVisible());
  EXPECT_EQ(made->pos(), away);
  EXPECT_EQ(made->width(), outline.width());
  EXPECT_EQ(b.parentWidget(), &made->Client());
  // The old window keeps the group of a; the group of b has moved out with its view.
  EXPECT_EQ(form->Model().GetGroupCount(), 1);
}

TEST_F(DockWindows, WindowThatCannotBeMadeDocksNothing) {
  TCustomDockView a, b;
  TDockFloatForm* form = Window({&a, &b}, {100, 100});
  // Set after the first window exists, since the fixture needs a form of its own before further
  // ones are refused.
  windows.RefuseForms = true;
  TDragController& drag = TDragController::Instance();
  ASSERT_TRUE(drag.Begin(&b, &b));
  drag.Drop({600, 400});
  // The failed drop must leave the view where it was. Taking b out of its old group before the new
  // window is certain would leave it without a window.
  EXPECT_EQ(windows.Model().GetFormCount(), 1);
  EXPECT_EQ(b.GetFloatForm(), form);
  EXPECT_EQ(form->Model().GetGroupCount(), 2);
}

TEST_F(DockWindows, RemovingTheLastViewOfAWindowFreesIt) {
  TCustomDockView a, b;
  TDockFloatForm* target = Window({&a}, {100, 100});
  // A QPointer turns null when its object is destroyed, so the test can watch the form being freed
  // without touching a dead pointer.
  QPointer<TDockFloatForm> source = Window({&b}, {450, 100});
  TDragController& drag = TDragController::Instance();
  ASSERT_TRUE(drag.Begin(&b, &b));
  // Dropped on the target's group: the source loses its last group and
  // itself, and is freed once the call has returned.
  drag.Drop(Global(target, {30, 40}));
  // Client point (30, 40) lies on the first view of the target, so b joins that group as its
  // second view and no new group is made.
  EXPECT_EQ(b.GetFloatForm(), target);
  EXPECT_EQ(target->Model().GetGroup(0)->GetViewCount(), 2);
  EXPECT_EQ(windows.Model().GetFormCount(), 1);
  // Right after the drop the form is hidden and out of the model's count but still exists, because
  // its deletion waits for the event loop. Code that holds the form during the drop can therefore
  // finish.
  ASSERT_FALSE(source.isNull());
  EXPECT_FALSE(source->isVisible());
  QCoreApplication::sendPostedEvents();
  QTest::qWait(0);
  EXPECT_TRUE(source.isNull());
  // source is null by now, so this also checks that a null pointer is answered with false.
  EXPECT_FALSE(windows.IsFloatWindow(source));
  EXPECT_TRUE(windows.IsFloatWindow(target));
}

TEST_F(DockWindows, EscapeCancelsTheDrag) {
  TCustomDockView a, b;
  TDockFloatForm* form = Window({&a, &b}, {100, 100});
  TDragController& drag = TDragController::Instance();
  ASSERT_TRUE(drag.Begin(&b, &b));
  drag.MoveTo({600, 400});
  EXPECT_FALSE(drag.OutlineRect().isEmpty());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // The key is sent to the window and not to the dragged view; the controller has to catch it
  // there.
  QApplication::sendEvent(form, &escape);
  EXPECT_FALSE(drag.Dragging());
  EXPECT_TRUE(drag.OutlineRect().isEmpty());
  EXPECT_EQ(b.GetFloatForm(), form);
  EXPECT_EQ(form->Model().GetGroupCount(), 2);
}

// Counts the times a widget was raised.
class RaiseCounter final : public QObject {
 public:
  int raised = 0;

 protected:
  // Returning false lets the event go on to the watched widget, so counting does not change its
  // behaviour.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ZOrderChange) ++raised;
    return false;
  }
};

TEST_F(DockWindows, FloatingWindowsComeAboveTheFrameWhenItIsRaised) {
  TCustomDockView a, b;
  TDockFloatForm* shown = Window({&a}, {100, 100});
  TDockFloatForm* hidden = Window({&b}, {400, 100});
  hidden->hide();
  RaiseCounter onShown, onHidden;
  // Installed after both windows were shown and one was hidden, so raises from opening them are
  // not counted.
  shown->installEventFilter(&onShown);
  hidden->installEventFilter(&onHidden);
  frame.window.show();
  frame.window.raise();
  // At least one and not exactly one, as showing the frame and raising it may each bring the
  // window up.
  EXPECT_GE(onShown.raised, 1);
  EXPECT_EQ(onHidden.raised, 0);
}

TEST_F(DockWindows, HideAllAndShowAllFocusTheFrame) {
  TCustomDockView a;
  TDockFloatForm* form = Window({&a}, {100, 100});
  windows.HideAll();
  EXPECT_FALSE(form->isVisible());
  windows.ShowAll();
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->pos(), QPoint(100, 100));
  // One focus call for the whole pair, so hiding and showing must not both ask for it.
  EXPECT_EQ(frame.focused, 1);
}

// ---- the menu runner -----------------------------------------------------------------

TEST(QtMenuRunner, PicksAnEntryWithoutALoopAndPlacesTheMenu) {
  TPopupMenuModel menu;
  int chosen = 0;
  menu.Add("&Open", 1, [&] { chosen = 1; });
  menu.AddSeparator();
  const int32_t hidden = menu.Add("Hidden", 2);
  // Add returns the index in Entries(), where hidden entries keep their place. The QMenu leaves
  // them out, so its action 2 belongs to the entry whose index is in checked, and the runner must
  // map it back.
  menu.Entries()[static_cast<size_t>(hidden)].Visible = false;
  const int32_t checked = menu.Add("&Lock", 3, [&] { chosen = 3; });
  menu.Entries()[static_cast<size_t>(checked)].Checked = true;
  TQtMenuRunner runner;
  QPoint shownAt;
  runner.Pick = [&](QMenu& qmenu, QPoint place) {
    shownAt = place;
    const QList<QAction*> actions = qmenu.actions();
    EXPECT_EQ(actions.size(), 3);  // the hidden entry is left out
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_TRUE(actions[2]->isChecked());
    return actions[2];
  };
  ScopedMenuRunner scoped(&runner);
  // The button spans x 100 to 117 and y 105 to 120. The asked place is its bottom left corner, and
  // with room below the menu stays there. The result is the entry's index, and its handler has run
  // by then.
  EXPECT_EQ(RunPopupMenu(menu, {100, 120}, {100, 105, 117, 120}), checked);
  EXPECT_EQ(chosen, 3);
  EXPECT_EQ(shownAt, QPoint(100, 120));
}

TEST(QtMenuRunner, PlacementBelowAboveOrNeither) {
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  TPopupMenuModel menu;
  for (int i = 0; i < 5; ++i) menu.Add("Entry", i);
  std::unique_ptr<QMenu> qmenu = TQtMenuRunner::BuildMenu(menu);
  // The size hint is available without showing the menu, so the placement can be worked out before
  // anything appears.
  const int h = qmenu->sizeHint().height();
  const int x = work.left() + 40;
  // Room below the button.
  const TRectLTRB high{x, work.top() + 10, x + 17, work.top() + 25};
  EXPECT_EQ(TQtMenuRunner::Placement(*qmenu, {x, high.b}, high), QPoint(x, high.b));
  // Only above: the menu ends at the button's top.
  const TRectLTRB low{x, work.bottom() - 20, x + 17, work.bottom() - 5};
  EXPECT_EQ(TQtMenuRunner::Placement(*qmenu, {x, low.b}, low), QPoint(x, low.t - h));
  // Neither: a button in the middle of a work area too short for the menu
  // above or below; the menu ends at the work area's bottom.
  for (int i = 5; i < 40; ++i) menu.Add("More", i);
  // Built again because the earlier QMenu was made from five entries and does not follow the
  // model; this one has forty.
  qmenu = TQtMenuRunner::BuildMenu(menu);
  const int tall = qmenu->sizeHint().height();
  const int middle = work.top() + work.height() / 2;
  const TRectLTRB centre{x, middle - 7, x + 17, middle + 8};
  const QPoint neither = TQtMenuRunner::Placement(*qmenu, {x, centre.b}, centre);
  // Guards the case itself: with the button in the middle, a menu taller than half the work area
  // fits neither above nor below.
  ASSERT_GT(tall, work.height() / 2);
  // With a work area from 0 to 800 and a menu 600 high, the top is at 200. At 900 high it would be
  // at -100, so the maximum holds it at 0 and the first entries stay on screen.
  EXPECT_EQ(neither.y(), std::max(work.top(), work.top() + work.height() - tall));
}

// ---- tab strip, path label, drop-down menu ----------------------------------------------

class SmallControls : public ::testing::Test {
 protected:
  QtTextRenderer renderer;
  ScopedTextRenderer scoped{&renderer};
};

TEST_F(SmallControls, TabClicks) {
  QWidget parent;
  auto* tabs = new TGraphicTabControl(&parent);
  tabs->resize(300, 24);
  int changes = 0;
  tabs->OnChange = [&] { ++changes; };
  ASSERT_EQ(tabs->AddTab("Brush"), 0);
  ASSERT_EQ(tabs->AddTab("Nib"), 1);
  parent.show();
  const TGraphicTabStripModel& model = tabs->Model();
  // Outside every tab.
  QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(290, 8));
  QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(20, 22));
  // The first click is to the right of both tabs; the second is in the column of tab 0 but below
  // the tabs, though still inside the 24 pixel high control.
  EXPECT_EQ(changes, 0);
  // On the overlap: the active tab 0 lies on top.
  const int overlap = model.Tab(1).X + 4;
  QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(overlap, 8));
  EXPECT_EQ(tabs->ActiveIndex(), 0);
  EXPECT_EQ(changes, 0);
  // 20 pixels into tab 1 is past the strip it shares with tab 0, so this click does change the
  // tab.
  QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(model.Tab(1).X + 20, 8));
  EXPECT_EQ(tabs->ActiveIndex(), 1);
  EXPECT_EQ(changes, 1);
  // The same index fires nothing.
  QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(model.Tab(1).X + 20, 8));
  tabs->SetActiveIndex(1);
  EXPECT_EQ(changes, 1);
  // A 257th tab is refused.
  for (int i = 2; i < TGraphicTabStripModel::kMaxTabs; ++i) ASSERT_EQ(tabs->AddTab("T"), i);
  // The loop fills indexes 2 to 255, which makes 256 tabs with the first two; the refusal is
  // reported as -1.
  EXPECT_EQ(tabs->AddTab("T"), -1);
}

TEST_F(SmallControls, PathLabelWithAndWithoutTheStar) {
  TPathLabel label;
  label.resize(600, 20);
  label.SetPath("/home/user/brushes.kps");
  EXPECT_EQ(label.Caption(), QString("/home/user/brushes.kps"));
  label.SetModified(true);
  EXPECT_EQ(label.Caption(), QString("/home/user/brushes.kps*"));
  // At 600 pixels the caption fits, so the shown text is the caption unshortened, star included.
  EXPECT_EQ(label.ShownText(), label.Caption());
  label.SetModified(false);
  EXPECT_EQ(label.Caption(), QString("/home/user/brushes.kps"));
  // Too narrow: the file name stays whole.
  label.resize(label.fontMetrics().horizontalAdvance("/ho.../brushes.kps"), 20);
  // The width is measured from a shortened form in the label's own font, so the test does not
  // depend on which font is installed. The directories give way, not the file name.
  EXPECT_TRUE(label.ShownText().endsWith("/brushes.kps")) << label.ShownText().toStdString();
  EXPECT_NE(label.ShownText(), label.Caption());
}

TEST_F(SmallControls, DropDownMenuDisabledAndWithoutAMenu) {
  QWidget parent;
  auto* button = new TDropDownMenu(&parent);
  parent.show();
  EXPECT_EQ(button->size(), QSize(11, 11));
  int runs = 0;
  TQtMenuRunner runner;
  bool downWhileOpen = false;
  runner.Pick = [&](QMenu&, QPoint) {
    ++runs;
    downWhileOpen = button->Down();
    // A null action means that the menu was closed without a choice. The button's state is sampled
    // here because it is down just while the menu is open.
    return nullptr;
  };
  ScopedMenuRunner scoped(&runner);
  // Without a menu a click does nothing.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(runs, 0);
  TPopupMenuModel menu;
  menu.Add("Save", 1);
  button->SetPopupMenu(&menu);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(downWhileOpen);
  EXPECT_FALSE(button->Down());
  // Disabled: the disabled image, and clicks open nothing.
  button->setEnabled(false);
  EXPECT_EQ(button->GlyphState(), gsDisabled);
  const QImage shown = button->grab().toImage();
  const TMemoryGraphic& arrow = AppearanceManager().GetArrowImage(kArrowDown, gsDisabled);
  // Setting the alpha bits on both sides leaves the colours alone to be compared, so a difference
  // in alpha between the grab and the stored image does not count.
  EXPECT_EQ(shown.pixel(5, 5) | 0xFF000000u, arrow.GetPixel(5, 5) | 0xFF000000u);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(runs, 1);
  button->setEnabled(true);
  EXPECT_NE(button->GlyphState(), gsDisabled);
}

}  // namespace
}  // namespace kp
