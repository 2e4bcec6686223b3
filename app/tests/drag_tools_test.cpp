// The document window's drag tools on Qt's offscreen platform: the layer
// move (a click, a drag, a link group, an abandoned drag), the keyboard
// move mode (arrows, Shift × 10, Enter, Escape, a tool switch, refused while
// the document plays), the selection move at zoom 4, the gradation line's
// 15-degree steps, the crop clipped and enlarged, and the rubber band.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "app/draw_window.h"
#include "app/main_form.h"
#include "app/playback_host.h"
#include "app/tests/document_window_fixture.h"
#include "app/tool_form.h"
#include "app/tool_options_panel.h"
#include "document/command_context.h"
#include "document/commands/links.h"
#include "document/commands/selection.h"
#include "document/document_builder.h"
#include "document/document_history.h"
#include "document/document_picture.h"
#include "document/document_work.h"
#include "document/layer.h"
#include "document/mask.h"
#include "document/paper_gradation.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "document/undo_ex.h"
#include "events/event_mngr.h"
#include "model/playback_control.h"
#include "model/tool_model.h"
#include "model/tool_options.h"
#include "raster/blendmodes.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/ttc.h"
#include "testing/raster/fake_host.h"

namespace kp {
namespace {

constexpr int32_t kToolLayerMove = 29, kToolLayerMoveWithSelection = 30, kToolGradation = 23,
                  kToolCrop = 33, kToolSelectRect = 24, kToolPick = 34,
                  kToolFillRect = 18, kToolFillPolygon = 20, kToolBrush = 0;
constexpr int32_t kModeBrushRectangle = 3;
constexpr int kReturn = 0x0D, kEscape = 0x1B;
constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;

class DragToolsTest : public testing::DocumentWindowTest {
 protected:
  // The client point over a canvas point's centre (unturned view).
  QPoint At(int x, int y) {
    TFloatPoint p{float(x), float(y)};
    TPaperState::Of(Paper()).View().CanvasToWindow(p);
    const float z = TPaperState::Of(Paper()).View().ZoomRatio();
    return QPoint(int(p.x + z / 2), int(p.y + z / 2));
  }
  void Select(int32_t tool) {
    tools_->Model().SelectTool(tool);
    window_->BindToolHandlers(false);
  }
  void Drag(const QPoint& from, const QPoint& to, int32_t modifiersAtRelease = 0) {
    QTest::mousePress(window_, Qt::LeftButton, {}, from);
    QTest::mouseMove(window_, (from + to) / 2);
    QTest::mouseMove(window_, to);
    keys_.modifiers = modifiersAtRelease;
    QTest::mouseRelease(window_, Qt::LeftButton, {}, to);
    keys_.modifiers = 0;
  }
  // A canvas layer above the background holding a 10 × 10 square at
  // (10, 10); it becomes the current layer.
  int32_t SquareLayer(uint32_t colour, int32_t position) {
    const int32_t index = IDocumentBuilder::Of(Paper()).InsertCanvasLayer(
        position, uint32_t(TBlendRow::brStandard), 255, true);
    EXPECT_GE(index, 0);
    CLayerData& layer = *TPaperState::Of(Paper()).LayerAt(index);
    for (int y = 10; y < 20; ++y)
      for (int x = 10; x < 20; ++x) layer.Pixels->SetPixel(x + layer.WindowX, y + layer.WindowY, colour);
    EXPECT_TRUE(IDocumentWork::Of(Paper()).MakeLayerCurrent(window_->FlowImage(), index));
    window_->Viewport().RecompositeAndRefresh();
    return index;
  }
  uint32_t Canvas(int x, int y) {
    return TPaperState::Of(Paper()).CanvasImage().GetPixel(x, y) & 0xFFFFFFu;
  }
  // The layer's pixel under a canvas point (the block may have grown).
  uint32_t LayerPixel(int32_t index, int x, int y) {
    const CLayerData& l = *TPaperState::Of(Paper()).LayerAt(index);
    return l.Pixels->GetPixelOrDefault(x + l.WindowX, y + l.WindowY);
  }
  TPoint Offset(int32_t layer) {
    return {TPaperState::Of(Paper()).LayerAt(layer)->WindowX,
            TPaperState::Of(Paper()).LayerAt(layer)->WindowY};
  }
  int32_t Steps() { return TPaperState::Of(Paper()).EventManager().StepCount(); }
  int32_t Undos() { return IDocumentHistory::Of(Paper()).UndoManager()->UndoCount(); }
  bool Undo() {
    TRectLTRB rect{};
    return IDocumentHistory::Of(Paper()).Undo(window_->FlowImage(),
                                              TPaperState::Of(Paper()).CurrentLayerIndex(), rect);
  }
};

TEST_F(DragToolsTest, LayerMoveClickDragAndAbandon) {
  const int32_t layer = SquareLayer(kRed, 1);
  Select(kToolLayerMove);
  ASSERT_EQ(tools_->DrawingMode(), 21);
  const int32_t steps = Steps(), undos = Undos();
  const TPoint start = Offset(layer);

  // A click records nothing and leaves no undo step.
  window_->SetModified(false);
  QTest::mouseClick(window_, Qt::LeftButton, {}, At(12, 12));
  EXPECT_EQ(Steps(), steps);
  EXPECT_EQ(Undos(), undos);
  EXPECT_TRUE(Offset(layer) == start);
  EXPECT_FALSE(window_->State().Modified());

  // While the drag runs the canvas shows the layer where it goes, composed
  // over the cache of the layers below as the whole composite would be.
  const QPoint from = At(12, 12), to = At(17, 15);
  QTest::mousePress(window_, Qt::LeftButton, {}, from);
  QTest::mouseMove(window_, to);
  EXPECT_EQ(Canvas(24, 22), 0xFF0000u);
  EXPECT_EQ(Canvas(12, 12), 0xFFFFFFu);
  std::vector<uint32_t> preview;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) preview.push_back(Canvas(x, y));
  IDocumentPicture::Of(Paper()).CompositeAll(true);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(Canvas(x, y), preview[size_t(y * 64 + x)]) << x << "," << y;
  QTest::mouseRelease(window_, Qt::LeftButton, {}, to);
  // One step, one undo, the layer moved by the canvas delta.
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(Undos(), undos + 1);
  EXPECT_EQ(LayerPixel(layer, 15, 13), kRed);
  EXPECT_EQ(LayerPixel(layer, 12, 11) >> 24, 0u);
  EXPECT_EQ(Canvas(24, 22), 0xFF0000u);
  EXPECT_TRUE(window_->State().Modified());
  ASSERT_TRUE(Undo());
  EXPECT_EQ(LayerPixel(layer, 10, 10), kRed);
  EXPECT_EQ(LayerPixel(layer, 24, 22) >> 24, 0u);
  EXPECT_EQ(Steps(), steps) << "the record steps back with the undo";
  const TPoint undone = Offset(layer);

