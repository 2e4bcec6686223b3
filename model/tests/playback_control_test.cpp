// The playback control and its driver on documents of the engine, with the
// host's clock, questions and event save dialog faked.
#include "document/command_context.h"
#include "document/commands/fills.h"
#include "document/commands/layer_density.h"
#include "document/commands/layer_list.h"
#include "document/commands/mask_list.h"
#include "document/document_history.h"
#include "document/document_session.h"
#include "document/document_work.h"
#include "document/layer.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "document/stroke_in_hand.h"
#include "events/event_mngr.h"
#include "events/older_event_stream.h"
#include "events/packet_codes.h"
#include "events/packet_format.h"
#include "files/event_sections.h"
#include "filters/filter_commands.h"
#include "model/playback_control.h"
#include "raster/app_profile.h"
#include "raster/bytestream.h"
#include "raster/prompter.h"
#include "raster/texts.h"
#include "testing/events/older_stream_builder.h"
#include "testing/filters/filter_document.h"
#include "testing/playback/play_fixture.h"
#include "testing/raster/fake_host.h"
#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>

namespace kp::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// The event save dialog: each answer a path ("" cancels) and the box.
class PlaybackSaveDialogs final : public IFileDialogs {
 public:
  struct Answer {
    std::string path;
    bool protect = false;
  };
  std::deque<Answer> answers;
  std::vector<bool> offeredProtect;
  bool ExecuteFileDialog(std::string&, uint8_t, std::string_view, std::string*, int32_t*) override {
    return false;
  }
  bool ExecuteEventSaveDialog(std::string& path, bool& protectedRecord, std::string_view,
                              std::string* folder, int32_t*) override {
    offeredProtect.push_back(protectedRecord);
    if (answers.empty()) return false;
    const Answer answer = answers.front();
    answers.pop_front();
    if (answer.path.empty()) return false;
    path = answer.path;
    protectedRecord = answer.protect;
    if (folder) *folder = std::filesystem::path(path).parent_path().string();
    return true;
  }
};

class CountingToolWindow final : public IPlaybackToolWindow {
 public:
  std::vector<bool> modes;
  int layerPanel = 0, maskPanel = 0, navigator = 0, progress = 0, strokeChanges = 0;
  std::vector<uint32_t> colours;
  std::vector<uint16_t> events;
  void SetPlaybackMode(bool playing) override { modes.push_back(playing); }
  void SetPlaybackProgress(uint32_t, uint32_t, uint32_t) override { ++progress; }
  void PlaybackStrokeChanged(const TStroke&) override { ++strokeChanges; }
  void SetPlaybackColors(uint32_t first, uint32_t) override { colours.push_back(first); }
  void AddEvent(uint8_t category, uint8_t code) override {
    events.push_back(uint16_t(category << 8 | code));
  }
  void UpdateNavigatorState() override { ++navigator; }
  void RefreshLayerPanel() override { ++layerPanel; }
  void RefreshMaskPanel() override { ++maskPanel; }
};

class CountingWindow final : public IPlaybackWindow {
 public:
  int viewAndPanels = 0, idleHandlers = 0;
  bool eventBusy = false;
  void UseIdleHandlers() override { ++idleHandlers; }
  void RefreshViewAndPanels(bool, bool) override { ++viewAndPanels; }
  bool IsEventBusy() const override { return eventBusy; }
};

// The report as it was shown, with the panel counts of that moment.
struct ShownReport {
  TEventReportParam param;
  int pictures = 0, layerPanel = 0, maskPanel = 0, viewAndPanels = 0;
};

// The document's window counts how often the replay's tools were shown.
class PenCountingWindow final : public FakeDrawWindow {
 public:
  int penShows = 0;
  void ShowReplayTools(const TStroke&, const uint8_t*, const uint8_t*) override { ++penShows; }
};

// A document that plays: paper, work image, own stroke, older stream, its
// control under the test's driver.
struct PlayingDocument {
  PenCountingWindow drawWindow;
  TStroke stroke{2}, own{0};
  TPaperHandle paper;
  std::unique_ptr<TFlowImage> flow;
  TEventPacket stream;
  CountingWindow window;
  std::unique_ptr<TPlaybackControl> control;

