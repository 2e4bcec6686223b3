// The view family's rules: the grab pans by the pointer's steps, the
// rotation turns about the view's centre (a click puts it straight, Escape
// turns it back), a right-button grab turns, the brush-size drag measures
// from the press; and the zoom and pick clicks' choices.
#include "model/tools/view_tool.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/paper_state.h"
#include "document/paper_view.h"
#include "model/canvas_input.h"
#include "model/tool_model.h"
#include "model/tools/tool_input.h"
#include "raster/host.h"
#include "testing/document/paper_fixture.h"

namespace kp {
namespace {

// A view window of fixed size, 200 by 100, that logs the calls whose order the tests compare. The
// angle is kept in radians.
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
  // Degrees come in and radians are kept, hence the division by 180/π. The log tells a turn that
  // keeps the centre from a plain one.
  void SetViewRotation(bool keepCentre, float degrees) override {
    calls.push_back(keepCentre ? "turn about centre" : "turn");
    angle = degrees / 57.29577951308232f;
  }
  // Zero is logged as "straight", anything else as "back", so a test that expects "back" has to
  // start from a nonzero angle.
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
  // Not logged: the brush-size test reads nib and expects the log to stay empty.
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

// Each scroll is measured from the last pointer position, not from the press: 10,10 to 15,7 gives
// 5,-3, and 15,7 to 20,7 gives 5,0. A drag to the same point returns false and scrolls nothing.
// Antialiasing is suspended from the press to the release, and the view settles after it is
// restored.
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
  // Index 1 is the rotation and index 0 the grab, which pans with the left button in the test
  // above; both rows must make the same calls.
  for (const TCase c : {TCase{1, false}, TCase{0, true}}) {
    VtHost host;
    host.angle = 0.5f;
    TViewTool tool(host);
    tool.Press(c.index, c.right, VtClient(150, 50));
    // The press is right of the centre, this point above it and the next one left of it, about a
    // quarter turn each. The first turn of the drag asks to keep the centre, the second does not.
    EXPECT_TRUE(tool.Drag(c.index, c.right, VtClient(100, 0)));
    EXPECT_TRUE(tool.Drag(c.index, c.right, VtClient(50, 50)));
    EXPECT_TRUE(tool.Moved());
    // Escape turns back to the angle at the press.
    EXPECT_TRUE(tool.Escape(c.index, c.right, true));
    EXPECT_FLOAT_EQ(host.angle, 0.5f);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"suspend", "turn about centre", "turn", "back"}));
    // A click without a drag: the view straight.
    host.calls.clear();
    // The drag above must leave no trace: a moved state still set at the release would keep this
    // from counting as a click.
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
  // Index 2 is the brush-size drag. Moving 20 px to the right of the press enlarges the nib from
  // 10, within the host's range of 1 to 100.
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
  // The right button reverses the zoom-in tool. So does a modifier, Alt in scheme 0 and Ctrl in
  // scheme 1, but a temporary tool ignores Alt and still zooms in.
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
  // With Shift the flags pass through unchanged, so the right button still stands for the
  // secondary colour.
  EXPECT_EQ(RightClickPickShift(kShiftRight | kModShift), kShiftRight | kModShift);
  // A colour already in use is not set again.
  EXPECT_EQ(PickedColourTarget(0x123456, kShiftLeft, true, 0xFF123456, 0), 0);
  // The result is 0 for no change, 1 for the primary and 2 for the secondary colour. The
  // comparison leaves out the alpha byte: 0x123456 equals a primary of 0xFF123456.
  EXPECT_EQ(PickedColourTarget(0x123456, kShiftLeft, true, 0xFF000000, 0), 1);
  EXPECT_EQ(PickedColourTarget(0x123456, kShiftRight, true, 0, 0x00123456), 0);
  EXPECT_EQ(PickedColourTarget(0x123456, kShiftRight, false, 0, 0x00123456), 2);
}

// The view families' input as the canvas input drives it, with a log of
// what it asks of the window.
class VinHost final : public IViewInputHost, public IToolInputHost {
 public:
  explicit VinHost(TPaper& paper) : paper_(paper) {}
  // Gets the host while the host is still being built, before the members below are initialised,
  // so TToolInput's constructor may not ask it for them.
  TToolInput input{*this};
  // Not owned. SetUp fills it in once the view input exists, and MouseSlot and KeySlot use it
  // without a check, so no event may come earlier.
  TViewInput* view = nullptr;
  int32_t mode = 0;
  bool busy = false, rightPicks = true;
  std::vector<std::string> calls;

