#include "model/draw_window_model.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "playback/older_player.h"

namespace kp {
namespace {

// One row: a change from an editable window, the arguments, the answer.
struct EditRow {
  const char* name;
  void (*change)(TDrawWindowFacts&);
  bool ignoreLock, allowPlayback, onlyPaused;
  bool expected;
};

void Nothing(TDrawWindowFacts&) {}
void Render(TDrawWindowFacts& w) { w.renderMode = true; }
void OlderStroke(TDrawWindowFacts& w) { w.usesAlphaLayers = false; }
void StrokeLock(TDrawWindowFacts& w) { w.strokeLock = true; }
void RecordedStroke(TDrawWindowFacts& w) { w.recorderInStroke = true; }
void KeyboardMove(TDrawWindowFacts& w) { w.inputFlags = kInputKeyboardMove; }
void TextWindow(TDrawWindowFacts& w) { w.textWindowOpen = true; }
void Playing(TDrawWindowFacts& w) { w.playing = true; }
void Paused(TDrawWindowFacts& w) { w.playing = w.playbackPaused = true; }
void Locked(TDrawWindowFacts& w) { w.paperLock = 1; }
void LockedAndPlaying(TDrawWindowFacts& w) { w.paperLock = 1, w.playing = true; }

}  // namespace

// Each test of the edit check in its order; the first that fails refuses.
TEST(DrawWindowModel, CanEditDocumentTable) {
  const EditRow rows[] = {
      {"editable", Nothing, false, false, false, true},
      {"render mode", Render, true, true, false, false},
      {"older stroke procedure", OlderStroke, true, true, false, false},
      {"stroke lock", StrokeLock, true, true, false, false},
      {"recorded stroke open", RecordedStroke, true, true, false, false},
      {"keyboard move", KeyboardMove, true, true, false, false},
      {"text window", TextWindow, true, true, false, false},
      {"playing, playback looked past", Playing, true, true, false, true},
      {"playing, only when paused", Playing, true, true, true, false},
      {"playing, not allowed", Playing, true, false, true, false},
      {"paused, only when paused", Paused, true, true, true, true},
      {"paused, not allowed", Paused, true, false, false, false},
      {"paper lock", Locked, false, false, false, false},
      {"paper lock ignored", Locked, true, false, false, true},
      {"playback refuses before the lock", LockedAndPlaying, true, false, false, false},
  };
  for (const EditRow& row : rows) {
    TDrawWindowFacts window;
    row.change(window);
    EXPECT_EQ(CanEditDocument(&window, row.ignoreLock, row.allowPlayback, row.onlyPaused),
              row.expected)
        << row.name;
  }
  EXPECT_FALSE(CanEditDocument(nullptr, true, true, false));
}

TEST(DrawWindowModel, BusyDraggingIdleAndPointCount) {
  TDrawWindowFacts window;
  window.strokePoints = 12;
  window.recorderPoints = 40;
  EXPECT_FALSE(IsEventBusy(window));
  EXPECT_EQ(StrokePointCount(window), 12);
  window.recorderInStroke = true;
  EXPECT_TRUE(IsEventBusy(window));
  EXPECT_EQ(StrokePointCount(window), 40);

  // Only the keyboard move bit counts as dragging; a temporary tool does not.
  window.inputFlags = kInputTemporaryTool;
  EXPECT_FALSE(IsDragging(window));
  EXPECT_TRUE(IsIdle(&window));
  window.inputFlags = kInputKeyboardMove;
  EXPECT_TRUE(IsDragging(window));
  EXPECT_FALSE(IsIdle(&window));
  EXPECT_FALSE(IsIdle(nullptr));

  EXPECT_FALSE(HasFilePath(nullptr));
  EXPECT_FALSE(HasFilePath(&window));
  window.hasFilePath = true;
  EXPECT_TRUE(HasFilePath(&window));
}

// A system command is dropped during a button drag on the canvas as well as
// in the keyboard move mode.
TEST(DrawWindowModel, SystemCommandsWaitForDrags) {
  TDrawWindowFacts window;
  EXPECT_FALSE(IgnoresSystemCommand(window, false));
  EXPECT_TRUE(IgnoresSystemCommand(window, true));
  window.inputFlags = kInputKeyboardMove;
  EXPECT_TRUE(IgnoresSystemCommand(window, false));
}

TEST(DrawWindowModel, CloseQueryAsksOnlyWhenASaveIsPossible) {
  struct Row {
    uint16_t flags;
    bool render, modified, protectedRecord;
    TCloseAction expected;
  } rows[] = {
      {0, false, false, false, TCloseAction::Close},
      {0, false, true, false, TCloseAction::Ask},
      {0, false, true, true, TCloseAction::Close},   // a protected record cannot be saved
      {0, true, true, false, TCloseAction::Close},   // a batch run has no user
      {kInputKeyboardMove, false, false, false, TCloseAction::Refuse},
      {kInputTemporaryTool, false, true, false, TCloseAction::Refuse},
  };
  for (const Row& row : rows) {
    TDrawWindowFacts window;
    window.inputFlags = row.flags;
    window.renderMode = row.render;
    EXPECT_EQ(CloseQueryAction(window, row.modified, row.protectedRecord), row.expected)
        << row.flags << row.render << row.modified << row.protectedRecord;
  }
}

// The window's names and the older player's new canvases draw from one
// counter.
TEST(DrawWindowModel, UntitledNamesShareTheProcessCounter) {
  const std::string first = MakeUntitledName();
  const int32_t middle = NextUntitledNumber();
  const std::string last = MakeUntitledName();
  EXPECT_EQ(first, UntitledDocumentName(middle - 1));
  EXPECT_EQ(last, UntitledDocumentName(middle + 1));
  EXPECT_EQ(DuplicateCaption("a.png", 2), "a.png (2)");
}

// 640 × 480 at zoom 1 with the margins of a 1280-wide screen.
TEST(DrawWindowModel, ScrollBarsOfAPlainCanvas) {
  const TScrollBarSetup h = SetupScrollBar(640, 500, {1, 1}, 640);
  const TScrollBarSetup v = SetupScrollBar(480, 400, {1, 1}, 640);
  EXPECT_EQ(h.maximum, 640 + 1280);
  EXPECT_EQ(v.maximum, 480 + 1280);
  EXPECT_EQ(h.smallChange, 10);
  EXPECT_EQ(h.page, 500);
  EXPECT_EQ(h.largeChange, 484);
  EXPECT_EQ(CentreScrollPosition(h.maximum, 640), 608);
  EXPECT_EQ(CentreScrollPosition(v.maximum, 480), 608);

  const TScrollBarSetup zoomed = SetupScrollBar(640, 500, {2, 1}, 640);
  EXPECT_EQ(zoomed.maximum, 1280 + 1280);
  EXPECT_EQ(zoomed.smallChange, 20);
  EXPECT_EQ(zoomed.largeChange, 242);
  const TScrollBarSetup third = SetupScrollBar(640, 500, {1, 3}, 640);
  EXPECT_EQ(third.maximum, 213 + 1280);
  EXPECT_EQ(third.smallChange, 3);
  EXPECT_EQ(ResizedScrollPosition(zoomed.maximum, 640, {2, 1}), 1280 - 640 - 32);
}

TEST(DrawWindowModel, ScrollAxisPlacesCanvasAndMargins) {
  struct Row {
    int32_t position;
    TRatio zoom;
    int32_t expectedPosition, origin, first, nearLength, farStart, farLength;
  } rows[] = {
      // Left margin in view, canvas from column 0.
      {600, {1, 1}, 600, 40, 0, 40, 0, 0},
      // Inside the canvas: no margin at either end.
      {700, {1, 1}, 700, 0, 60, 0, 0, 0},
      // The right end: the far band begins where the canvas ends.
      {1120, {1, 1}, 1120, 0, 480, 0, 160, 500},
      // Beyond the end: held at maximum − client.
      {5000, {1, 1}, 1420, 0, 780, 0, -140, 500},
      // Below zero: held at 0.
      {-20, {1, 1}, 0, 640, 0, 640, 0, 0},
      // Zoom 2: canvas points step by half the position.
      {650, {2, 1}, 650, 0, 5, 0, 0, 0},
      // Below zoom 1 the view image fills the margins.
      {600, {1, 2}, 600, 40, 0, 0, 0, 0},
  };
  for (const Row& row : rows) {
    const TScrollAxis axis = PlaceScrollAxis(row.position, 640, 500, row.zoom, 640);
    EXPECT_EQ(axis.position, row.expectedPosition) << row.position;
    EXPECT_EQ(axis.viewOrigin, row.origin) << row.position;
    EXPECT_EQ(axis.firstCanvas, row.first) << row.position;
    EXPECT_EQ(axis.nearLength, row.nearLength) << row.position;
    EXPECT_EQ(axis.farStart, row.farStart) << row.position;
    EXPECT_EQ(axis.farLength, row.farLength) << row.position;
  }
  EXPECT_EQ(ZoomScrollPosition(320, 500, {1, 1}, 640), 320 - 250 + 640);
  EXPECT_EQ(ZoomScrollPosition(320, 501, {2, 1}, 640), 640 - 250 + 640);
  // Setting a turned view straight: the point at half the client, rounded
  // down as the view's centre is, also left of the canvas's margin.
  EXPECT_EQ(KeepCentreScrollPosition(320, 501, {1, 1}, 640), 320 - 250 + 640);
  EXPECT_EQ(KeepCentreScrollPosition(100, 800, {1, 1}, 640), 100 - 400 + 640);
  EXPECT_EQ(KeepCentreScrollPosition(115, 292, {2, 3}, 640), 76 - 146 + 640);
}

TEST(DrawWindowModel, FitZoomTable) {
  struct Row {
    int32_t cw, ch, clientW, clientH;
    float angle;
    bool enlarge;
    TRatio expected;
  } rows[] = {
      {1000, 500, 580, 580, 0.0f, true, {500, 1000}},   // the width limits
      {500, 1000, 580, 580, 0.0f, true, {500, 1000}},   // the height limits
      {100, 50, 880, 880, 0.0f, true, {800, 100}},      // enlarged
      {100, 50, 880, 880, 0.0f, false, {1, 1}},         // AutoSizeAdjust bit 2
      {10, 10, 880, 880, 0.0f, true, {16, 1}},          // 80/1 held at 16/1
      {8000, 8000, 180, 180, 0.0f, true, {1, 16}},      // 100/8000 held at 1/16
      {640, 480, 60, 60, 0.0f, true, {1, 16}},          // a client under 80 pixels
      {640, 480, 80, 300, 0.0f, true, {1, 16}},         // no width to spare
      {100, 100, 580, 580, std::numbers::pi_v<float> / 2, true, {500, 100}},
      {300, 100, 580, 580, std::numbers::pi_v<float> / 2, true, {500, 300}},  // turned
      {100, 100, 580, 580, std::nanf(""), true, {500, 100}},
  };
  for (const Row& row : rows) {
    const std::optional<TRatio> fit =
        FitZoom(row.cw, row.ch, row.clientW, row.clientH, row.angle, row.enlarge);
    ASSERT_TRUE(fit.has_value());
    EXPECT_EQ(fit->num, row.expected.num) << row.cw << "x" << row.ch << " in " << row.clientW;
    EXPECT_EQ(fit->den, row.expected.den) << row.cw << "x" << row.ch << " in " << row.clientW;
  }
  EXPECT_FALSE(FitZoom(0, 10, 500, 500, 0.0f, true));

  TDrawWindowFacts window;
  EXPECT_TRUE(FitDiffers(window, {1, 1}, TRatio{500, 1000}));
  EXPECT_FALSE(FitDiffers(window, {1, 2}, TRatio{500, 1000}));
  EXPECT_FALSE(FitDiffers(window, {1, 1}, std::nullopt));
  window.inputFlags = kInputKeyboardMove;
  EXPECT_FALSE(FitDiffers(window, {1, 1}, TRatio{500, 1000}));

  EXPECT_FALSE(AutoFitApplies(0, true));
  EXPECT_TRUE(AutoFitApplies(1, false));
  EXPECT_FALSE(AutoFitApplies(3, false));
  EXPECT_TRUE(AutoFitApplies(3, true));
  EXPECT_TRUE(AutoFitEnlarges(1));
  EXPECT_FALSE(AutoFitEnlarges(5));
}

// New windows in a row take positions 0..6; the eighth goes where the first
// went; the only window starts again at 0.
TEST(DrawWindowModel, CascadeAndWindowSize) {
  TFrameMetrics frame;
  frame.toolWindowWidth = 100;
  frame.frameWidth = frame.frameHeight = 4;
  frame.captionHeight = 20;
  frame.areaWidth = 1000;
  frame.areaHeight = 700;
  int32_t counter = 0;
  std::vector<TPoint> at;
  for (int i = 0; i < 8; ++i) at.push_back(CascadePosition(counter, false, frame));
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(at[i].x, 100 + 24 * i);
    EXPECT_EQ(at[i].y, 24 * i);
  }
  EXPECT_EQ(at[6].x - at[0].x, 144);
  EXPECT_EQ(at[7].x, at[0].x);
  EXPECT_EQ(at[7].y, at[0].y);
  counter = 4;
  EXPECT_EQ(CascadePosition(counter, true, frame).x, 100);
  EXPECT_EQ(counter, 1);
  EXPECT_EQ(CascadeStepBack(0), 6);
  EXPECT_EQ(CascadeStepBack(3), 2);