  bool Make(TPlaybackDriver& driver, CAppProfile& profile) {
    drawWindow.stroke = &stroke;
    drawWindow.ownStroke = &own;
    paper = NewPaper(&drawWindow);
    if (!paper) return false;
    flow = std::make_unique<TFlowImage>(paper.get());
    drawWindow.flow = flow.get();
    control = std::make_unique<TPlaybackControl>(driver, *paper, *flow, own, stream, profile, window);
    return IDocumentSession::Of(*paper).CreateStrokeManager();
  }
  TPaper& P() { return *paper; }
  CEventMngr& Events() { return TPaperState::Of(*paper).EventManager(); }
};

Bytes RecordBytes(const CEventMngr& events) {
  Bytes bytes(events.CommittedEnd());
  events.ReadAcross(0, bytes.data(), events.CommittedEnd());
  return bytes;
}

Bytes PacketBytes(uint8_t category, uint8_t code, const Bytes& block) {
  Bytes p{category, code};
  p.insert(p.end(), block.begin(), block.end());
  return p;
}

class PlaybackControlTest : public PlayTest, public IPlaybackReport {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    HostServices services = CurrentHost();
    services.messages = &messages;
    services.fileDialogs = &dialogs;
    previousHost_ = InstallHost(services);
    previousUi_ = InstallFilterUi(&filterUi);
    driver.SetToolWindow(&tools);
    driver.SetReport(this);
    driver.activeControl = [this] { return active ? active->control.get() : nullptr; };
    driver.setIdleStepping = [this](bool on) { idleOn = on; };
  }
  void TearDown() override {
    InstallFilterUi(previousUi_);
    InstallHost(previousHost_);
  }

  bool ShowEventReport(const TEventReportParam& param) override {
    ShownReport shown;
    shown.param = param;
    shown.param.Pictures = nullptr;
    for (const auto& picture : *param.Pictures) shown.pictures += picture ? 1 : 0;
    shown.layerPanel = tools.layerPanel;
    shown.maskPanel = tools.maskPanel;
    shown.viewAndPanels = active ? active->window.viewAndPanels : 0;
    reports.push_back(shown);
    return true;
  }

  uint32_t& Now() { return host.clock.now; }

  // A painted on its canvas: strokes of both procedures, a fill, a layer
  // command, a filter; the event file of its record.
  std::string PaintFixture() {
    NewCanvas();
    TPaper& p = ap->P();
    IDocumentSession::Of(p).SelectStrokeProc(1);
    if (!Draw(*ap, Wave(20, 12.0f))) return {};
    if (!CFillEllipseCommand(0, 0, {7, 26}, {20, 40}).Run(p, TCommandContext::Interactive(ap->F())))
      return {};
    IDocumentSession::Of(p).SelectStrokeProc(2);
    if (!Draw(*ap, Wave(24, 30.0f))) return {};
    if (!CNewLayerCommand::Above(p, 0).Run(p, TCommandContext::Interactive(ap->F())))
      return {};
    if (!Draw(*ap, Wave(16, 20.0f, 10.0f, 3.0f))) return {};
    if (!ExecFilter(*FindFilterByKind(64), p, *ap->F(), 0, false)) return {};
    TestDocument b;
    return RoundTrip(b);
  }

  // The document plays the file; the driver's ticks (50 ms apart) and idle
  // calls run until it ends. The ticks taken.
  int PlayThroughDriver(PlayingDocument& d, int limit = 100000) {
    int ticks = 0;
    while (d.control->IsPlaying() && ticks < limit) {
      Now() += 50;
      driver.TimerStep();
      ++ticks;
      for (int i = 0; i < 20 && driver.AppIdle(); ++i) ++Now();
    }
    return ticks;
  }

  std::unique_ptr<PlayingDocument> NewDocument() {
    auto d = std::make_unique<PlayingDocument>();
    EXPECT_TRUE(d->Make(driver, profile));
    active = d.get();
    return d;
  }

  fakes::ScriptedMessages messages = [] {
    fakes::ScriptedMessages m;
    m.defaultWhenEmpty = true;
    return m;
  }();
  PlaybackSaveDialogs dialogs;
  ScriptedFilterUi filterUi;
  CountingToolWindow tools;
  CAppProfile profile;
  TPlaybackDriver driver;
  PlayingDocument* active = nullptr;
  bool idleOn = false;
  std::vector<ShownReport> reports;

 private:
  HostServices previousHost_;
  IFilterUi* previousUi_ = nullptr;
};

