// The tool window and the panel windows: where a first start puts them,
// and that a quit and a start again keep them as they were.
#include <QMenuBar>

#include <algorithm>

#include "app/tool_layer_panel.h"
#include "app/tool_navigator_panel.h"
#include "widgets/loupe.h"
#include "tests/whole/program_fixture.h"
#include "model/layer_mask_lists.h"

namespace kp {
namespace {

class PanelsTest : public testing::ProgramTest {
 protected:
  // A widget's rectangle on the screen (a window's with its frame).
  static QRect OnScreen(const QWidget& widget) {
    if (widget.isWindow()) return widget.frameGeometry();
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
  }
  struct Placed {
    bool visible;
    QRect place;
  };
  std::vector<Placed> Placement() {
    std::vector<Placed> placed;
    for (QWidget* window : FloatingWindows()) placed.push_back({window->isVisible(), window->frameGeometry()});
    return placed;
  }
};

// On a first start no floating window covers the menu bar or the document
// window, on a large and on a small screen, and the layer list has room.
class FirstStartTest : public PanelsTest, public ::testing::WithParamInterface<QSize> {};

TEST_P(FirstStartTest, LeavesTheMenusAndTheDocumentUncovered) {
  const QSize screen = GetParam();
  if (!testing::OnScreenOfSize(screen.width(), screen.height())) return;
  Start();
  const QRect menus = OnScreen(*Main().menuBar());
  ASSERT_NE(Document(), nullptr);
  const QRect document = OnScreen(*Document()->SubWindow());
  EXPECT_TRUE(Main().frameGeometry().contains(document));
  const std::vector<QWidget*> windows = FloatingWindows();
  EXPECT_GE(windows.size(), 2u);
  for (QWidget* window : windows) {
    if (!window->isVisible()) continue;
    const QRect panel = window->frameGeometry();
    EXPECT_FALSE(panel.intersects(menus)) << window->metaObject()->className() << " at " << panel.x() << ","
                                          << panel.y() << " over the menus";
    EXPECT_FALSE(panel.intersects(document)) << window->metaObject()->className() << " at " << panel.x() << ","
                                             << panel.y() << " " << panel.width() << "x" << panel.height()
                                             << " over the document at " << document.x() << "," << document.y()
                                             << " " << document.width() << "x" << document.height();
    EXPECT_TRUE(QRect(QPoint(0, 0), screen).contains(panel));
  }
  // The layer list shows at least three whole rows.
  const TLayerListView& layers = Tools().LayerPanel().ListView();
  EXPECT_TRUE(Tools().LayerPanel().isVisible());
  EXPECT_GE(layers.ListHeight(), 3 * layers.GetCellHeight()) << "the layer list is " << layers.ListHeight() << " px";
}

INSTANTIATE_TEST_SUITE_P(Screens, FirstStartTest, ::testing::Values(QSize(1600, 1000), QSize(1280, 720)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                           return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

// The built-in arrangement follows the frame to its final size, though the
// window manager moved a floating window of it on its own (as window
// managers place new windows); once a person presses on one, it stays.
TEST_F(PanelsTest, TheBuiltInArrangementFollowsTheFrameUntilAPersonTakesIt) {
  Start();
  // The arrangement may make its windows anew: each look asks again.
  const auto rightmost = [this]() -> QWidget& {
    const std::vector<QWidget*> windows = FloatingWindows();
    return **std::max_element(windows.begin(), windows.end(), [](QWidget* a, QWidget* b) {
      return a->frameGeometry().right() < b->frameGeometry().right();
    });
  };
  ASSERT_GE(FloatingWindows().size(), 2u);
  QWidget& tools = *FloatingWindows()[0];
  tools.move(tools.pos() + QPoint(0, 22));  // the window manager's own move
  Settle();
  Main().resize(Main().width() - 120, Main().height() - 60);
  Settle();
  EXPECT_FALSE(rightmost().frameGeometry().intersects(OnScreen(*Main().menuBar())));
  EXPECT_LE(rightmost().frameGeometry().right(), Main().frameGeometry().right())
      << "the right column stayed where the larger frame had its edge";
  // A person's press on a panel window: the arrangement is theirs now.
  Click(rightmost(), QPoint(rightmost().width() / 2, 4));
  const QRect taken = rightmost().frameGeometry();
  Main().resize(Main().width() + 120, Main().height() + 60);
  Settle();
  EXPECT_EQ(rightmost().frameGeometry(), taken);
}

// Documents made or opened later stand beside the panels too, not under the
// tool window at the area's edge.
TEST_F(PanelsTest, LaterDocumentsOpenBesideThePanels) {
  if (!testing::OnScreenOfSize(1600, 1000)) return;
  Start();
  for (int i = 0; i < 3; ++i) {
    answers.push_back([](QDialog& dialog) { dialog.accept(); });
    ASSERT_TRUE(Command("ActFileNew"));
    ASSERT_NE(Document(), nullptr);
    const QRect document = OnScreen(*Document()->SubWindow());
    for (QWidget* window : FloatingWindows())
      if (window->isVisible())
        EXPECT_FALSE(window->frameGeometry().intersects(document))
            << "document " << i + 2 << " at " << document.x() << "," << document.y() << " under "
            << window->metaObject()->className();
  }
}

// The navigator's frame stands where the document window's view is after
// every change of the view: zoomed in, moved with the navigator's picture
// and fitted with F8, the navigator's centre and scale are the view's.
TEST_F(PanelsTest, TheNavigatorFrameFollowsTheView) {
  Start();
  ASSERT_TRUE(Command("ActViewZoomI"));
  ASSERT_TRUE(Command("ActViewZoomI"));
  TPreviewControl& picture = Tools().NavigatorPanel().Picture();
  const auto expectFrameOnView = [&](const char* after) {
    SCOPED_TRACE(after);
    TDrawWindow& window = *Document();
    TPoint centre;
    window.Viewport().PaperView().ViewCenter(window.width(), window.height(), centre.x, centre.y);
    const TPoint shown = picture.Model().Center();
    EXPECT_NEAR(shown.x, centre.x, 1);
    EXPECT_NEAR(shown.y, centre.y, 1);
    EXPECT_FLOAT_EQ(picture.Model().Zoom(), window.Viewport().ZoomRatio());
  };
  expectFrameOnView("zoomed in");
  const TRectLTRB image = picture.Model().GetImageRect();
  Activate(picture);
  Drag(picture, QPoint((image.l + image.r) / 2, (image.t + image.b) / 2), QPoint(image.l + 4, image.t + 4));
  expectFrameOnView("moved with the navigator");
  Activate(Main());
  Document()->setFocus();
  Keys(QKeySequence(Qt::Key_F8));
  expectFrameOnView("fitted with F8");
}

// Every panel window and the tool window come back where and as they were.
TEST_F(PanelsTest, AQuitAndAStartAgainKeepEveryPanelWindow) {
  Start();
  std::vector<Placed> before = Placement();
  ASSERT_GE(before.size(), 2u);
  for (const Placed& window : before) EXPECT_TRUE(window.visible);
  // One panel window moved and one hidden by the person, through their windows.
  FloatingWindows()[1]->move(FloatingWindows()[1]->pos() - QPoint(30, 0));
  FloatingWindows().back()->hide();
  Settle();
  before = Placement();
  Restart();
  const std::vector<Placed> after = Placement();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(after[i].visible, before[i].visible);
    EXPECT_EQ(after[i].place, before[i].place);
  }
  // The tool window hidden and shown again from the menu comes back in its place.
  ASSERT_TRUE(Command("actShowToolBox"));
  EXPECT_FALSE(Tools().isVisible());
  ASSERT_TRUE(Command("actShowToolBox"));
  EXPECT_TRUE(Tools().isVisible());
  EXPECT_EQ(Tools().frameGeometry(), before[0].place);
}

}  // namespace
}  // namespace kp
