// The document window's view and one-click tools on Qt's offscreen
// platform: zoom clicks and colour picks (also while the document plays),
// the pick on the grey margin, grabbing, turning the view with its reset
// and Escape, the brush-size drag; the bucket fill, seed eraser and wand at
// a point and outside the layer; the text tool's window at the point.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/draw_window.h"
#include "app/main_form.h"
#include "app/tests/document_window_fixture.h"
#include "app/tool_form.h"
#include "app/tool_loupe_panel.h"
#include "dialogs/text_window.h"
#include "document/command_context.h"
#include "document/commands/fills.h"
#include "document/commands/moves.h"
#include "document/commands/selection.h"
#include "document/document_history.h"
#include "document/layer.h"
#include "document/mask.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "events/event_mngr.h"
#include "model/tool_model.h"
#include "paint/paint_param.h"
#include "platform/desktop.h"
#include "raster/app_profile.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/language.h"
#include "raster/ttc.h"
#include "widgets/cursors.h"
#include "widgets/dialog_runner.h"
#include "widgets/document_links.h"

namespace kp {
namespace {

class ViewToolsTest : public testing::DocumentWindowTest {
 protected:
  void AdjustProfile(CAppProfile& profile) override { profile.showScrollBar = true; }
  // The client point over a canvas point (unturned view).
  QPoint At(int x, int y) {
    TFloatPoint p{float(x), float(y)};
    TPaperState::Of(Paper()).View().CanvasToWindow(p);
    const float z = TPaperState::Of(Paper()).View().ZoomRatio();
    return QPoint(int(p.x + z / 2), int(p.y + z / 2));
  }
  void Click(Qt::MouseButton button, const QPoint& at, Qt::KeyboardModifiers keys = {}) {
    QTest::mousePress(window_, button, keys, at);
    QTest::mouseRelease(window_, button, keys, at);
  }
  void Select(int32_t tool) {
    tools_->Model().SelectTool(tool);
    window_->BindToolHandlers(false);
  }
};

constexpr int32_t kToolGrab = 35, kToolRotate = 36, kToolZoom = 37, kToolPick = 34;
constexpr int32_t kToolSeedEraser = 3, kToolWand = 28, kToolTextDraw = 31, kToolTextSelect = 32;

TEST_F(ViewToolsTest, ZoomClicksAndPicksAlsoWhilePlaying) {
  Select(kToolZoom);
  ASSERT_EQ(tools_->DrawingMode(), kModeZoomIn);
  const float one = TPaperState::Of(Paper()).View().ZoomRatio();
  Click(Qt::LeftButton, At(20, 20));
  const float in = TPaperState::Of(Paper()).View().ZoomRatio();
  EXPECT_GT(in, one);
  Click(Qt::RightButton, At(20, 20));
  EXPECT_EQ(TPaperState::Of(Paper()).View().ZoomRatio(), one);
  // Alt (the first key scheme) turns the left click into zooming out.
  Click(Qt::LeftButton, At(20, 20), Qt::AltModifier);
  EXPECT_LT(TPaperState::Of(Paper()).View().ZoomRatio(), one);
  Click(Qt::LeftButton, At(20, 20));
  ASSERT_EQ(TPaperState::Of(Paper()).View().ZoomRatio(), one);

  // The layer in one colour at half density: the composite shows it over
  // the paper, the layer itself holds the colour.
  const int32_t layer = TPaperState::Of(Paper()).CurrentLayerIndex();
  ASSERT_TRUE(CFillLayerCommand(layer, 0xFF102030u, true).Run(Paper(), TCommandContext::Replay(window_->FlowImage())));
  TPaperState::Of(Paper()).LayerAt(layer)->Density = 128;
  window_->Viewport().RecompositeAndRefresh();
  const uint32_t composite = TPaperState::Of(Paper()).CanvasImage().GetPixel(10, 10) & 0xFFFFFFu;
  ASSERT_NE(composite, 0x102030u);
  tools_->Colors().SetPrimary(0xFFFFFFFFu);
  tools_->Colors().SetSecondary(0xFFFFFFFFu);
  tools_->ApplyToolParams();
  const auto colours = [&] {
    uint32_t primary = 0, secondary = 0;
    tools_->ToolColors(primary, secondary);
    return std::pair(primary, secondary);
  };

  // Picks work while the document plays; the pencil does not.
  window_->State().SetPlaying(true, true, true);
  Select(kToolPick);
  Click(Qt::LeftButton, At(10, 10));
  EXPECT_EQ(colours(), std::pair(0xFF000000u | composite, 0xFFFFFFFFu));
  Click(Qt::RightButton, At(10, 10), Qt::ControlModifier);
  EXPECT_EQ(colours(), std::pair(0xFF000000u | composite, 0xFF102030u));
  Click(Qt::LeftButton, At(10, 10), Qt::ControlModifier);
  EXPECT_EQ(colours().first, 0xFF102030u);
  // The grey margin around the canvas has no colour to pick.
  tools_->Colors().SetPrimary(0xFF0000FFu);
  tools_->ApplyToolParams();
  const QPoint margin = At(0, 0) - QPoint(6, 6);
  ASSERT_FALSE(window_->ColorAtPoint(margin, 0));
  Click(Qt::LeftButton, margin);
  Click(Qt::LeftButton, margin, Qt::ControlModifier);
  EXPECT_EQ(colours().first, 0xFF0000FFu);
  // Zoom clicks too.
  Select(kToolZoom);
  Click(Qt::LeftButton, At(20, 20));
  EXPECT_GT(TPaperState::Of(Paper()).View().ZoomRatio(), one);
  window_->State().SetPlaying(false, false, false);
}

TEST_F(ViewToolsTest, GrabTurnResetAndEscape) {
  // Zoomed in far enough that the canvas outgrows the view.
  for (int i = 0; i < 4; ++i) window_->Viewport().ZoomStepAtCentre(-1);
  ASSERT_GT(window_->HorizontalBar().maximum(), 20);
  Select(kToolGrab);
  const int h = window_->HorizontalBar().value(), v = window_->VerticalBar().value();
  const QPoint start(60, 60);
  QTest::mousePress(window_, Qt::LeftButton, {}, start);
  QTest::mouseMove(window_, start + QPoint(-7, -3));
  QTest::mouseMove(window_, start + QPoint(-10, -5));
  QTest::mouseRelease(window_, Qt::LeftButton, {}, start + QPoint(-10, -5));
  EXPECT_EQ(window_->HorizontalBar().value(), h + 10);
  EXPECT_EQ(window_->VerticalBar().value(), v + 5);
  EXPECT_FALSE(TPaperState::Of(Paper()).View().IsRotated());

  // A right drag with the grab tool turns the view about its centre; the
  // bars go while it is turned.
  const QPoint centre(window_->width() / 2, window_->height() / 2);
  QTest::mousePress(window_, Qt::RightButton, {}, centre + QPoint(40, 0));
  QTest::mouseMove(window_, centre + QPoint(0, 40));
  QTest::mouseRelease(window_, Qt::RightButton, {}, centre + QPoint(0, 40));
  ASSERT_TRUE(TPaperState::Of(Paper()).View().IsRotated());
  EXPECT_NEAR(TPaperState::Of(Paper()).View().AngleDegrees, -90.0f, 0.01f);
  EXPECT_TRUE(window_->HorizontalBar().isHidden());
  // A right click without a drag puts it straight, the bars back.
  Click(Qt::RightButton, centre);
  EXPECT_FALSE(TPaperState::Of(Paper()).View().IsRotated());
  EXPECT_FALSE(window_->HorizontalBar().isHidden());

  // The rotation tool: turn to 45 degrees, then a second drag that Escape
  // takes back to 45.
  Select(kToolRotate);
  const auto diagonal = centre + QPoint(40, 40);
  QTest::mousePress(window_, Qt::LeftButton, {}, centre + QPoint(40, 0));
  QTest::mouseMove(window_, diagonal);
  QTest::mouseRelease(window_, Qt::LeftButton, {}, diagonal);
  const float turned = TPaperState::Of(Paper()).View().ViewAngle;
  ASSERT_NE(turned, 0.0f);
  QTest::mousePress(window_, Qt::LeftButton, {}, centre + QPoint(40, 0));
  QTest::mouseMove(window_, centre + QPoint(-40, 10));
  ASSERT_NE(TPaperState::Of(Paper()).View().ViewAngle, turned);
  EXPECT_TRUE(window_->HandleDocumentKey(0x1B, false));
  EXPECT_EQ(TPaperState::Of(Paper()).View().ViewAngle, turned);
  EXPECT_FALSE(window_->InputFlags() & 0x0001) << "the drag ended";
  QTest::mouseRelease(window_, Qt::LeftButton, {}, centre + QPoint(-40, 10));
  EXPECT_EQ(TPaperState::Of(Paper()).View().ViewAngle, turned);
  // A turn that lands on 0 or 360 degrees leaves the view straight.
  window_->SetViewRotation(false, 360.0f);
  EXPECT_FALSE(TPaperState::Of(Paper()).View().IsRotated());
  EXPECT_FALSE(window_->HorizontalBar().isHidden());
}

TEST_F(ViewToolsTest, CtrlAltDragSetsTheBrushSize) {
  ASSERT_EQ(tools_->DrawingMode(), kModeFreehandStroke);
  const float start = tools_->GetNibSize();
  const float range = tools_->PaintParam().GetMaxRadius() - tools_->PaintParam().GetMinRadius();
  ASSERT_GT(range, 0.0f);
  keys_.modifiers = kModCtrl | kModAlt;
  const QPoint at = At(20, 20);
  QTest::mousePress(window_, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, at);
  EXPECT_EQ(tools_->DrawingMode(), kModeBrushSizeDrag);
  QTest::mouseMove(window_, at + QPoint(4, 9));
  QTest::mouseMove(window_, at + QPoint(10, -3));
  EXPECT_FLOAT_EQ(tools_->GetNibSize(), start + 1000.0f / range);
  QTest::mouseRelease(window_, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier,
                      at + QPoint(10, -3));
  keys_.modifiers = 0;
  EXPECT_EQ(tools_->DrawingMode(), kModeFreehandStroke);
  EXPECT_FALSE(TPaperState::Of(Paper()).InStroke());
}

TEST_F(ViewToolsTest, SeedToolsAtAPointAndOutsideTheLayer) {
  const int32_t layer = TPaperState::Of(Paper()).CurrentLayerIndex();
  const auto pixel = [&](int x, int y) {
    const CLayerData& l = *TPaperState::Of(Paper()).LayerAt(layer);
    return l.Pixels->GetPixelOrDefault(x + l.WindowX, y + l.WindowY);
  };
  CEventMngr& events = TPaperState::Of(Paper()).EventManager();
  tools_->Colors().SetPrimary(0xFF306090u);
  tools_->ApplyToolParams();
  window_->SetModified(false);

  // Outside the canvas every seed tool does nothing, and leaves the
  // document unmodified.
  const QPoint outside = At(0, 0) - QPoint(5, 5);
  const uint32_t start = events.WritePos();
  for (int32_t tool : {int32_t(kToolSeedFill), kToolSeedEraser, kToolWand}) {
    Select(tool);
    Click(Qt::LeftButton, outside);
  }
  EXPECT_EQ(events.WritePos(), start);
  EXPECT_FALSE(window_->State().Modified());
  EXPECT_FALSE(TPaperState::Of(Paper()).HasSelection());

  // The bucket fills the blank layer in the main colour: one step, one undo.
  Select(kToolSeedFill);
  const uint32_t before = pixel(30, 20);
  Click(Qt::LeftButton, At(30, 20));
  EXPECT_EQ(pixel(30, 20) & 0xFFFFFFu, 0x306090u);
  EXPECT_EQ(pixel(1, 1) & 0xFFFFFFu, 0x306090u);
  EXPECT_GT(events.WritePos(), start);
  EXPECT_TRUE(window_->State().Modified());
  TRectLTRB rect{};
  ASSERT_TRUE(IDocumentHistory::Of(Paper()).Undo(window_->FlowImage(), layer, rect));
  EXPECT_EQ(pixel(30, 20), before);
  Click(Qt::LeftButton, At(30, 20));
  ASSERT_EQ(pixel(30, 20) & 0xFFFFFFu, 0x306090u);

  // The seed eraser clears it again.
  Select(kToolSeedEraser);
  Click(Qt::LeftButton, At(5, 5));
  EXPECT_EQ(pixel(5, 5) >> 24, 0u) << "erased to transparent";

  // The wand selects the uniform region; Alt (the first key scheme)
  // subtracts from it.
  Select(kToolWand);
  Click(Qt::LeftButton, At(10, 10));
  ASSERT_TRUE(TPaperState::Of(Paper()).HasSelection());
  keys_.modifiers = kModAlt;
  Click(Qt::LeftButton, At(10, 10), Qt::AltModifier);
  keys_.modifiers = 0;
  EXPECT_EQ(TPaperState::Of(Paper()).SelectionValueAt({At(10, 10).x(), At(10, 10).y()}), 0);
}

// A fill or a wand that finds nothing to act on leaves the document
// unmodified: nothing was recorded or can be undone.
TEST_F(ViewToolsTest, ASeedToolThatDidNothingKeepsTheDocumentUnmodified) {
  CEventMngr& events = TPaperState::Of(Paper()).EventManager();
  tools_->Colors().SetPrimary(0xFF306090u);
  tools_->ApplyToolParams();
  // A selection of the whole uniform layer, then all of it taken away.
  Select(kToolWand);
  Click(Qt::LeftButton, At(10, 10));
  keys_.modifiers = kModAlt;
  Click(Qt::LeftButton, At(10, 10), Qt::AltModifier);
  keys_.modifiers = 0;
  ASSERT_TRUE(TPaperState::Of(Paper()).HasSelection());
  ASSERT_EQ(TPaperState::Of(Paper()).SelectionValueAt({At(30, 20).x(), At(30, 20).y()}), 0);
  for (int32_t tool : {int32_t(kToolSeedFill), kToolSeedEraser}) {
    SCOPED_TRACE(tool);
    Select(tool);
    window_->SetModified(false);
    const uint32_t start = events.WritePos();
    Click(Qt::LeftButton, At(30, 20));
    EXPECT_EQ(events.WritePos(), start);
    EXPECT_FALSE(window_->State().Modified());
  }
}

TEST_F(ViewToolsTest, TheTextToolOpensItsWindowAtTheLayerPoint) {
  for (int32_t tool : {int32_t(kToolTextDraw), kToolTextSelect}) {
    Select(tool);
    const uint32_t from = TPaperState::Of(Paper()).EventManager().WritePos();
    bool ran = false;
    TPoint origin{-1, -1};
    bool asSelection = false;
    // The window comes up after the press; the script closes it unchanged.
    QTimer script;
    script.setInterval(0);
    QObject::connect(&script, &QTimer::timeout, [&] {
      auto* form = qobject_cast<TextWindowForm*>(form_->Dialogs().CurrentDialog());
      if (!form) return;
      ran = true;
      origin = form->Model().TextOrigin();
      asSelection = form->Model().AsSelection();
      static_cast<QDialog*>(form)->reject();
      script.stop();
    });
    script.start();
    Click(Qt::LeftButton, At(12, 9));
    for (int i = 0; i < 50 && !ran; ++i) QCoreApplication::processEvents();
    script.stop();
    ASSERT_TRUE(ran) << tool;
    EXPECT_EQ(origin.x, 12);
    EXPECT_EQ(origin.y, 9);
    EXPECT_EQ(asSelection, tool == kToolTextSelect);
    EXPECT_EQ(TPaperState::Of(Paper()).EventManager().WritePos(), from)
        << "cancelled: nothing recorded";
    EXPECT_FALSE(form_->Dialogs().TextWindowRunning());
  }
}

// While the document plays the view tools go on (grab, a held Space's
// grab, zoom clicks) and the pencil only beeps: nothing drawn or recorded.
TEST_F(ViewToolsTest, WhilePlayingTheViewMovesAndThePencilBeeps) {
  for (int i = 0; i < 4; ++i) window_->Viewport().ZoomStepAtCentre(-1);
  ASSERT_GT(window_->HorizontalBar().maximum(), 40);
  const int32_t layer = TPaperState::Of(Paper()).CurrentLayerIndex();
  CEventMngr& events = TPaperState::Of(Paper()).EventManager();
  const uint32_t written = events.WritePos();
  const uint32_t blank = TPaperState::Of(Paper()).LayerAt(layer)->Pixels->GetPixelOrDefault(20, 20);
  window_->State().SetPlaying(true, true, false);

  const int32_t beeps = WarningBeepCount();
  Select(kToolPencil);
  const QPoint at(80, 80);
  QTest::mousePress(window_, Qt::LeftButton, {}, at);
  QTest::mouseMove(window_, at + QPoint(20, 10));
  QTest::mouseRelease(window_, Qt::LeftButton, {}, at + QPoint(20, 10));
  EXPECT_EQ(WarningBeepCount(), beeps + 1);
  EXPECT_FALSE(TPaperState::Of(Paper()).InStroke());
  EXPECT_EQ(events.WritePos(), written);

  // Space held over the pencil grabs; so does the grab tool itself.
  const auto grab = [&](const QPoint& from, const QPoint& to) {
    const int h = window_->HorizontalBar().value(), v = window_->VerticalBar().value();
    QTest::mousePress(window_, Qt::LeftButton, {}, from);
    QTest::mouseMove(window_, to);
    QTest::mouseRelease(window_, Qt::LeftButton, {}, to);
    return QPoint(window_->HorizontalBar().value() - h, window_->VerticalBar().value() - v);
  };
  keys_.space = true;
  EXPECT_EQ(grab(at, at - QPoint(6, 4)), QPoint(6, 4));
  keys_.space = false;
  EXPECT_EQ(tools_->DrawingMode(), kModeFreehandStroke);
  Select(kToolGrab);
  EXPECT_EQ(grab(at, at + QPoint(5, 3)), QPoint(-5, -3));
  Select(kToolZoom);
  const float zoom = TPaperState::Of(Paper()).View().ZoomRatio();
  Click(Qt::LeftButton, at);
  EXPECT_GT(TPaperState::Of(Paper()).View().ZoomRatio(), zoom);
  EXPECT_EQ(WarningBeepCount(), beeps + 1);
  EXPECT_EQ(events.WritePos(), written);
  EXPECT_EQ(TPaperState::Of(Paper()).LayerAt(layer)->Pixels->GetPixelOrDefault(20, 20), blank);
  window_->State().SetPlaying(false, false, false);
}

// A turn that lands on 0 or on a full circle leaves the view straight with
// its bars; any other angle turns it and the bars go.
TEST_F(ViewToolsTest, ATurnToNoneOrAFullCircleStraightensTheView) {
  for (int i = 0; i < 4; ++i) window_->Viewport().ZoomStepAtCentre(-1);
  for (const float degrees : {0.0f, 360.0f}) {
    window_->SetViewRotation(true, 30.0f);
    ASSERT_TRUE(TPaperState::Of(Paper()).View().IsRotated());
    ASSERT_TRUE(window_->HorizontalBar().isHidden());
    window_->SetViewRotation(false, degrees);
    EXPECT_FALSE(TPaperState::Of(Paper()).View().IsRotated()) << degrees;
    EXPECT_EQ(TPaperState::Of(Paper()).View().ViewAngle, 0.0f) << degrees;
    EXPECT_FALSE(window_->HorizontalBar().isHidden()) << degrees;
  }
}

// A pick with Ctrl reads the current layer: where the layer's pixels do
// not reach there is nothing to pick, and the colour in use stays.
TEST_F(ViewToolsTest, ACtrlPickOutsideTheLayersPixelsPicksNothing) {
  const int32_t layer = TPaperState::Of(Paper()).CurrentLayerIndex();
  ASSERT_TRUE(CFillLayerCommand(layer, 0xFF102030u, true).Run(Paper(), TCommandContext::Replay(window_->FlowImage())));
  // The layer's window moved 40 pixels to the right over its block, as a
  // layer-move drag shows it (the document's move would enlarge the block):
  // the canvas columns 0..39 lie left of the block.
  TPaperState::Of(Paper()).LayerAt(layer)->WindowX = -40;
  EXPECT_FALSE(window_->ColorAtPoint(At(0, 10), kModCtrl));
  EXPECT_EQ(*window_->ColorAtPoint(At(50, 10), kModCtrl), 0xFF102030u);
  EXPECT_TRUE(window_->ColorAtPoint(At(0, 10), 0)) << "the composite has every canvas pixel";
  Select(kToolPick);
  tools_->Colors().SetPrimary(0xFF0000FFu);
  tools_->ApplyToolParams();
  Click(Qt::LeftButton, At(0, 10), Qt::ControlModifier);
  uint32_t primary = 0, secondary = 0;
  tools_->ToolColors(primary, secondary);
  EXPECT_EQ(primary, 0xFF0000FFu);
}

// The seed tools take the layer's canvas window only: (0, 0) up to the
// canvas size whatever the layer's offset; every point beyond does nothing.
TEST_F(ViewToolsTest, SeedClicksStayInsideTheCanvasWhateverTheLayerOffset) {
  const int32_t layer = TPaperState::Of(Paper()).CurrentLayerIndex();
  CEventMngr& events = TPaperState::Of(Paper()).EventManager();
  tools_->Colors().SetPrimary(0xFF306090u);
  tools_->ApplyToolParams();
  for (const TPoint offset : {TPoint{0, 0}, TPoint{7, -5}}) {
    SCOPED_TRACE(offset.x);
    if (offset.x)
      ASSERT_TRUE(COffsetLayerCommand(layer, offset.x, offset.y).Run(Paper(), TCommandContext::Replay(window_->FlowImage())));
    window_->Viewport().RecompositeAndRefresh();
    window_->SetModified(false);
    const uint32_t start = events.WritePos();
    for (int32_t tool : {int32_t(kToolSeedFill), kToolSeedEraser, kToolWand}) {
      Select(tool);
      for (const QPoint margin : {At(0, 10) - QPoint(4, 0), At(10, 0) - QPoint(0, 4),
                                  At(63, 10) + QPoint(4, 0), At(10, 47) + QPoint(0, 4)})
        Click(Qt::LeftButton, margin);
    }
    EXPECT_EQ(events.WritePos(), start);
    EXPECT_FALSE(window_->State().Modified());
    // Inside, the bucket fills.
    Select(kToolSeedFill);
    Click(Qt::LeftButton, At(30, 20));
    EXPECT_GT(events.WritePos(), start);
    EXPECT_EQ(TPaperState::Of(Paper()).CanvasImage().GetPixel(30, 20) & 0xFFFFFFu, 0x306090u);
    TRectLTRB rect{};
    ASSERT_TRUE(IDocumentHistory::Of(Paper()).Undo(window_->FlowImage(), layer, rect));
  }
}

// The wand combines by the keys held (the first key scheme: Shift adds,
// Alt subtracts, both intersect) and its hover cursor shows the same.
TEST_F(ViewToolsTest, WandModesByTheKeysAndItsCursor) {
  ASSERT_FALSE(ProgramCursor(22).shape() == Qt::ArrowCursor) << "the program's cursors";
  const int32_t layer = TPaperState::Of(Paper()).CurrentLayerIndex();
  // The left half red: the wand at (10, 10) takes the columns 0..31.
  CLayerData& l = *TPaperState::Of(Paper()).LayerAt(layer);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 32; ++x) l.Pixels->SetPixel(x + l.WindowX, y + l.WindowY, 0xFFFF0000u);
  window_->Viewport().RecompositeAndRefresh();
  struct Case {
    const char* name;
    int32_t modifiers;
    bool selected[4];  // columns 8, 20, 40, 56 after the click
    int32_t cursor;    // while hovering over a selection
  };
  const Case cases[] = {
      {"new", 0, {true, true, false, false}, 22},
      {"Shift adds", kModShift, {true, true, true, false}, 23},
      {"Alt subtracts", kModAlt, {false, false, true, false}, 24},
      {"Alt and Shift intersect", kModAlt | kModShift, {false, true, false, false}, 25},
  };
  Select(kToolWand);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The selection before: columns 16..47.
    ASSERT_TRUE(CSelectShapeCommand::Rect(layer, {16, 0}, {48, 48}, 0).Run(Paper(), TCommandContext::Replay(window_->FlowImage())));
    keys_.modifiers = c.modifiers;
    QTest::mouseMove(window_, At(30, 30));
    QTest::mouseMove(window_, At(30, 31));
    EXPECT_TRUE(window_->ChosenCursor() == ProgramCursor(c.cursor));
    Click(Qt::LeftButton, At(10, 10));
    keys_.modifiers = 0;
    const int columns[4] = {8, 20, 40, 56};
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(TPaperState::Of(Paper()).CurrentMask()->ValueAtCanvas(columns[i], 24) > 0,
                c.selected[i])
          << columns[i];
  }
  // Without a selection the cursor is the plain wand's.
  ASSERT_TRUE(CCancelSelectionCommand(layer).Run(Paper(), TCommandContext::Replay(window_->FlowImage())));
  QTest::mouseMove(window_, At(30, 30));
  EXPECT_TRUE(window_->ChosenCursor() == ProgramCursor(22));
}

