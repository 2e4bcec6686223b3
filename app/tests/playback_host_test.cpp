// Event files in the frame, offscreen: a document's record saved through
// the event save dialog opens in a new window and plays there through the
// driver's timers to the document it was recorded from; the open dialog's
// "open paused" box; an older stream opens, plays and ends with its message.
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <deque>
#include <fstream>
#include <memory>

#include "app/document_open.h"
#include "app/draw_window.h"
#include "app/main_form.h"
#include "app/playback_host.h"
#include "dialogs/event_report_dialog.h"
#include "document/layer.h"
#include "document/paper.h"
#include "events/event_mngr.h"
#include "raster/app_profile.h"
#include "raster/host.h"
#include "raster/texts.h"
#include "testing/document/document_state.h"
#include "testing/events/older_stream_builder.h"
#include "testing/raster/fake_host.h"
#include "testing/raster/temp_dir.h"
#include "testing/ui/scripted_runner.h"

namespace kp {
namespace {

using test::TempDir;

// The event dialogs: the save dialog answers a path, the open dialog a path
// and its "open paused" box.
class PlaybackHostDialogs final : public IFileDialogs {
 public:
  std::deque<std::string> savePaths;
  std::string openPath;
  bool openPaused = false;
  bool ExecuteFileDialog(std::string&, uint8_t, std::string_view, std::string*, int32_t*) override {
    return false;
  }
  bool ExecuteEventSaveDialog(std::string& path, bool&, std::string_view, std::string*,
                              int32_t*) override {
    if (savePaths.empty()) return false;
    path = savePaths.front();
    savePaths.pop_front();
    return true;
  }
  bool ExecuteEventOpenDialog(std::string& path, bool& paused, std::string_view, std::string*,
                              int32_t*) override {
    if (openPath.empty()) return false;
    path = openPath;
    paused = openPaused;
    return true;
  }
};

class PlaybackHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(config_.isValid());
    previousConfig_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    HostServices services = CurrentHost();
    services.messages = &messages;
    services.fileDialogs = &dialogs;
    services.clock = &clock;
    previousHost_ = InstallHost(services);
    profile.AutoSizeAdjust = 0;
    TMainForm::TSetup setup;
    setup.title = "Kestrelpad test";
    setup.dialogs = &runner;
    form = std::make_unique<TMainForm>(profile, setup);
    form->resize(900, 700);
    form->show();
    host = new TPlaybackHost(*form);
    clock.now = 5000;
  }
  void TearDown() override {
    form.reset();
    InstallHost(previousHost_);
    qputenv("XDG_CONFIG_HOME", previousConfig_);
  }

  TDrawWindow* Active() const { return qobject_cast<TDrawWindow*>(form->ActiveDocument()); }

  // The driver's 50 ms ticks with idle calls between them until the window
  // stops playing.
  void PlayOut(TDrawWindow& window) {
    for (int tick = 0; tick < 100000 && window.IsPlaying(); ++tick) {
      clock.now += 50;
      host->Driver().TimerStep();
      for (int i = 0; i < 10 && host->Driver().AppIdle(); ++i) ++clock.now;
    }
  }

  QTemporaryDir config_;
  QByteArray previousConfig_;
  fakes::FakeMessages messages;
  PlaybackHostDialogs dialogs;
  fakes::FakeClock clock;
  HostServices previousHost_;
  testing::ScriptedModalRunner runner;
  CAppProfile profile;
  std::unique_ptr<TMainForm> form;
  TPlaybackHost* host = nullptr;
  TempDir dir;
};

