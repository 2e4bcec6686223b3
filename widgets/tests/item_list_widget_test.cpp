#include "widgets/item_list_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>
#include <QMouseEvent>
#include <QTest>

#include "platform/qt_text_renderer.h"
#include "raster/language.h"
#include "testing/kit/test_list_view.h"
#include "widgets/drag_controller.h"

namespace kp {
namespace {

using testing::MakeTestItems;
using testing::TTestListView;

QPoint Global(QWidget* w, QPoint p) { return w->mapToGlobal(p); }

// A window with list widgets over test views.
class ItemListWidgets : public ::testing::Test {
 protected:
  TItemListWidget* AddList(std::shared_ptr<testing::TTestItems> items, QRect bounds,
                           uint8_t mode = lvmListSmall) {
    auto view = std::make_unique<TTestListView>(std::move(items));
    view->SetOptions(lvoHasCurrent | lvoDrag | lvoAcceptDrop);
    view->SetDisplayMode(mode);
    auto* w = new TItemListWidget(std::move(view), &window);
    w->setGeometry(bounds);
    w->AttachScrollBar();
    w->show();
    return w;
  }
  TTestListView& ViewOf(TItemListWidget* w) { return static_cast<TTestListView&>(w->View()); }
  void Show() {
    window.resize(420, 260);
    window.move(40, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // The drags below end through the controller's drop, as its release
  // would: the press they began ends too, or the next case in this process
  // would start with the button still held.
  void TearDown() override {
    if (QGuiApplication::mouseButtons() != Qt::NoButton) QTest::mouseRelease(&window, Qt::LeftButton);
  }
  // A press on the point and a move far enough to start the drag.
  void StartDrag(TItemListWidget* w, QPoint at) {
    QTest::mousePress(w, Qt::LeftButton, {}, at);
    QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(0, 20)),
                     QPointF(Global(w, at + QPoint(0, 20))), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
  }

  QWidget window;
};

TEST_F(ItemListWidgets, ScrollBarMirrorsTheViewAndScrollsIt) {
  TItemListWidget* w = AddList(MakeTestItems(20), QRect(10, 10, 118, 100));
  Show();
  QScrollBar& bar = w->ScrollBar();
  EXPECT_TRUE(bar.isVisible());
  EXPECT_EQ(bar.geometry(), QRect(10 + 102, 10 + 2, 14, 96));
  // 20 rows of 24, 4 of them in view (96 + 1 is not a multiple: one more row).
  EXPECT_EQ(bar.pageStep(), 4);
  EXPECT_EQ(bar.maximum(), 21 - 4);
  EXPECT_TRUE(bar.isEnabled());
  bar.setValue(5);
  EXPECT_EQ(w->View().ScrollPosition(), 5);
  QWheelEvent wheel(QPointF(20, 20), QPointF(Global(w, {20, 20})), {}, {0, -120}, Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &wheel);
  EXPECT_EQ(w->View().ScrollPosition(), 6);
  EXPECT_EQ(bar.value(), 6);
}

TEST_F(ItemListWidgets, DragsWithinAViewAndBetweenViewsOfAKind) {
  auto items = MakeTestItems(5);
  TItemListWidget* a = AddList(items, QRect(10, 10, 118, 200));
  auto other = MakeTestItems(2);
  other->Names = {"b0", "b1"};
  TItemListWidget* b = AddList(other, QRect(200, 10, 118, 200));
  Show();
  TDragController& drag = TDragController::Instance();

  // Item 0 dragged in a to before item 3.
  StartDrag(a, {40, 2 + 5});
  ASSERT_TRUE(drag.Dragging());
  EXPECT_TRUE(a->View().Dragging());
  EXPECT_TRUE(a->AutoScrollTimer().isActive());
  drag.MoveTo(Global(a, {40, 2 + 3 * 24 - 4}));
  EXPECT_EQ(a->View().DropIndex(), 3);
  drag.Drop(Global(a, {40, 2 + 3 * 24 - 4}));
  EXPECT_FALSE(drag.Dragging());
  EXPECT_EQ(items->Names,
            (std::vector<std::string>{"item1", "item2", "item0", "item3", "item4"}));
  EXPECT_FALSE(a->View().Dragging());
  EXPECT_FALSE(a->AutoScrollTimer().isActive());

  // Item 3 of a dropped on b after its first item: a copy goes there.
  StartDrag(a, {40, 2 + 3 * 24 + 5});
  ASSERT_TRUE(drag.Dragging());
  drag.MoveTo(Global(b, {40, 2 + 24 - 4}));
  EXPECT_TRUE(b->View().DropAccepted());
  drag.Drop(Global(b, {40, 2 + 24 - 4}));
  EXPECT_EQ(other->Names, (std::vector<std::string>{"b0", "item3", "b1"}));
  EXPECT_EQ(items->Names.size(), 5u);
  EXPECT_FALSE(a->View().Dragging());
  EXPECT_FALSE(b->View().Dragging());
}

TEST_F(ItemListWidgets, CompactPopupRestoresOnEscapeAndKeepsOnEnter) {
  struct Row {
    Qt::Key key;
    int32_t current, changes;
  } rows[] = {{Qt::Key_Escape, 1, 1}, {Qt::Key_Return, 3, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    auto items = MakeTestItems(5);
    TItemListWidget* w = AddList(items, QRect(10, 10, 120, 28), lvmCompact);
    Show();
    TTestListView& view = ViewOf(w);
    view.PopupAllowed = true;
    view.SelectItem(1, true);
    int changes = 0;
    view.OnChange = [&](TkPListView&) { ++changes; };
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() - 6, 10));
    ASSERT_NE(view.Popup(), nullptr);
    TkPListView* list = view.Popup()->List();
    ASSERT_NE(list, nullptr);
    // A choice in the popup's list goes to the view at once.
    list->SelectItem(3, true);
    EXPECT_EQ(view.GetCurrentIndex(), 3);
    changes = 0;
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, row.key);
    EXPECT_EQ(view.Popup(), nullptr);
    EXPECT_EQ(view.GetCurrentIndex(), row.current);
    EXPECT_EQ(changes, row.changes);
    // The closed popup's window goes only after its close has returned.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete w;
  }
}

}  // namespace
}  // namespace kp