  // IViewInputHost
  int32_t DrawingMode() const override { return mode; }
  TToolInput& Input() override { return input; }
  int32_t KeyScheme() const override { return 0; }
  // Converts through the document's own view, with the same 32 by 32 client size as SetUp;
  // WindowToCanvas changes x and y in place.
  TFloatPoint CanvasPointOf(TPoint client) const override {
    float x = float(client.x), y = float(client.y);
    TPaperState::Of(paper_).View().WindowToCanvas(32, 32, x, y);
    return {x, y};
  }
  void UpdateInfoPanel(int32_t kind, float, float) override {
    calls.push_back("info " + std::to_string(kind));
  }
  bool IsEventBusy() const override { return busy; }
  TStroke* CurrentStroke() override { return nullptr; }
  void SetPickedColour(bool secondary, uint32_t) override {
    calls.push_back(secondary ? "secondary" : "primary");
  }
  bool RightButtonPicks() const override { return rightPicks; }
  bool ResetGrabberScale() override {
    calls.push_back("grabber");
    return true;
  }
  // Of the point only x is logged, so each zoom case clicks at a different one.
  void ZoomStepAt(TPoint client, bool in) override {
    calls.push_back(std::string(in ? "zoom in " : "zoom out ") + std::to_string(client.x));
  }
  bool LoupeShown() const override { return loupe; }
  bool CapsLockOn() const override { return capsLock; }
  void UpdateLoupe(int32_t x, int32_t y, bool hold) override {
    calls.push_back("loupe " + std::to_string(x) + "," + std::to_string(y) + (hold ? " held" : ""));
  }
  bool loupe = true, capsLock = false;
  // IToolInputHost
  bool HasDocument() const override { return true; }
  bool IsPlaying() const override { return false; }
  void SetDrawingMode(int32_t m, bool) override { mode = m; }
  TTool* ToolOf(TToolFamily) override { return nullptr; }
  // Closes the circle: TToolInput turns button events into slots and hands them to its host, which
  // passes them on to the view input.
  void MouseSlot(TToolFamily family, TToolSlot slot, int32_t shift, TPoint point) override {
    view->Mouse(family, slot, shift, point);
  }
  void KeySlot(TToolFamily family, int key) override {
    if (family == kViewFamily) view->Key(key);
  }
  void LeaveSlot(TToolFamily, const TPoint* point) override { input.CancelDrags(point); }
  bool TemporaryToolOfKeys(TTemporaryTool&, const TPoint*) override { return false; }
  int32_t MiddleButtonAction() const override { return 0; }
  TPoint CursorPoint() const override { return {}; }
  void SetPressPoint(TPoint) override {}
  void Beep() override { calls.push_back("beep"); }
  void AbandonDrag() override {}
  void EndDragCleanup() override {}
  void RefreshView(bool) override {}
  void UpdateCursor(TPoint) override {}

 private:
  TPaper& paper_;
};

class ViewInput : public testing::PaperTest {
 protected:
  void SetUp() override {
    NewDocument(32, 32);
    paperView.SetClientSize(32, 32);
    host = std::make_unique<VinHost>(*paper);
    input = std::make_unique<TViewInput>(*paper, view, *host);
    host->view = input.get();
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp: the view input was built on the host and the
    // paper, and the host on the paper, so the paper goes last.
    input.reset();
    host.reset();
    flow.reset();
    paper.reset();
  }
  VtHost viewHost;
  TViewTool view{viewHost};
  std::unique_ptr<VinHost> host;
  std::unique_ptr<TViewInput> input;
};

