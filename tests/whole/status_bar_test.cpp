// The status bar as a person reads it: its zoom and angle are those of the
// document in front, also after the window in front of it has closed.
#include <functional>
#include <string>
#include <vector>

#include "app/status_panels.h"
#include "document/paper_view.h"
#include "model/main_frame.h"
#include "tests/whole/program_fixture.h"

namespace kp {
namespace {

class StatusBarTest : public testing::ProgramTest {
 protected:
  std::string Panel(int panel) { return Main().StatusPanels().PanelText(panel).toStdString(); }
};

// A second document closed in each way a person closes one: the first,
// zoomed out and turned, is in front again and the bar shows its zoom and
// angle, not blanks; once the last has closed, the bar shows none.
TEST_F(StatusBarTest, ZoomAndAngleShowTheDocumentInFrontAfterAWindowCloses) {
  Start();
  TDrawWindow* first = Document();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(Command("ActViewZoomO"));
  ASSERT_TRUE(Command("ActViewRot90"));
  const std::string zoom = ZoomText(first->Viewport().ZoomRatio() * 100.0);
  const std::string angle = AngleText(first->Viewport().PaperView().AngleDegrees);
  ASSERT_EQ(Panel(0), zoom);
  ASSERT_EQ(Panel(1), angle);
  struct Case {
    const char* how;
    std::function<void()> close;
  };
  const std::vector<Case> cases = {
      {"Ctrl+W",
       [&] {
         Document()->setFocus();
         Keys(QKeySequence(Qt::CTRL | Qt::Key_W));
       }},
      {"File > Close", [&] { ASSERT_TRUE(Command("ActFileClose")); }},
      {"the window's close button", [&] { Document()->SubWindow()->close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    answers.push_back([](QDialog& dialog) { dialog.accept(); });
    ASSERT_TRUE(Command("ActFileNew"));
    ASSERT_NE(Document(), first);
    c.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Settle();
    ASSERT_EQ(Documents().size(), 1u);
    ASSERT_EQ(Document(), first);
    EXPECT_EQ(Panel(0), zoom);
    EXPECT_EQ(Panel(1), angle);
    EXPECT_FALSE(Panel(2).empty());
  }
  // The last one closed: nothing to show.
  ASSERT_TRUE(Command("ActFileClose"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Settle();
  ASSERT_TRUE(Documents().empty());
  for (int panel = 0; panel < 3; ++panel) EXPECT_EQ(Panel(panel), "") << panel;
  EXPECT_TRUE(MessageBoxes().empty());
}

}  // namespace
}  // namespace kp