// The fixture record plays through the 50 ms and idle timers, a step every
// 16 ms, to the painted document; recording goes on after it and undo
// walks back into the replayed steps.
TEST_F(PlaybackControlTest, PlaysARecordToItsEndThroughTheTimers) {
  const std::string path = PaintFixture();
  ASSERT_FALSE(path.empty());
  profile.eventWait = 16;
  profile.EventCapacity = 10;
  auto d = NewDocument();
  ASSERT_TRUE(d->control->PlayEventFile(path));
  driver.UpdateIdlePlayback();
  EXPECT_TRUE(idleOn);
  EXPECT_EQ(TPaperState::Of(d->P()).FileName, "b");
  PlayThroughDriver(*d);
  ASSERT_FALSE(d->control->IsPlaying());
  EXPECT_FALSE(idleOn);
  ExpectSameDocument(ap->P(), d->P());

  ASSERT_EQ(reports.size(), 1u);
  const TEventReportParam& report = reports[0].param;
  EXPECT_EQ(report.State, kReportEnded);
  EXPECT_TRUE(report.Appendable);
  EXPECT_EQ(report.FileName, "b");
  EXPECT_GT(report.Time, 0u);
  EXPECT_GE(report.Steps, d->Events().StepCount());
  // The slots that played steps reach hold their pictures (a short record
  // steps over some).
  EXPECT_GE(reports[0].pictures, 7);
  EXPECT_FALSE(tools.events.empty());
  EXPECT_EQ(tools.modes, (std::vector<bool>{true, false}));
  EXPECT_FALSE(TPaperState::Of(d->P()).InStroke());

  // Recording goes on: a new stroke is one more step, and undo walks back
  // through it into the replayed ones.
  ASSERT_TRUE(d->Events().IsRecordingReady());
  const int32_t steps = d->Events().StepCount();
  const DocumentState replayed = StateOf(d->P());
  d->stroke.SetColor(0x102030);
  TRectXYWH rect;
  TFlowImage& flow = *d->flow;
  ASSERT_TRUE(TPaperState::Of(d->P()).StrokeInHand().BeginStroke(TCommandContext::Interactive(flow), d->stroke, 5, 5, 1.0f));
  TPaperState::Of(d->P()).StrokeInHand().AddStrokePoint(TCommandContext::Interactive(flow), d->stroke, 40, 30, 1.0f);
  ASSERT_TRUE(TPaperState::Of(d->P()).StrokeInHand().EndStroke(TCommandContext::Interactive(flow), d->stroke, rect));
  EXPECT_EQ(d->Events().StepCount(), steps + 1);
  TRectLTRB undone;
  ASSERT_TRUE(IDocumentHistory::Of(d->P()).Undo(
      d->flow.get(), TPaperState::Of(d->P()).CurrentLayerIndex(), undone));
  EXPECT_TRUE(StateOf(d->P()).layers[1].pixels == replayed.layers[1].pixels);
  EXPECT_EQ(d->Events().StepCount(), steps);
  EXPECT_TRUE(d->Events().UndoStep());
  EXPECT_TRUE(d->Events().UndoStep());
  EXPECT_EQ(d->Events().StepCount(), steps - 2);
}