// Each family's press, double click and hover, and the right button's pick
// of the families that have nothing else there.
TEST_F(ViewInput, ClicksZoomPickAndShareTheHoverAndTheRightPick) {
  using S = TToolSlot;
  struct TCase {
    const char* name;
    uint8_t mode;
    TToolSlot slot;
    int32_t shift;
    TPoint point;
    bool busy, rightPicks;
    const char* call;  // "" for none
  };
  const uint8_t kPick = ModeOfFamilyIndex(kPickFamily, 0);
  const uint8_t kFreehand = ModeOfFamilyIndex(kFreehandFamily, 0);
  // The document is 32 by 32, so x = 40 lies off the canvas and picks nothing. Key scheme 0 is in
  // force, which is why Alt turns the zoom round.
  const TCase cases[] = {
      {"zoom in", kModeZoomIn, S::LeftDown, kShiftLeft, {5, 5}, false, true, "zoom in 5"},
      {"zoom in, right", kModeZoomIn, S::RightDown, kShiftRight, {6, 5}, false, true, "zoom out 6"},
      {"zoom in, Alt", kModeZoomIn, S::LeftDown, kShiftLeft | kModAlt, {7, 5}, false, true, "zoom out 7"},
      {"zoom out", kModeZoomOut, S::LeftDown, kShiftLeft, {8, 5}, false, true, "zoom out 8"},
      {"pick", kPick, S::LeftDown, kShiftLeft, {5, 5}, false, true, "primary"},
      {"pick, right", kPick, S::RightDown, kShiftRight, {5, 5}, false, true, "secondary"},
      {"pick off the canvas", kPick, S::LeftDown, kShiftLeft, {40, 5}, false, true, ""},
      {"pick while busy", kPick, S::LeftDown, kShiftLeft, {5, 5}, true, true, ""},
      {"right pick", kFreehand, S::RightDown, kShiftRight, {5, 5}, false, true, "primary"},
      {"right pick, Shift", kFreehand, S::RightDown, kShiftRight | kModShift, {5, 5}, false, true,
       "secondary"},
      {"right pick off", kFreehand, S::RightDown, kShiftRight, {5, 5}, false, false, ""},
      {"double click", kFreehand, S::LeftDouble, kShiftLeft | kShiftDouble, {5, 5}, false, true,
       "grabber"},
      {"hover", kPick, S::Hover, 0, {5, 5}, false, true, "info 1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    host->mode = c.mode;
    host->busy = c.busy;
    host->rightPicks = c.rightPicks;
    host->calls.clear();
    input->Mouse(FamilyOfMode(c.mode), c.slot, c.shift, c.point);
    // Compares the whole log: an empty call means that nothing at all may be logged, and an extra
    // call fails the case.
    EXPECT_EQ(host->calls, std::string(c.call).empty() ? std::vector<std::string>{}
                                                        : std::vector<std::string>{c.call});
  }
}

// The loupe follows the pointer when shown; a button down or Caps Lock
// toggled on holds it.
TEST_F(ViewInput, TheLoupeFollowsThePointerAndHolds) {
  struct TCase {
    bool loupe, hold, capsLock;
    const char* call;
  };
  for (const TCase c : {TCase{true, false, false, "loupe 5,6"}, TCase{true, true, false, "loupe 5,6 held"},
                        TCase{true, false, true, "loupe 5,6 held"}, TCase{false, true, false, ""}}) {
    SCOPED_TRACE(c.call);
    host->loupe = c.loupe;
    host->capsLock = c.capsLock;
    host->calls.clear();
    input->TrackLoupe({5, 6}, c.hold);
    EXPECT_EQ(host->calls, std::string(c.call).empty() ? std::vector<std::string>{}
                                                        : std::vector<std::string>{c.call});
  }
}

// Escape while the rotation drags turns the view back and ends the drag;
// a grab dragged with the right button turns the view.
TEST_F(ViewInput, EscapeTurnsTheRotationBackAndEndsTheDrag) {
  // One fixture serves both passes, so the mode, the log and the angle are set afresh in each.
  for (const bool right : {false, true}) {
    SCOPED_TRACE(right);
    host->mode = right ? kModeGrab : kModeViewRotation;
    host->input.Bind(false);
    viewHost.calls.clear();
    viewHost.angle = 0.5f;
    const TToolButton button = right ? TToolButton::Right : TToolButton::Left;
    const int32_t shift = right ? kShiftRight : kShiftLeft;
    // The press goes from TToolInput through the host's MouseSlot to the view input and on to the
    // view tool, which turns viewHost. That view is 200 by 100, so both points lie up and left of
    // its centre, and moving from 20,5 to 5,20 swings round it.
    host->input.Press(button, false, shift, {20, 5});
    host->input.Move(shift, {5, 20});
    EXPECT_NE(viewHost.angle, 0.5f);
    EXPECT_NE(host->input.flags & inputflag::Moved, 0);
    // 0x1B is the Escape key. It travels through KeySlot, which lets it pass because both modes
    // belong to the view family.
    host->input.Key(0x1B);
    // Exact equality holds because TurnViewBack is given radians and stores them unconverted,
    // unlike SetViewRotation.
    EXPECT_EQ(viewHost.angle, 0.5f);
    EXPECT_EQ(viewHost.calls.back(), "back");
    // The input must forget the drag as well, or it would still count as running after the view
    // has turned back.
    EXPECT_EQ(host->input.flags & (inputflag::LeftDrag | inputflag::Moved), 0);
  }
}

}  // namespace
}  // namespace kp
