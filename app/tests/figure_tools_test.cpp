// The document window's figure tools on Qt's offscreen platform: fills and
// selections of the rectangle, ellipse, polygon and lasso (clicks, double
// clicks and the right button on a polygon), the click that drops the
// selection, shape strokes of the brush with their pressure settings put
// back, the short ellipse that draws nothing, a point list that cannot be
// had, and the text commit through the window (colour, gradation,
// selection, a rectangle reaching out of the layer and one outside it).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <array>
#include <vector>

#include "app/draw_window.h"
#include "app/tests/document_window_fixture.h"
#include "app/tool_form.h"
#include "document/command_context.h"
#include "document/commands/fills.h"
#include "document/document_history.h"
#include "document/document_session.h"
#include "document/document_work.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/mask.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "events/event_mngr.h"
#include "model/canvas_input.h"
#include "model/tool_model.h"
#include "paint/stroke.h"
#include "paint/strokemngr.h"
#include "raster/dib.h"
#include "raster/memory.h"
#include "testing/raster/fake_host.h"

namespace kp {
namespace {

constexpr int32_t kToolPencil = 0;
constexpr int32_t kFillRect = 18, kFillEllipse = 19, kFillPolygon = 20, kFillLasso = 21;
constexpr int32_t kSelectRect = 24, kSelectEllipse = 25, kSelectPolygon = 26, kSelectLasso = 27;
constexpr int32_t kModeShapeLine = 1, kModeShapePolyline = 2, kModeShapeRect = 3;
constexpr int32_t kModeShapeEllipse = 4, kModeShapePolygon = 5;
constexpr uint32_t kFillRed = 0xFFFF0000u;

class FigureToolsTest : public testing::DocumentWindowTest {
 protected:
  void SetUp() override {
    DocumentWindowTest::SetUp();
    HostServices services = CurrentHost();
    services.messages = &messages_;
    beforeMessages_ = InstallHost(services);
  }
  void TearDown() override {
    InstallHost(beforeMessages_);
    DocumentWindowTest::TearDown();
  }

  void Select(int32_t tool) {
    tools_->Model().SelectTool(tool);
    tools_->Colors().SetPrimary(kFillRed);
    tools_->ApplyToolParams();
    window_->BindToolHandlers(false);
  }
  void SelectShape(int32_t mode) {
    Select(kToolPencil);
    tools_->SetDrawingMode(mode, false);
    window_->BindToolHandlers(false);
  }
  // The client point over a canvas point (zoom 1, unturned).
  QPoint At(int x, int y) {
    TFloatPoint p{float(x), float(y)};
    TPaperState::Of(Paper()).View().CanvasToWindow(p);
    return QPoint(int(p.x), int(p.y));
  }
  void Press(const QPoint& at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(window_, button, {}, at);
  }
  void Release(const QPoint& at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseRelease(window_, button, {}, at);
  }
  void Move(const QPoint& at) { QTest::mouseMove(window_, at); }
  void Click(const QPoint& at, Qt::MouseButton button = Qt::LeftButton) {
    Move(at);
    Press(at, button);
    Release(at, button);
  }
  // The platform's order: press, release, double click, release.
  void DoubleClick(const QPoint& at) {
    Click(at);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), window_->mapToGlobal(QPointF(at)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_, &dbl);
    Release(at);
  }
  void Drag(std::initializer_list<QPoint> points) {
    auto it = points.begin();
    Press(*it);
    for (++it; it != points.end(); ++it) Move(*it);
    Release(*(points.end() - 1));
  }