// One step per wait: 0 steps every call, 16 ms for a record, 8 ms for an
// older stream (any wait level), also where the clock wraps.
TEST_F(PlaybackControlTest, WaitLevelsPaceTheStepsAcrossTheClockWrap) {
  const std::string path = PaintFixture();
  ASSERT_FALSE(path.empty());
  const std::string older = dir.File("o.qde");
  {
    const std::string bytes = OlderRecord().Canvas(20, 10).End().bytes;
    std::ofstream(older, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
  struct Case {
    const char* name;
    int32_t wait;
    bool olderStream;
    uint32_t start;
    int expected;  // steps allowed in 64 calls 1 ms apart
  };
  const uint32_t nearWrap = std::numeric_limits<uint32_t>::max() - 20;
  const Case cases[] = {
      {"no wait", 0, false, 1000, 64},
      {"16 ms", 16, false, 1000, 3},
      {"older stream, 8 ms", 16, true, 1000, 7},
      {"no wait at the wrap", 0, false, nearWrap, 64},
      {"16 ms at the wrap", 16, false, nearWrap, 3},
      {"older stream at the wrap", 16, true, nearWrap, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    profile.eventWait = c.wait;
    Now() = c.start;
    auto d = NewDocument();
    ASSERT_TRUE(c.olderStream ? d->control->PlayOldFormatFile(older) : d->control->PlayEventFile(path));
    int steps = 0;
    for (int t = 0; t < 64; ++t) steps += d->control->IsWaitingForStep(c.start + uint32_t(t)) ? 0 : 1;
    EXPECT_EQ(steps, c.expected);
    active = nullptr;
  }
}

// Paused, nothing plays; a step plays exactly one packet; a stop asks at
// the next tick although paused: No keeps the pause, Yes ends the playback
// as interrupted with recording going on.
TEST_F(PlaybackControlTest, PauseStepAndStopWithTheQuestion) {
  const std::string path = PaintFixture();
  ASSERT_FALSE(path.empty());
  auto d = NewDocument();
  ASSERT_TRUE(d->control->PlayEventFile(path));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(d->control->PlayStep(), kStepPlayed);
  d->control->SetPlaybackPaused(true);
  EXPECT_TRUE(d->control->IsPlaybackPaused());
  const int32_t at = d->Events().PlayStepCount();
  EXPECT_EQ(d->control->PlayStep(), kStepIdle);
  EXPECT_EQ(d->Events().PlayStepCount(), at);
  EXPECT_EQ(d->control->StepWhilePaused(), kStepPlayed);
  EXPECT_EQ(d->Events().PlayStepCount(), at + 1);
  EXPECT_TRUE(d->control->IsPlaybackPaused());

  d->control->RequestStop();
  messages.answers = {kResultNo};
  EXPECT_EQ(d->control->PlayStep(), kStepIdle);
  EXPECT_EQ(messages.questions, std::vector<std::string>{Text(TextId::PlaybackStopQuestion)});
  EXPECT_TRUE(d->control->IsPlaying());
  EXPECT_TRUE(d->control->IsPlaybackPaused());
  EXPECT_TRUE(reports.empty());

  d->control->RequestStop();
  messages.answers = {kResultYes};
  EXPECT_EQ(d->control->PlayStep(), kStepEnded);
  EXPECT_FALSE(d->control->IsPlaying());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].param.State, kReportInterrupted);
  EXPECT_TRUE(reports[0].param.Appendable);
  EXPECT_FALSE(TPaperState::Of(d->P()).InStroke());
  EXPECT_TRUE(d->Events().IsRecordingReady());
}

// The report's playing time is the time the record played: from its start
// to its last step, without the time it stood paused (a pause resumed, or
// one that lasts to a stop), on the fake clock, a step every 100 ms.
TEST_F(PlaybackControlTest, ThePlayingTimeLeavesOutThePauses) {
  const std::string path = PaintFixture();
  ASSERT_FALSE(path.empty());
  profile.eventWait = 0;
  struct Case {
    const char* what;
    bool resumed;  // else stopped while paused
  };
  for (const Case c : {Case{"paused 10 s and resumed", true}, Case{"stopped after a pause of 10 s", false}}) {
    SCOPED_TRACE(c.what);
    reports.clear();
    auto d = NewDocument();
    const uint32_t start = Now();
    ASSERT_TRUE(d->control->PlayEventFile(path));
    const auto step = [&] {
      Now() += 100;
      return d->control->PlayStep();
    };
    for (int i = 0; i < 3; ++i) ASSERT_EQ(step(), kStepPlayed);
    const uint32_t pausedAt = Now();
    d->control->SetPlaybackPaused(true);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(step(), kStepIdle) << "paused";
    uint32_t pausedFor = 0;
    if (c.resumed) {
      d->control->SetPlaybackPaused(false);
      pausedFor = Now() - pausedAt;
      while (d->control->IsPlaying()) step();
    } else {
      d->control->RequestStop();
      messages.answers = {kResultYes};
      EXPECT_EQ(step(), kStepEnded);
      pausedFor = Now() - pausedAt;
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_GE(pausedFor, 10000u);
    EXPECT_EQ(reports[0].param.Time, Now() - start - pausedFor);
  }
}

// A stop inside a stroke played point by point finishes that stroke: no
// stroke stays open and the record is cut after it.
TEST_F(PlaybackControlTest, StopInsideAStrokeLeavesNoStrokeOpen) {
  const std::string path = PaintFixture();
  ASSERT_FALSE(path.empty());
  profile.eventWait = 1;
  auto d = NewDocument();
  ASSERT_TRUE(d->control->PlayEventFile(path));
  for (int i = 0; i < 10000 && !TPaperState::Of(d->P()).InStroke(); ++i) {
    ++Now();
    ASSERT_NE(d->control->PlayStep(), kStepEnded);
  }
  ASSERT_TRUE(TPaperState::Of(d->P()).InStroke());
  d->control->RequestStop();
  messages.answers = {kResultYes};
  ++Now();
  EXPECT_EQ(d->control->PlayStep(), kStepEnded);
  EXPECT_FALSE(TPaperState::Of(d->P()).InStroke());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].param.State, kReportInterrupted);
  EXPECT_TRUE(d->Events().IsRecordingReady());
}

