/*
 * Checks the base control's hot state, hit area, wheel steps, hints and painting through probe
 * subclasses that count the calls reaching them. The fixture holds two sibling controls in one
 * parent, and its helpers send enter, leave and wheel events directly, so the real cursor plays no
 * part in them. Lighting one sibling puts out the other, and a capture held by another widget
 * keeps a control from lighting; the fixture therefore drops a grab left over at the end of a
 * test.
 */
#include "widgets/kit_control.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <vector>

namespace kp {
namespace {

// A control whose area is its left half; it records what reached it.
class ProbeControl : public KitControl {
 public:
  using KitControl::KitControl;
  uint32_t Fill = 0xFF2040C0u;
  int Downs = 0, Enters = 0, Leaves = 0;
  std::vector<int> Steps;

 protected:
  void Render(TMemoryGraphic& surface) override {
    surface.FillRect({0, 0, surface.Width(), surface.Height()}, Fill, kColourCopy, kAlphaCopy);
  }
  // Half of the width: on the 40 pixel wide probes x from 0 to 19 is inside and 20 onwards is
  // outside, which the presses at 5 and 30 rely on.
  bool HitTest(QPoint point) const override { return point.x() < width() / 2; }
  void MouseDown(QMouseEvent*) override { ++Downs; }
  void MouseEnter() override { ++Enters; }
  void MouseLeave() override { ++Leaves; }
  void WheelStep(int direction, Qt::KeyboardModifiers) override { Steps.push_back(direction); }
};

class ProbeParent : public QWidget {
 public:
  int Presses = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++Presses; }
};

class RecordingStatusLine final : public IStatusLine {
 public:
  void ShowHint(const QString& text) override { Shown.push_back(text); }
  std::vector<QString> Shown;
};

class KitControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_.resize(200, 100);
    // The parent owns both controls, so nothing deletes them here; parent_ takes them along when
    // the fixture goes.
    a_ = new ProbeControl(&parent_);
    b_ = new ProbeControl(&parent_);
    a_->setGeometry(0, 0, 40, 20);
    b_->setGeometry(50, 0, 40, 20);
    parent_.show();
  }
  void TearDown() override {
    // A grab is global to the process and would keep the next test's controls from lighting.
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  }
  static void Enter(QWidget* w) {
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(w->mapToGlobal(QPoint(1, 1))));
    QCoreApplication::sendEvent(w, &event);
  }
  static void Leave(QWidget* w) {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(w, &event);
  }
  // Whether the control took the wheel event (an ignored one goes on to
  // the parent when it comes from the system).
  static bool Wheel(QWidget* w, int delta, QPoint at = QPoint(2, 2)) {
    QWheelEvent event(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
    return event.isAccepted();
  }

  ProbeParent parent_;
  ProbeControl* a_ = nullptr;
  ProbeControl* b_ = nullptr;
};

TEST_F(KitControlTest, OnlyOneSiblingIsHot) {
  Enter(a_);
  EXPECT_TRUE(a_->IsHot());
  Enter(b_);  // entering makes the sibling leave
  EXPECT_FALSE(a_->IsHot());
  EXPECT_TRUE(b_->IsHot());
  EXPECT_EQ(a_->Enters, 1);
  EXPECT_EQ(a_->Leaves, 1);
  Leave(b_);
  EXPECT_FALSE(b_->IsHot());
  EXPECT_EQ(b_->Leaves, 1);
}

TEST_F(KitControlTest, NothingLightsWhileAnotherWidgetHoldsTheCapture) {
  QWidget other(&parent_);
  other.setGeometry(100, 50, 10, 10);
  other.show();
  other.grabMouse();
  ASSERT_TRUE(MouseCaptureHeld());
  // other holds the grab, so a_ may not light although a_ itself is enabled and visible; the
  // second Enter, after the release, lights it.
  EXPECT_FALSE(BeginHotTracking(a_));
  EXPECT_TRUE(CanReactToMouse(a_));  // presses do not ask about the capture
  EXPECT_TRUE(CanHotTrackMove(a_));
  Enter(a_);
  EXPECT_FALSE(a_->IsHot());
  other.releaseMouse();
  Enter(a_);
  EXPECT_TRUE(a_->IsHot());
}

TEST_F(KitControlTest, BlockedDisabledOrHiddenControlsDoNotLight) {
  a_->SetBlocked(true);
  Enter(a_);
  EXPECT_FALSE(a_->IsHot());
  EXPECT_FALSE(CanReactToMouse(a_));
  EXPECT_FALSE(CanHotTrackMove(a_));
  b_->setEnabled(false);
  EXPECT_FALSE(BeginHotTracking(b_));
  // Enabled again first, so that hiding is the only reason left for the refusal below.
  b_->setEnabled(true);
  b_->hide();
  EXPECT_FALSE(BeginHotTracking(b_));
  EXPECT_FALSE(BeginHotTracking(nullptr));
}

