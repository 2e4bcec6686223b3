// The pen tablet on the document window, offscreen: tablet events of fake
// pen and eraser devices sent to the canvas draw with their pressure, the
// eraser end switches tool sets, the mouse adds nothing while the pen is
// near, and with ignoreTablet the tablet is off.
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>
#include <cmath>
#include <vector>

#include "app/main_commands.h"
#include "app/status_panels.h"
#include "app/tablet_input.h"
#include "app/tests/document_window_fixture.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "events/event_mngr.h"
#include "paint/paint_param.h"
#include "paint/stroke.h"
#include "raster/texts.h"
#include "kit/menu_entries.h"
#include "model/tool_model.h"

namespace kp::testing {
namespace {

class TabletInputTest : public DocumentWindowTest {
 protected:
  void SetUp() override {
    DocumentWindowTest::SetUp();
    tablet_ = TTabletInput::Of(*form_);
    ASSERT_NE(tablet_, nullptr);
    tablet_->stylusKnown = [] { return true; };
    tablet_->Resume();
    ASSERT_TRUE(tablet_->IsOpen());
    tools_->SetNibSize(12);
    tools_->ApplyToolParams();
  }

  // The client point of a canvas point (zoom 1).
  QPointF At(float x, float y) {
    float ox = 0, oy = 0;
    State().View().WindowToCanvas(window_->width(), window_->height(), ox, oy);
    return {x - ox, y - oy};
  }
  // Sends one tablet event to the canvas; true when it was accepted.
  bool Send(QEvent::Type type, const QPointingDevice& device, QPointF local, qreal pressure) {
    const QPointF global = QPointF(window_->mapToGlobal(QPoint(0, 0))) + local;
    QTabletEvent event(type, &device, local, global, pressure, 0, 0, 0, 0, 0, Qt::NoModifier,
                       type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton,
                       type == QEvent::TabletRelease || pressure == 0 ? Qt::NoButton : Qt::LeftButton);
    event.setAccepted(false);
    QCoreApplication::sendEvent(window_, &event);
    return event.isAccepted();
  }
  void Proximity(bool enter, const QPointingDevice& device) {
    QTabletEvent event(enter ? QEvent::TabletEnterProximity : QEvent::TabletLeaveProximity, &device, {}, {}, 0,
                       0, 0, 0, 0, 0, Qt::NoModifier, Qt::NoButton, Qt::NoButton);
    QCoreApplication::sendEvent(qApp, &event);
  }
  // A horizontal pen stroke on canvas row y from x 8 to 56 at a pressure.
  void PenStroke(float y, qreal pressure) {
    Send(QEvent::TabletPress, pen_, At(8, y), pressure);
    for (float x = 10; x <= 56; x += 2) Send(QEvent::TabletMove, pen_, At(x, y), pressure);
    Send(QEvent::TabletRelease, pen_, At(56, y), 0);
  }
  // The painted rows of the current layer in a column.
  int PaintedRows(int x) {
    const CLayerData& layer = *State().LayerAt(State().CurrentLayerIndex());
    TMTC image(layer.BlockSize().Width, layer.BlockSize().Height);
    layer.DrawTo(image);
    int rows = 0;
    for (int y = 0; y < image.Height; ++y) rows += (image.GetPixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    return rows;
  }
  int StrokeCount() { return State().EventManager().WritePos(); }

  QPointingDevice pen_{"fake pen", 7001, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                       QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2};
  QPointingDevice eraser_{"fake pen", 7001, QInputDevice::DeviceType::Stylus,
                          QPointingDevice::PointerType::Eraser,
                          QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2};
  TTabletInput* tablet_ = nullptr;
};

TEST_F(TabletInputTest, TheStrokeFollowsThePressure) {
  TPaintParam& param = tools_->PaintParam();
  param.SetPressureSize(true);
  param.SetGamma(1);
  param.SetMinSize(0.1f);
  tools_->ApplyToolParams();
  Proximity(true, pen_);
  PenStroke(12, 1.0);
  const int full = PaintedRows(32);
  PenStroke(36, 0.25);
  const int light = PaintedRows(32) - full;
  EXPECT_GT(full, 0);
  EXPECT_GT(light, 0);
  EXPECT_LT(light, full);
  EXPECT_FALSE(window_->IsEventBusy());
}

TEST_F(TabletInputTest, ExactPointsOnlyInTheTabletCoordinateMode) {
  Proximity(true, pen_);
  TStroke& stroke = *tools_->CurrentStroke();
  for (const bool exact : {true, false}) {
    SCOPED_TRACE(exact);
    profile_.DrawToolMode = exact;
    Send(QEvent::TabletPress, pen_, At(10.25f, 20.5f), 0.5);
    Send(QEvent::TabletMove, pen_, At(30.75f, 20.5f), 0.5);
    const TStrokePoint newest = stroke.Points[0];
    EXPECT_EQ(newest.x != std::floor(newest.x), exact) << newest.x;
    Send(QEvent::TabletRelease, pen_, At(30.75f, 20.5f), 0);
    EXPECT_FALSE(window_->IsEventBusy());
  }
}

TEST_F(TabletInputTest, TheEraserEndSwitchesToolSetsOnceAndBack) {
  ASSERT_EQ(tools_->Model().ToolSet(), 0);
  Proximity(true, eraser_);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Send(QEvent::TabletMove, eraser_, At(20, 20), 0));
  EXPECT_EQ(tools_->Model().ToolSet(), 1);
  Proximity(false, eraser_);
  EXPECT_EQ(tools_->Model().ToolSet(), 0);

