#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "widgets/grabber.h"
#include "kit/appearance.h"
#include "widgets/loupe.h"

namespace kp {
namespace {

// Counts the presses that reach it.
class PressCounter final : public QWidget {
 public:
  using QWidget::QWidget;
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(GrabberWidget, TakesTheMouseOnlyOverAPart) {
  PressCounter view;
  view.setGeometry(100, 100, 400, 300);
  auto* grabber = new TGrabberControl(&view);
  grabber->move(20, 20);
  int changes = 0, enters = 0, exits = 0;
  grabber->OnChange = [&] { ++changes; };
  grabber->OnGrabberEnter = [&] { ++enters; };
  grabber->OnGrabberExit = [&] { ++exits; };
  view.show();
  EXPECT_EQ(grabber->size(), QSize(129, 146));
  // Beside the ring (its middle): the view beneath gets the press.
  QTest::mousePress(grabber, Qt::LeftButton, {}, QPoint(64, 64));
  QTest::mouseRelease(grabber, Qt::LeftButton, {}, QPoint(64, 64));
  EXPECT_EQ(view.presses, 1);
  // On the ring: the grabber turns the view and the view sees nothing.
  QTest::mousePress(grabber, Qt::LeftButton, {}, QPoint(64, 110));
  QTest::mouseRelease(grabber, Qt::LeftButton, {}, QPoint(64, 110));
  EXPECT_EQ(view.presses, 1);
  EXPECT_NEAR(grabber->Rotation(), 90.0f, 1.0f);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(exits, 1);
  // The 180 button acts on release, off the button too.
  QTest::mousePress(grabber, Qt::LeftButton, {}, QPoint(5, 65));
  QTest::mouseMove(grabber, QPoint(64, 64));
  QTest::mouseRelease(grabber, Qt::LeftButton, {}, QPoint(64, 64));
  EXPECT_EQ(grabber->Rotation(), -180.0f);
}

// A move that comes with no button held, as the window system sends it.
void MoveWithoutButton(QWidget& widget, QPoint at) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), widget.mapToGlobal(QPointF(at)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &move);
}

// A drag whose release went elsewhere (a dialog or another window took it)
// is over at the next move without a button (the controls that follow the
// mouse hear those): nothing follows the pointer, and the end is told once.
TEST(ViewControls, ADragWhoseReleaseWentElsewhereEndsAtTheNextMove) {
  struct Case {
    std::string name;
    // Makes the control on the parent, presses it and moves it with the
    // button held; then what it shows after the buttonless move, and what
    // it should show.
    std::function<void(QWidget& parent, std::string& shows, std::string& expected)> run;
  };
  const std::vector<Case> cases = {
      {"the grabber's ring",
       [](QWidget& parent, std::string& shows, std::string& expected) {
         auto* grabber = new TGrabberControl(&parent);
         int exits = 0;
         grabber->OnGrabberExit = [&] { ++exits; };
         parent.show();
         QTest::mousePress(grabber, Qt::LeftButton, {}, QPoint(64, 110));
         const float turned = grabber->Rotation();
         MoveWithoutButton(*grabber, QPoint(110, 64));
         MoveWithoutButton(*grabber, QPoint(18, 64));
         shows = std::to_string(grabber->Rotation()) + " exits " + std::to_string(exits);
         expected = std::to_string(turned) + " exits 1";
         QTest::mouseRelease(grabber, Qt::LeftButton, {}, QPoint(18, 64));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget parent;
    parent.setGeometry(100, 100, 400, 300);
    std::string shows, expected;
    c.run(parent, shows, expected);
    EXPECT_EQ(shows, expected);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  }
}

TEST(GrabberWidget, DrawToCompositesTheFaceAndTheKnobs) {
  TGrabberControl grabber;
  QImage image(200, 200, QImage::Format_ARGB32);
  image.fill(0xFF204060u);
  ASSERT_TRUE(grabber.DrawTo(image, 10, 5));
  // Outside the parts the face is clear: the picture shows through.
  EXPECT_EQ(image.pixel(10 + 64, 5 + 64), 0xFF204060u);
  EXPECT_EQ(image.pixel(5, 5), 0xFF204060u);
  // The band of the ring is drawn over it.
  EXPECT_NE(image.pixel(10 + 64, 5 + 20), 0xFF204060u);
  // The scale knob (marker 0) sits in the slider's middle at scale 1.
  const TMemoryGraphic& knob = AppearanceManager().GetMarker(0);
  const uint32_t centre = knob.GetPixel(knob.Width() / 2, 0);
  if ((centre >> 24) == 0xFF) {
    EXPECT_EQ(image.pixel(10 + 59 + knob.Width() / 2, 5 + 133), centre);
  }
}

TEST(PreviewWidget, PressesOutsideTheImageReachTheParent) {
  PressCounter panel;
  panel.setGeometry(100, 100, 200, 200);
  auto* nav = new TPreviewControl(&panel);
  nav->setGeometry(10, 10, 68, 68);
  QWidget document;
  nav->SetDocumentWindow(&document);
  nav->Model().SetImageSize(256, 128);
  std::vector<TPoint> centres;
  nav->Model().OnCenterChange = [&](int32_t x, int32_t y) { centres.push_back({x, y}); };
  panel.show();
  QTest::mousePress(nav, Qt::LeftButton, {}, QPoint(30, 5));  // the margin above the box
  QTest::mouseRelease(nav, Qt::LeftButton, {}, QPoint(30, 5));
  EXPECT_EQ(panel.presses, 1);
  EXPECT_TRUE(centres.empty());
  QTest::mousePress(nav, Qt::LeftButton, {}, QPoint(12, 28));
  QTest::mouseRelease(nav, Qt::LeftButton, {}, QPoint(12, 28));
  EXPECT_EQ(panel.presses, 1);
  ASSERT_EQ(centres.size(), 1u);
  EXPECT_EQ(centres[0], (TPoint{40, 40}));
  // A right click turns nothing and leaves no capture behind.
  nav->Model().SetAngle(1.0f);
  QTest::mousePress(nav, Qt::RightButton, {}, QPoint(30, 30));
  EXPECT_EQ(QWidget::mouseGrabber(), nav);
  QTest::mouseRelease(nav, Qt::RightButton, {}, QPoint(30, 30));
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  EXPECT_EQ(nav->Model().Angle(), 0.0f);
}

TEST(LoupeWidget, FollowsItsSizeAndShowsItsSurface) {
  QWidget panel;
  panel.resize(100, 100);
  auto* loupe = new TLoupeControl(&panel);
  loupe->setGeometry(10, 10, 40, 30);
  panel.show();
  EXPECT_EQ(loupe->Model().Surface().Width, 40);
  EXPECT_EQ(loupe->Model().Surface().Height, 30);
  loupe->SetGrid(false);
  const QImage shot = loupe->grab().toImage();
  EXPECT_EQ(shot.pixel(20, 15) & 0xFFFFFF, 0xCCCCCCu);
}

}  // namespace
}  // namespace kp
