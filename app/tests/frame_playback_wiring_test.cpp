// The frame's playback clock hears of what happens in the frame, offscreen
// with the real frame and document window: the panels wait a while after a
// stroke, and the progress bar stays as it is while any menu of the menu bar
// is open.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <string>

#include "app/playback_host.h"
#include "app/tests/document_window_fixture.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "testing/raster/fake_host.h"
#include "model/playback_seams.h"

namespace kp {
namespace {

// Counts what the driver shows in the tool window.
class CountingPanels final : public IPlaybackToolWindow {
 public:
  int layerRefreshes = 0, progress = 0;
  void RefreshLayerPanel() override { ++layerRefreshes; }
  void SetPlaybackProgress(uint32_t, uint32_t, uint32_t) override { ++progress; }
};

class FramePlaybackWiringTest : public testing::DocumentWindowTest {
 protected:
  void SetUp() override {
    DocumentWindowTest::SetUp();
    HostServices services = CurrentHost();
    services.clock = &clock_;
    outerHost_ = InstallHost(services);
    clock_.now = 10000;
    host_ = new TPlaybackHost(*form_);
    host_->Driver().SetToolWindow(&panels_);
  }
  void TearDown() override {
    host_->Driver().SetToolWindow(nullptr);
    InstallHost(outerHost_);
    DocumentWindowTest::TearDown();
  }
  TPlaybackDriver& Driver() { return host_->Driver(); }

  fakes::FakeClock clock_;
  HostServices outerHost_;
  CountingPanels panels_;
  TPlaybackHost* host_ = nullptr;  // the frame's child
};

TEST_F(FramePlaybackWiringTest, ThePanelsWaitAfterAStroke) {
  float ox = 0, oy = 0;
  State().View().WindowToCanvas(window_->width(), window_->height(), ox, oy);
  QTest::mousePress(window_, Qt::LeftButton, {}, QPoint(int(8 - ox), int(8 - oy)));
  QTest::mouseMove(window_, QPoint(int(30 - ox), int(20 - oy)));
  QTest::mouseRelease(window_, Qt::LeftButton, {}, QPoint(int(40 - ox), int(20 - oy)));
  TPlaybackControl* control = host_->ActiveControl();
  ASSERT_NE(control, nullptr);
  struct Step {
    uint32_t after;  // ms after the stroke
    int refreshes;   // panel refreshes so far
  };
  for (const Step& step : {Step{100, 0}, Step{450, 0}, Step{1000, 1}}) {
    SCOPED_TRACE(step.after);
    clock_.now = 10000 + step.after;
    Driver().RefreshPanels(control);
    EXPECT_EQ(panels_.layerRefreshes, step.refreshes);
  }
}

TEST_F(FramePlaybackWiringTest, TheProgressWaitsUnderEveryMenuOfTheBar) {
  TPlaybackControl* control = host_->ActiveControl();
  ASSERT_NE(control, nullptr);
  int menus = 0;
  for (QAction* item : form_->menuBar()->actions()) {
    QMenu* menu = item->menu();
    if (!menu) continue;
    ++menus;
    SCOPED_TRACE(menu->title().toStdString());
    menu->popup(QPoint(20, 20));
    ASSERT_TRUE(menu->isVisible());
    EXPECT_TRUE(form_->InMenuBarLoop());
    EXPECT_TRUE(Driver().inMenuBarLoop);
    clock_.now += 2000;
    const int shown = panels_.progress;
    Driver().ShowPlaybackProgress(*control, clock_.now, 5, 10);
    EXPECT_EQ(panels_.progress, shown) << "the bar moved under the open menu";
    menu->hide();
    EXPECT_FALSE(form_->InMenuBarLoop());
    EXPECT_FALSE(Driver().inMenuBarLoop);
    clock_.now += 2000;
    Driver().ShowPlaybackProgress(*control, clock_.now, 6, 10);
    EXPECT_EQ(panels_.progress, shown + 1);
  }
  EXPECT_GE(menus, 5);
}

}  // namespace
}  // namespace kp