// A bad packet (also one inside an open stroke) ends the playback with the
// error report after the step; nothing reads it again, and the document
// edits and records on with the layer as the last whole step left it.
TEST_F(PlaybackControlTest, ABadPacketEndsWithTheErrorReport) {
  NewCanvas();
  ASSERT_TRUE(Draw(*ap, Wave(12, 12.0f)));
  const Bytes good = RecordBytes(ap->Events());
  Bytes stroke = PacketBytes(evcat::kStroke2, 0, {1, 0, 0, 0});
  Bytes batch = PacketBytes(evcat::kBatchMore, 2, Bytes(24, 0));
  PutLEFloat(batch.data() + 2, 10), PutLEFloat(batch.data() + 6, 10), PutLEFloat(batch.data() + 10, 1);
  PutLEFloat(batch.data() + 14, 30), PutLEFloat(batch.data() + 18, 20), PutLEFloat(batch.data() + 22, 1);
  stroke.insert(stroke.end(), batch.begin(), batch.end());
  // (0,8) naming a layer past the list: it passes the start's check and
  // fails when played.
  const Bytes unknown = PacketBytes(evcat::kState, 8, {7, 0, 0xFF, 0xFF});
  struct Case {
    const char* name;
    Bytes tail;
  };
  Bytes inStroke = stroke;
  inStroke.insert(inStroke.end(), unknown.begin(), unknown.end());
  const Case cases[] = {{"a layer past the list", unknown}, {"inside an open stroke", inStroke}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports.clear();
    Bytes bytes = good;
    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
    bytes.push_back(evcat::kImage);
    bytes.push_back(255);
    auto d = NewDocument();
    TMemoryStream stream;
    ASSERT_EQ(stream.Write(bytes.data(), int64_t(bytes.size())), int64_t(bytes.size()));
    stream.Seek(0, soBeginning);
    ASSERT_EQ(d->Events().LoadFromStream(stream, uint32_t(bytes.size()), 0), bytes.size());
    profile.eventWait = 1;
    ASSERT_TRUE(d->control->PlayLoadedRecord("bad.ke4")) << (messages.warnings.empty() ? "" : messages.warnings.back());
    uint8_t r = kStepPlayed;
    for (int i = 0; i < 10000 && d->control->IsPlaying(); ++i) {
      ++Now();
      r = d->control->PlayStep();
    }
    EXPECT_EQ(r, kStepError);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].param.State, kReportError);
    EXPECT_TRUE(reports[0].param.Appendable);
    EXPECT_FALSE(d->control->IsPlaying());
    EXPECT_FALSE(TPaperState::Of(d->P()).InStroke());
    EXPECT_EQ(d->control->PlayStep(), kStepIdle);
    ExpectSameDocument(ap->P(), d->P());
    // The document edits and records on.
    ASSERT_TRUE(d->Events().IsRecordingReady());
    const int32_t steps = d->Events().StepCount();
    ASSERT_TRUE(CNewLayerCommand::Above(d->P(), 0).Run(d->P(), TCommandContext::Interactive(d->flow.get())));
    EXPECT_EQ(d->Events().StepCount(), steps + 1);
    active = nullptr;
  }
}