  // A drag that loses the mouse is taken back, nothing recorded.
  QTest::mousePress(window_, Qt::LeftButton, {}, from);
  QTest::mouseMove(window_, to);
  ASSERT_FALSE(Offset(layer) == undone);
  window_->AbortInput();
  EXPECT_TRUE(Offset(layer) == undone);
  EXPECT_EQ(Canvas(12, 12), 0xFF0000u);
  EXPECT_EQ(Steps(), steps);
  QTest::mouseRelease(window_, Qt::LeftButton, {}, to);
  EXPECT_EQ(Steps(), steps);
}

TEST_F(DragToolsTest, LinkGroupMovesTogether) {
  const int32_t base = SquareLayer(kRed, 1);
  const int32_t member = SquareLayer(kBlue, 2);
  ASSERT_TRUE(CLayerLinkCommand(member, true).Run(Paper(), TCommandContext::Replay(window_->FlowImage())));
  ASSERT_EQ(TPaperState::Of(Paper()).LinkGroupSize(base), 2);
  ASSERT_TRUE(IDocumentWork::Of(Paper()).MakeLayerCurrent(window_->FlowImage(), base));
  Select(kToolLayerMove);
  const TPoint b0 = Offset(base), m0 = Offset(member);
  const int32_t steps = Steps(), undos = Undos();
  QTest::mousePress(window_, Qt::LeftButton, {}, At(12, 12));
  QTest::mouseMove(window_, At(8, 20));
  // The preview moves both.
  EXPECT_TRUE(Offset(base) == (TPoint{b0.x + 4, b0.y - 8}));
  EXPECT_TRUE(Offset(member) == (TPoint{m0.x + 4, m0.y - 8}));
  QTest::mouseRelease(window_, Qt::LeftButton, {}, At(8, 20));
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(Undos(), undos + 1);
  for (const auto& [layer, colour] : {std::pair(base, kRed), std::pair(member, kBlue)}) {
    EXPECT_EQ(LayerPixel(layer, 6, 18), colour);
    EXPECT_EQ(LayerPixel(layer, 19, 12) >> 24, 0u);
  }
  EXPECT_EQ(Canvas(6, 18), 0x0000FFu) << "the member on top, moved";
  ASSERT_TRUE(Undo());
  for (const auto& [layer, colour] : {std::pair(base, kRed), std::pair(member, kBlue)}) {
    EXPECT_EQ(LayerPixel(layer, 10, 10), colour);
    EXPECT_EQ(LayerPixel(layer, 6, 27) >> 24, 0u);
  }
}

TEST_F(DragToolsTest, KeyboardMoveMode) {
  const int32_t layer = SquareLayer(kRed, 1);
  Select(kToolLayerMove);
  const TPoint start = Offset(layer);
  const int32_t steps = Steps();

  // An arrow enters the mode with a one-pixel step; Shift moves by ten;
  // a held key's repeats go on; Enter commits the whole offset as one step.
  EXPECT_TRUE(window_->HandleDocumentKey(vk::Right, false));
  EXPECT_TRUE(window_->KeyboardMoveActive());
  EXPECT_EQ(tools_->DrawingMode(), 22);
  EXPECT_TRUE(tools_->MoveOkEnabled());
  EXPECT_TRUE(Offset(layer) == (TPoint{start.x - 1, start.y}));
  keys_.modifiers = kModShift;
  window_->HandleDocumentKey(vk::Down, false);
  keys_.modifiers = 0;
  window_->HandleDocumentKey(vk::Right, true);
  EXPECT_TRUE(window_->KeyboardMoveOffset() == (TPoint{2, 10}));
  EXPECT_EQ(Canvas(21, 29), 0xFF0000u) << "previewed";
  EXPECT_EQ(Steps(), steps);
  EXPECT_TRUE(window_->HandleDocumentKey(kReturn, false));
  EXPECT_FALSE(window_->KeyboardMoveActive());
  EXPECT_FALSE(tools_->MoveOkEnabled());
  EXPECT_EQ(tools_->DrawingMode(), 21);
  EXPECT_FALSE(window_->IsTemporaryToolActive());
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(LayerPixel(layer, 12, 20), kRed);
  EXPECT_EQ(LayerPixel(layer, 11, 19) >> 24, 0u);
  const TPoint moved = Offset(layer);

  // Escape takes the preview back: nothing recorded.
  window_->HandleDocumentKey(vk::Left, false);
  window_->HandleDocumentKey(vk::Up, false);
  ASSERT_TRUE(Offset(layer) == (TPoint{moved.x + 1, moved.y + 1}));
  window_->HandleDocumentKey(kEscape, false);
  EXPECT_FALSE(window_->KeyboardMoveActive());
  EXPECT_TRUE(Offset(layer) == moved);
  EXPECT_EQ(Canvas(21, 29), 0xFF0000u);
  EXPECT_EQ(Steps(), steps + 1);

  // Switching tools commits; the new tool is current afterwards.
  window_->HandleDocumentKey(vk::Left, false);
  tools_->Model().SelectTool(kToolPick);
  EXPECT_FALSE(window_->KeyboardMoveActive());
  EXPECT_EQ(tools_->DrawingMode(), 28);
  EXPECT_EQ(Steps(), steps + 2);
  EXPECT_EQ(LayerPixel(layer, 11, 20), kRed);
  EXPECT_EQ(LayerPixel(layer, 21, 20) >> 24, 0u);
  EXPECT_FALSE(window_->IsTemporaryToolActive());
}

TEST_F(DragToolsTest, KeyboardMoveRefusedWhilePlaying) {
  const int32_t layer = SquareLayer(kRed, 1);
  Select(kToolLayerMove);
  const TPoint start = Offset(layer);
  const int32_t beeps = WarningBeepCount();
  window_->State().SetPlaying(true, true, false);
  window_->HandleDocumentKey(vk::Right, false);
  EXPECT_FALSE(window_->KeyboardMoveActive());
  EXPECT_FALSE(window_->IsTemporaryToolActive());
  EXPECT_EQ(tools_->DrawingMode(), 21);
  EXPECT_TRUE(Offset(layer) == start);
  EXPECT_EQ(WarningBeepCount(), beeps + 1);
  window_->State().SetPlaying(false, false, false);

  // A record that starts to play while the mode runs ends it, taken back.
  window_->HandleDocumentKey(vk::Right, false);
  ASSERT_TRUE(window_->KeyboardMoveActive());
  window_->State().SetPlaying(true, true, false);
  window_->HandleDocumentKey(vk::Right, false);
  EXPECT_FALSE(window_->KeyboardMoveActive());
  EXPECT_FALSE(window_->IsTemporaryToolActive());
  EXPECT_TRUE(Offset(layer) == start);
  window_->State().SetPlaying(false, false, false);
}

TEST_F(DragToolsTest, SelectionMoveAtZoomFourInWholeCells) {
  const int32_t layer = TPaperState::Of(Paper()).CurrentLayerIndex();
  ASSERT_TRUE(CSelectShapeCommand::Rect(layer, {8, 8}, {20, 20}, 0).Run(Paper(), TCommandContext::Replay(window_->FlowImage())));
  window_->Viewport().SetZoom(4, 1, nullptr, true);
  ASSERT_EQ(TPaperState::Of(Paper()).View().ZoomRatio(), 4.0f);
  Select(kToolSelectRect);
  const CMaskData& mask = *TPaperState::Of(Paper()).CurrentMask();
  const TPoint before{mask.OffsetX, mask.OffsetY};
  const int32_t steps = Steps(), undos = Undos();
  const QPoint from = At(12, 12), to = from + QPoint(13, 6);
  const auto snap = [](int v) { return 4 * (v / 4); };
  const QPoint client(snap(to.x()) - snap(from.x()), snap(to.y()) - snap(from.y()));
  // A press of a selection tool inside the selection moves it.
  QTest::mousePress(window_, Qt::LeftButton, {}, from);
  EXPECT_EQ(tools_->DrawingMode(), 18);
  QTest::mouseMove(window_, from + QPoint(6, 3));
  QTest::mouseMove(window_, to);
  const TPoint origin = TPaperState::Of(Paper()).GetOutlineOrigin();
  EXPECT_EQ(origin.x, client.x());
  EXPECT_EQ(origin.y, client.y());
  EXPECT_EQ(origin.x % 4, 0);
  QTest::mouseRelease(window_, Qt::LeftButton, {}, to);
  EXPECT_EQ(tools_->DrawingMode(), 14);
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(Undos(), undos + 1);
  const CMaskData& moved = *TPaperState::Of(Paper()).CurrentMask();
  EXPECT_EQ(moved.OffsetX, before.x - client.x() / 4);
  EXPECT_EQ(moved.OffsetY, before.y - client.y() / 4);
  EXPECT_EQ(TPaperState::Of(Paper()).GetOutlineOrigin().x, 0);
  ASSERT_TRUE(Undo());
  EXPECT_EQ(TPaperState::Of(Paper()).CurrentMask()->OffsetX, before.x);
}

TEST_F(DragToolsTest, ArrowsMoveTheSelectionOfASelectionTool) {
  const int32_t layer = TPaperState::Of(Paper()).CurrentLayerIndex();
  ASSERT_TRUE(CSelectShapeCommand::Rect(layer, {8, 8}, {20, 20}, 0).Run(Paper(), TCommandContext::Replay(window_->FlowImage())));
  Select(kToolSelectRect);
  ASSERT_EQ(tools_->DrawingMode(), 14);
  const auto maskOffset = [&] {
    const CMaskData& mask = *TPaperState::Of(Paper()).CurrentMask();
    return TPoint{mask.OffsetX, mask.OffsetY};
  };
  const TPoint before = maskOffset();
  const int32_t steps = Steps(), undos = Undos();

  // An arrow enters the mode (the outline follows in client units), Shift
  // moves by ten, Enter commits the whole offset as one undoable step.
  EXPECT_TRUE(window_->HandleDocumentKey(vk::Right, false));
  EXPECT_TRUE(window_->KeyboardMoveActive());
  EXPECT_EQ(tools_->DrawingMode(), 19);
  keys_.modifiers = kModShift;
  window_->HandleDocumentKey(vk::Down, false);
  keys_.modifiers = 0;
  EXPECT_TRUE(window_->KeyboardMoveOffset() == (TPoint{1, 10}));
  EXPECT_TRUE(TPaperState::Of(Paper()).GetOutlineOrigin() == (TPoint{1, 10}));
  EXPECT_EQ(Steps(), steps);
  EXPECT_TRUE(window_->HandleDocumentKey(kReturn, false));
  EXPECT_FALSE(window_->KeyboardMoveActive());
  EXPECT_EQ(tools_->DrawingMode(), 14);
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(Undos(), undos + 1);
  EXPECT_TRUE(maskOffset() == (TPoint{before.x - 1, before.y - 10}));
  EXPECT_TRUE(TPaperState::Of(Paper()).GetOutlineOrigin() == (TPoint{0, 0}));
  EXPECT_TRUE(window_->State().Modified());
  ASSERT_TRUE(Undo());
  EXPECT_TRUE(maskOffset() == before);

  // Escape takes the outline back: nothing recorded.
  window_->HandleDocumentKey(vk::Left, false);
  window_->HandleDocumentKey(vk::Up, false);
  ASSERT_TRUE(TPaperState::Of(Paper()).GetOutlineOrigin() == (TPoint{-1, -1}));
  window_->HandleDocumentKey(kEscape, false);
  EXPECT_FALSE(window_->KeyboardMoveActive());
  EXPECT_EQ(tools_->DrawingMode(), 14);
  EXPECT_TRUE(TPaperState::Of(Paper()).GetOutlineOrigin() == (TPoint{0, 0}));
  EXPECT_TRUE(maskOffset() == before);
  EXPECT_EQ(Steps(), steps);

  // While a figure is being drawn an arrow does nothing; Escape still
  // drops the figure.
  QTest::mousePress(window_, Qt::LeftButton, {}, At(30, 30));
  QTest::mouseMove(window_, At(40, 40));
  window_->HandleDocumentKey(vk::Right, false);
  EXPECT_FALSE(window_->KeyboardMoveActive());
  EXPECT_EQ(tools_->DrawingMode(), 14);
  window_->HandleDocumentKey(kEscape, false);
  EXPECT_EQ(window_->FigureCount(), 0);
  QTest::mouseRelease(window_, Qt::LeftButton, {}, At(40, 40));
  EXPECT_EQ(Steps(), steps);

  // While the document plays the mode is refused with a beep.
  const int32_t beeps = WarningBeepCount();
  window_->State().SetPlaying(true, true, false);
  window_->HandleDocumentKey(vk::Right, false);
  EXPECT_FALSE(window_->KeyboardMoveActive());
  EXPECT_FALSE(window_->IsTemporaryToolActive());
  EXPECT_EQ(tools_->DrawingMode(), 14);
  EXPECT_EQ(WarningBeepCount(), beeps + 1);
  window_->State().SetPlaying(false, false, false);
  EXPECT_TRUE(maskOffset() == before);
}

// The options panel's button that ends the keyboard move commits it, as
// Enter does; the button is enabled only while the mode runs.
TEST_F(DragToolsTest, TheMoveButtonEndsTheKeyboardMove) {
  const int32_t layer = SquareLayer(kRed, 1);
  Select(kToolLayerMove);
  tools_->show();
  auto* button = qobject_cast<QAbstractButton*>(tools_->OptionsPanel().Control(TOptionControl::MoveOK));
  ASSERT_NE(button, nullptr);
  const TPoint start = Offset(layer);
  const int32_t steps = Steps();
  window_->HandleDocumentKey(vk::Left, false);
  window_->HandleDocumentKey(vk::Up, false);
  ASSERT_TRUE(window_->KeyboardMoveActive());
  EXPECT_TRUE(button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(window_->KeyboardMoveActive());
  EXPECT_FALSE(window_->IsTemporaryToolActive());
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(tools_->DrawingMode(), 21);
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_TRUE(Offset(layer) == (TPoint{start.x + 1, start.y + 1}));
  EXPECT_EQ(LayerPixel(layer, 9, 9), kRed);
}

// The panel refresh of the playback driver's timer waits while a drag
// tool, a shape stroke or a figure fill has moved; a selection figure does
// not hold it.
TEST_F(DragToolsTest, PanelRefreshWaitsForAMovedFigure) {
  SquareLayer(kRed, 1);
  struct Case {
    const char* name;
    int32_t tool, mode;  // mode: a shape of the brush, or 0
    bool polygon;        // clicks instead of a drag
    bool idleMeanwhile;
  };
  const Case cases[] = {
      {"layer move", kToolLayerMove, 0, false, false},
      {"rectangle fill", kToolFillRect, 0, false, false},
      {"rectangle of the brush", kToolBrush, kModeBrushRectangle, false, false},
      {"polygon fill with a vertex", kToolFillPolygon, 0, true, false},
      {"rectangle selection", kToolSelectRect, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Select(c.tool);
    if (c.mode) {
      tools_->SetDrawingMode(c.mode, false);
      window_->BindToolHandlers(false);
    }
    EXPECT_TRUE(window_->IsFigureIdle());
    if (c.polygon) {
      QTest::mouseClick(window_, Qt::LeftButton, {}, At(10, 10));
      QTest::mouseClick(window_, Qt::LeftButton, {}, At(30, 10));
      QTest::mouseMove(window_, At(25, 30));
      EXPECT_EQ(window_->IsFigureIdle(), c.idleMeanwhile);
      if (const char* shots = std::getenv("KP_DIALOG_SHOTS"))
        window_->grab().save(QString("%1/figure_tool_%2.png").arg(shots).arg(c.tool));
      window_->HandleDocumentKey(kEscape, false);
    } else {
      QTest::mousePress(window_, Qt::LeftButton, {}, At(12, 12));
      QTest::mouseMove(window_, At(30, 25));
      EXPECT_EQ(window_->IsFigureIdle(), c.idleMeanwhile);
      if (const char* shots = std::getenv("KP_DIALOG_SHOTS"))
        window_->grab().save(QString("%1/figure_tool_%2.png").arg(shots).arg(c.tool));
      QTest::mouseRelease(window_, Qt::LeftButton, {}, At(30, 25));
    }
    EXPECT_TRUE(window_->IsFigureIdle());
  }

  // The keyboard move holds it too.
  Select(kToolLayerMove);
  window_->HandleDocumentKey(vk::Left, false);
  EXPECT_FALSE(window_->IsFigureIdle());
  window_->HandleDocumentKey(kReturn, false);
  EXPECT_TRUE(window_->IsFigureIdle());

  // Through the driver: the timer's refresh skips during the drag and runs
  // after it.
  struct CountingTools final : IPlaybackToolWindow {
    int32_t layerPanels = 0;
    void RefreshLayerPanel() override { ++layerPanels; }
  } counting;
  fakes::FakeClock clock;
  clock.now = 10000;
  HostServices services = CurrentHost();
  services.clock = &clock;
  const HostServices before = InstallHost(services);
  {
    TPlaybackDriver driver;
    driver.SetToolWindow(&counting);
    TDrawWindowPlayback playback(driver, *window_);
    driver.activeControl = [&] { return &playback.Control(); };
    QTest::mousePress(window_, Qt::LeftButton, {}, At(12, 12));
    QTest::mouseMove(window_, At(30, 25));
    driver.TimerStep();
    EXPECT_EQ(counting.layerPanels, 0);
    QTest::mouseRelease(window_, Qt::LeftButton, {}, At(30, 25));
    clock.now += 600;
    driver.TimerStep();
    EXPECT_EQ(counting.layerPanels, 1);
  }
  InstallHost(before);
}

TEST_F(DragToolsTest, GradationLineInFifteenDegreeSteps) {
  Select(kToolGradation);
  ASSERT_EQ(tools_->DrawingMode(), 7);
  const int32_t steps = Steps();
  const QPoint from = At(10, 10), to = At(40, 22);
  QTest::mousePress(window_, Qt::LeftButton, {}, from);
  // Shift, the constrain key of the first scheme, turns the line to the
  // nearest 15 degrees (22 degrees here).
  keys_.modifiers = kModShift;
  QTest::mouseMove(window_, to);
  ASSERT_EQ(window_->FigureCount(), 2);
  const auto degreesOf = [](double dx, double dy) { return std::atan2(dy, dx) * 180.0 / M_PI; };
  const TPoint p0 = window_->FigurePoints()[0], p1 = window_->FigurePoints()[1];
  const QPoint d(p1.x - p0.x, p1.y - p0.y);
  EXPECT_NEAR(degreesOf(d.x(), d.y()), 15.0, 1.0);
  QTest::mouseRelease(window_, Qt::LeftButton, {}, to);
  keys_.modifiers = 0;
  // One step; the document's line is the turned one, from the press.
  EXPECT_EQ(Steps(), steps + 1);
  TPoint a, b;
  TPaperState::Of(Paper()).DocumentGradation().GetGradationLine(a, b);
  EXPECT_EQ(a, (TPoint{10 * 65536, 10 * 65536}));
  EXPECT_NEAR(degreesOf(b.x - a.x, b.y - a.y), 15.0, 1.0);
  EXPECT_EQ(window_->FigureCount(), 0);

  // Without the key the line ends at the release.
  QTest::mousePress(window_, Qt::LeftButton, {}, from);
  QTest::mouseMove(window_, to);
  QTest::mouseRelease(window_, Qt::LeftButton, {}, to);
  TPaperState::Of(Paper()).DocumentGradation().GetGradationLine(a, b);
  EXPECT_EQ(b, (TPoint{40 * 65536, 22 * 65536}));
}

TEST_F(DragToolsTest, CropClippedEnlargedAndEmpty) {
  struct Case {
    const char* name;
    QPoint from, to;  // canvas points
    int32_t modifiers;  // held at the release
    int32_t width, height;  // the canvas afterwards; 64 × 48 when nothing happens
  };
  const Case cases[] = {
      {"partly outside: the canvas part", {10, 8}, {80, 30}, 0, 54, 22},
      {"Alt: enlarged to the rectangle", {10, 8}, {80, 30}, kModAlt, 70, 22},
      {"zero width: nothing", {10, 8}, {10, 30}, 0, 64, 48},
  };
  Select(kToolCrop);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t steps = Steps();
    Drag(At(c.from.x(), c.from.y()), At(c.to.x(), c.to.y()), c.modifiers);
    EXPECT_EQ(TPaperState::Of(Paper()).CanvasWidth(), c.width);
    EXPECT_EQ(TPaperState::Of(Paper()).CanvasHeight(), c.height);
    const bool cropped = c.width != 64;
    EXPECT_EQ(Steps(), steps + (cropped ? 1 : 0));
    if (cropped) {
      ASSERT_TRUE(Undo());
      window_->RefreshViewAndPanels(true, false, 1);
      EXPECT_EQ(TPaperState::Of(Paper()).CanvasWidth(), 64);
      EXPECT_EQ(TPaperState::Of(Paper()).CanvasHeight(), 48);
    }
  }
}

TEST_F(DragToolsTest, RubberBandIsDottedAndKeptToTheCanvas) {
  Select(kToolCrop);
  const QPoint from = At(10, 10), to = At(90, 30);
  const QImage before = window_->grab().toImage();
  QTest::mousePress(window_, Qt::LeftButton, {}, from);
  QTest::mouseMove(window_, to);
  ASSERT_EQ(window_->FigureCount(), 4);
  const QImage shot = window_->grab().toImage();
  // Along the top edge inside the canvas: dots of black and white.
  int black = 0, white = 0;
  for (int x = At(12, 0).x(); x < At(60, 0).x(); ++x) {
    const QRgb pixel = shot.pixel(x, window_->FigurePoints()[0].y) & 0xFFFFFF;
    black += pixel == 0x000000;
    white += pixel == 0xFFFFFF;
  }
  EXPECT_GT(black, 10);
  EXPECT_GT(white, 10);
  // Past the canvas the margin keeps its grey.
  const QPoint margin(At(63, 0).x() + 6, window_->FigurePoints()[0].y);
  EXPECT_EQ(shot.pixel(margin), before.pixel(margin));
  // Escape ends the drag without a crop.
  EXPECT_TRUE(window_->HandleDocumentKey(kEscape, false));
  EXPECT_EQ(window_->FigureCount(), 0);
  QTest::mouseRelease(window_, Qt::LeftButton, {}, to);
  EXPECT_EQ(TPaperState::Of(Paper()).CanvasWidth(), 64);
}

}  // namespace
}  // namespace kp
