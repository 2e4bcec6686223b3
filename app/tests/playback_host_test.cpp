// Event files in the frame, offscreen: a document's record saved through
// the event save dialog opens in a new window and plays there through the
// driver's timers to the document it was recorded from; the open dialog's
// "open paused" box; an older stream opens, plays and ends with its message.
#include "app/document_open.h"
#include "app/document_save.h"
#include "app/draw_window.h"
#include "app/main_commands.h"
#include "app/main_form.h"
#include "app/playback_host.h"
#include "app/render_mode.h"
#include "app/tool_form.h"
#include "dialogs/event_report_dialog.h"
#include "document/command_context.h"
#include "document/commands/fills.h"
#include "document/commands/layer_density.h"
#include "document/commands/layer_list.h"
#include "document/document_history.h"
#include "document/document_picture.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "events/event_mngr.h"
#include "platform/startup.h"
#include "raster/app_profile.h"
#include "raster/host.h"
#include "raster/texts.h"
#include "raster/ttc.h"
#include "testing/document/document_state.h"
#include "testing/events/older_stream_builder.h"
#include "testing/raster/fake_host.h"
#include "testing/raster/temp_dir.h"
#include "testing/widgets/config_home.h"
#include "testing/widgets/scripted_runner.h"
#include "widgets/document_links.h"
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>
#include <vector>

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
  std::deque<std::string> filePaths;  // the image dialogs' answers
  bool ExecuteFileDialog(std::string& path, uint8_t, std::string_view, std::string*, int32_t*) override {
    if (filePaths.empty()) return false;
    path = filePaths.front();
    filePaths.pop_front();
    return true;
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
    HostServices services = CurrentHost();
    services.messages = &messages;
    services.fileDialogs = &dialogs;
    services.clock = &clock;
    previousHost_ = InstallHost(services);
    profile.AutoSizeAdjust = 0;
    profile.undoMax = 8;  // the setting's default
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
  }

  TDrawWindow* Active() const { return qobject_cast<TDrawWindow*>(form->ActiveDocument()); }

  // The driver's 50 ms ticks with idle calls between them until the window
  // stops playing.
  void PlayOut(TDrawWindow& window) {
    for (int tick = 0; tick < 100000 && window.State().IsPlaying(); ++tick) {
      clock.now += 50;
      host->Driver().TimerStep();
      for (int i = 0; i < 10 && host->Driver().AppIdle(); ++i) ++clock.now;
    }
  }

  testing::ScopedConfigHome config_;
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
  ASSERT_TRUE(CFillEllipseCommand(0, 0, {7, 6}, {40, 30}).Run(paper, TCommandContext::Interactive(flow)));
  ASSERT_TRUE(CNewLayerCommand::Above(paper, 0).Run(paper, TCommandContext::Interactive(flow)));
  ASSERT_TRUE(CFillRectCommand(1, {10, 10}, {50, 40}, true).Run(paper, TCommandContext::Interactive(flow)));
  ASSERT_TRUE(CLayerDensityCommand(1, 120).Run(paper, TCommandContext::Interactive(nullptr)));
  const std::string path = dir.File("doc.ke4");
  dialogs.savePaths = {path};
  ASSERT_TRUE(host->ControlOf(*source).SaveEvents(false));

  profile.eventWait = 16;
  auto* window = qobject_cast<TDrawWindow*>(OpenDocument(*form, path));
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->State().IsPlaying());
  EXPECT_EQ(window->State().PlaybackKind(), kPlayingRecord);
  EXPECT_TRUE(host->IdleTimerActive());
  EXPECT_EQ(host->ControlOf(*window).PlaybackStartTime(), clock.now);
  // The end is reported in the frame's report dialog.
  int reports = 0;
  runner.act = [&reports](QDialog& d) { reports += dynamic_cast<TFormEventReport*>(&d) != nullptr; };
  PlayOut(*window);
  runner.act = nullptr;
  EXPECT_FALSE(window->State().IsPlaying());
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
  EXPECT_TRUE(TPaperState::Of(window->Paper()).EventManager().IsRecordingReady());
  EXPECT_TRUE(window->CanEditDocument(false, false, false));

  // The open dialog with its box ticked: the playback starts paused.
  dialogs.openPath = path;
  dialogs.openPaused = true;
  ASSERT_TRUE(OpenEventWithDialog(*form));
  TDrawWindow* paused = Active();
  ASSERT_NE(paused, nullptr);
  EXPECT_TRUE(paused->State().IsPlaybackPaused());
  EXPECT_TRUE(host->ControlOf(*paused).IsPlaybackPaused());
  const int32_t at = TPaperState::Of(paused->Paper()).EventManager().PlayStepCount();
  clock.now += 50;
  host->Driver().TimerStep();
  EXPECT_EQ(TPaperState::Of(paused->Paper()).EventManager().PlayStepCount(), at);

  // The tool window's playback buttons reach the window's control: one
  // step while paused, the pause lifted, the stop asked at the next tick.
  IPlaybackCommands& commands = paused->State();
  EXPECT_TRUE(commands.IsNewFormatPlayback());
  EXPECT_FALSE(commands.IsRecordProtected());
  commands.PlayStep();
  EXPECT_EQ(TPaperState::Of(paused->Paper()).EventManager().PlayStepCount(), at + 1);
  EXPECT_TRUE(commands.IsPlaybackPaused());
  // The step command of the View menu: one step, paused again.
  ASSERT_TRUE(form->Commands().Execute("ActEventStep"));
  EXPECT_EQ(TPaperState::Of(paused->Paper()).EventManager().PlayStepCount(), at + 2);
  EXPECT_TRUE(paused->State().IsPlaybackPaused());
  commands.SetPlaybackPaused(false);
  EXPECT_FALSE(paused->State().IsPlaybackPaused());
  // Stepping a running playback: one step, then paused.
  ASSERT_TRUE(form->Commands().Execute("ActEventStep"));
  EXPECT_EQ(TPaperState::Of(paused->Paper()).EventManager().PlayStepCount(), at + 3);
  EXPECT_TRUE(paused->State().IsPlaybackPaused());
  commands.SetPlaybackPaused(false);
  commands.RequestPlaybackStop();
  EXPECT_TRUE(host->ControlOf(*paused).StopRequested());
}

