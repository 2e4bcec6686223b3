// The figure families' commits: which figures a drag or the gathered
// vertices make into a selection, a fill or a shape stroke, which are no
// figure at all (and leave the document as it was), and the line's snap;
// the figure tool driven through the canvas input's protocol (drags,
// vertices by clicks, the double click, Space and Escape, the click that
// drops a selection) and its keys and selection cursors.
#include "document/command_context.h"
#include "document/commands/selection.h"
#include "document/document_session.h"
#include "document/document_work.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/maskmngr.h"
#include "document/paper_state.h"
#include "model/tool_model.h"
#include "model/tools/click_tool.h"
#include "model/tools/figure_input_tool.h"
#include "model/tools/figure_tool.h"
#include "model/tools/freehand_tool.h"
#include "model/tools/seed_tool.h"
#include "model/tools/tool_input.h"
#include "paint/nib.h"
#include "paint/penrender.h"
#include "paint/stroke.h"
#include "raster/dib.h"
#include "raster/host.h"
#include "testing/document/paper_fixture.h"
#include "testing/raster/image_hash.h"
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace kp::testing {
namespace {

// Stands in for the window the tools report to. It counts what the tests assert on (documents
// marked modified, strokes ended) and answers the remaining queries with a fixed false, so no tool
// sees playback, a held modifier or a near pen through it.
class FgHost final : public IToolHost {
 public:
  bool IsPlaying() const override { return false; }
  bool ModifierHeld() const override { return false; }
  void SetCanvasCursor(int32_t, int32_t) override {}
  void NoteStrokeInput() override {}
  void MarkModified() override { ++modified; }
  void StrokeEnded() override { ++strokes; }
  TStroke* CurrentStroke() override { return stroke; }
  bool PenNear() const override { return false; }
  void DragMoved() override {}
  void DragEnded() override {}
  int modified = 0, strokes = 0;
  // Not owned. Make points it at the fixture's stroke, so it is null until Make has run and is
  // replaced by the next Make.
  TStroke* stroke = nullptr;
};

// Holds the document and the committer under test. The table tests call Make and TearDown once per
// case, so each row starts on a fresh document and no selection or painted pixel carries over into
// the next row.
class FigureTool : public PaperTest {
 protected:
  // The order matters. The renderer is built on the stroke, and the two tools take references to
  // the paper and the flow image, so these must exist first. A failed ASSERT here leaves Make
  // alone, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE; without that they would go on
  // with null tools.
  void Make() {
    stroke = std::make_unique<TStroke>(2);
    stroke->SetColor(0x2040C0);
    stroke->SetWidth(3.0f);
    stroke->SetEffect(60);
    renderer = std::make_unique<CPenRender>(stroke.get());
    TNibGeometry nib;
    InitNibGeometry(nib, 3.0f);
    renderer->SetNibParams(nib);
    host.toolWindow.renderer = renderer.get();
    window.stroke = stroke.get();
    toolHost.stroke = stroke.get();
    NewDocument(64, 64);
    paperView.SetClientSize(64, 64);
    ASSERT_TRUE(IDocumentSession::Of(*paper).CreateStrokeManager());
    ASSERT_TRUE(IDocumentSession::Of(*paper).SelectStrokeProc(2));
    freehand = std::make_unique<TFreehandTool>(*paper, *flow, toolHost);
    // The committer is handed the freehand tool by reference, so freehand has to be built before
    // it and outlive it.
    figure = std::make_unique<TFigureCommitter>(*paper, *flow, *freehand, toolHost);
  }
  // Releases in the reverse order of Make, since the committer refers to the freehand tool and
  // both refer to the flow image and the paper. The tests call it inside their loops and gtest
  // calls it once more after the body, so it must work when the pointers are already empty.
  void TearDown() override {
    figure.reset();
    freehand.reset();
    flow.reset();
    paper.reset();
  }
  // Draws layer 0 into an image of its block's size and hashes that. A test takes one hash before
  // the action and one after it in the same document; different hashes prove that pixels changed,
  // while a new selection alone is expected to leave the hash equal.
  uint64_t LayerHash() {
    const CLayerData& layer = *TPaperState::Of(*paper).LayerAt(0);
    TMTC image(layer.BlockSize().Width, layer.BlockSize().Height);
    layer.DrawTo(image);
    return kp::test::ImageHash(image);
  }

  std::unique_ptr<TStroke> stroke;
  std::unique_ptr<CPenRender> renderer;
  FgHost toolHost;
  std::unique_ptr<TFreehandTool> freehand;
  std::unique_ptr<TFigureCommitter> figure;
};

// Which of the committer's three entry points a table row goes through; the switch in the test
// also picks the side effects to check by it.
enum class TCommit { Selection, Fill, Shape };

// Each row is checked twice over: by the committer's return value and by the traces it leaves in
// the document and the host. A refused figure must return false and also leave no selection, no
// changed pixel and no modified mark.
TEST_F(FigureTool, FiguresThatCommitAndFiguresThatAreNone) {
  struct TCase {
    const char* name;
    TCommit commit;
    TFigureKind kind;
    std::vector<TPoint> vertices;  // gathered before the end point
    // The press point is passed beside the gathered vertices. In the rows that have vertices it
    // equals the first of them; rectangles and ellipses gather none and are described by press and
    // end alone.
    TPoint press, end;
    // Expected for the return value and for the side effects alike.
    bool done;
  };
  // The refusals sit at the limits. The flat rectangle runs from x 10 to x 10 and has no width;
  // one gathered vertex plus the end point makes two points, which enclose no area, while two plus
  // the end make a triangle. The short ellipse spans 7 pixels from 5 to 12, too little for an
  // outline. The same lasso that fills is refused as a shape.
  const std::vector<TCase> cases = {
      {"select rectangle", TCommit::Selection, TFigureKind::Rectangle, {}, {10, 10}, {30, 25}, true},
      {"select flat rectangle", TCommit::Selection, TFigureKind::Rectangle, {}, {10, 10}, {10, 25}, false},
      {"select ellipse", TCommit::Selection, TFigureKind::Ellipse, {}, {10, 10}, {40, 30}, true},
      {"select ellipse click", TCommit::Selection, TFigureKind::Ellipse, {}, {10, 10}, {10, 10}, false},
      {"select polygon", TCommit::Selection, TFigureKind::Polygon, {{5, 5}, {30, 5}}, {5, 5}, {30, 30}, true},
      {"select two vertices", TCommit::Selection, TFigureKind::Polygon, {{5, 5}}, {5, 5}, {30, 30}, false},
      {"fill rectangle", TCommit::Fill, TFigureKind::Rectangle, {}, {4, 4}, {20, 20}, true},
      {"fill ellipse click", TCommit::Fill, TFigureKind::Ellipse, {}, {4, 4}, {4, 4}, false},
      {"fill lasso", TCommit::Fill, TFigureKind::Lasso, {{5, 5}, {40, 8}}, {5, 5}, {20, 40}, true},
      {"shape line", TCommit::Shape, TFigureKind::Line, {{5, 5}}, {5, 5}, {40, 20}, true},
      {"shape polyline", TCommit::Shape, TFigureKind::Polyline, {{5, 5}, {30, 5}}, {5, 5}, {30, 30}, true},
      {"shape short ellipse", TCommit::Shape, TFigureKind::Ellipse, {}, {5, 5}, {12, 12}, false},
      {"shape lasso", TCommit::Shape, TFigureKind::Lasso, {{5, 5}, {40, 8}}, {5, 5}, {20, 40}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Make());
    TFigurePointList points;
    ASSERT_TRUE(points.Begin());
    // The end point is not in the list; it goes to the commit call separately. Rows without
    // vertices assign a count of zero.
    ASSERT_TRUE(points.Assign(c.vertices.data(), int32_t(c.vertices.size())));
    const uint64_t before = LayerHash();
    bool done = false;
    switch (c.commit) {
      case TCommit::Selection:
        done = figure->CommitSelection(c.kind, points, c.press, c.end, false, kCombineReplace);
        EXPECT_EQ(TPaperState::Of(*paper).HasSelection(), c.done);
        break;
      case TCommit::Fill:
        done = figure->CommitFill(c.kind, points, c.press, c.end, false);
        EXPECT_EQ(LayerHash() != before, c.done);
        break;
      case TCommit::Shape:
        done = figure->CommitShape(c.kind, points, c.press, c.end, false);
        // Exactly one ended stroke per committed shape, none for a refused one. This relies on the
        // counters being zero when the row starts.
        EXPECT_EQ(toolHost.strokes, c.done ? 1 : 0);
        EXPECT_EQ(LayerHash() != before, c.done);
        // The stroke's own settings are back.
        EXPECT_FALSE(stroke->Scripted);
        break;
    }
    EXPECT_EQ(done, c.done);
    // The stroke's points mark the document too.
    EXPECT_EQ(toolHost.modified > 0, c.done);
    // The counters live in the fixture's host, which TearDown does not rebuild, so they would
    // otherwise add up across the rows.
    toolHost.modified = toolHost.strokes = 0;
    TearDown();
  }
}

// Without the key the end point comes back untouched; with it the direction goes to the nearest
// multiple of 15 degrees.
TEST_F(FigureTool, TheLineSnapsToFifteenDegreesWithTheConstrainKey) {
  ASSERT_NO_FATAL_FAILURE(Make());
  const TPoint start{10, 10};
  EXPECT_EQ(figure->SnapLine(start, {50, 13}, false), (TPoint{50, 13}));
  // From (10,10) to (50,13) the slope is 3 in 40, about 4.3 degrees, so the nearest step is 0: y
  // returns to 10 exactly and x stays within a pixel of 50.
  const TPoint flat = figure->SnapLine(start, {50, 13}, true);
  EXPECT_EQ(flat.y, start.y);
  EXPECT_NEAR(flat.x, 50, 1);
  // The offset (30,32) lies at about 46.8 degrees and snaps to 45, where both offsets are equal.
  // Rounding to whole pixels may part them by one, hence the tolerance.
  const TPoint diagonal = figure->SnapLine(start, {40, 42}, true);
  EXPECT_NEAR(diagonal.x - start.x, diagonal.y - start.y, 1);
  // An ellipse dragged shorter than 16 client pixels has no outline.
  EXPECT_TRUE(figure->EllipseOutline({5, 5}, {12, 12}, false).empty());
  // Here the drag spans 35 by 25 pixels, enough for an outline; more than two points means that it
  // encloses something.
  EXPECT_GT(figure->EllipseOutline({5, 5}, {40, 30}, false).size(), 2u);
}


// The window's part of the figure tool and the one-click tools: the
// protocol's host too, which routes the left button to the tools and the
// other slots as the window does.
class FgInputHost final : public IToolInputHost, public IFigureToolHost, public IClickToolHost {
 public:
  // The input object gets this host by reference and calls back into it, so the host must stay at
  // one address while input is in use; the fixture keeps it on the heap for its whole life.
  FgInputHost() : input(*this) {}
  // IToolInputHost
  bool HasDocument() const override { return true; }
  bool IsPlaying() const override { return false; }
  int32_t DrawingMode() const override { return mode; }
  void SetDrawingMode(int32_t m, bool) override { mode = m; }
  // The click tool serves both the seed and the text family, the figure tool the figure families;
  // other families get null. Both pointers are null until MakeTool has set them.
  TTool* ToolOf(TToolFamily family) override {
    if (family == kSeedFamily || family == kTextFamily) return click;
    return IsFigureFamily(family) ? tool : nullptr;
  }
  // Client and canvas points are the same here, with no zoom or scroll, so the coordinates in the
  // tables can be read as canvas pixels.
  TFloatPoint CanvasPointOf(TPoint client) const override {
    return {float(client.x), float(client.y)};
  }
  // Only the slots the tests look at are passed on; others are dropped without a trace. A hover's
  // answer is kept in cursor, which is how the cursor tests see it.
  void MouseSlot(TToolFamily family, TToolSlot slot, int32_t shift, TPoint point) override {
    if (family == kSeedFamily || family == kTextFamily) {
      if (slot == TToolSlot::Hover) cursor = click->Hover(shift, point);
      return;
    }
    // Any family other than seed and text lands here with no further check, so the figure tool
    // must be set before input arrives.
    if (slot == TToolSlot::LeftDouble) tool->DoubleClick(shift, point);
    else if (slot == TToolSlot::RightDown) tool->RightPress(shift, point);
    else if (slot == TToolSlot::Hover) cursor = tool->Hover(shift, point);
  }
  void KeySlot(TToolFamily, int key) override { tool->Key(key); }
  void LeaveSlot(TToolFamily, const TPoint* point) override { input.CancelDrags(point); }
  // The temporary tool is written in both cases, but the return value alone says whether it
  // counts. Setting temporaryKeys thus acts as if the keys of the view tool were held.
  bool TemporaryToolOfKeys(TTemporaryTool& t, const TPoint*) override {
    t = {kViewFamily, 0};
    return temporaryKeys;
  }
  int32_t MiddleButtonAction() const override { return 0; }
  // There is no real pointer to ask, so the last figure point serves as the cursor position.
  TPoint CursorPoint() const override { return last; }
  void SetPressPoint(TPoint point) override { press = point; }
  void Beep() override {}
  void AbandonDrag() override {}
  void EndDragCleanup() override {}
  void RefreshView(bool) override {}
  void UpdateCursor(TPoint) override {}
  // IFigureToolHost
  TToolInput& Input() override { return input; }
  int32_t ModifierState() const override { return mods; }
  int32_t KeyScheme() const override { return scheme; }
  int32_t OtherToolCursor() const override { return 0; }
  // Always replace, so the combining that the cursor tests see comes from the modifier keys and
  // not from a mode set in a panel.
  uint8_t SelectionMode() override { return kCombineReplace; }
  TFigurePointList& FigurePoints() override { return points; }
  TPoint PressPoint() const override { return press; }
  TPoint LastFigurePoint() const override { return last; }
  void SetLastFigurePoint(TPoint point) override { last = point; }
  // Starts the shared point list at the press. A figure of several clicks also raises PressHeld,
  // which keeps it open between the clicks, and counts one vertex while the first three slots are
  // preset to the press point. A failed Begin returns false before any flag is raised.
  bool BeginFigure(TPoint point, bool multiClick) override {
    last = point;
    if (!points.Begin()) return false;
    if (multiClick) {
      input.flags |= inputflag::PressHeld;
      points.SetCount(1);
      points[0] = points[1] = points[2] = point;
    }
    return true;
  }
  // The corners go round the rectangle, not in pairs: (10,10) and (30,25) give (10,10), (30,10),
  // (30,25), (10,25). Listed in another order the outline would cross itself.
  void SetRectangleFigure(TPoint p0, TPoint p1, bool) override {
    const TPoint corners[4] = {p0, {p1.x, p0.y}, p1, {p0.x, p1.y}};
    points.Assign(corners, 4);
  }
  // Nothing is drawn; the flags alone record that a band is showing. The protocol test later
  // requires Overlay to be down again once the figure has ended.
  void ShowFigureOverlay() override { input.flags |= inputflag::Overlay | inputflag::Moved; }
  void UpdateInfoPanel(int32_t, float, float) override {}
  void RestoreAntialias() override {}
  bool NeedsViewRebuild() const override { return false; }
  void Repaint() override {}
  void RefreshLayerPanel() override {}
  void RefreshMaskPanel() override {}
  bool SyncStrokeSettings() override { return true; }
  void HoverTrack(int32_t, TPoint) override {}
  void RightClickPick(int32_t, TPoint) override {}
  bool ResetGrabberScale() override { return false; }
  bool BeginKeyboardMove(int) override { return false; }
  // IClickToolHost
  bool FillAntiAlias() const override { return false; }
  bool WandAntiAlias() const override { return false; }
  // Opens no window and keeps the request instead, with a count, so a test can tell one request
  // from none or from two.
  void OpenTextWindow(TPoint origin, bool asSelection) override {
    textOrigin = origin;
    textAsSelection = asSelection;
    ++textWindows;
  }

  TToolInput input;
  // Neither tool is owned here. The fixture holds both and destroys them before this host.
  TFigureInputTool* tool = nullptr;
  TClickTool* click = nullptr;
  TPoint textOrigin{};
  bool textAsSelection = false;
  int textWindows = 0;
  TFigurePointList points;
  TPoint press{}, last{};
  // The cursor tests put -2 into cursor before a hover, because -1 is also an answer a tool may
  // give.
  int32_t mode = 0, mods = 0, scheme = 0, cursor = -1;
  bool temporaryKeys = false;
};

// Adds the input protocol on top of the committer's fixture. Its host member hides the inherited
// one of the same name: Make still fills the inherited host, while the tests of this class talk to
// the FgInputHost.
class FigureInputTool : public FigureTool {
 protected:
  // Make comes first because the tools bind to the paper, the flow image and the committer it
  // creates. The mode is set before the tools are built, and the host learns their addresses
  // afterwards, so no input may be sent until this has returned.
  void MakeTool(int32_t mode) {
    ASSERT_NO_FATAL_FAILURE(Make());
    host = std::make_unique<FgInputHost>();
    host->mode = mode;
    tool = std::make_unique<TFigureInputTool>(*paper, *flow, *figure, toolHost, *host);
    host->tool = tool.get();
    seed = std::make_unique<TSeedTool>(*paper, *flow);
    // The one host object fills two parameters, as it implements several of the interfaces the
    // tools ask for.
    click = std::make_unique<TClickTool>(*paper, *seed, toolHost, *host, *host);
    host->click = click.get();
  }
  // The tools refer to the host and to the base fixture's objects, so they go first and the base's
  // TearDown runs last. Being virtual, this is also the version that the loops call.
  void TearDown() override {
    click.reset();
    seed.reset();
    tool.reset();
    host.reset();
    FigureTool::TearDown();
  }
  // What a person does: l/r a press of the left/right button, m a move,
  // u the release, d a double click, k a key; each at a point.
  struct TStep {
    char what;
    TPoint at;
    // Read by the k step only, which in turn ignores its point.
    int key = 0;
  };
  // Plays the steps through TToolInput and not on the tool itself, so the drag flags, the routing
  // and the tool are tested together. The modifiers are taken from the host at each step.
  void Run(const std::vector<TStep>& steps) {
    TToolInput& input = host->input;
    for (const TStep& step : steps) {
      const int32_t shift = host->mods;
      switch (step.what) {
        case 'l': input.Press(TToolButton::Left, false, shift, step.at); break;
        case 'r': input.Press(TToolButton::Right, false, shift, step.at); break;
        case 'm':
          // A real move message reports the button held during a drag. The flag decides it here,
          // so a move between two polygon clicks, after the release, carries no button.
          input.Move(shift | (input.flags & inputflag::LeftDrag ? kShiftLeft : 0), step.at);
          break;
        case 'u':
          // The release step names no button; the drag in progress tells which one it ends. After
          // Escape has cancelled a drag the release still comes, as the left button's.
          if (input.flags & inputflag::RightDrag)
            input.EndDrag(TToolButton::Right, shift | kShiftRight, &step.at);
          else
            input.EndDrag(TToolButton::Left, shift | kShiftLeft, &step.at);
          break;
        case 'd': input.Press(TToolButton::Left, true, shift, step.at); break;
        case 'k': input.Key(step.key); break;
      }
    }
  }

  std::unique_ptr<FgInputHost> host;
  std::unique_ptr<TFigureInputTool> tool;
  std::unique_ptr<TSeedTool> seed;
  std::unique_ptr<TClickTool> click;
};

// Selections must leave the pixels alone, fills must change them without ending a stroke, and
// shapes must do both. The rows with Escape go on with a release or a double click afterwards,
// which must not bring the dropped figure back.
TEST_F(FigureInputTool, FiguresAPersonDrawsThroughTheProtocol) {
  constexpr int kSpace = TFigureInputTool::kKeySpace, kEscape = TFigureInputTool::kKeyEscape;
  struct TCase {
    const char* name;
    int32_t mode;
    // Puts a selection near the upper left corner before the steps run; the clicks at (50,50) lie
    // outside it.
    bool selectedBefore;
    int32_t mods;
    std::vector<TStep> steps;
    bool selected, layerChanged;
    int strokes;
  };
  const std::vector<TCase> cases = {
      {"select rectangle", 14, false, 0,
       {{'l', {10, 10}}, {'m', {20, 18}}, {'m', {30, 25}}, {'u', {30, 25}}}, true, false, 0},
      {"select lasso", 17, false, 0,
       {{'l', {10, 10}}, {'m', {40, 12}}, {'m', {30, 40}}, {'u', {12, 38}}}, true, false, 0},
      // A click outside the selection drops it; with Shift it stays.
      {"click drops the selection", 14, true, 0, {{'l', {50, 50}}, {'u', {50, 50}}}, false, false, 0},
      {"shift click keeps it", 14, true, kModShift, {{'l', {50, 50}}, {'u', {50, 50}}}, true, false, 0},
      {"fill ellipse", 9, false, 0, {{'l', {10, 10}}, {'m', {40, 30}}, {'u', {40, 30}}}, false, true, 0},
      {"fill escaped", 8, false, 0,
       {{'l', {10, 10}}, {'m', {40, 30}}, {'k', {}, kEscape}, {'u', {40, 30}}}, false, false, 0},
      {"shape line", 1, false, 0, {{'l', {5, 5}}, {'m', {40, 20}}, {'u', {40, 20}}}, false, true, 1},
      // A polygon takes a vertex per click and ends at the double click
      // or Space; Escape drops it.
      {"shape polygon, double click", 5, false, 0,
       {{'l', {5, 5}}, {'u', {5, 5}}, {'l', {40, 5}}, {'u', {40, 5}}, {'m', {40, 40}},
        {'d', {40, 40}}},
       false, true, 1},
      {"fill polygon, Space", 10, false, 0,
       {{'l', {5, 5}}, {'u', {5, 5}}, {'l', {40, 5}}, {'u', {40, 5}}, {'m', {40, 40}},
        {'k', {}, kSpace}},
       false, true, 0},
      {"fill polygon, escaped", 10, false, 0,
       {{'l', {5, 5}}, {'u', {5, 5}}, {'l', {40, 5}}, {'u', {40, 5}}, {'m', {40, 40}},
        {'k', {}, kEscape}, {'d', {40, 40}}},
       false, false, 0},
      // The right button takes the last vertex back; with one left the
      // figure ends and nothing is filled.
      {"fill polygon, taken back", 10, false, 0,
       {{'l', {5, 5}}, {'u', {5, 5}}, {'l', {40, 5}}, {'u', {40, 5}}, {'r', {40, 40}},
        {'u', {40, 40}}, {'r', {40, 40}}, {'u', {40, 40}}, {'d', {40, 40}}},
       false, false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(MakeTool(c.mode));
    if (c.selectedBefore) {
      // The selection is made by the command itself and not by a drag, so the row tests only what
      // its own steps do to it.
      ASSERT_TRUE(CSelectShapeCommand::Rect(0, {4, 4}, {20, 20}, kCombineReplace).Run(*paper, TCommandContext::Replay(flow.get())));
    }
    host->mods = c.mods;
    // Taken after the selection is in place, so a difference can come only from the steps.
    const uint64_t before = LayerHash();
    Run(c.steps);
    EXPECT_EQ(TPaperState::Of(*paper).HasSelection(), c.selected);
    EXPECT_EQ(LayerHash() != before, c.layerChanged);
    EXPECT_EQ(toolHost.strokes, c.strokes);
    // Every figure has ended: no drag, no held vertex, no band.
    EXPECT_EQ(host->input.flags & (inputflag::LeftDrag | inputflag::PressHeld | inputflag::Overlay),
              0);
    toolHost.modified = toolHost.strokes = 0;
    TearDown();
  }
}

// First the meaning of the modifier keys under each scheme, then the cursor that follows from them
// together with the selection and the pointer's place.
TEST_F(FigureInputTool, KeysAndSelectionCursors) {
  struct TKeys {
    int32_t scheme, mods;
    bool constrain, subtract;
  };
  // Under scheme 0 Shift constrains and Alt subtracts; under scheme 1 Ctrl does both and Shift
  // does neither; under scheme 2 Shift constrains while Alt does not subtract.
  const TKeys keys[] = {
      {0, kModShift, true, false}, {0, kModAlt, false, true}, {0, kModCtrl, false, false},
      {1, kModShift, false, false}, {1, kModCtrl, true, true}, {2, kModAlt, false, false},
      {2, kModShift, true, false},
  };
  ASSERT_NO_FATAL_FAILURE(MakeTool(14));
  for (const TKeys& k : keys) {
    // The tool asks the host for scheme and modifiers at each call, so one tool can serve the
    // whole table.
    host->scheme = k.scheme;
    host->mods = k.mods;
    EXPECT_EQ(tool->ConstrainKeyDown(), k.constrain) << k.scheme << " " << k.mods;
    EXPECT_EQ(tool->SubtractKeyDown(), k.subtract) << k.scheme << " " << k.mods;
  }

  struct TCursor {
    const char* name;
    int32_t mode, scheme, mods;
    bool selection, temporaryKeys;
    TPoint at;
    int32_t cursor;
  };
  // With a selection, 5 stands for a new one, 6 for add, 7 for subtract, 8 for intersect and 9 for
  // moving it. The point (10,10) lies inside the prepared selection and (40,40) outside. A fill
  // tool answers -1 whatever the selection.
  const std::vector<TCursor> cursors = {
      {"no selection", 14, 0, 0, false, false, {10, 10}, 5},
      {"inside: move", 14, 0, 0, true, false, {10, 10}, 9},
      {"outside: new", 14, 0, 0, true, false, {40, 40}, 5},
      {"shift: add", 14, 0, kModShift, true, false, {40, 40}, 6},
      {"alt: subtract", 14, 0, kModAlt, true, false, {40, 40}, 7},
      {"alt shift: intersect", 14, 0, kModAlt | kModShift, true, false, {40, 40}, 8},
      {"ctrl under scheme 1: subtract", 14, 1, kModCtrl, true, false, {40, 40}, 7},
      {"alt under scheme 2: new", 14, 2, kModAlt, true, false, {40, 40}, 5},
      {"keys of a temporary tool", 14, 0, 0, true, true, {40, 40}, -1},
      {"a fill tool", 8, 0, 0, true, false, {40, 40}, -1},
  };
  for (const TCursor& c : cursors) {
    SCOPED_TRACE(c.name);
    // At the top of the loop, because the key table above has already built a tool; the last row's
    // objects are left to gtest's own TearDown.
    TearDown();
    ASSERT_NO_FATAL_FAILURE(MakeTool(c.mode));
    if (c.selection) {
      ASSERT_TRUE(CSelectShapeCommand::Rect(0, {4, 4}, {20, 20}, kCombineReplace).Run(*paper, TCommandContext::Replay(flow.get())));
    }
    host->scheme = c.scheme;
    host->mods = c.mods;
    host->temporaryKeys = c.temporaryKeys;
    // A value no row expects. If the move never reached a hover, it would stay and fail even the
    // rows that expect -1.
    host->cursor = -2;
    host->input.Move(c.mods, c.at);
    EXPECT_EQ(host->cursor, c.cursor);
  }
}

// The one-click tools act at the press: a seed fills or selects inside
// the layer and marks the drag as one that changed the document (the
// periodic panel refresh waits for it), a text tool asks for the text
// window at the layer's block point; the wand's hover answers the cursor
// of how the keys combine.
TEST_F(FigureInputTool, OneClickToolsAndTheWandsCursor) {
  // The modes are computed from family and index, so the rows follow the numbering; the assertion
  // on the wand pins one of them to its fixed number.
  const int32_t fill = ModeOfFamilyIndex(kSeedFamily, kSeedFillIndex);
  const int32_t wand = ModeOfFamilyIndex(kSeedFamily, kSeedWandIndex);
  const int32_t text = ModeOfFamilyIndex(kTextFamily, 0);
  const int32_t textSelect = ModeOfFamilyIndex(kTextFamily, 1);
  ASSERT_EQ(wand, 20);
  struct TClick {
    const char* name;
    int32_t mode;
    TPoint at;
    // Means that the document was marked and the drag flagged as Moved. It does not promise new
    // pixels: the wand sets it too, though it only selects.
    bool changed, selected;
    int textWindows;
    bool asSelection;
  };
  const std::vector<TClick> clicks = {
      {"fill", fill, {10, 10}, true, false, 0, false},
      {"fill outside", fill, {70, 10}, false, false, 0, false},
      {"wand", wand, {10, 10}, true, true, 0, false},
      {"text", text, {12, 9}, false, false, 1, false},
      {"text as selection", textSelect, {12, 9}, false, false, 1, true},
  };
  for (const TClick& c : clicks) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(MakeTool(c.mode));
    // Moves the layer off the canvas origin so that canvas and block points differ. A text click
    // at (12,9) must then report the origin (15,9); with the layer at 0 a forgotten offset would
    // go unnoticed.
    TPaperState::Of(*paper).LayerAt(0)->WindowX = 3;
    const uint64_t before = LayerHash();
    // The move stays on the press point, so whatever happens comes from the press and not from a
    // drag.
    Run({{'l', c.at}, {'m', c.at}, {'u', c.at}});
    // Compared for the fill alone, since the wand's row expects a change mark without a claim
    // about the pixels.
    if (c.mode == fill) EXPECT_EQ(LayerHash() != before, c.changed);
    EXPECT_EQ(TPaperState::Of(*paper).HasSelection(), c.selected);
    EXPECT_EQ(toolHost.modified > 0, c.changed);
    EXPECT_EQ((host->input.flags & inputflag::Moved) != 0, c.changed);
    EXPECT_EQ(host->textWindows, c.textWindows);
    if (c.textWindows) {
      EXPECT_EQ(host->textOrigin, (TPoint{c.at.x + 3, c.at.y}));
      EXPECT_EQ(host->textAsSelection, c.asSelection);
    }
    toolHost.modified = 0;
    TearDown();
  }

  struct TCursor {
    const char* name;
    int32_t mode, scheme, mods;
    bool selection, temporaryKeys;
    int32_t cursor;
  };
  // The wand's cursors run from 22 to 25 in the order new, add, subtract, intersect. Ctrl
  // subtracts under scheme 2, and Alt has no effect under scheme 1. The fill shows -1 even with
  // Alt held.
  const std::vector<TCursor> cursors = {
      {"no selection", wand, 0, 0, false, false, 22},
      {"new", wand, 0, 0, true, false, 22},
      {"shift: add", wand, 0, kModShift, true, false, 23},
      {"alt: subtract", wand, 0, kModAlt, true, false, 24},
      {"alt shift: intersect", wand, 0, kModAlt | kModShift, true, false, 25},
      {"ctrl under scheme 2: subtract", wand, 2, kModCtrl, true, false, 24},
      {"alt under scheme 1: new", wand, 1, kModAlt, true, false, 22},
      {"keys of a temporary tool", wand, 0, 0, true, true, -1},
      {"the fill", fill, 0, kModAlt, true, false, -1},
  };
  for (const TCursor& c : cursors) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(MakeTool(c.mode));
    if (c.selection) {
      ASSERT_TRUE(CSelectShapeCommand::Rect(0, {4, 4}, {20, 20}, kCombineReplace).Run(*paper, TCommandContext::Replay(flow.get())));
    }
    host->scheme = c.scheme;
    host->mods = c.mods;
    host->temporaryKeys = c.temporaryKeys;
    host->cursor = -2;
    host->input.Move(c.mods, {40, 40});
    EXPECT_EQ(host->cursor, c.cursor);
    TearDown();
  }
}

// The text tool's commit takes the coverage that meets the layer's block;
// a rectangle outside it, an empty one or no layer commits nothing and
// leaves no coverage behind.
TEST_F(FigureTool, TextCoverageCommitsOnlyWhereItMeetsTheLayer) {
  struct TCase {
    const char* name;
    int32_t layer;
    TRectXYWH rect;
    bool done;
  };
  // The rectangle past the corner reaches far beyond the layer and still commits, as part of it
  // meets the block. The one on the left runs from x -30 to -10 and ends before column 0.
  const std::vector<TCase> cases = {
      {"inside", 0, {10, 10, 20, 10}, true},
      {"past the corner", 0, {56, 40, 100, 100}, true},
      {"outside", 0, {100, 100, 10, 10}, false},
      {"left of it", 0, {-30, 0, 20, 48}, false},
      {"empty", 0, {10, 10, 0, 5}, false},
      {"no layer", 7, {10, 10, 20, 10}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Make());
    IDocumentWork::Of(*paper).LoadFlowImage(*flow, 0, false);
    // Both patches are filled in every row, so a refused row is refused for its rectangle or layer
    // and not for want of coverage, and there is something left to be cleared.
    flow->Channel.FillRect({10, 10, 20, 10}, 255);
    flow->Channel.FillRect({56, 40, 8, 8}, 255);
    EXPECT_EQ(CommitTextCoverage(*paper, TCommandContext::Replay(flow.get()), c.layer, c.rect,
                                 true, kCombineReplace, nullptr),
              c.done);
    EXPECT_EQ(TPaperState::Of(*paper).HasSelection(), c.done);
    if (!c.done) {
      TRectLTRB content;
      // No bounds found means the channel is empty. Coverage left behind by a refused commit could
      // leak into the next work that uses the flow image.
      EXPECT_FALSE(flow->Channel.GetContentBounds(content));
    }
    TearDown();
  }
}

}  // namespace
}  // namespace kp::testing