namespace kp {
namespace {

// The list as a person sees it, with the program's fonts: names in both
// languages and the hint in the process language. KP_LIST_SHOTS=folder
// saves the pictures as PNG.
TEST_F(ItemListWidgets, ShowsNamesAndHintsInBothLanguages) {
  QtTextRenderer renderer;
  ScopedTextRenderer use(&renderer);
  auto items = MakeTestItems(6);
  items->Names = {"背景", "線画", "影 (乗算)", "图层 1", "", "A rather long layer name"};
  TItemListWidget* list = AddList(items, QRect(10, 10, 160, 120), lvmList);
  TItemListWidget* icons = AddList(items, QRect(190, 10, 118, 90), lvmIconSmall);
  TItemListWidget* strip = AddList(items, QRect(10, 150, 160, 28), lvmStrip);
  ViewOf(list).SelectItem(1, true);
  ViewOf(strip).SelectItem(2, true);
  Show();
  struct Row {
    TLanguage language;
    const char* hint;
  } rows[] = {{TLanguage::Japanese, "(未定義)|クリック: [ (未定義) ] を選択"},
              {TLanguage::Chinese, "(未定义)|单击: 选择 [ (未定义) ]"}};
  for (const Row& row : rows) {
    ScopedLanguage language(row.language);
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 71),
                     QPointF(Global(list, {40, 71})), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    list->View().ScrollTo(2);
    QApplication::sendEvent(list, &move);
    EXPECT_EQ(list->Hint().toStdString(), row.hint);
    list->View().MouseMove(0, 0, 0);  // away: the hint goes
  }
  const QImage shot = window.grab().toImage();
  EXPECT_FALSE(shot.isNull());
  if (const char* folder = std::getenv("KP_LIST_SHOTS"))
    shot.save(QString::fromUtf8(folder) + "/item_lists.png");
  (void)icons;
}

}  // namespace
}  // namespace kp
