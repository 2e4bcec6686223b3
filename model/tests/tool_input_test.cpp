// The canvas input's protocol: temporary tools of the held keys and of the
// middle button (and back at the release), the lock of families while the
// document plays, and drags that end without a release point (abandoned:
// nothing of them is released into the tool).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/tool_model.h"
#include "model/tools/tool_input.h"

namespace kp {
namespace {

// The families by name in the host's log.
std::string TiFamily(TToolFamily family) {
  static const char* const kWords[] = {"freehand", "zoom",  "pick", "view",   "seed",
                                       "drag",     "shape", "fill", "select", "text"};
  return family == kIdleFamily ? "idle" : kWords[family];
}

class TiHost final : public IToolInputHost {
 public:
  bool HasDocument() const override { return true; }
  TTool* ToolOf(TToolFamily) override { return nullptr; }
  TFloatPoint CanvasPointOf(TPoint client) const override { return {float(client.x), float(client.y)}; }
  bool IsPlaying() const override { return playing; }
  int32_t DrawingMode() const override { return mode; }
  void SetDrawingMode(int32_t m, bool notifyLeave) override {
    mode = m;
    Log("mode " + std::to_string(m) + (notifyLeave ? " leave" : ""));
  }
  void MouseSlot(TToolFamily family, TToolSlot slot, int32_t, TPoint) override {
    static const char* const kNames[] = {"down", "drag", "up", "double", "rdown",
                                         "rdrag", "rup", "rdouble", "hover"};
    if (slot != TToolSlot::Hover)
      Log(TiFamily(family) + " " + kNames[int32_t(slot)]);
  }
  void KeySlot(TToolFamily family, int key) override {
    Log(TiFamily(family) + " key " + std::to_string(key));
  }
  void LeaveSlot(TToolFamily family, const TPoint* point) override {
    Log(TiFamily(family) + (point ? " leave at" : " leave"));
  }
  bool TemporaryToolOfKeys(TTemporaryTool& tool, const TPoint*) override {
    if (!keyTool) return false;
    tool = *keyTool;
    return true;
  }
  int32_t MiddleButtonAction() const override { return middle; }
  TPoint CursorPoint() const override { return {7, 7}; }
  void SetPressPoint(TPoint point) override { press = point; }
  void Beep() override { Log("beep"); }
  void AbandonDrag() override { Log("abandon"); }
  void EndDragCleanup() override {}
  void RefreshView(bool) override { Log("refresh"); }
  void UpdateCursor(TPoint point) override { cursor = point; }

  void Log(const std::string& line) { calls.push_back(line); }