// A tool window of its own, installed for the case and taken out after it.
struct InstalledToolWindow {
  explicit InstalledToolWindow(CAppProfile& profile)
      : tools(profile),
        previousTools(InstallDocumentToolWindow(&tools)),
        previousToolWindow(InstallToolWindow(&tools)) {}
  ~InstalledToolWindow() {
    InstallToolWindow(previousToolWindow);
    InstallDocumentToolWindow(previousTools);
  }
  TToolForm tools;
  IDocumentToolWindow* previousTools;
  IToolWindow* previousToolWindow;
};

// A layered image of 104 bytes whose record breaks after its first packet
// opens in a window; the person fills its layer through the window's keys
// and saves it as a layered image while it records: the save succeeds
// with the record, and the file reopens with the loaded record as it was,
// the fill after it, and the filled layer.
TEST_F(PlaybackHostTest, AnOpenedDocumentWhoseRecordBreaksIsFilledAndSaved) {
  InstalledToolWindow installed(profile);
  TToolForm& tools = installed.tools;

  auto le = [](uint32_t v, int bytes) { return std::string(reinterpret_cast<const char*>(&v), size_t(bytes)); };
  // The recording start, then a pair without a length.
  const std::string bad = std::string("\x02\xFE\xEE\xEE\x01\x02\x03\x04", 8);
  std::string file = "KPIM" + le(48, 4) + le(64, 4) + le(48, 4) + le(1, 4) + le(4, 2) + le(55, 2) + le(8, 4) +
                     le(0xFFFFFF, 4) + std::string(24, '\0');
  file += "KEVS" + le(40, 4) + le(640, 4) + le(480, 4) + le(42, 2) + le(0, 2) + le(4, 2) + le(55, 2) +
          le(2, 4) + le(8, 4) + std::string(8, '\0') + bad;
  ASSERT_EQ(file.size(), 104u);
  const std::string path = dir.File("broken.kpi"), saved = dir.File("saved.kpi");
  TempDir::Write(path, file);

  auto* window = qobject_cast<TDrawWindow*>(OpenKpiFile(*form, path));
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(TPaperState::Of(window->Paper()).EventManager().IsRecording());
  window->FormActivate();
  tools.SetActiveDocument(window);
  tools.SetPlaybackDisplay(false);
  tools.ApplyToolParams();
  const testing::DocumentState blank = testing::StateOf(window->Paper());
  QTest::keyClick(window, Qt::Key_Insert, Qt::ShiftModifier);
  const testing::DocumentState filled = testing::StateOf(window->Paper());
  ASSERT_FALSE(filled.layers[0].pixels == blank.layers[0].pixels) << "the Insert fill painted";

  messages.warnings.clear();
  ASSERT_TRUE(SaveDocumentAs(*window, saved, true));
  EXPECT_TRUE(messages.warnings.empty()) << messages.warnings.front();
  auto* reopened = qobject_cast<TDrawWindow*>(OpenKpiFile(*form, saved));
  ASSERT_NE(reopened, nullptr);
  const testing::DocumentState loaded = testing::StateOf(reopened->Paper());
  ASSERT_EQ(loaded.layers.size(), 1u);
  EXPECT_TRUE(loaded.layers[0].pixels == filled.layers[0].pixels);
  const CEventMngr& events = TPaperState::Of(reopened->Paper()).EventManager();
  ASSERT_GT(events.CommittedEnd(), bad.size());
  std::string kept(bad.size(), '\0');
  ASSERT_TRUE(events.Bytes().Read(0, reinterpret_cast<uint8_t*>(kept.data()), uint32_t(kept.size())));
  EXPECT_EQ(kept, bad);
}