  // The current layer's pixels.
  struct Pixels {
    int32_t width = 0;
    std::vector<uint32_t> values;
    uint32_t GetPixel(int x, int y) const { return values[size_t(y * width + x)]; }
  };
  Pixels LayerImage() {
    const CLayerData& layer =
        *TPaperState::Of(Paper()).LayerAt(TPaperState::Of(Paper()).CurrentLayerIndex());
    TMTC image(layer.BlockSize().Width, layer.BlockSize().Height);
    layer.DrawTo(image);
    Pixels pixels{image.Width, {}};
    for (int y = 0; y < image.Height; ++y)
      for (int x = 0; x < image.Width; ++x) pixels.values.push_back(image.GetPixel(x, y));
    return pixels;
  }
  int32_t Selected(int x, int y) {
    const CMaskData* mask = TPaperState::Of(Paper()).CurrentMask();
    return mask ? mask->ValueAtCanvas(x, y) : -1;
  }
  uint32_t WritePos() { return TPaperState::Of(Paper()).EventManager().WritePos(); }
  bool Undo() {
    TRectLTRB rect;
    return IDocumentHistory::Of(Paper()).Undo(window_->FlowImage(),
                                              TPaperState::Of(Paper()).CurrentLayerIndex(), rect);
  }
  // A quadrilateral (10,10)-(40,10)-(40,30)-(10,30) drawn with the tool's
  // gesture.
  void DrawFigure(int32_t tool) {
    switch (tool) {
      case kFillRect:
      case kSelectRect:
      case kFillEllipse:
      case kSelectEllipse: Drag({At(10, 10), At(20, 15), At(40, 30)}); break;
      case kFillPolygon:
      case kSelectPolygon:
        // Three clicks and a double click.
        Click(At(10, 10));
        Click(At(40, 10));
        Click(At(40, 30));
        DoubleClick(At(10, 30));
        break;
      default:
        Drag({At(10, 10), At(25, 10), At(40, 10), At(40, 20), At(40, 30), At(25, 30), At(10, 30)});
        break;
    }
  }

