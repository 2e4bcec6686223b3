// The view family's rules: the grab pans by the pointer's steps, the
// rotation turns about the view's centre (a click puts it straight, Escape
// turns it back), a right-button grab turns, the brush-size drag measures
// from the press; and the zoom and pick clicks' choices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raster/host.h"
#include "model/canvas_input.h"
#include "model/tools/view_tool.h"

namespace kp {
namespace {

class VtHost final : public IViewToolHost {
 public:
  void SuspendAntialias() override { calls.push_back("suspend"); }
  void RestoreAntialias() override { calls.push_back("restore"); }
  int32_t ViewWidth() const override { return 200; }
  int32_t ViewHeight() const override { return 100; }
  float ViewAngle() const override { return angle; }
  void ScrollBy(int32_t dx, int32_t dy) override {
    calls.push_back("scroll " + std::to_string(dx) + "," + std::to_string(dy));
  }
  void SetViewRotation(bool keepCentre, float degrees) override {
    calls.push_back(keepCentre ? "turn about centre" : "turn");
    angle = degrees / 57.29577951308232f;
  }
  void TurnViewBack(float radians) override {
    calls.push_back(radians == 0.0f ? "straight" : "back");
    angle = radians;
  }
  void ViewSettled() override { calls.push_back("settled"); }
  float NibSize() const override { return nib; }
  void NibRadiusRange(float& lower, float& upper) const override {
    lower = 1;
    upper = 100;
  }
  void SetNibSize(float size) override { nib = size; }

  float angle = 0.0f, nib = 10.0f;
  std::vector<std::string> calls;
};

TToolEvent VtClient(int32_t x, int32_t y) {
  TToolEvent e;
  e.clientX = x;
  e.clientY = y;
  return e;
}

TEST(ViewTool, GrabPansByEachStepAndSettles) {
  VtHost host;
  TViewTool tool(host);
  tool.Press(0, false, VtClient(10, 10));
  EXPECT_FALSE(tool.Drag(0, false, VtClient(10, 10)));  // no step
  EXPECT_TRUE(tool.Drag(0, false, VtClient(15, 7)));
  EXPECT_TRUE(tool.Drag(0, false, VtClient(20, 7)));
  tool.Release(0, false);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"suspend", "scroll 5,-3", "scroll 5,0",
                                                  "restore", "settled"}));
}

TEST(ViewTool, RotationTurnsAboutTheCentreFirstAndAClickPutsItStraight) {
  struct TCase {
    int32_t index;
    bool right;  // a right-button grab turns as the rotation does
  };
  for (const TCase c : {TCase{1, false}, TCase{0, true}}) {
    VtHost host;
    host.angle = 0.5f;
    TViewTool tool(host);
    tool.Press(c.index, c.right, VtClient(150, 50));
    EXPECT_TRUE(tool.Drag(c.index, c.right, VtClient(100, 0)));
    EXPECT_TRUE(tool.Drag(c.index, c.right, VtClient(50, 50)));
    EXPECT_TRUE(tool.Moved());
    // Escape turns back to the angle at the press.
    EXPECT_TRUE(tool.Escape(c.index, c.right, true));
    EXPECT_FLOAT_EQ(host.angle, 0.5f);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"suspend", "turn about centre", "turn", "back"}));
    // A click without a drag: the view straight.
    host.calls.clear();
    tool.Press(c.index, c.right, VtClient(150, 50));
    tool.Release(c.index, c.right);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"suspend", "restore", "straight"}));
    // Escape without a drag running does nothing.
    host.calls.clear();
    EXPECT_FALSE(tool.Escape(c.index, c.right, false));
    EXPECT_TRUE(host.calls.empty());
  }
}

TEST(ViewTool, BrushSizeDragMeasuresFromThePress) {
  VtHost host;
  TViewTool tool(host);
  tool.Press(2, false, VtClient(100, 10));
  ASSERT_TRUE(tool.Drag(2, false, VtClient(120, 10)));
  const float once = host.nib;
  EXPECT_GT(once, 10.0f);
  // The same point gives the same size: the start is the press, not the
  // last step.
  ASSERT_TRUE(tool.Drag(2, false, VtClient(120, 10)));
  EXPECT_FLOAT_EQ(host.nib, once);
  tool.Release(2, false);
  EXPECT_TRUE(host.calls.empty());
}

TEST(ViewTool, ZoomAndPickClicks) {
  struct TZoom {
    bool zoomInTool;
    int32_t shift;
    bool temporary;
    int32_t scheme;
    bool in;
  };
  for (const TZoom z : {TZoom{true, kShiftLeft, false, 0, true},
                        TZoom{true, kShiftRight, false, 0, false},
                        TZoom{false, kShiftLeft, false, 0, false},
                        TZoom{true, kShiftLeft | kModAlt, false, 0, false},
                        TZoom{true, kShiftLeft | kModAlt, true, 0, true},
                        TZoom{true, kShiftLeft | kModAlt, false, 1, true},
                        TZoom{true, kShiftLeft | kModCtrl, false, 1, false}})
    EXPECT_EQ(ZoomClickZoomsIn(z.zoomInTool, z.shift, z.temporary, z.scheme), z.in)
        << z.zoomInTool << " " << z.shift << " " << z.temporary << " " << z.scheme;
  // The right-button pick: the primary colour, the secondary with Shift.
  EXPECT_EQ(RightClickPickShift(kShiftRight), kShiftLeft);
  EXPECT_EQ(RightClickPickShift(kShiftRight | kModShift), kShiftRight | kModShift);
  // A colour already in use is not set again.
  EXPECT_EQ(PickedColourTarget(0x123456, kShiftLeft, true, 0xFF123456, 0), 0);
  EXPECT_EQ(PickedColourTarget(0x123456, kShiftLeft, true, 0xFF000000, 0), 1);
  EXPECT_EQ(PickedColourTarget(0x123456, kShiftRight, true, 0, 0x00123456), 0);
  EXPECT_EQ(PickedColourTarget(0x123456, kShiftRight, false, 0, 0x00123456), 2);
}

}  // namespace
}  // namespace kp