TEST_F(PlaybackHostTest, ARecordSavedFromAWindowReplaysInANewOne) {
  ASSERT_TRUE(CreateDocument(*form, 64, 48, "doc", false, false, 144));
  TDrawWindow* source = Active();
  ASSERT_NE(source, nullptr);
  TPaper& paper = source->Paper();
  TFlowImage* flow = source->FlowImage();
  ASSERT_TRUE(paper.FillEllipseArea(flow, 0, 0, {7, 6}, {40, 30}, true));
  ASSERT_TRUE(paper.NewLayerAbove(flow, 0, true));
  ASSERT_TRUE(paper.FillRectArea(flow, 1, {10, 10}, {50, 40}, true, true));
  ASSERT_TRUE(paper.SetLayerDensity(1, 120, true));
  const std::string path = dir.File("doc.ke4");
  dialogs.savePaths = {path};
  ASSERT_TRUE(host->ControlOf(*source).SaveEvents(false));

  profile.eventWait = 16;
  auto* window = qobject_cast<TDrawWindow*>(OpenDocument(*form, path));
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->IsPlaying());
  EXPECT_EQ(window->PlaybackKind(), kPlayingRecord);
  EXPECT_TRUE(host->IdleTimerActive());
  EXPECT_EQ(host->ControlOf(*window).PlaybackStartTime(), clock.now);
  // The end is reported in the frame's report dialog.
  int reports = 0;
  runner.act = [&reports](QDialog& d) { reports += dynamic_cast<TFormEventReport*>(&d) != nullptr; };
  PlayOut(*window);
  runner.act = nullptr;
  EXPECT_FALSE(window->IsPlaying());
  EXPECT_FALSE(host->IdleTimerActive());
  EXPECT_TRUE(messages.warnings.empty());
  EXPECT_EQ(reports, 1);
  const testing::DocumentState expected = testing::StateOf(paper), got = testing::StateOf(window->Paper());
  ASSERT_EQ(got.layers.size(), expected.layers.size());
  for (size_t i = 0; i < expected.layers.size(); ++i) {
    EXPECT_TRUE(got.layers[i].pixels == expected.layers[i].pixels) << i;
    EXPECT_EQ(got.layers[i].density, expected.layers[i].density) << i;
  }
  // The window records on.
  EXPECT_TRUE(window->Paper().EventManager().IsRecordingReady());
  EXPECT_TRUE(window->CanEditDocument(false, false, false));

  // The open dialog with its box ticked: the playback starts paused.
  dialogs.openPath = path;
  dialogs.openPaused = true;
  ASSERT_TRUE(OpenEventWithDialog(*form));
  TDrawWindow* paused = Active();
  ASSERT_NE(paused, nullptr);
  EXPECT_TRUE(paused->IsPlaybackPaused());
  EXPECT_TRUE(host->ControlOf(*paused).IsPlaybackPaused());
  const int32_t at = paused->Paper().EventManager().PlayStepCount();
  clock.now += 50;
  host->Driver().TimerStep();
  EXPECT_EQ(paused->Paper().EventManager().PlayStepCount(), at);

  // The tool window's playback buttons reach the window's control: one
  // step while paused, the pause lifted, the stop asked at the next tick.
  IPlaybackCommands& commands = *paused;
  EXPECT_TRUE(commands.IsNewFormatPlayback());
  EXPECT_FALSE(commands.IsRecordProtected());
  commands.PlayStep();
  EXPECT_EQ(paused->Paper().EventManager().PlayStepCount(), at + 1);
  EXPECT_TRUE(commands.IsPlaybackPaused());
  commands.SetPlaybackPaused(false);
  EXPECT_FALSE(paused->IsPlaybackPaused());
  commands.RequestPlaybackStop();
  EXPECT_TRUE(host->ControlOf(*paused).StopRequested());
}

TEST_F(PlaybackHostTest, AnOlderStreamPlaysToItsEnd) {
  const std::string path = dir.File("old.qde");
  const std::string bytes = testing::OlderRecord()
                                .Canvas(40, 30)
                                .Stroke(0, 0, 0x204080, 3, {{2, 2, 1}, {30, 20, 1}, {35, 5, 1}})
                                .End()
                                .bytes;
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  auto* window = qobject_cast<TDrawWindow*>(OpenDocument(*form, path));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->PlaybackKind(), kPlayingOlderStream);
  EXPECT_TRUE(window->FilePath().empty());
  PlayOut(*window);
  EXPECT_FALSE(window->IsPlaying());
  EXPECT_EQ(messages.informations, std::vector<std::string>{Text(TextId::PlaybackEndedInfo)});
  EXPECT_EQ(window->Paper().CanvasWidth(), 40);
  // A file that is no event stream opens nothing, with the message.
  const std::string bad = dir.File("bad.qde");
  std::ofstream(bad, std::ios::binary) << "nothing";
  messages.warnings.clear();
  EXPECT_EQ(OpenDocument(*form, bad), nullptr);
  EXPECT_EQ(messages.warnings, std::vector<std::string>{Text(TextId::EventFileOpenFailed)});
}

}  // namespace
}  // namespace kp
