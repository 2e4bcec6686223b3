// The layer move tool as a person uses it on the middle one of three
// layers: a drag abandoned with Escape, and a drag released and taken back
// with Ctrl+Z, leave the canvas the document holds as it was, every byte of
// it, the same canvas composing the layers afresh gives.
#include <algorithm>
#include <vector>

#include "app/tool_layer_panel.h"
#include "document/layer.h"
#include "document/paper.h"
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
    const TTC& image = Paper().CanvasImage();
    std::vector<uint32_t> pixels;
    for (int y = 0; y < image.Height; ++y)
      for (int x = 0; x < image.Width; ++x) pixels.push_back(image.GetPixel(x, y));
    return pixels;
  }
  TPoint Offset(int32_t index) {
    const CLayerData& layer = *Paper().LayerAt(index);
    return {layer.WindowX, layer.WindowY};
  }
};

TEST_F(LayerMoveTest, AnAbandonedOrUndoneMoveLeavesTheCanvasAsComposingTheLayersGivesIt) {
  Start();
  ASSERT_NE(Document(), nullptr);
  // The background hidden and shown again: the canvas composed over the
  // background colour keeps the alpha that composing without it gave.
  ASSERT_TRUE(Command("ActViewCanvasCol"));
  ASSERT_TRUE(Command("ActViewCanvasCol"));
  ASSERT_NE(Paper().ShowBackgroundColor, 0);
  // Two layers over the first, a line on each.
  const int w = Paper().CanvasWidth(), h = Paper().CanvasHeight();
  ClickToolGroup(kPencilTools);
  for (int i = 1; i <= 2; ++i) {
    Click(Tools().LayerPanel().NewButton());
    DragCanvas({w / 6 * i, h / 5}, {w / 2, h * 4 / 5});
  }
  ASSERT_EQ(Paper().LayerCount(), 3);
  // The middle one current.
  ClickLayerRow(1);
  ASSERT_EQ(Paper().CurrentLayerIndex(), 1);
  Paper().CompositeAll(true);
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
  Paper().CompositeAll(true);
  EXPECT_TRUE(CanvasBytes() == before);
}

}  // namespace
}  // namespace kp
