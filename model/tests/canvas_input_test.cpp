#include "model/canvas_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "paint/stroke.h"
#include "model/tool_model.h"

namespace kp {
namespace {

TEST(TemporaryTool, KeysSchemesAndFamilies) {
  struct Row {
    const char* keys;  // c ctrl, a alt, s shift, p space
    int32_t scheme;
    TToolFamily family;
    int32_t index;
    bool hasMask, inside;
    bool chosen;
    TToolFamily toFamily;
    int32_t toIndex;
  };
  const Row rows[] = {
      {"cp", 0, kFreehandFamily, 0, false, false, true, kZoomFamily, 0},   // Ctrl+Space zooms in
      {"cap", 0, kFreehandFamily, 0, false, false, true, kZoomFamily, 1},  // with Alt out
      {"ca", 0, kFreehandFamily, 0, false, false, true, kViewFamily, 2},   // brush-size drag
      {"ca", 0, kSelectFamily, 0, false, false, false, kFreehandFamily, 0},  // not for a selection tool
      {"ca", 0, kSeedFamily, 3, true, false, false, kFreehandFamily, 0},   // nor the wand with a mask
      {"ca", 0, kSeedFamily, 3, false, false, true, kViewFamily, 2},   // the wand without one is no selection tool
      {"p", 0, kFreehandFamily, 0, false, false, true, kViewFamily, 0},    // Space grabs
      {"sp", 1, kShapeFamily, 0, false, false, true, kViewFamily, 0},
      {"ap", 0, kFreehandFamily, 0, false, false, true, kViewFamily, 1},   // scheme 0: Alt+Space rotates
      {"a", 1, kFreehandFamily, 0, false, false, true, kViewFamily, 1},    // scheme 1: Alt alone
      {"a", 0, kFreehandFamily, 0, false, false, true, kPickFamily, 0},    // scheme 0: Alt picks
      {"a", 0, kSelectFamily, 0, false, false, false, kFreehandFamily, 0},
      {"s", 1, kFreehandFamily, 0, false, false, true, kPickFamily, 0},    // scheme 1: Shift picks
      {"s", 1, kViewFamily, 0, false, false, false, kFreehandFamily, 0},
      {"s", 0, kFreehandFamily, 0, false, false, false, kFreehandFamily, 0},
      {"a", 0, kZoomFamily, 0, false, false, true, kZoomFamily, 1},    // zoom tool: Alt zooms out
      {"c", 1, kZoomFamily, 0, false, false, true, kZoomFamily, 1},
      {"c", 0, kZoomFamily, 0, false, false, false, kFreehandFamily, 0},
      {"", 0, kSelectFamily, 2, true, true, true, kDragFamily, 1},       // inside the selection: move it
      {"", 0, kSelectFamily, 2, true, false, false, kFreehandFamily, 0},
      {"", 0, kSelectFamily, 2, false, true, false, kFreehandFamily, 0},
      {"s", 0, kSelectFamily, 2, true, true, false, kFreehandFamily, 0},
      {"c", 1, kSelectFamily, 2, true, true, false, kFreehandFamily, 0},
      {"", 0, kFreehandFamily, 0, false, false, false, kFreehandFamily, 0},
      {"", 2, kFillFamily, 3, false, false, true, kFillFamily, 3},     // an unknown scheme keeps the tool
  };
  for (const Row& r : rows) {
    const std::string k = r.keys;
    THeldKeys keys;
    keys.ctrl = k.find('c') != std::string::npos;
    keys.alt = k.find('a') != std::string::npos;
    keys.shift = k.find('s') != std::string::npos;
    keys.space = k.find('p') != std::string::npos;
    TTemporaryToolFacts facts;
    facts.scheme = r.scheme;
    facts.family = r.family;
    facts.index = r.index;
    facts.hasMask = r.hasMask;
    facts.cursorInSelection = r.inside;
    TTemporaryTool tool{kIdleFamily, -1};
    EXPECT_EQ(ChooseTemporaryTool(keys, facts, tool), r.chosen) << r.keys << " " << r.family;
    if (r.chosen) {
      EXPECT_EQ(tool.family, r.toFamily) << r.keys << " " << r.family;
      EXPECT_EQ(tool.index, r.toIndex) << r.keys << " " << r.family;
    }
  }
  // The selection move can be turned off.
  TTemporaryToolFacts facts{0, kSelectFamily, 2, true, true, true};
  TTemporaryTool tool;
  EXPECT_FALSE(ChooseTemporaryTool({}, facts, tool));
  // Every middle-button action names a mode.
  for (int32_t a = 0; a <= 11; ++a) {
    const TTemporaryTool t = MiddleButtonTool(a);
    EXPECT_NE(ModeOfFamilyIndex(t.family, t.index), kNoDrawingMode) << a;
  }
  EXPECT_EQ(ModeOfFamilyIndex(MiddleButtonTool(10).family, MiddleButtonTool(10).index), 20);
}

TEST(AutoScroll, DeltaAtTheEdges) {
  const TRectXYWH client{0, 0, 200, 100};
  struct Row {
    TPoint point;
    bool scrolls;
    TPoint delta;
  };
  const Row rows[] = {
      {{16, 16}, false, {}},         {{183, 83}, false, {}},        {{15, 50}, true, {4, 0}},
      {{184, 50}, true, {-4, 0}},    {{-100, -100}, true, {64, 64}}, {{250, 90}, true, {-64, -28}},
      {{100, 84}, true, {0, -4}},
  };
  for (const Row& r : rows) {
    TPoint delta{99, 99};
    EXPECT_EQ(AutoScrollDelta(true, client, r.point, delta), r.scrolls) << r.point.x << "," << r.point.y;
    if (r.scrolls) EXPECT_EQ(delta, r.delta) << r.point.x << "," << r.point.y;
  }
  TPoint delta{};
  EXPECT_FALSE(AutoScrollDelta(false, client, {-50, -50}, delta));
  // A client smaller than the inset scrolls toward its inner corner.
  EXPECT_TRUE(AutoScrollDelta(true, {0, 0, 20, 20}, {10, 10}, delta));
  EXPECT_EQ(delta, (TPoint{24, 24}));
}

// A document window that logs the stroke calls.
class CiStrokeWindow final : public IStrokeInputWindow {
 public:
  bool playing = false, modifier = false, open = false, recorded = false;
  int32_t count = 0;
  uint8_t proc = 2;
  float zoom = 1;
  TFloatPoint managerLast{};
  std::vector<std::string> log;
  TPoint cursor{};
  bool IsPlaying() const override { return playing; }
  bool ModifierHeld() const override { return modifier; }
  void ToCanvasPoint(float& x, float& y, bool screen) const override {
    if (screen) {
      x -= 100;
      y -= 50;
    }
  }
  void SetCursorPosition(int32_t x, int32_t y) override { cursor = {x, y}; }
  void StoreInputTime() override {}
  bool IsEventBusy() const override { return open; }
  // The recorder's count includes the first point, the window's does not.
  int32_t StrokePointCount() const override { return count + (recorded ? 1 : 0); }
  int32_t CurrentLayerIndex() const override { return 3; }
  uint8_t StrokeProc() const override { return proc; }
  float ZoomRatio() const override { return zoom; }
  TFloatPoint ManagerLastPoint() const override { return managerLast; }
  void SetModified() override {}
  void BeginStroke(TStroke& stroke, float x, float y, float p) override {
    open = true;
    count = 0;
    Push(stroke, x, y, p);
    log.push_back("begin");
  }
  void AddStrokePoint(TStroke& stroke, float x, float y, float p) override {
    ++count;
    Push(stroke, x, y, p);
    log.push_back("add " + std::to_string(x) + " " + std::to_string(p));
  }
  void EndStroke(TStroke&) override {
    open = false;
    log.push_back("end");
  }