  bool playing = false;
  int32_t mode = 0, middle = 0;
  const TTemporaryTool* keyTool = nullptr;
  TPoint press{}, cursor{};
  std::vector<std::string> calls;
};

using TiCalls = std::vector<std::string>;
std::string TiMode(TToolFamily family, int32_t index) {
  return "mode " + std::to_string(ModeOfFamilyIndex(family, index));
}

TEST(ToolInput, TemporaryToolsOfTheKeysAndTheMiddleButton) {
  const TTemporaryTool hand{kViewFamily, 0}, selectionMove{kDragFamily, 1};
  struct TCase {
    const char* name;
    TToolButton button;
    const TTemporaryTool* keys;
    TiCalls calls;
  };
  const std::vector<TCase> cases = {
      // Space held: the hand for this drag, the pencil again at the release.
      {"left, hand", TToolButton::Left, &hand,
       {TiMode(kViewFamily, 0), "view down", "view drag", "view up", "mode 0 leave"}},
      // The right button takes only the view families' temporary tools.
      {"right, hand", TToolButton::Right, &hand,
       {TiMode(kViewFamily, 0), "view rdown", "view rdrag", "view rup", "mode 0 leave"}},
      {"right, selection move", TToolButton::Right, &selectionMove, {"freehand rdown", "freehand rdrag", "freehand rup"}},
      {"left, no keys", TToolButton::Left, nullptr, {"freehand down", "freehand drag", "freehand up"}},
      // The middle button's tool (setting 0: the hand) drags as the left.
      {"middle", TToolButton::Middle, nullptr,
       {TiMode(kViewFamily, 0), "view down", "view drag", "view up", "mode 0 leave"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TiHost host;
    host.keyTool = c.keys;
    TToolInput input(host);
    const int32_t button = c.button == TToolButton::Left    ? kShiftLeft
                           : c.button == TToolButton::Right ? kShiftRight
                                                            : kShiftMiddle;
    input.Press(c.button, false, button, {10, 10});
    EXPECT_EQ(host.press, (TPoint{10, 10}));
    input.Move(button, {20, 12});
    const TPoint release{30, 14};
    input.EndDrag(c.button, button, &release);
    EXPECT_EQ(host.calls, c.calls);
    EXPECT_EQ(input.flags & (inputflag::LeftDrag | inputflag::RightDrag | inputflag::MiddleDrag |
                             inputflag::TemporaryTool),
              0);
    EXPECT_EQ(host.mode, 0);
  }
}

TEST(ToolInput, LockedFamiliesRefuseWhileThePlayerRuns) {
  struct TCase {
    int32_t mode;
    const TTemporaryTool* keys;
    TiCalls calls;
  };
  const TTemporaryTool hand{kViewFamily, 0};
  const std::vector<TCase> cases = {
      // The pencil is locked: the press beeps and the drag ends unreleased.
      {ModeOfFamilyIndex(kFreehandFamily, 0), nullptr, {"abandon", "beep"}},
      // The view is not: the hand grabs while the document plays.
      {ModeOfFamilyIndex(kViewFamily, 0), nullptr, {"view down"}},
      // A temporary hand over the locked pencil works too.
      {ModeOfFamilyIndex(kFreehandFamily, 0), &hand, {TiMode(kViewFamily, 0), "view down"}},
  };
  for (const TCase& c : cases) {
    TiHost host;
    host.playing = true;
    host.mode = c.mode;
    host.keyTool = c.keys;
    TToolInput input(host);
    input.Press(TToolButton::Left, false, kShiftLeft, {1, 1});
    EXPECT_EQ(host.calls, c.calls) << c.mode;
  }
  // A double click of a locked family beeps.
  TiHost host;
  host.playing = true;
  TToolInput input(host);
  input.Press(TToolButton::Left, true, kShiftLeft, {1, 1});
  EXPECT_EQ(host.calls, (TiCalls{"beep"}));
  // A temporary tool of a locked family is refused.
  EXPECT_FALSE(input.BeginTemporaryTool(kDragFamily, 0));
  EXPECT_TRUE(input.BeginTemporaryTool(kZoomFamily, 0));
}

TEST(ToolInput, DragsEndedWithoutAReleaseAreAbandoned) {
  const TTemporaryTool hand{kViewFamily, 0};
  // Escape, the capture lost or the window deactivated: Abort.
  {
    TiHost host;
    host.keyTool = &hand;
    TToolInput input(host);
    input.Press(TToolButton::Left, false, kShiftLeft, {1, 1});
    input.Abort();
    EXPECT_EQ(host.calls, (TiCalls{TiMode(kViewFamily, 0), "view down", "abandon", "mode 0"}));
    EXPECT_EQ(input.flags, 0);
  }
  // The tool changed under a drag: its leave ends the drag where the
  // pointer is.
  {
    TiHost host;
    TToolInput input(host);
    input.Press(TToolButton::Left, false, kShiftLeft, {1, 1});
    host.mode = ModeOfFamilyIndex(kViewFamily, 1);
    input.Bind(true);
    EXPECT_EQ(host.calls, (TiCalls{"freehand down", "freehand leave at"}));
    EXPECT_EQ(input.BoundFamily(), kViewFamily);
  }
  // CancelDrags without a point abandons every drag and the cursor follows
  // the pointer; with a point the drag is released there.
  {
    TiHost host;
    TToolInput input(host);
    input.Press(TToolButton::Left, false, kShiftLeft, {1, 1});
    input.flags |= inputflag::Overlay;
    input.CancelDrags(nullptr);
    EXPECT_EQ(host.calls, (TiCalls{"freehand down", "abandon", "refresh"}));
    EXPECT_EQ(host.cursor, (TPoint{7, 7}));
    host.calls.clear();
    input.Press(TToolButton::Right, false, kShiftRight, {1, 1});
    const TPoint at{4, 5};
    input.CancelDrags(&at);
    EXPECT_EQ(host.calls, (TiCalls{"freehand rdown", "freehand rup"}));
    EXPECT_EQ(host.cursor, at);
  }
  // A left press while the middle button drags ends the middle drag with a
  // beep; its temporary tool goes on with the left button.
  {
    TiHost host;
    TToolInput input(host);
    input.Press(TToolButton::Middle, false, kShiftMiddle, {1, 1});
    input.Press(TToolButton::Left, false, kShiftLeft, {2, 2});
    EXPECT_EQ(host.calls, (TiCalls{TiMode(kViewFamily, 0), "view down", "beep", "view down"}));
  }
  // The idle binding takes nothing, not even a leave.
  {
    TiHost host;
    TToolInput input(host);
    input.BindIdle();
    input.Press(TToolButton::Left, false, kShiftLeft, {1, 1});
    input.Key(27);
    input.Bind(true);
    EXPECT_EQ(host.calls, (TiCalls{}));
  }
}

// The periodic panel refresh waits while a drag tool, a shape or a figure
// fill has moved; the other families (the figure selections among them)
// never hold it, nor does a press that has not moved.
TEST(ToolInput, MovedFiguresHoldThePanelRefresh) {
  struct TCase {
    TToolFamily family;
    int32_t mode;
    bool idleWhenMoved;
  };
  const std::vector<TCase> cases = {
      {kFreehandFamily, 0, true}, {kViewFamily, 6, true},   {kSeedFamily, 12, true},
      {kDragFamily, 7, false},    {kDragFamily, 19, false}, {kShapeFamily, 1, false},
      {kFillFamily, 8, false},    {kSelectFamily, 14, true}, {kTextFamily, 25, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mode);
    TiHost host;
    host.mode = c.mode;
    ASSERT_EQ(FamilyOfMode(host.mode), c.family);
    TToolInput input(host);
    input.flags = inputflag::LeftDrag | inputflag::PressPending;
    EXPECT_TRUE(input.FigureIdle());
    input.flags |= inputflag::Moved;
    EXPECT_EQ(input.FigureIdle(), c.idleWhenMoved);
  }
}

// Return and Escape: the keyboard move's states end with either (the key
// is the tool's alone); Escape abandons a drag after the tool had it; else
// the tool has the key and the caller goes on with it.
TEST(ToolInput, EndingKeysEndTheKeyboardMoveAndAbandonDrags) {
  constexpr int kReturn = 0x0D, kEscape = TToolInput::kEscapeKey;
  struct TCase {
    const char* name;
    int32_t mode;
    bool drag;
    int key;
    bool taken;
    TiCalls calls;
  };
  const std::vector<TCase> cases = {
      {"keyboard move, return", 19, false, kReturn, true, {"drag key 13"}},
      {"keyboard move, escape", 24, false, kEscape, true, {"drag key 27"}},
      {"drag, escape", 0, true, kEscape, true, {"freehand down", "freehand key 27", "abandon"}},
      {"drag, return", 0, true, kReturn, false, {"freehand down", "freehand key 13"}},
      {"no drag, escape", 0, false, kEscape, false, {"freehand key 27"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TiHost host;
    host.mode = c.mode;
    TToolInput input(host);
    if (c.drag) input.Press(TToolButton::Left, false, kShiftLeft, {1, 1});
    EXPECT_EQ(input.EndingKey(c.key), c.taken);
    EXPECT_EQ(host.calls, c.calls);
    EXPECT_EQ((input.flags & inputflag::LeftDrag) != 0, c.drag && c.key == kReturn);
  }
}

}  // namespace
}  // namespace kp