  TWindowPlacement placement{300, 200, 0, 0};
  SizeForCanvas(640, 480, frame, placement);
  EXPECT_EQ(placement.width, 8 + 640 + 80);
  EXPECT_EQ(placement.height, 20 + 8 + 80 + 480);
  KeepInsideFrame(frame, placement);
  EXPECT_EQ(placement.left, 1000 - 4 - 728);
  EXPECT_EQ(placement.top, 700 - 4 - 588);

  // A canvas larger than the frame: the window takes the area, at 0, 0.
  placement = {500, 500, 0, 0};
  SizeForCanvas(4000, 3000, frame, placement);
  EXPECT_EQ(placement.width, 996);
  EXPECT_EQ(placement.height, 696);
  KeepInsideFrame(frame, placement);
  EXPECT_EQ(placement.left, 0);
  EXPECT_EQ(placement.top, 0);
}

// A new window pulled back from its cascade place steps back onto a
// cascade line of each axis: from where the cascade starts (beside the
// docked tool window, at the area's top), whole steps of 24.
TEST(DrawWindowModel, PulledBackWindowsStandOnCascadeLines) {
  TFrameMetrics frame;
  frame.areaLeft = 60;
  frame.areaTop = 10;
  frame.toolWindowWidth = 100;
  struct Case {
    int32_t left, top, steppedLeft, steppedTop;
  } const cases[] = {
      {160, 10, 160, 10},  // the first place: stays
      {208, 58, 208, 58},  // a later place: stays
      {174, 24, 160, 10},  // a few pixels in: back to the start
      {199, 57, 184, 34},  // short of the next line: back to the last
      {150, 34, 150, 34},  // left of where the cascade starts: stays
  };
  for (const Case& c : cases) {
    TWindowPlacement placement{c.left, c.top, 500, 400};
    StepBackOntoCascade(frame, placement);
    EXPECT_EQ(placement.left, c.steppedLeft) << c.left << "," << c.top;
    EXPECT_EQ(placement.top, c.steppedTop) << c.left << "," << c.top;
    EXPECT_EQ(placement.width, 500);
  }
}

