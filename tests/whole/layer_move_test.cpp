// The layer move tool as a person uses it on the middle one of three
// layers: a drag abandoned with Escape, and a drag released and taken back
// with Ctrl+Z, leave the canvas the document holds as it was, every byte of
// it, the same canvas composing the layers afresh gives.
#include <QWheelEvent>
#include <algorithm>
#include <vector>

#include "app/tool_layer_panel.h"
#include "document/document_picture.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "kit/item_list_view.h"
#include "raster/ttc.h"
#include "tests/whole/program_fixture.h"
#include "widgets/item_list_widget.h"

namespace kp {
namespace {

constexpr int32_t kPencilTools = 0, kLayerMoveTools = 10;

class LayerMoveTest : public testing::ProgramTest {
 protected:
  TPaper& Paper() { return Document()->Paper(); }
  void ClickToolGroup(int32_t group) {
    TkPGlyphButton& button = Tools().GroupButton(group);
    Click(button, QPoint((button.width() - 9) / 2, button.height() / 2));
  }
  // The layer list's row, clicked on its name.
  void ClickLayerRow(int32_t row) {
    TItemListWidget& list = Tools().LayerPanel().List();
    TkPListView& view = list.View();
    view.MakeVisible(row);
    Settle();
    for (int32_t y = 0; y < list.height(); ++y)
      if (view.ItemAtPos(60, y) == row) {
        Click(list, QPoint(60, y + 2));
        return;
      }
    ADD_FAILURE() << "no row " << row;
  }
  // Every byte of the canvas the document holds.
  std::vector<uint32_t> CanvasBytes() {
    const TTC& image = TPaperState::Of(Paper()).CanvasImage();
    std::vector<uint32_t> pixels;
    for (int y = 0; y < image.Height; ++y)
      for (int x = 0; x < image.Width; ++x) pixels.push_back(image.GetPixel(x, y));
    return pixels;
  }
  // A document of three layers with a line on each, the middle one current.
  void ThreeLayersTheMiddleCurrent() {
    Start();
    if (!Document()) {
      ADD_FAILURE() << "no document";
      return;
    }
    // The background hidden and shown again: the canvas composed over the
    // background colour keeps the alpha that composing without it gave.
    EXPECT_TRUE(Command("ActViewCanvasCol"));
    EXPECT_TRUE(Command("ActViewCanvasCol"));
    EXPECT_NE(TPaperState::Of(Paper()).ShowBackgroundColor, 0);
    // Two layers over the first, a line on each.
    const int w = TPaperState::Of(Paper()).CanvasWidth(),
              h = TPaperState::Of(Paper()).CanvasHeight();
    ClickToolGroup(kPencilTools);
    for (int i = 1; i <= 2; ++i) {
      Click(Tools().LayerPanel().NewButton());
      DragCanvas({w / 6 * i, h / 5}, {w / 2, h * 4 / 5});
    }
    EXPECT_EQ(TPaperState::Of(Paper()).LayerCount(), 3);
    // The middle one current.
    ClickLayerRow(1);
    EXPECT_EQ(TPaperState::Of(Paper()).CurrentLayerIndex(), 1);
  }
  TPoint Offset(int32_t index) {
    const CLayerData& layer = *TPaperState::Of(Paper()).LayerAt(index);
    return {layer.WindowX, layer.WindowY};
  }
};

TEST_F(LayerMoveTest, AnAbandonedOrUndoneMoveLeavesTheCanvasAsComposingTheLayersGivesIt) {
  ThreeLayersTheMiddleCurrent();
  ASSERT_NE(Document(), nullptr);
  ASSERT_EQ(TPaperState::Of(Paper()).CurrentLayerIndex(), 1);
  const int w = TPaperState::Of(Paper()).CanvasWidth(), h = TPaperState::Of(Paper()).CanvasHeight();
  IDocumentPicture::Of(Paper()).CompositeAll(true);
  const std::vector<uint32_t> before = CanvasBytes();
  const TPoint saved = Offset(1);
  ClickToolGroup(kLayerMoveTools);
  Canvas().setFocus();
  const QPoint from = CanvasPoint(w / 3, h / 3), to = CanvasPoint(w / 3 + 25, h / 3 + 15);

  // Dragged, then Escape while the button is still down.
  QTest::mousePress(&Canvas(), Qt::LeftButton, {}, from);
  QTest::mouseMove(&Canvas(), (from + to) / 2);
  QTest::mouseMove(&Canvas(), to);
  Settle();
  EXPECT_NE(Offset(1), saved) << "the preview moved nothing";
  Keys(QKeySequence(Qt::Key_Escape));
  QTest::mouseRelease(&Canvas(), Qt::LeftButton, {}, to);
  Settle();
  EXPECT_EQ(Offset(1), saved);
  EXPECT_TRUE(CanvasBytes() == before) << "the canvas after Escape";

  // Dragged and released: the document moves the layer's pixels; Ctrl+Z
  // takes the move back.
  Drag(Canvas(), from, to);
  EXPECT_TRUE(CanvasBytes() != before) << "the move was not made";
  Canvas().setFocus();
  Keys(QKeySequence(Qt::CTRL | Qt::Key_Z));
  EXPECT_EQ(Offset(1), saved);
  EXPECT_TRUE(CanvasBytes() == before) << "the canvas after the move was undone";
  // The layers composed afresh give that canvas too.
  IDocumentPicture::Of(Paper()).CompositeAll(true);
  EXPECT_TRUE(CanvasBytes() == before);
}

// The wheel zooms out while the layer is dragged: the part of the canvas
// that comes into view shows the layer where it is, as composing the
// whole canvas does, not where it was at the press.
TEST_F(LayerMoveTest, AViewZoomedOutDuringTheDragShowsTheLayerWhereItIs) {
  ThreeLayersTheMiddleCurrent();
  ASSERT_NE(Document(), nullptr);
  ASSERT_EQ(TPaperState::Of(Paper()).CurrentLayerIndex(), 1);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Command("ActViewZoomI"));
  const double zoomed = TPaperState::Of(Paper()).View().ZoomRatio();
  ASSERT_GT(zoomed, 1.0);
  ClickToolGroup(kLayerMoveTools);
  Canvas().setFocus();
  const QPoint from = Canvas().rect().center();
  QTest::mousePress(&Canvas(), Qt::LeftButton, {}, from);
  QTest::mouseMove(&Canvas(), from + QPoint(12, 8));
  Settle();
  // One step out about the centre, the button still down; the drag goes on.
  QWheelEvent wheel(QPointF(from + QPoint(12, 8)), Canvas().mapToGlobal(QPointF(from + QPoint(12, 8))), {},
                    {0, 120}, Qt::LeftButton, {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&Canvas(), &wheel);
  Settle();
  ASSERT_LT(TPaperState::Of(Paper()).View().ZoomRatio(), zoomed);
  QTest::mouseMove(&Canvas(), from + QPoint(30, 20));
  Settle();
  TRectLTRB visible;
  ASSERT_TRUE(TPaperState::Of(Paper()).VisibleCanvasRect(TPaperState::Of(Paper()).View(), visible));
  const std::vector<uint32_t> shown = CanvasBytes();
  IDocumentPicture::Of(Paper()).CompositeAll(false);
  const std::vector<uint32_t> composed = CanvasBytes();
  const int width = TPaperState::Of(Paper()).CanvasWidth();
  int wrong = 0;
  for (int y = visible.t; y < visible.b; ++y)
    for (int x = visible.l; x < visible.r; ++x) wrong += shown[size_t(y) * width + x] != composed[size_t(y) * width + x];
  EXPECT_EQ(wrong, 0) << "of the canvas in view";
  Keys(QKeySequence(Qt::Key_Escape));
  QTest::mouseRelease(&Canvas(), Qt::LeftButton, {}, from + QPoint(30, 20));
  Settle();
}

}  // namespace
}  // namespace kp