// Caps Lock toggled on holds the loupe where it is while the pointer
// hovers, as a held button does (with the loupe's stroke setting on).
TEST_F(ViewToolsTest, CapsLockHoldsTheLoupe) {
  // The panels in their dock views, in the default places.
  tools_->AttachFrame(form_.get());
  tools_->ResetPosition();
  ASSERT_TRUE(tools_->LoupeShown());
  for (int32_t stroking : {1, 0}) {
    profile_.LoupeStroking = stroking;
    QTest::mouseMove(window_, At(5, 5));
    QTest::mouseMove(window_, At(10, 10));
    ASSERT_EQ(tools_->LoupePanel().Position().x, 10);
    keys_.capsLock = true;
    QTest::mouseMove(window_, At(30, 20));
    QTest::mouseMove(window_, At(40, 30));
    EXPECT_EQ(tools_->LoupePanel().Position().x, stroking ? 10 : 40) << stroking;
    keys_.capsLock = false;
    QTest::mouseMove(window_, At(20, 25));
    EXPECT_EQ(tools_->LoupePanel().Position().x, 20) << stroking;
  }
}

// The zoom keys of the document window: Ctrl with either plus or minus, F5
// and F6 about the view centre; Ctrl+F6 and Ctrl+Shift+F6 go round the
// document windows. The pad's and the main keys' codes both count.
TEST_F(ViewToolsTest, ZoomKeysAndTheWindowRound) {
  EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_Plus, Qt::KeypadModifier), 0x6B);
  EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_Minus, Qt::KeypadModifier), 0x6D);
  EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_Plus, Qt::ControlModifier), 0xBB);
  EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_Minus, {}), 0xBD);
  const struct {
    int key;
    int32_t modifiers;
    bool handled;
    int direction;  // +1 in, −1 out, 0 unchanged
  } cases[] = {
      {0x6B, kModCtrl, true, +1},  {0xBB, kModCtrl, true, +1},  {0x6D, kModCtrl, true, -1},
      {0xBD, kModCtrl, true, -1},  {0x6B, 0, false, 0},         {0xBD, kModShift, false, 0},
      {0x74, 0, true, +1},         {0x74, kModShift, true, +1}, {0x75, 0, true, -1},
  };
  for (const auto& c : cases) {
    window_->Viewport().ZoomReset(false, 32, 24);
    const float before = TPaperState::Of(Paper()).View().ZoomRatio();
    keys_.modifiers = c.modifiers;
    EXPECT_EQ(window_->HandleDocumentKey(c.key, false), c.handled) << std::hex << c.key;
    keys_.modifiers = 0;
    const float after = TPaperState::Of(Paper()).View().ZoomRatio();
    EXPECT_EQ(after > before ? 1 : after < before ? -1 : 0, c.direction) << std::hex << c.key;
  }
  // A real key press takes the same way.
  window_->Viewport().ZoomReset(false, 32, 24);
  const float one = TPaperState::Of(Paper()).View().ZoomRatio();
  QTest::keyClick(window_, Qt::Key_F5);
  EXPECT_GT(TPaperState::Of(Paper()).View().ZoomRatio(), one);
  TDrawWindow* second = TDrawWindow::CreateNew(*form_, profile_, 32, 32);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(form_->ActiveDocument(), second);
  const float zoom = second->Viewport().PaperView().ZoomRatio();
  keys_.modifiers = kModCtrl;
  EXPECT_TRUE(second->HandleDocumentKey(0x75, false));
  EXPECT_EQ(form_->ActiveDocument(), window_);
  keys_.modifiers = kModCtrl | kModShift;
  EXPECT_TRUE(window_->HandleDocumentKey(0x75, false));
  EXPECT_EQ(form_->ActiveDocument(), second);
  keys_.modifiers = 0;
  EXPECT_EQ(second->Viewport().PaperView().ZoomRatio(), zoom) << "going round does not zoom";
}

}  // namespace
}  // namespace kp