// The frame loop: a person paints through the window (the Insert fill and
// a pencil drag), saves the picture with the overwrite command, reopens it,
// saves its events and replays them in a fresh window: the same layers; the
// replayed window then records on and its new stroke undoes.
TEST_F(PlaybackHostTest, FilledSavedReopenedAndReplayedGivesTheSameLayers) {
  InstalledToolWindow installed(profile);
  TToolForm& tools = installed.tools;

  ASSERT_TRUE(CreateDocument(*form, 64, 48, "painted", false, false, 144));
  TDrawWindow* source = Active();
  ASSERT_NE(source, nullptr);
  source->FormActivate();
  tools.SetActiveDocument(source);
  tools.SetPlaybackDisplay(false);
  tools.ApplyToolParams();
  const testing::DocumentState blank = testing::StateOf(source->Paper());
  // The layer filled with the second colour through the window's keys.
  QTest::keyClick(source, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_FALSE(TPaperState::Of(source->Paper()).InStroke());
  const testing::DocumentState painted = testing::StateOf(source->Paper());
  const auto same = [](const testing::DocumentState& a, const testing::DocumentState& b) {
    for (size_t i = 0; i < a.layers.size(); ++i)
      if (!(a.layers[i].pixels == b.layers[i].pixels)) return false;
    return true;
  };
  ASSERT_FALSE(same(painted, blank)) << "the Insert fill painted";
  // Then a pencil drag across it in another colour.
  tools.Colors().SetPrimary(0xFF2060C0);
  tools.ApplyToolParams();
  {
    float ox = 0, oy = 0;
    source->Viewport().PaperView().WindowToCanvas(source->width(), source->height(), ox, oy);
    const auto at = [&](int x, int y) { return QPoint(int(float(x) - ox), int(float(y) - oy)); };
    QTest::mousePress(source, Qt::LeftButton, {}, at(4, 4));
    for (int i = 1; i <= 20; ++i) {
      clock.now += 16;
      QTest::mouseMove(source, at(4 + 2 * i, 4 + i));
    }
    QTest::mouseRelease(source, Qt::LeftButton, {}, at(44, 24));
  }
  EXPECT_FALSE(TPaperState::Of(source->Paper()).InStroke());
  const testing::DocumentState drawn = testing::StateOf(source->Paper());
  ASSERT_FALSE(same(drawn, painted)) << "the pencil drag painted";

  // Saved through the overwrite command and its scripted dialog; reopened.
  const std::string picture = dir.File("painted.kpi");
  dialogs.filePaths = {picture};
  ASSERT_TRUE(OverwriteSave(*form));
  ASSERT_EQ(source->FilePath(), picture);
  auto* reopened = qobject_cast<TDrawWindow*>(OpenKpiFile(*form, picture));
  ASSERT_NE(reopened, nullptr);
  ASSERT_NE(reopened, source);
  const testing::DocumentState loaded = testing::StateOf(reopened->Paper());
  ASSERT_EQ(loaded.layers.size(), painted.layers.size());

  // Its events, saved and replayed in a fresh window.
  const std::string events = dir.File("painted.ke4");
  dialogs.savePaths = {events};
  ASSERT_TRUE(host->ControlOf(*reopened).SaveEvents(false));
  profile.eventWait = 0;
  auto* replay = qobject_cast<TDrawWindow*>(OpenDocument(*form, events));
  ASSERT_NE(replay, nullptr);
  PlayOut(*replay);
  EXPECT_FALSE(replay->State().IsPlaying());
  const testing::DocumentState replayed = testing::StateOf(replay->Paper());
  ASSERT_EQ(replayed.layers.size(), painted.layers.size());
  for (size_t i = 0; i < painted.layers.size(); ++i) {
    EXPECT_TRUE(loaded.layers[i].pixels == drawn.layers[i].pixels) << "reopened, layer " << i;
    EXPECT_TRUE(replayed.layers[i].pixels == drawn.layers[i].pixels) << "replayed, layer " << i;
  }

  // The canvas the window shows holds every replayed stroke: composing it
  // again changes nothing.
  {
    const TTC& canvas = TPaperState::Of(replay->Paper()).CanvasImage();
    std::vector<uint32_t> shown;
    for (int32_t y = 0; y < canvas.Height; ++y)
      for (int32_t x = 0; x < canvas.Width; ++x) shown.push_back(canvas.GetPixel(x, y));
    IDocumentPicture::Of(replay->Paper())
        .CompositeAll(TPaperState::Of(replay->Paper()).GridVisible());
    size_t i = 0, differ = 0;
    for (int32_t y = 0; y < canvas.Height; ++y)
      for (int32_t x = 0; x < canvas.Width; ++x) differ += shown[i++] != canvas.GetPixel(x, y);
    EXPECT_EQ(differ, 0u);
  }

  // The replayed window records on: a new stroke, and its undo gives back
  // the replayed layers and record.
  const uint32_t recorded = TPaperState::Of(replay->Paper()).EventManager().WritePos();
  replay->FormActivate();
  tools.SetActiveDocument(replay);
  {
    float ox = 0, oy = 0;
    replay->Viewport().PaperView().WindowToCanvas(replay->width(), replay->height(), ox, oy);
    const auto at = [&](int x, int y) { return QPoint(int(float(x) - ox), int(float(y) - oy)); };
    QTest::mousePress(replay, Qt::LeftButton, {}, at(40, 4));
    for (int i = 1; i <= 10; ++i) QTest::mouseMove(replay, at(40 - 3 * i, 4 + 3 * i));
    QTest::mouseRelease(replay, Qt::LeftButton, {}, at(10, 34));
  }
  EXPECT_GT(TPaperState::Of(replay->Paper()).EventManager().WritePos(), recorded);
  ASSERT_FALSE(same(testing::StateOf(replay->Paper()), replayed)) << "the new stroke painted";
  TRectLTRB rect{};
  ASSERT_TRUE(
      IDocumentHistory::Of(replay->Paper())
          .Undo(replay->FlowImage(), TPaperState::Of(replay->Paper()).CurrentLayerIndex(), rect));
  EXPECT_TRUE(same(testing::StateOf(replay->Paper()), replayed));
  EXPECT_EQ(TPaperState::Of(replay->Paper()).EventManager().WritePos(), recorded);
}

// A viewer whose user closes it during its wait ends without a result: the
// status is 0 and the caller's descriptor receives nothing.
TEST_F(PlaybackHostTest, AViewerClosedDuringItsWaitEndsWithoutAResult) {
  ASSERT_TRUE(CreateDocument(*form, 48, 32, "doc", false, false, 72));
  TDrawWindow* source = Active();
  ASSERT_NE(source, nullptr);
  ASSERT_TRUE(CFillRectCommand(0, {4, 4}, {30, 20}, true).Run(source->Paper(), TCommandContext::Interactive(source->FlowImage())));
  const std::string path = dir.File("view.ke4");
  dialogs.savePaths = {path};
  ASSERT_TRUE(host->ControlOf(*source).SaveEvents(false));
  source->close();

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  TStartupState state;
  state.RenderMode = true;
  state.ViewerMode = true;
  state.ResultWaitSeconds = 600;
  state.ResultWindow = fds[1];
  state.OutputFolder = dir.File("out");
  TRenderMode render(*form, *host, state);
  profile.eventWait = 0;
  auto* window = qobject_cast<TDrawWindow*>(render.Open(path));
  ASSERT_NE(window, nullptr);
  PlayOut(*window);
  EXPECT_FALSE(window->State().IsPlaying());
  EXPECT_EQ(render.ExitCode(), 0) << "the wait has begun; nothing is reported yet";
  form->close();
  EXPECT_EQ(render.ExitCode(), 0);
  char byte = 0;
  EXPECT_LT(::read(fds[0], &byte, 1), 1) << "nothing reached the caller";
  ::close(fds[0]);
  ::close(fds[1]);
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
  EXPECT_EQ(window->State().PlaybackKind(), kPlayingOlderStream);
  EXPECT_TRUE(window->FilePath().empty());
  PlayOut(*window);
  EXPECT_FALSE(window->State().IsPlaying());
  EXPECT_EQ(messages.informations, std::vector<std::string>{Text(TextId::PlaybackEndedInfo)});
  EXPECT_EQ(TPaperState::Of(window->Paper()).CanvasWidth(), 40);
  // A file that is no event stream opens nothing, with the message that
  // names it.
  const std::string bad = dir.File("bad.qde");
  std::ofstream(bad, std::ios::binary) << "nothing";
  messages.warnings.clear();
  EXPECT_EQ(OpenDocument(*form, bad), nullptr);
  EXPECT_EQ(messages.warnings,
            std::vector<std::string>{FormatText(TextId::OpenRefusedWithPath, {Text(TextId::EventFileOpenFailed), bad})});
}

}  // namespace
}  // namespace kp