// A protected record played to its end cannot be appended to: the report
// says so and the document keeps no record.
TEST_F(PlaybackControlTest, AProtectedRecordPlayedToItsEndLeavesNoRecord) {
  const std::string path = PaintFixture();
  ASSERT_FALSE(path.empty());
  // A's record saved protected through the save dialog.
  auto a = NewDocument();
  ASSERT_TRUE(a->control->PlayEventFile(path));
  PlayThroughDriver(*a);
  ASSERT_TRUE(a->Events().IsRecordingReady());
  const std::string locked = dir.File("locked.ke4");
  dialogs.answers = {{locked, true}};
  ASSERT_TRUE(a->control->SaveEvents(true));
  reports.clear();
  auto d = NewDocument();
  ASSERT_TRUE(d->control->PlayEventFile(locked));
  EXPECT_TRUE(d->control->IsRecordProtected());
  PlayThroughDriver(*d);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_FALSE(reports[0].param.Appendable);
  EXPECT_FALSE(d->Events().IsRecordingReady());
  EXPECT_FALSE(d->Events().HasBuffer() && d->Events().StepCount() > 0);
  ExpectSameDocument(ap->P(), d->P());
}

// Saving events: a protected save gives a protected file and leaves the
// record in memory unprotected; a record already carrying the mark is
// refused and nothing is written; a cancelled dialog saves nothing.
TEST_F(PlaybackControlTest, SavesEventsProtectedOrNot) {
  const std::string path = PaintFixture();
  ASSERT_FALSE(path.empty());
  auto d = NewDocument();
  ASSERT_TRUE(d->control->PlayEventFile(path));
  PlayThroughDriver(*d);
  CEventMngr& events = d->Events();
  ASSERT_TRUE(d->control->CanSaveEvents());

  const std::string plain = dir.File("plain.ke4"), locked = dir.File("locked.ke4");
  dialogs.answers = {{""}, {plain, false}, {locked, true}};
  EXPECT_FALSE(d->control->SaveEvents(false));
  EXPECT_TRUE(d->control->SaveEvents(false));
  EXPECT_TRUE(d->control->SaveEvents(true));
  EXPECT_EQ(dialogs.offeredProtect, (std::vector<bool>{false, false, true}));
  bool query = true;
  ASSERT_TRUE(events.ScanProtectFlag(false, query));
  EXPECT_FALSE(query) << "the record in memory stays unprotected";
  EXPECT_TRUE(events.IsRecordingReady());
  EXPECT_EQ(profile.loadPath, dir.Path());

  struct Reload {
    const std::string* file;
    bool isProtected;
  };
  for (const Reload& r : {Reload{&plain, false}, Reload{&locked, true}}) {
    SCOPED_TRACE(*r.file);
    TestDocument e;
    ASSERT_TRUE(e.Make());
    ASSERT_EQ(LoadEventFile(*r.file, e.P()), 0);
    bool mark = true;
    ASSERT_TRUE(e.Events().ScanProtectFlag(false, mark));
    EXPECT_EQ(mark, r.isProtected);
  }

  // A record that already carries the mark.
  query = false;
  ASSERT_TRUE(events.ScanProtectFlag(true, query));
  const std::string again = dir.File("again.ke4");
  dialogs.answers = {{again, true}};
  EXPECT_FALSE(d->control->SaveEvents(true));
  EXPECT_EQ(messages.warnings, std::vector<std::string>{Text(TextId::EventsAlreadyProtected)});
  EXPECT_FALSE(std::filesystem::exists(again));
}