 private:
  void Push(TStroke& stroke, float x, float y, float p) {
    stroke.PushPoint(x, y, p);
    managerLast = {x, y};
  }
};

TEST(StrokeInput, DecimationByZoomAndEngine) {
  EXPECT_EQ(StrokeMinimumDistance(2, 1), 1.0f);
  EXPECT_EQ(StrokeMinimumDistance(2, 2), 1.0f);
  EXPECT_EQ(StrokeMinimumDistance(2, 8), 0.5f);
  EXPECT_EQ(StrokeMinimumDistance(1, 0.25f), 4.0f);
  EXPECT_EQ(StrokeMinimumDistance(1, 0.5f), 3.0f);
  EXPECT_EQ(StrokeMinimumDistance(0, 1), 2.0f);
  EXPECT_EQ(StrokeMinimumDistance(1, 4), 2.0f);
  struct Row {
    uint8_t proc;
    float zoom;
    bool recorded;
    float step;    // the input goes to and fro over this distance
    int32_t adds;  // of 6 points after the first
  };
  const Row rows[] = {
      // Below the distance: only the second (and, unrecorded, the third) go in.
      {2, 1, false, 0.9f, 2}, {2, 1, true, 0.9f, 1},  {2, 1, false, 1.1f, 6},
      {2, 8, true, 0.4f, 1},  {2, 8, true, 0.6f, 6},  {1, 0.25f, true, 3.9f, 1},
      {1, 0.25f, true, 4.1f, 6}, {1, 0.5f, true, 2.9f, 1}, {1, 1, true, 2.1f, 6},
  };
  for (const Row& r : rows) {
    CiStrokeWindow w;
    w.proc = r.proc;
    w.zoom = r.zoom;
    w.recorded = r.recorded;
    TStroke stroke(2);
    EXPECT_EQ(StrokePointInput(w, stroke, false, 10, 10, 1), -1);
    EXPECT_EQ(stroke.LayerIndex(), 3);
    for (int32_t i = 1; i <= 6; ++i)
      EXPECT_EQ(StrokePointInput(w, stroke, false, i % 2 ? 10 + r.step : 10, 10, 1), 1);
    EXPECT_EQ(w.count, r.adds) << int(r.proc) << " " << r.zoom << " " << r.step;
  }
}

TEST(StrokeInput, RefusalLimitAndTheLastPoint) {
  // Modifiers and playback refuse every point, not only the first; a
  // program-driven stroke is never refused.
  {
    CiStrokeWindow w;
    TStroke stroke(2);
    StrokePointInput(w, stroke, false, 0, 0, 1);
    w.modifier = true;
    EXPECT_EQ(StrokePointInput(w, stroke, false, 50, 0, 1), -1);
    EXPECT_EQ(w.count, 0);
    // The release still ends it, on whole pixels with pressure 0.
    EndStrokeInput(w, stroke, true, 160.7f, 80.2f);
    EXPECT_EQ(w.log.back(), "end");
    EXPECT_EQ(w.log[w.log.size() - 2], "add 60.000000 0.000000");
    EXPECT_EQ(w.cursor, (TPoint{60, 30}));
    w.log.clear();
    w.modifier = false;
    w.playing = true;
    EXPECT_EQ(StrokePointInput(w, stroke, false, 0, 0, 1), -1);
    EndStrokeInput(w, stroke, false, 0, 0);
    EXPECT_TRUE(w.log.empty());
    stroke.Scripted = true;
    StrokePointInput(w, stroke, false, 0, 0, 1);
    EXPECT_EQ(w.log, (std::vector<std::string>{"begin"}));
  }
  // The limit ends the stroke; that point is dropped and the next begins.
  {
    CiStrokeWindow w;
    TStroke stroke(2);
    StrokePointInput(w, stroke, false, 0, 0, 1);
    w.count = 60000;
    EXPECT_EQ(StrokePointInput(w, stroke, false, 30, 0, 1), 1);
    EXPECT_EQ(w.count, 60001);
    EXPECT_EQ(StrokePointInput(w, stroke, false, 60, 0, 1), -1);
    EXPECT_EQ(w.log.back(), "end");
    EXPECT_EQ(StrokePointInput(w, stroke, false, 90, 0, 1), -1);
    EXPECT_EQ(w.log.back(), "begin");
  }
  // A point from outside that is no number does not reach the cursor as one.
  {
    CiStrokeWindow w;
    TStroke stroke(2);
    StrokePointInput(w, stroke, false, std::nanf(""), 1e30f, 1);
    EXPECT_EQ(w.cursor, (TPoint{0, INT32_MAX}));
  }
}

}  // namespace
}  // namespace kp
