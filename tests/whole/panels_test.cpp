// The tool window and the panel windows: where a first start puts them.
#include <QMenuBar>

#include "tests/whole/program_fixture.h"

namespace kp {
namespace {

class PanelsTest : public testing::ProgramTest {
 protected:
  // A widget's rectangle on the screen (a window's with its frame).
  static QRect OnScreen(const QWidget& widget) {
    if (widget.isWindow()) return widget.frameGeometry();
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
  }
};

// On a first start no floating window covers the menu bar or the document
// window, on a large and on a small screen.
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
}

INSTANTIATE_TEST_SUITE_P(Screens, FirstStartTest, ::testing::Values(QSize(1600, 1000), QSize(1280, 720)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                           return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

}  // namespace
}  // namespace kp