  // Leaving while a stroke is open waits for its end.
  Proximity(true, eraser_);
  Send(QEvent::TabletMove, eraser_, At(20, 20), 0);
  ASSERT_EQ(tools_->Model().ToolSet(), 1);
  Send(QEvent::TabletPress, eraser_, At(20, 20), 0.8);
  Send(QEvent::TabletMove, eraser_, At(30, 20), 0.8);
  ASSERT_TRUE(window_->IsEventBusy());
  Proximity(false, eraser_);
  EXPECT_EQ(tools_->Model().ToolSet(), 1);
  EXPECT_TRUE(tablet_->Router().SwitchPending());
  Send(QEvent::TabletRelease, eraser_, At(30, 20), 0);  // ends the stroke
  Proximity(true, pen_);
  EXPECT_EQ(tools_->Model().ToolSet(), 0);
}

TEST_F(TabletInputTest, TheMouseAddsNoPointsWhileThePenIsNear) {
  Proximity(true, pen_);
  const int before = StrokeCount();
  QTest::mousePress(window_, Qt::LeftButton, {}, At(10, 10).toPoint());
  for (int i = 1; i <= 10; ++i) QTest::mouseMove(window_, At(10 + 3 * i, 10 + i).toPoint());
  QTest::mouseRelease(window_, Qt::LeftButton, {}, At(40, 20).toPoint());
  EXPECT_EQ(StrokeCount(), before);
  EXPECT_EQ(PaintedRows(25), 0);

  // A pressure packet off the canvas (on another widget) draws nothing and
  // starts no autoscroll.
  QWidget other;
  const QPointF local(5, 5);
  QTabletEvent press(QEvent::TabletPress, &pen_, local, local, 0.9, 0, 0, 0, 0, 0, Qt::NoModifier, Qt::LeftButton,
                     Qt::LeftButton);
  QCoreApplication::sendEvent(&other, &press);
  EXPECT_EQ(StrokeCount(), before);
  EXPECT_FALSE(window_->AutoScrollRunning());

  // Once the pen has left, the mouse draws again.
  Proximity(false, pen_);
  QTest::mousePress(window_, Qt::LeftButton, {}, At(10, 10).toPoint());
  QTest::mouseMove(window_, At(30, 20).toPoint());
  QTest::mouseRelease(window_, Qt::LeftButton, {}, At(40, 20).toPoint());
  EXPECT_GT(StrokeCount(), before);
}

TEST_F(TabletInputTest, WithIgnoreTabletTheTabletIsOff) {
  struct Case {
    bool ignore;
    TextId panel;
    bool popupsEnabled, accepted;
  };
  for (const Case& c : {Case{false, TextId::StatusTabletOn, true, true},
                        Case{true, TextId::StatusTabletOff, false, false}}) {
    SCOPED_TRACE(c.ignore);
    profile_.ignoreTablet = c.ignore;
    tablet_->Resume();
    form_->TimerStep();
    EXPECT_EQ(form_->StatusPanels().PanelText(4).toStdString(), Text(c.panel));
    EXPECT_EQ(TTabletInput::Of(*form_), tablet_);
    EXPECT_EQ(tablet_->IsOpen(), !c.ignore);
    EXPECT_EQ(form_->Commands().tabletAvailable(), !c.ignore);
    for (const int panel : {5, 6}) {
      const TPopupMenuModel menu = form_->Commands().PanelPopup(panel);
      ASSERT_EQ(menu.Entries().size(), 2u);
      for (const auto& entry : menu.Entries()) EXPECT_EQ(entry.Enabled, c.popupsEnabled);
    }
    EXPECT_EQ(Send(QEvent::TabletMove, pen_, At(20, 20), 0), c.accepted);
  }
}

// A choice in either tablet popup closes and opens the tablet again, as a
// click on the tablet's panel does: the pen near before is forgotten.
TEST_F(TabletInputTest, TheTabletPopupsReopenTheTablet) {
  struct Case {
    int panel, item;
  };
  for (const Case& c : {Case{5, 1}, Case{5, 0}, Case{6, 1}, Case{6, 0}}) {
    SCOPED_TRACE(c.panel * 10 + c.item);
    Proximity(true, pen_);
    ASSERT_TRUE(tablet_->PenInProximity());
    TPopupMenuModel menu = form_->Commands().PanelPopup(c.panel);
    ASSERT_EQ(menu.Entries().size(), 2u);
    menu.Choose(c.item);
    EXPECT_FALSE(tablet_->PenInProximity());
    EXPECT_TRUE(tablet_->IsOpen());
  }
  EXPECT_EQ(profile_.tabletType, 0);
  EXPECT_FALSE(profile_.DrawToolMode);
}

}  // namespace
}  // namespace kp::testing
