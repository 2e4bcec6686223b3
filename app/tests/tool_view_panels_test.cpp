// The tool window's navigator, loupe and event log panels with a real
// document window, offscreen: the scale and rotation reach the window, the
// values and the grabber from each side; the loupe holds its place during a
// stroke with LoupeStroking; the menus run through the menu runner.
#include <QContextMenuEvent>
#include <QTest>
#include <cmath>
#include <functional>

#include "app/dock_views.h"
#include "app/tests/document_window_fixture.h"
#include "app/tool_layer_panel.h"
#include "app/tool_loupe_panel.h"
#include "app/tool_navigator_panel.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "raster/texts.h"
#include "widgets/item_picker.h"
#include "widgets/glyph_label.h"
#include "widgets/grabber.h"
#include "kit/menu_entries.h"
#include "widgets/loupe.h"
#include "model/event_list_view.h"
#include "widgets/num_popup_button.h"

namespace kp {
namespace {

class ToolViewPanelsTest : public testing::DocumentWindowTest {
 protected:
  TToolNavigatorPanel& Navigator() { return tools_->NavigatorPanel(); }
  float Scale() { return Navigator().Model().NumDispScale().GetValue(); }
  float Rotation() { return Navigator().Model().NumDispRot().GetValue(); }
  // The client point over a canvas point (unturned view).
  QPoint ClientOf(int x, int y) {
    TFloatPoint p{float(x), float(y)};
    State().View().CanvasToWindow(p);
    const float z = State().View().ZoomRatio();
    return QPoint(int(p.x + z / 2), int(p.y + z / 2));
  }
  // The panels in their dock views, in the default places.
  void ShowPanels() {
    tools_->AttachFrame(form_.get());
    tools_->ResetPosition();
  }
};

TEST_F(ToolViewPanelsTest, ScaleFromTheWindowTheEditAndTheGrabberMeet) {
  // The window zooms: the value, the grabber and the picture follow.
  window_->Viewport().SetZoom(2, 1, nullptr, false);
  EXPECT_EQ(Scale(), 200.0f);
  EXPECT_EQ(tools_->Grabber()->Scale(), 2.0f);
  EXPECT_EQ(Navigator().Picture().Model().Zoom(), 2.0f);
  // A typed 2000 is 1600 % on the window.
  Navigator().Model().NumDispScale().SetValue(2000);
  EXPECT_EQ(Scale(), 1600.0f);
  EXPECT_EQ(State().View().ZoomRatio(), 16.0f);
  EXPECT_EQ(tools_->Grabber()->Scale(), 16.0f);
  // The grabber's slider.
  tools_->Grabber()->SetScale(0.5f);
  EXPECT_EQ(State().View().ZoomRatio(), 0.5f);
  EXPECT_EQ(Scale(), 50.0f);
  // The zoom buttons step through the fixed ratios.
  Navigator().ZoomButton(true).OnClick();
  EXPECT_NEAR(State().View().ZoomRatio(), 2.0f / 3.0f, 1e-4f);
  EXPECT_EQ(Navigator().Model().Guards(), 0);
}

TEST_F(ToolViewPanelsTest, RotationShowsTheNegatedViewAngle) {
  window_->SetViewRotation(true, 30);
  EXPECT_NEAR(Rotation(), -30.0f, 1e-3f);
  EXPECT_NEAR(tools_->Grabber()->Rotation(), -30.0f, 1e-3f);
  // Typing 30 turns the view by −30 degrees.
  Navigator().Model().NumDispRot().SetValue(30);
  EXPECT_NEAR(std::remainder(State().View().ViewAngle * 180 / 3.14159265f, 360.0f), -30.0f, 1e-3f);
  EXPECT_NEAR(Rotation(), 30.0f, 1e-3f);
  // Binding the rotated document again shows the same angle.
  tools_->SetActiveDocument(nullptr);
  tools_->SetActiveDocument(window_);
  EXPECT_NEAR(Rotation(), 30.0f, 1e-3f);
  EXPECT_TRUE(Navigator().ScaleEdit().isEnabled());
  tools_->SetActiveDocument(nullptr);
  EXPECT_FALSE(Navigator().ScaleEdit().isEnabled());
}

TEST_F(ToolViewPanelsTest, TheLoupeHoldsItsPlaceDuringAStrokeWithLoupeStroking) {
  ShowPanels();
  ASSERT_TRUE(tools_->LoupeShown());
  for (int32_t stroking : {1, 0}) {
    profile_.LoupeStroking = stroking;
    // The first move over the window only enters it.
    QTest::mouseMove(window_, ClientOf(5, 5));
    QTest::mouseMove(window_, ClientOf(10, 10));
    const TPoint start = tools_->LoupePanel().Position();
    EXPECT_EQ(start.x, 10);
    QTest::mousePress(window_, Qt::LeftButton, {}, ClientOf(10, 10));
    QTest::mouseMove(window_, ClientOf(30, 20));
    QTest::mouseMove(window_, ClientOf(40, 30));
    EXPECT_EQ(tools_->LoupePanel().Position().x, stroking ? 10 : 40) << stroking;
    QTest::mouseRelease(window_, Qt::LeftButton, {}, ClientOf(40, 30));
    QTest::mouseMove(window_, ClientOf(20, 25));
    EXPECT_EQ(tools_->LoupePanel().Position().x, 20);
  }
}

// The glyph labels of the navigator's scale and rotation and of the layer
// density: dragged sideways (a hundred pixels for the whole range) they
// edit their value and reach the document, only with "EnableLabelDrag"; a
// double click puts the default back, only with "EnableLabelDblClick".
TEST_F(ToolViewPanelsTest, GlyphLabelsDragTheScaleTheRotationAndTheLayerDensity) {
  ShowPanels();
  TToolLayerPanel& layers = tools_->LayerPanel();
  const auto density = [&] { return int(State().CurrentLayer()->Density); };
  struct Case {
    const char* name;
    QWidget* label;
    int dx;
    std::function<bool()> moved, atDefault;
  };
  const Case cases[] = {
      {"scale", &Navigator().ScaleLabel(), 20, [&] { return Scale() > 100.0f && State().View().ZoomRatio() > 1.0f; },
       [&] { return Scale() == 100.0f && State().View().ZoomRatio() == 1.0f; }},
      {"rotation", &Navigator().RotationLabel(), 20, [&] { return Rotation() != 0.0f && State().View().IsRotated(); },
       [&] { return Rotation() == 0.0f && !State().View().IsRotated(); }},
      {"layer density", &layers.DensityLabel(), -30,
       [&] { return layers.Density().GetValue() == 70.0f && density() < 255; },
       [&] { return layers.Density().GetValue() == 100.0f && density() == 255; }},
  };
  const auto drag = [](QWidget* label, int dx) {
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(8, 8));
    QTest::mouseMove(label, QPoint(8 + dx / 2, 8));
    QTest::mouseMove(label, QPoint(8 + dx, 8));
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(8 + dx, 8));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.atDefault());
    profile_.EnableLabelDrag = false;
    drag(c.label, c.dx);
    EXPECT_TRUE(c.atDefault()) << "label drags off";
    profile_.EnableLabelDrag = true;
    drag(c.label, c.dx);
    EXPECT_TRUE(c.moved());
    profile_.EnableLabelDrag = false;
    profile_.EnableLabelDblClick = false;
    QTest::mouseDClick(c.label, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_TRUE(c.moved()) << "double clicks off";
    profile_.EnableLabelDblClick = true;
    QTest::mouseDClick(c.label, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_TRUE(c.atDefault());
  }
}

// Picks one entry by its caption.
class PickingRunner final : public IMenuRunner {
 public:
  std::string caption;
  int32_t runs = 0;
  int32_t Run(TPopupMenuModel& menu, TPoint, const TRectLTRB&) override {
    ++runs;
    for (size_t i = 0; i < menu.Entries().size(); ++i)
      if (menu.Entries()[i].Caption == caption) return int32_t(i);
    return -1;
  }
};

TEST_F(ToolViewPanelsTest, PanelMenusRunThroughTheMenuRunner) {
  PickingRunner runner;
  IMenuRunner* previous = InstallMenuRunner(&runner);
  ShowPanels();
  const auto openMenu = [](QWidget& panel) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, {5, 5}, panel.mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(&panel, &event);
  };
  runner.caption = FormatText(TextId::LoupeMenu400, {});
  openMenu(tools_->LoupePanel());
  EXPECT_EQ(tools_->LoupePanel().Loupe().Magnification(), 0.25f);
  EXPECT_EQ(profile_.LoupeMagnification, 4);
  runner.caption = Text(TextId::NavigatorMenuSize96);
  openMenu(Navigator());
  EXPECT_TRUE(Navigator().Picture().Model().LimitSize());
  EXPECT_EQ(Navigator().Picture().Model().MaxWidth(), 96);
  // The replayed events reach the log; its menu clears it.
  tools_->EventPanel().Log().SetCapacity(5);
  tools_->AddEvent(4, 0);
  EXPECT_EQ(tools_->EventPanel().Log().GetCount(), 1);
  runner.caption = Text(TextId::EventLogMenuClear);
  openMenu(tools_->EventPanel());
  EXPECT_EQ(tools_->EventPanel().Log().GetCount(), 0);
  EXPECT_EQ(runner.runs, 3);
  InstallMenuRunner(previous);
}

}  // namespace
}  // namespace kp
