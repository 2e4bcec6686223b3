// A layer dragged in a layer list longer than the panel shows: held at the
// list's bottom or top edge, the list scrolls on, and the mark of where the
// layer will go follows; the release puts it there.
#include <QCursor>
#include <string>

#include "app/tool_layer_panel.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "tests/whole/program_fixture.h"
#include "widgets/item_list_widget.h"

namespace kp {
namespace {

class LayerListDragTest : public testing::ProgramTest {
 protected:
  TItemListWidget& List() { return Tools().LayerPanel().List(); }
  // The pointer moved to a point of the list with the button held, as the
  // window system reports it.
  void MoveHeld(QPoint at) {
    QCursor::setPos(List().mapToGlobal(at));
    QTest::mouseMove(&List(), at);
    Settle();
  }
};

TEST_F(LayerListDragTest, ALayerHeldAtAnEdgeOfALongListScrollsItAndGoesWhereTheMarkShows) {
  Start();
  for (int i = 0; i < 24; ++i) Click(Tools().LayerPanel().NewButton());
  TItemListWidget& list = List();
  TkPListView& view = list.View();
  ASSERT_TRUE(view.ScrollBar().Enabled) << "the list shows every layer";
  const TRectLTRB inside = view.ListRect();

  const struct {
    const char* edge;
    int y;  // a point in the edge's zone
  } edges[] = {{"bottom", inside.b - 4}, {"top", inside.t + 4}};
  for (const auto& e : edges) {
    const int32_t position = view.ScrollPosition();
    // A row on the name of a layer three rows from the other edge.
    const int32_t cell = view.GetCellHeight();
    const QPoint from(60, e.y > (inside.t + inside.b) / 2 ? inside.t + 2 * cell + cell / 2
                                                          : inside.b - 2 * cell - cell / 2);
    const int32_t row = view.ItemAtPos(from.x(), from.y());
    ASSERT_GE(row, 0) << e.edge;
    const std::string name = TPaperState::Of(Document()->Paper()).LayerAt(row)->Name;
    QTest::mousePress(&list, Qt::LeftButton, {}, from);
    QCursor::setPos(list.mapToGlobal(from));
    MoveHeld(from + QPoint(0, e.y > from.y() ? 12 : -12));
    // A pause on the way, away from the edges.
    QTest::qWait(800);
    MoveHeld(QPoint(from.x(), e.y));
    ASSERT_TRUE(view.Dragging()) << e.edge;
    // Held still at the edge for a while.
    QTest::qWait(1500);
    Settle();
    EXPECT_NE(view.ScrollPosition(), position) << "the list did not scroll at its " << e.edge;
    // The mark shows where the pointer is.
    const int32_t drop = view.DropIndex();
    EXPECT_TRUE(view.DropAccepted()) << e.edge;
    EXPECT_EQ(drop, view.DropIndexAtPos(from.x(), e.y)) << "the mark stayed behind at the " << e.edge;
    QTest::mouseRelease(&list, Qt::LeftButton, {}, QPoint(from.x(), e.y));
    Settle();
    EXPECT_FALSE(view.Dragging());
    // The layer went there.
    const int32_t at = TPaperState::Of(Document()->Paper()).CurrentLayerIndex();
    EXPECT_EQ(TPaperState::Of(Document()->Paper()).LayerAt(at)->Name, name) << e.edge;
    EXPECT_NE(at, row) << "the layer stayed at the " << e.edge;
  }
}

}  // namespace
}  // namespace kp
