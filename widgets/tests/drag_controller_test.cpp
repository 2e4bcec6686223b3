// The program's drag gives the pointer and the keyboard back on every way it
// ends, also when its source widget is freed in the middle of it.
#include "widgets/drag_controller.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace kp {
namespace {

// A source that counts what it is told.
class CountingSource final : public QWidget, public IDragSource {
 public:
  int canceled = 0, dropped = 0;
  bool DragNoTarget(QPoint global, QRect& outline) override {
    outline = QRect(global, QSize(20, 20));
    return true;
  }
  void DropNoTarget(QPoint, const QRect&) override { ++dropped; }
  void DragCanceled() override { ++canceled; }
};

bool NothingGrabbed() { return !QWidget::mouseGrabber() && !QWidget::keyboardGrabber(); }

TEST(DragController, EveryEndGivesTheInputBack) {
  struct Case {
    std::string name;
    bool freeSource;
    // What happens after the drag began (and the source was freed).
    std::function<void(TDragController&, QWidget& other)> then;
  };
  const auto sendMove = [](TDragController&, QWidget& other) {
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(300, 300), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&other, &move);
  };
  const auto sendRelease = [](TDragController&, QWidget& other) {
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(300, 300), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&other, &up);
  };
  const auto sendEscape = [](TDragController&, QWidget& other) {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&other, &escape);
  };
  const std::vector<Case> cases = {
      {"dropped", false, [](TDragController& d, QWidget&) { d.Drop({300, 300}); }},
      {"cancelled", false, [](TDragController& d, QWidget&) { d.Cancel(); }},
      {"released", false, sendRelease},
      {"escape", false, sendEscape},
      {"source freed", true, [](TDragController&, QWidget&) {}},
      {"source freed, then dropped", true, [](TDragController& d, QWidget&) { d.Drop({300, 300}); }},
      {"source freed, then cancelled", true, [](TDragController& d, QWidget&) { d.Cancel(); }},
      {"source freed, then moved", true, sendMove},
      {"source freed, then released", true, sendRelease},
  };
  TDragController& drag = TDragController::Instance();
  QWidget other;
  other.resize(50, 50);
  other.show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* source = new CountingSource;
    source->show();
    ASSERT_TRUE(drag.Begin(source, source));
    EXPECT_TRUE(drag.Dragging());
    EXPECT_FALSE(NothingGrabbed());
    drag.MoveTo({300, 300});
    EXPECT_FALSE(drag.OutlineRect().isEmpty());
    if (c.freeSource) delete source;
    c.then(drag, other);
    EXPECT_FALSE(drag.Dragging());
    EXPECT_TRUE(NothingGrabbed());
    EXPECT_TRUE(drag.OutlineRect().isEmpty());
    // The next drag can begin.
    CountingSource next;
    ASSERT_TRUE(drag.Begin(&next, &next));
    drag.Cancel();
    EXPECT_EQ(next.canceled, 1);
    EXPECT_TRUE(NothingGrabbed());
    if (!c.freeSource) {
      // A living source hears of the end once.
      EXPECT_EQ(source->canceled + source->dropped, 1);
      delete source;
    }
  }
}

}  // namespace
}  // namespace kp