TEST_F(KitControlTest, PressOutsideTheHitAreaReachesTheParent) {
  QTest::mousePress(a_, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(a_, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(a_->Downs, 1);
  EXPECT_EQ(parent_.Presses, 0);
  // x = 30 lies beyond the half width of 20, so the control does not take the press and the parent
  // gets it.
  QTest::mousePress(a_, Qt::LeftButton, {}, QPoint(30, 5));
  QTest::mouseRelease(a_, Qt::LeftButton, {}, QPoint(30, 5));
  EXPECT_EQ(a_->Downs, 1);
  EXPECT_EQ(parent_.Presses, 1);
  // A blocked control keeps the press and does nothing with it.
  a_->SetBlocked(true);
  QTest::mousePress(a_, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(a_, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(a_->Downs, 1);
  EXPECT_EQ(parent_.Presses, 1);
}

TEST_F(KitControlTest, WheelAngleIsSummedToStepsOf120) {
  EXPECT_FALSE(Wheel(a_, 120));  // not wanted: left to the parent
  EXPECT_TRUE(a_->Steps.empty());
  a_->SetAcceptsWheel(true);
  EXPECT_FALSE(Wheel(a_, 120, QPoint(30, 5)));  // outside the hit area
  // The two refused events above add nothing to the sum, or this 60 would already make a step. 60
  // + 60 gives one step up, 250 gives two with 10 over, and -130 and -120 give one step down each.
  EXPECT_TRUE(Wheel(a_, 60));
  EXPECT_TRUE(a_->Steps.empty());
  Wheel(a_, 60);
  Wheel(a_, 250);
  Wheel(a_, -130);
  Wheel(a_, -120);
  EXPECT_EQ(a_->Steps, (std::vector<int>{1, 1, 1, -1, -1}));
}

TEST_F(KitControlTest, HintSplitsIntoTooltipAndStatusLine) {
  EXPECT_EQ(ShortHint("Pen|Draws with pressure"), "Pen");
  EXPECT_EQ(LongHint("Pen|Draws with pressure"), "Draws with pressure");
  EXPECT_EQ(ShortHint("Pen"), "Pen");
  EXPECT_EQ(LongHint("Pen"), "Pen");
  // Only the first bar splits; later ones stay in the long part.
  EXPECT_EQ(LongHint("a|b|c"), "b|c");

  RecordingStatusLine status;
  IStatusLine* previous = InstallStatusLine(&status);
  a_->SetHint("Pen|Draws with pressure");
  EXPECT_EQ(a_->toolTip(), "Pen");
  Enter(a_);
  Leave(a_);
  // Entering shows the long part, leaving an empty text.
  EXPECT_EQ(status.Shown, (std::vector<QString>{"Draws with pressure", ""}));
  InstallStatusLine(previous);
  CancelHint();  // nothing showing: harmless
}

TEST_F(KitControlTest, PaintShowsThePicture) {
  const QImage shot = a_->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(shot.size(), QSize(40, 20));
  EXPECT_EQ(shot.pixel(0, 0), a_->Fill);
  // The far corner is outside the hit area, yet painted: HitTest limits the mouse and not the
  // picture.
  EXPECT_EQ(shot.pixel(39, 19), a_->Fill);
}

TEST(KitControlDrag, ThresholdIsTheApplicationsDragDistance) {
  const int d = QApplication::startDragDistance();
  EXPECT_EQ(DragThreshold(), d);
  // One pixel short of the distance is not a drag; the full distance is, here along the other axis
  // and backwards.
  EXPECT_FALSE(BeyondDragThreshold(QPoint(10, 10), QPoint(10 + d - 1, 10)));
  EXPECT_TRUE(BeyondDragThreshold(QPoint(10, 10), QPoint(10, 10 - d)));
}

TEST(KitControlCursor, PositionIsInTheControlsCoordinates) {
  QWidget parent;
  parent.resize(100, 100);
  QWidget child(&parent);
  child.setGeometry(30, 20, 10, 10);
  parent.show();
  EXPECT_EQ(GetControlCursorPos(&child), child.mapFromGlobal(QCursor::pos()));
  EXPECT_EQ(GetControlCursorPos(&parent), QCursor::pos());
}

}  // namespace
}  // namespace kp