  fakes::FakeMessages messages_;
  HostServices beforeMessages_;
};

TEST_F(FigureToolsTest, FillsOfTheFourFiguresAreOneUndoableStep) {
  for (const int32_t tool : {kFillRect, kFillEllipse, kFillPolygon, kFillLasso}) {
    SCOPED_TRACE(tool);
    Select(tool);
    const Pixels before = LayerImage();
    const uint32_t from = WritePos();
    DrawFigure(tool);
    const Pixels after = LayerImage();
    EXPECT_EQ(after.GetPixel(25, 20) & 0xFFFFFFu, kFillRed & 0xFFFFFFu);
    EXPECT_EQ(after.GetPixel(55, 40), before.GetPixel(55, 40));
    EXPECT_EQ(after.GetPixel(25, 5), before.GetPixel(25, 5));
    EXPECT_GT(WritePos(), from);
    EXPECT_TRUE(window_->State().Modified());
    EXPECT_EQ(window_->InputFlags() & (inputflag::PressHeld | inputflag::Overlay), 0);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(LayerImage().GetPixel(25, 20), before.GetPixel(25, 20));
  }
}

TEST_F(FigureToolsTest, PolygonNeedsThreePointsAndTheRightButtonDropsAVertex) {
  Select(kFillPolygon);
  const Pixels before = LayerImage();
  const uint32_t from = WritePos();
  // Two vertices and a double click on the second: nothing.
  Click(At(10, 10));
  DoubleClick(At(40, 10));
  EXPECT_EQ(WritePos(), from);
  EXPECT_EQ(LayerImage().GetPixel(25, 10), before.GetPixel(25, 10));
  EXPECT_EQ(window_->InputFlags() & inputflag::PressHeld, 0);

  // The right button on the only vertex ends the figure.
  Click(At(10, 10));
  ASSERT_NE(window_->InputFlags() & inputflag::PressHeld, 0);
  Click(At(12, 12), Qt::RightButton);
  EXPECT_EQ(window_->InputFlags() & inputflag::PressHeld, 0);
  EXPECT_EQ(WritePos(), from);

  // A stray vertex dropped: the quadrilateral is filled, the triangle the
  // stray point made is not.
  Click(At(10, 10));
  Click(At(40, 10));
  Click(At(25, 45));
  EXPECT_EQ(window_->FigurePoints().Count(), 3);
  Click(At(30, 44), Qt::RightButton);
  EXPECT_EQ(window_->FigurePoints().Count(), 2);
  Click(At(40, 30));
  DoubleClick(At(10, 30));
  const Pixels after = LayerImage();
  EXPECT_EQ(after.GetPixel(25, 20) & 0xFFFFFFu, kFillRed & 0xFFFFFFu);
  EXPECT_EQ(after.GetPixel(25, 40), before.GetPixel(25, 40));
  EXPECT_GT(WritePos(), from);

  // Space ends an open figure with its vertices; Escape drops one.
  const uint32_t afterFill = WritePos();
  Click(At(5, 35));
  Click(At(20, 35));
  Click(At(20, 45));
  window_->HandleDocumentKey(0x1B, false);
  EXPECT_EQ(window_->InputFlags() & inputflag::PressHeld, 0);
  EXPECT_EQ(WritePos(), afterFill);
  Click(At(5, 35));
  Click(At(20, 35));
  Click(At(20, 45));
  window_->HandleDocumentKey(0x20, false);
  EXPECT_EQ(window_->InputFlags() & inputflag::PressHeld, 0);
  EXPECT_GT(WritePos(), afterFill);
  EXPECT_EQ(LayerImage().GetPixel(18, 38) & 0xFFFFFFu, kFillRed & 0xFFFFFFu);
}

TEST_F(FigureToolsTest, SelectionsOfTheFourFiguresAndTheClickThatDropsThem) {
  ASSERT_TRUE(TPaperState::Of(Paper()).HasCurrentMask());
  for (const int32_t tool : {kSelectRect, kSelectEllipse, kSelectPolygon, kSelectLasso}) {
    SCOPED_TRACE(tool);
    Select(tool);
    ASSERT_FALSE(TPaperState::Of(Paper()).HasSelection());
    const Pixels before = LayerImage();
    const uint32_t from = WritePos();
    DrawFigure(tool);
    EXPECT_GT(Selected(25, 20), 0);
    EXPECT_EQ(Selected(55, 40), 0);
    EXPECT_EQ(Selected(25, 5), 0);
    EXPECT_GT(WritePos(), from);
    // Pixels stay as they were.
    EXPECT_EQ(LayerImage().GetPixel(25, 20), before.GetPixel(25, 20));
    // A click inside the selection (Shift: no move) keeps it, one outside
    // drops it; undo brings it back, and once more removes it.
    // (A polygon's click opens a figure: Escape drops it.)
    keys_.modifiers = kModShift;
    Click(At(25, 20));
    keys_.modifiers = 0;
    window_->HandleDocumentKey(0x1B, false);
    EXPECT_TRUE(TPaperState::Of(Paper()).HasSelection());
    const uint32_t beforeClick = WritePos();
    Click(At(55, 40));
    window_->HandleDocumentKey(0x1B, false);
    EXPECT_FALSE(TPaperState::Of(Paper()).HasSelection());
    EXPECT_GT(WritePos(), beforeClick);
    ASSERT_TRUE(Undo());
    EXPECT_GT(Selected(25, 20), 0);
    ASSERT_TRUE(Undo());
    EXPECT_FALSE(TPaperState::Of(Paper()).HasSelection());
  }
}

TEST_F(FigureToolsTest, ShapeStrokesIgnorePressureAndPutTheSettingsBack) {
  TStroke* stroke = window_->CurrentStroke();
  ASSERT_NE(stroke, nullptr);
  struct Case {
    int32_t mode;
    std::vector<QPoint> clicks;  // multi-click figures; else one drag
    QPoint onOutline;            // canvas
  };
  const Case cases[] = {
      {kModeShapeRect, {}, {10, 20}},
      {kModeShapeEllipse, {}, {25, 10}},
      {kModeShapeLine, {}, {25, 20}},
      {kModeShapePolygon, {At(10, 10), At(40, 10), At(40, 30)}, {25, 20}},
      {kModeShapePolyline, {At(10, 10), At(40, 10), At(40, 30)}, {40, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SelectShape(c.mode);
    stroke->SetPressureOpacity(true);
    stroke->SetPressureSize(true);
    TStrokeParams params;
    params.PressureSize = params.PressureOpacity = 1;
    if (CStrokeMngr* manager = IDocumentSession::Of(Paper()).StrokeManager())
      manager->SetParams(params);
    const Pixels before = LayerImage();
    const uint32_t from = WritePos();
    if (c.clicks.empty()) {
      Drag({At(10, 10), At(20, 20), At(40, 30)});
    } else {
      for (const QPoint& p : c.clicks) Click(p);
      DoubleClick(c.clicks.back());
    }
    const Pixels after = LayerImage();
    int changed = 0;
    for (int y = c.onOutline.y() - 1; y <= c.onOutline.y() + 1; ++y)
      for (int x = c.onOutline.x() - 1; x <= c.onOutline.x() + 1; ++x)
        changed += after.GetPixel(x, y) != before.GetPixel(x, y);
    EXPECT_GT(changed, 0);
    EXPECT_EQ(after.GetPixel(55, 42), before.GetPixel(55, 42));
    EXPECT_GT(WritePos(), from);
    EXPECT_FALSE(window_->IsEventBusy());
    EXPECT_TRUE(stroke->PressureOpacity());
    EXPECT_TRUE(stroke->PressureSize());
    EXPECT_FALSE(stroke->Scripted);
    if (CStrokeMngr* manager = IDocumentSession::Of(Paper()).StrokeManager())
      EXPECT_EQ(manager->Params(), params);
    ASSERT_TRUE(Undo());
  }
  stroke->SetPressureOpacity(false);
  stroke->SetPressureSize(false);
}

TEST_F(FigureToolsTest, NothingFromAShortEllipseOrAListThatCannotBeHad) {
  SelectShape(kModeShapeEllipse);
  const Pixels before = LayerImage();
  const uint32_t from = WritePos();
  // Below 16 client pixels the ellipse is no figure.
  Drag({At(20, 20), At(25, 25), At(30, 30)});
  EXPECT_EQ(window_->FigurePoints().Count(), 0);
  EXPECT_EQ(WritePos(), from);
  Select(kFillRect);
  // No point list: the warning, the drag ends, nothing is drawn.
  {
    ScopedMemoryLimits limits(uint64_t{16});
    Drag({At(10, 10), At(20, 15), At(40, 30)});
  }
  ASSERT_EQ(messages_.warnings.size(), 1u);
  EXPECT_NE(messages_.warnings[0].find("setupPosList"), std::string::npos);
  EXPECT_EQ(window_->InputFlags() & inputflag::LeftDrag, 0);
  const Pixels after = LayerImage();
  EXPECT_EQ(after.GetPixel(25, 20), before.GetPixel(25, 20));
}

// ---- the text commit ---------------------------------------------------------------------------

class TextCommitTest : public FigureToolsTest {
 protected:
  // A coverage of 255 over a rectangle of the work channel.
  void Coverage(const TRectXYWH& rect) {
    TFlowImage& flow = *window_->FlowImage();
    IDocumentWork::Of(Paper()).LoadFlowImage(flow, TPaperState::Of(Paper()).CurrentLayerIndex(),
                                             false);
    flow.Channel.FillRect(rect, 255);
  }
  TTextRecord Record() {
    TTextRecord text;
    text.FontRecord = font_.data();
    text.FontName = "Sans";
    text.Point = {5, 5};
    return text;
  }
  std::array<uint8_t, 60> font_{};
};

TEST_F(TextCommitTest, PaintWithColourAndGradationAndAsOneSelectionStep) {
  TStroke& stroke = *window_->CurrentStroke();
  stroke.SetLayerIndex(TPaperState::Of(Paper()).CurrentLayerIndex());
  const TTextRecord text = Record();
  const Pixels before = LayerImage();

  // Colour.
  stroke.SetColor(kFillRed);
  uint32_t from = WritePos();
  Coverage({10, 10, 20, 10});
  ASSERT_TRUE(window_->CommitText(stroke, {10, 10, 20, 10}, true, false, &text));
  Pixels after = LayerImage();
  EXPECT_EQ(after.GetPixel(15, 15) & 0xFFFFFFu, 0xFF0000u);
  EXPECT_EQ(after.GetPixel(35, 15), before.GetPixel(35, 15));
  EXPECT_GT(WritePos(), from);
  EXPECT_TRUE(window_->State().Modified());
  TRectLTRB content;
  EXPECT_FALSE(window_->FlowImage()->Channel.GetContentBounds(content));
  ASSERT_TRUE(Undo());
  EXPECT_EQ(LayerImage().GetPixel(15, 15), before.GetPixel(15, 15));

  // The document's gradation instead of the colour: not one plain colour
  // along the row.
  tools_->Colors().SetSecondary(0xFF0000FFu);
  tools_->ApplyToolParams();
  ASSERT_TRUE(CGradationFillCommand(TPaperState::Of(Paper()).CurrentLayerIndex(), {0, 0}, {63, 0}, true).Run(Paper(), TCommandContext::Replay(window_->FlowImage())));
  stroke.SetUseGradation(true);
  Coverage({0, 10, 64, 10});
  ASSERT_TRUE(window_->CommitText(stroke, {0, 10, 64, 10}, true, false, &text));
  stroke.SetUseGradation(false);
  after = LayerImage();
  EXPECT_NE(after.GetPixel(2, 15), after.GetPixel(60, 15));
  EXPECT_NE(after.GetPixel(2, 15), before.GetPixel(2, 15));
  ASSERT_TRUE(Undo());

  // As a selection: the mask takes the coverage, the pixels stay, and one
  // undo removes it again.
  from = WritePos();
  Coverage({10, 10, 20, 10});
  ASSERT_TRUE(window_->CommitText(stroke, {10, 10, 20, 10}, true, true, &text));
  EXPECT_EQ(Selected(15, 15), 255);
  EXPECT_EQ(Selected(35, 15), 0);
  EXPECT_EQ(LayerImage().GetPixel(15, 15), before.GetPixel(15, 15));
  EXPECT_GT(WritePos(), from);
  ASSERT_TRUE(Undo());
  EXPECT_FALSE(TPaperState::Of(Paper()).HasSelection());
}

TEST_F(TextCommitTest, ARectangleOutOfTheLayerIsClippedOrCommitsNothing) {
  TStroke& stroke = *window_->CurrentStroke();
  stroke.SetLayerIndex(TPaperState::Of(Paper()).CurrentLayerIndex());
  stroke.SetColor(kFillRed);
  const TTextRecord text = Record();
  const Pixels before = LayerImage();

  // Reaching past the block's corner: what lies inside is drawn.
  Coverage({56, 40, 8, 8});
  ASSERT_TRUE(window_->CommitText(stroke, {56, 40, 100, 100}, true, false, &text));
  EXPECT_EQ(LayerImage().GetPixel(63, 47) & 0xFFFFFFu, 0xFF0000u);
  ASSERT_TRUE(Undo());

  // Outside the block, or empty: nothing, false, the coverage gone.
  const uint32_t from = WritePos();
  for (const TRectXYWH rect : {TRectXYWH{100, 100, 10, 10}, TRectXYWH{-30, 0, 20, 48},
                               TRectXYWH{10, 10, 0, 5}}) {
    Coverage({10, 10, 20, 10});
    EXPECT_FALSE(window_->CommitText(stroke, rect, true, false, &text)) << rect.x;
    TRectLTRB content;
    EXPECT_FALSE(window_->FlowImage()->Channel.GetContentBounds(content));
  }
  // Nothing in the channel at all.
  window_->FlowImage()->ClearChannel();
  EXPECT_FALSE(window_->CommitText(stroke, {10, 10, 20, 10}, true, false, &text));
  EXPECT_EQ(WritePos(), from);
  EXPECT_EQ(LayerImage().GetPixel(15, 15), before.GetPixel(15, 15));
}

}  // namespace
}  // namespace kp