// Ending the recording: Cancel keeps it; OK and No clear it; OK, Yes and a
// cancelled (or failed) save keep recording.
TEST_F(PlaybackControlTest, StopRecordingAnswers) {
  NewCanvas();
  ASSERT_TRUE(Draw(*ap, Wave(12, 12.0f)));
  const std::string path = SaveLoadAndExport(ap->P(), *std::make_unique<TestDocument>(), dir);
  ASSERT_FALSE(path.empty());
  struct Case {
    const char* name;
    std::deque<int> answers;
    std::deque<PlaybackSaveDialogs::Answer> saves;
    bool result, recording;
  };
  const Case cases[] = {
      {"Cancel", {kResultCancel}, {}, false, true},
      {"OK, No", {kResultOk, kResultNo}, {}, true, false},
      {"OK, Yes, the dialog cancelled", {kResultOk, kResultYes}, {{""}}, false, true},
      {"OK, Yes, the save failed", {kResultOk, kResultYes}, {{"/nonexistent/dir/x.ke4"}}, false, true},
      {"OK, Yes, saved", {kResultOk, kResultYes}, {{dir.File("kept.ke4")}}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = NewDocument();
    ASSERT_TRUE(d->control->PlayEventFile(path));
    PlayThroughDriver(*d);
    ASSERT_TRUE(d->control->CanStopRecording());
    messages.answers = c.answers;
    dialogs.answers = c.saves;
    EXPECT_EQ(d->control->StopRecording(true), c.result);
    EXPECT_EQ(d->Events().IsRecordingReady(), c.recording);
    EXPECT_TRUE(messages.answers.empty());
    active = nullptr;
  }
  EXPECT_TRUE(std::filesystem::exists(dir.File("kept.ke4")));
}

// An older stream stopped midway keeps what was drawn, and its stream is
// cut where it stopped so that recording appends there.
TEST_F(PlaybackControlTest, StoppingAnOlderStreamKeepsWhatWasDrawn) {
  const std::string older = dir.File("o.qde");
  const std::string bytes = OlderRecord()
                                .Canvas(40, 30)
                                .Stroke(0, 0, 0x204080, 3, {{2, 2, 1}, {30, 20, 1}, {35, 5, 1}})
                                .Stroke(0, 0, 0x802040, 3, {{2, 20, 1}, {30, 2, 1}})
                                .End()
                                .bytes;
  std::ofstream(older, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  auto d = NewDocument();
  ASSERT_TRUE(d->control->PlayOldFormatFile(older));
  driver.UpdateIdlePlayback();
  EXPECT_TRUE(idleOn);
  for (int i = 0; i < 2; ++i) {
    Now() += 50;
    driver.TimerStep();
  }
  ASSERT_TRUE(d->control->IsPlaying());
  EXPECT_EQ(tools.colours, std::vector<uint32_t>{0x204080});
  d->control->RequestStop();
  Now() += 50;
  driver.TimerStep();
  EXPECT_FALSE(d->control->IsPlaying());
  EXPECT_FALSE(idleOn);
  EXPECT_EQ(messages.informations, std::vector<std::string>{Text(TextId::PlaybackInterruptedInfo)});
  EXPECT_EQ(d->stream.Stream.Size(), d->stream.Stream.ReadPos());
  const DocumentState state = StateOf(d->P());
  bool drawn = false;
  for (const auto& layer : state.layers)
    for (uint32_t pixel : layer.pixels) drawn = drawn || pixel != layer.pixels.front();
  EXPECT_TRUE(drawn);
  EXPECT_EQ(tools.modes, (std::vector<bool>{true, false}));
}

// The packet kinds and the panels their steps refresh: a layer command the
// layer panel, a mask command the mask panel, a stroke only the view; a
// replayed stroke with another nib and colour shows the pen once per change.
TEST_F(PlaybackControlTest, PanelsFollowTheStepsHints) {
  struct Case {
    const char* name;
    std::function<bool(TestDocument&)> run;
    bool view, layerPanel, maskPanel;  // the view with the panels, or a panel alone
  };
  const Case cases[] = {
      {"layer density",
       [](TestDocument& a) { return CLayerDensityCommand(0, 100).Run(a.P(), TCommandContext::Interactive(nullptr)); },
       true, false, false},
      {"new mask",
       [](TestDocument& a) {
         return CNewMaskCommand(0, 1).Run(a.P(), TCommandContext::Interactive(a.F()));
       },
       false, false, true},
      {"select mask",
       [](TestDocument& a) {
         return CNewMaskCommand(0, 1).Run(a.P(), TCommandContext::Interactive(a.F())) &&
                CSelectMaskCommand(0, 0).Run(a.P(), TCommandContext::Interactive(a.F()));
       },
       false, false, true},
      {"stroke", [](TestDocument& a) { return Draw(a, Wave(10, 20.0f)); }, false, false, false},
      {"stroke on another layer",
       [](TestDocument& a) {
         return CNewLayerCommand::Above(a.P(), 0).Run(a.P(), TCommandContext::Interactive(a.F())) &&
                IDocumentWork::Of(a.P()).MakeLayerCurrent(a.F(), 0) && Draw(a, Wave(10, 20.0f));
       },
       false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshA();
    NewCanvas();
    ASSERT_TRUE(c.run(*ap));
    TestDocument b;
    const std::string path = RoundTrip(b);
    ASSERT_FALSE(path.empty());
    tools = CountingToolWindow();
    reports.clear();
    auto d = NewDocument();
    ASSERT_TRUE(d->control->PlayEventFile(path));
    // Steps alone: the driver's timed refresh stays out of the counts. The
    // first step makes the canvas (every panel).
    ASSERT_EQ(d->control->PlayStep(), kStepPlayed);
    const int layerPanel = tools.layerPanel, maskPanel = tools.maskPanel;
    const int view = d->window.viewAndPanels;
    for (int i = 0; i < 1000 && d->control->IsPlaying(); ++i) d->control->PlayStep();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].layerPanel > layerPanel, c.layerPanel);
    EXPECT_EQ(reports[0].maskPanel > maskPanel, c.maskPanel);
    EXPECT_EQ(reports[0].viewAndPanels > view, c.view);
    active = nullptr;
  }

  // Three strokes, each of another colour, width and nib: the pen is shown
  // once for each.
  FreshA();
  NewCanvas();
  const uint32_t colours[] = {0x112233, 0x445566, 0x778899};
  for (int i = 0; i < 3; ++i) {
    ap->stroke.SetColor(colours[i]);
    ap->stroke.SetWidth(5 + 2 * i);
    TNibGeometry geometry;
    InitNibGeometry(geometry, 6 + 3 * i);
    renderer->SetNibParams(geometry);
    ASSERT_TRUE(Draw(*ap, Wave(10, 10.0f + 12.0f * float(i))));
  }
  TestDocument b;
  const std::string path = RoundTrip(b);
  tools = CountingToolWindow();
  driver.SetLastPlaybackColor(0);
  auto d = NewDocument();
  ASSERT_TRUE(d->control->PlayEventFile(path));
  PlayThroughDriver(*d);
  EXPECT_EQ(tools.colours, (std::vector<uint32_t>{colours[0], colours[1], colours[2]}));
  EXPECT_EQ(d->drawWindow.penShows, 3);
  EXPECT_EQ(tools.strokeChanges, 3);
}

// The snapshot slots: slot k at the first step with at least 4k + 3 of 40
// played; sizes keep the canvas's aspect.
TEST(PlaybackSnapshots, SlotsAndSizes) {
  for (int32_t k = 0; k < 10; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(SnapshotIndex(4 * k + 3, 40), k);
    EXPECT_EQ(SnapshotIndex(4 * k + 2, 40), k - 1);
  }
  EXPECT_EQ(SnapshotIndex(400, 40), 9);
  EXPECT_EQ(SnapshotIndex(0, 0), -1);
  struct Size {
    int32_t w, h, sw, sh;
  };
  for (const Size& s : {Size{64, 48, 96, 72}, Size{48, 64, 72, 96}, Size{50, 50, 96, 96},
                        Size{3000, 1, 96, 1}}) {
    int32_t sw = 0, sh = 0;
    SnapshotSize(s.w, s.h, sw, sh);
    EXPECT_EQ(sw, s.sw);
    EXPECT_EQ(sh, s.sh);
  }
}

}  // namespace
}  // namespace kp::testing