// An area that starts beside a panel at its left: the cascade starts there,
// and a window is kept between its start and its end, pulled back from
// either side.
TEST(DrawWindowModel, PlacementWithinAnAreaBesidePanels) {
  TFrameMetrics frame;
  frame.areaLeft = 60;
  frame.areaTop = 10;
  frame.areaWidth = 800;
  frame.areaHeight = 600;
  int32_t counter = 2;
  const TPoint at = CascadePosition(counter, false, frame);
  EXPECT_EQ(at.x, 60 + 48);
  EXPECT_EQ(at.y, 10 + 48);
  struct Case {
    TWindowPlacement from;
    int32_t left, top;
  } const cases[] = {
      {{100, 100, 300, 200}, 100, 100},  // inside: stays
      {{700, 500, 300, 200}, 560, 410},  // past the end: pulled back
      {{0, 0, 300, 200}, 60, 10},        // before the start (under the panel): moved in
      {{-500, 900, 900, 700}, 60, 10},   // larger than the area: at its start
  };
  for (const Case& c : cases) {
    TWindowPlacement placement = c.from;
    KeepInsideFrame(frame, placement);
    EXPECT_EQ(placement.left, c.left) << c.from.left << "," << c.from.top;
    EXPECT_EQ(placement.top, c.top) << c.from.left << "," << c.from.top;
  }
}

}  // namespace kp
