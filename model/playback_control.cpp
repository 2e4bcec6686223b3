/*
 * Drives the replay of recorded drawing events into a document and returns the document to
 * recording when the replay ends. A driver's timer or idle call asks for the active control and
 * advances it by at most one step: PlayStep for records in the event manager, OlderStep for the
 * older byte stream. Both formats share playing_, stopRequested_ and the step clock, and a stop is
 * only a request that the next step acts on. The step refreshes window and panels, then closes the
 * playback by a fixed sequence in which the player must outlive the decision whether recording may
 * append. The rest guards, saves and clears the record.
 */
#include "model/playback_control.h"

#include <algorithm>
#include <filesystem>
#include <new>

#include "document/paper_gradation.h"
#include "document/document_builder.h"
#include "document/document_picture.h"
#include "document/document_session.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "events/event_mngr.h"
#include "events/older_event_stream.h"
#include "files/event_sections.h"
#include "paint/stroke.h"
#include "paint/strokemngr.h"
#include "playback/event_player.h"
#include "playback/older_player.h"
#include "raster/app_profile.h"
#include "raster/dib.h"
#include "raster/host.h"
#include "raster/prompter.h"
#include "raster/rasterops.h"
#include "raster/sysutil.h"
#include "raster/texts.h"
#include "raster/ttc.h"
#include "raster/work_progress.h"
#include "model/command_refresh.h"
#include "model/navigator_panel.h"
#include "model/scoped_flag.h"

namespace kp {

namespace {

// Pause between two steps of an older stream while any wait level is set.
constexpr uint32_t kOlderStepWait = 8;
// Milliseconds, both tested with "not more than", so work is due from 501 and 1001 on.
// RefreshPanels also uses them as the quiet time needed after the last stroke.
constexpr uint32_t kPanelInterval = 500, kProgressInterval = 1000;

uint32_t NowMs() { return Clock().Milliseconds(); }

// viewerMode counts only together with renderMode; alone it still gives the interactive mode.
TPlayMode PlayModeOf(const TPlaybackDriver& driver) {
  if (!driver.renderMode) return TPlayMode::kInteractive;
  return driver.viewerMode ? TPlayMode::kViewer : TPlayMode::kRender;
}

}  // namespace

// Gives the tenth of the record just completed, −1 before the first is full. With 200 steps,
// played 18 gives 1900 / 2000 = 0, so −1; played 19 gives 1, so slot 0; played 199 gives slot 9.
// Records under ten steps skip slots: with 5 steps the first one lands in slot 1. The products are
// 64-bit so long records cannot overflow, and counts past the total stay at 9.
int32_t SnapshotIndex(int32_t played, int32_t total) {
  if (total <= 0) return -1;
  const int64_t index = (int64_t{played} + 1) * 100 / (int64_t{total} * 10) - 1;
  return static_cast<int32_t>(std::min<int64_t>(index, 9));
}

// Fits the canvas into 96 × 96 with its proportions kept, rounding down: 800 × 600 gives 96 × 72.
// The short side is held at 1, since 10000 × 50 would otherwise give a height of 0. Empty sizes
// give the full square.
void SnapshotSize(int32_t width, int32_t height, int32_t& outWidth, int32_t& outHeight) {
  outWidth = outHeight = 96;
  if (width <= 0 || height <= 0 || width == height) return;
  if (width > height)
    outHeight = std::max<int32_t>(1, static_cast<int32_t>(int64_t{height} * 96 / width));
  else
    outWidth = std::max<int32_t>(1, static_cast<int32_t>(int64_t{width} * 96 / height));
}

// ---- the control ----------------------------------------------------------------------

TPlaybackControl::TPlaybackControl(TPlaybackDriver& driver, TPaper& paper, TFlowImage& flow,
                                   TStroke& ownStroke, TEventPacket& stream, CAppProfile& profile,
                                   IPlaybackWindow& window)
    : driver_(driver),
      paper_(paper),
      flow_(flow),
      ownStroke_(ownStroke),
      stream_(stream),
      profile_(profile),
      window_(window) {}

TPlaybackControl::~TPlaybackControl() = default;

// The result code decides first: a cancel that did not keep the record from starting is ignored,
// and one that did is kept away from StartedRecord, which would report it as a failure.
bool TPlaybackControl::PlayEventFile(const std::string& path) {
  player_ = std::make_unique<CEventPlayer>(
      paper_, &flow_, PlayModeOf(driver_));
  // Has to exist before PlayStart, whose read it watches.
  ScopedCancelWatch cancel;
  const uint8_t code = player_->PlayStart(path);
  // A read stopped on its progress window says nothing.
  if (code != kPlayStarted && cancel.Cancelled()) {
    player_.reset();
    window_.UseIdleHandlers();
    return false;
  }
  return StartedRecord(code, path);
}

bool TPlaybackControl::PlayLoadedRecord(const std::string& name) {
  player_ = std::make_unique<CEventPlayer>(
      paper_, &flow_, PlayModeOf(driver_));
  return StartedRecord(player_->PlayStartLoaded(), name);
}

// The common end of both ways to start a record. A refusal drops the player and is either posted
// (11 for a protected record, 10 for the rest) or shown as a warning; a success resets the clock,
// the flags and the pictures before the window is told.
bool TPlaybackControl::StartedRecord(uint8_t code, const std::string& path) {
  if (code != kPlayStarted) {
    player_.reset();
    if (driver_.renderMode) {
      if (driver_.postRenderResult) driver_.postRenderResult(path, code == kPlayProtected ? 11 : 10);
    } else {
      window_.UseIdleHandlers();
      ShowWarning(FormatText(TextId::OpenRefusedWithPath, {CEventPlayer::PlayStartMessage(code), path}));
    }
    return false;
  }
  const uint32_t now = NowMs();
  eventFilePath_ = path;
  newFormat_ = true;
  TPaperState::Of(paper_).FileName = ExtractFileTitle(path);
  playing_ = true;
  stopRequested_ = false;
  lastStepTime_ = now;
  pausedNow_ = false;
  SetPlaybackStartTime(now);
  // PlayStep fills only empty slots, so pictures left from an earlier playback would stay and
  // reach the new report.
  for (auto& slot : snapshots_) slot.reset();
  // The second argument is true only for the new format, the third follows the pause.
  window_.PlayingChanged(true, true, false);
  // Lasts for the playback only: EndPlayback sets the view back from useZoomAntialias.
  if (profile_.PlayAntiOff) window_.SetAntialias(false);
  window_.LayoutForPlayback();
  window_.UpdateTitle();
  TPaperState::Of(paper_).DocumentGradation().ResetGradationSettings();
  std::string extension;
  if (TPaperState::Of(paper_).EventManager().EventFileExt(extension) >= 32)
    IDocumentSession::Of(paper_).CreateStrokeManager();
  window_.RefreshView();
  driver_.ToolWindow().SetPlaybackMode(true);
  return true;
}

// Loads the stream, clears the running record and plays the first packet at once, because the
// canvas comes from it. True does not prove that a playback runs: a protected stream in render
// mode posts 11 and returns true without starting.
bool TPlaybackControl::PlayOldFormatFile(const std::string& path) {
  TOlderExtent extent;
  bool isProtected = false;
  // Posts only in render mode; otherwise the false result is all the caller gets.
  auto fail = [&] {
    if (driver_.renderMode && driver_.postRenderResult) driver_.postRenderResult(path, 10);
    return false;
  };
  if (!stream_.LoadFromFile(path, extent, isProtected)) return fail();
  if (driver_.renderMode && isProtected) {
    if (driver_.postRenderResult) driver_.postRenderResult(path, 11);
    return true;
  }
  eventFilePath_ = path;
  newFormat_ = false;
  // Must come before playing_ is set: CanStopRecording refuses during a playback, and the old
  // record would then stay uncleared.
  StopRecording(false);
  playing_ = true;
  stopRequested_ = false;
  lastStepTime_ = NowMs();
  pausedNow_ = false;
  SetPlaybackStartTime(lastStepTime_);
  window_.PlayingChanged(true, false, false);
  // The first record makes the canvas; the stream's own player takes the
  // document into the older mode.
  older_ = std::make_unique<COlderPlayer>(paper_, flow_, stream_, ownStroke_);
  stream_.Stream.RewindRead();
  bool refresh = false;
  uint16_t opcode = 0;
  // Both tests are needed: the packet must play and must also have started the document. Otherwise
  // the state set above is taken back before the failure is reported.
  if (!older_->PlayPacketEvent(refresh, opcode) || !older_->Started()) {
    older_.reset();
    playing_ = false;
    window_.PlayingChanged(false, false, false);
    return fail();
  }
  // Kept after the older player is gone, so IsRecordProtected goes on refusing a save once the
  // playback has ended.
  olderProtected_ = isProtected;
  TPaperState::Of(paper_).FileName = ExtractFileTitle(path);
  window_.LayoutForPlayback();
  window_.RefreshView();
  window_.UpdateTitle();
  driver_.ToolWindow().SetPlaybackMode(true);
  return true;
}

bool TPlaybackControl::OlderReplayActive() const { return older_ && older_->Started(); }

// Not a plain query: when the wait is over it stamps lastStepTime_, so ask once per step and play
// if it answers false. With eventWait 50 and a last step at 1000, 1049 still waits and 1050 plays.
// Zero or less never waits; the older format uses the setting only as on or off.
bool TPlaybackControl::IsWaitingForStep(uint32_t now) {
  if (profile_.eventWait <= 0) return false;
  const uint32_t wait = newFormat_ ? static_cast<uint32_t>(profile_.eventWait) : kOlderStepWait;
  if (ClockSince(now, lastStepTime_) >= wait) {
    lastStepTime_ = now;
    return false;
  }
  return true;
}

void TPlaybackControl::SetPlaybackStartTime(uint32_t time) {
  startTime_ = pausedSince_ = time;
  pausedBefore_ = 0;
}

// Time since the start less all pauses, the running one included, so the value stands still while
// paused. Started at 1000, paused from 3000 to 5000, asked at 6000: 5000 − 2000 = 3000. The 64-bit
// sum cannot wrap, and pauses longer than the whole span give 0.
uint32_t TPlaybackControl::PlayingTime(uint32_t now) const {
  const uint64_t paused = uint64_t{pausedBefore_} + (pausedNow_ ? ClockSince(now, pausedSince_) : 0u);
  const uint32_t since = ClockSince(now, startTime_);
  return paused >= since ? 0u : static_cast<uint32_t>(since - paused);
}

// Works for the new format only; the older one has no pause here.
void TPlaybackControl::SetPlaybackPaused(bool pause) {
  if (!newFormat_ || !playing_ || !player_) return;
  // The time a pause stands is no playing time.
  if (pause != pausedNow_) {
    const uint32_t now = NowMs();
    if (pause)
      pausedSince_ = now;
    else
      pausedBefore_ += ClockSince(now, pausedSince_);
    // The clock is touched only on a real change. A second pause would otherwise move pausedSince_
    // and lose the time already stood, and a second resume would count the same pause twice.
    pausedNow_ = pause;
  }
  player_->SetPaused(pause);
  window_.PlayingChanged(true, true, pause);
  driver_.ToolWindow().SetPlaybackPaused(pause);
}

// Lifts the player's pause for a single PlayStep. pausedNow_ stays set, so the step adds nothing
// to the playing time.
uint8_t TPlaybackControl::StepWhilePaused() {
  if (!IsPlaybackPaused() || inStep_) return kStepIdle;
  player_->SetPaused(false);
  // Without this the step wait could swallow the request and nothing would play.
  skipWait_ = true;
  const uint8_t r = PlayStep();
  skipWait_ = false;
  // The step may have ended the playback and released the player, hence both tests.
  if (player_ && playing_) player_->SetPaused(true);
  return r;
}

bool TPlaybackControl::IsPlaybackPaused() const {
  return playing_ && player_ && player_->IsPlaybackPaused();
}

// Plays one tick, shows its effects, then deals with a stop and the end, in that order, so the
// last changes are on screen before the report opens. Returns the tick's result, or kStepIdle when
// nothing was played.
uint8_t TPlaybackControl::PlayStep() {
  if (inStep_ || !playing_ || !newFormat_ || !player_) return kStepIdle;
  // Held through every return. A timer call arriving while the stop question or the report is open
  // then finds inStep_ set and does nothing, instead of playing a packet inside this one.
  TScopedFlag stepping(inStep_);
  const uint32_t now = NowMs();
  if (!skipWait_ && IsWaitingForStep(now)) return kStepIdle;
  CEventMngr& events = TPaperState::Of(paper_).EventManager();
  // Taken before the tick moves the count; EndPlayback reports this value plus one.
  const int32_t played = events.PlayStepCount();
  // Set anew at each step, so a changed wait takes effect in the middle of a record.
  player_->SetPointByPoint(profile_.eventWait > 0);
  uint8_t r = player_->PlayTick();
  // A pending stop passes even while paused; otherwise it would go unanswered until the playback
  // resumed.
  if (r == kTickPaused && !stopRequested_) return kStepIdle;
  IPlaybackToolWindow& tools = driver_.ToolWindow();
  if (r == kTickPlayed) {
    // The log's length as the panel takes it (a setting never stored gives
    // its default length).
    if (DecodeEventCapacity(profile_.EventCapacity) > 0) {
      const uint16_t code = player_->LastCode();
      tools.AddEvent(static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF));
    }
    const int32_t total = events.StepCount(), after = events.PlayStepCount();
    const TProgress progress = Progress();
    driver_.ShowPlaybackProgress(*this, now, progress.position, progress.total);
    const int32_t slot = SnapshotIndex(after, total);
    if (slot >= 0 && !snapshots_[static_cast<size_t>(slot)]) MakeSnapshot(slot);
  }
  if (r == kTickPlayed || r == kTickEnd) {
    ApplyHints(player_->ChangeHints());
    FollowReplayStroke();
  }
  bool interrupted = false;
  // A tick that already ended or failed needs no question, and EndPlayback drops the request.
  // Otherwise the request is cleared before asking, so answering No lets the playback go on
  // without being asked again.
  if (stopRequested_ && r != kTickError && r != kTickEnd) {
    stopRequested_ = false;
    if (AskConfirm(Text(TextId::PlaybackStopQuestion), kButtonYes | kButtonNo) == kResultYes) {
      // The stroke under way is completed first. Only kTickPlayed counts as an interruption;
      // another result replaces r, so an end or error met here is reported as what it is.
      const uint8_t finished = player_->FinishStroke();
      if (finished == kTickPlayed) {
        interrupted = true;
        r = kTickEnd;
      } else {
        r = finished;
      }
    }
  }
  // EndPlayback releases player_, so nothing after this may use it.
  if (r == kTickEnd) EndPlayback(interrupted ? kReportInterrupted : kReportEnded, now, played);
  // The player has stopped at the failed packet: the playback ends there
  // and recording goes on before it.
  else if (r == kTickError) EndPlayback(kReportError, now, played);
  return r;
}

namespace {

// The window's parts as a replayed step redraws them.
class TReplayRefresh final : public ICommandRefresh {
 public:
  TReplayRefresh(IPlaybackWindow& window, IPlaybackToolWindow& tools) : window_(window), tools_(tools) {}
  void RefreshViewAndPanels(bool canvasResized) override {
    window_.RefreshViewAndPanels(canvasResized, false);
  }
  void RefreshView() override { window_.RefreshView(); }
  void RefreshLayerPanel() override { tools_.RefreshLayerPanel(); }
  void RefreshMaskPanel() override { tools_.RefreshMaskPanel(); }
  void RefreshNavigator() override { window_.RefreshNavigator(); }
  void UpdateTitle() override { window_.UpdateTitle(); }

 private:
  IPlaybackWindow& window_;
  IPlaybackToolWindow& tools_;
};

}  // namespace

// Needs a live player. Only the bits that commands know go to the common refresh; the stroke and
// nib hints also make the player show its replay tools.
void TPlaybackControl::ApplyHints(uint32_t hints) {
  TReplayRefresh refresh(window_, driver_.ToolWindow());
  RefreshAfterChanges(hints & AllCommandChanges(), refresh);
  if (hints & (kHintStroke | kHintNib)) player_->ShowReplayTools();
}

void TPlaybackControl::FollowReplayStroke() {
  TStroke* stroke = player_->ReplayStroke();
  if (!stroke) return;
  IPlaybackToolWindow& tools = driver_.ToolWindow();
  if (player_->ReplayStrokeChanged()) {
    tools.PlaybackStrokeChanged(*stroke);
    // Cleared once handed on, so the same change is not sent to the tool window at each step.
    player_->ClearReplayStrokeChanged(false);
  }
  if (stroke->Color() != driver_.LastPlaybackColor()) {
    tools.SetPlaybackColors(stroke->Color(), stroke->SubColor());
    driver_.SetLastPlaybackColor(stroke->Color());
  }
}

// Every early return leaves the slot empty, and PlayStep then tries again at the next step that
// falls into it.
void TPlaybackControl::MakeSnapshot(int32_t index) {
  const int32_t w = TPaperState::Of(paper_).CanvasWidth(),
                h = TPaperState::Of(paper_).CanvasHeight();
  if (w <= 0 || h <= 0) return;
  int32_t sw = 0, sh = 0;
  SnapshotSize(w, h, sw, sh);
  std::unique_ptr<TMTC> picture(new (std::nothrow) TMTC(sw, sh));
  if (!picture || !picture->IsValid()) return;
  const bool grid = TPaperState::Of(paper_).GridVisible();
  // The grid is part of the composite, so it is composed away for the sample and put back right
  // after.
  if (grid) IDocumentPicture::Of(paper_).CompositeAll(false);
  ResampleSuper4x4(TPaperState::Of(paper_).CanvasImage(), *picture);
  if (grid) IDocumentPicture::Of(paper_).CompositeAll(true);
  snapshots_[static_cast<size_t>(index)] = std::move(picture);
}

// Closes a new-format playback. The order matters: progress and report values are read first,
// ContinueRecording then needs the player, the flags drop before anything modal opens, and the
// player goes only after the document has its own stroke objects again.
void TPlaybackControl::EndPlayback(uint8_t state, uint32_t now, int32_t played) {
  CEventMngr& events = TPaperState::Of(paper_).EventManager();
  IPlaybackToolWindow& tools = driver_.ToolWindow();
  const int32_t total = events.StepCount();
  // The last argument is a start time moved on by the pauses: started at 1000 with 2000 paused, at
  // 6000 it is 6000 − 3000 = 3000. Called directly, so the driver's interval cannot hold back the
  // final position.
  tools.SetPlaybackProgress(static_cast<uint32_t>(std::max(events.PlayStepCount(), 0)),
                            static_cast<uint32_t>(std::max(total, 0)), now - PlayingTime(now));
  window_.RefreshNavigator();
  TEventReportParam param;
  param.State = state;
  param.FileName = TPaperState::Of(paper_).FileName;
  param.Time = PlayingTime(now);
  param.Steps = played + 1;
  // Does more than fill the field: it stops the player and may clear the record.
  param.Appendable = ContinueRecording(false);
  // Points at the control's own pictures, which the next started record resets.
  param.Pictures = &snapshots_;
  window_.SetAntialias(profile_.useZoomAntialias);
  // The flag goes before the report: its modal loop keeps the timer running.
  playing_ = false;
  stopRequested_ = false;
  window_.PlayingChanged(false, false, false);
  driver_.UpdateIdlePlayback();
  if (driver_.renderMode) {
    // In render mode only an error posts a result; an interrupted playback finishes like a
    // complete one. The true passed on marks the new format, where OlderStep passes false.
    if (state == kReportError) {
      if (driver_.postRenderResult) driver_.postRenderResult(eventFilePath_, 10);
    } else if (driver_.finishRenderMode) {
      driver_.finishRenderMode(*this, true);
    }
  } else if (IPlaybackReport* report = driver_.Report()) {
    report->ShowEventReport(param);
  }
  IDocumentSession::Of(paper_).CreateStrokeManager();
  // ContinueRecording may have cleared the record, so readiness is asked again here.
  if (events.IsRecordingReady()) IDocumentBuilder::Of(paper_).MarkRecordingStart();
  IDocumentPicture::Of(paper_).UpdateAllLayerThumbnails();
  if (TStroke* current = IDocumentSession::Of(paper_).CurrentStroke()) {
    // The replay may have left another layer current, so the user's stroke takes over that layer's
    // alpha protection.
    if (const CLayerData* layer = TPaperState::Of(paper_).CurrentLayer())
      current->SetKeepAlpha(layer->ProtectAlpha != 0);
    if (CStrokeMngr* manager = IDocumentSession::Of(paper_).StrokeManager()) {
      manager->SetStroke(current);
      manager->SetRender(IDocumentSession::Of(paper_).CurrentPenRender());
    }
  }
  player_.reset();
  LeavePlaybackMode();
}

void TPlaybackControl::LeavePlaybackMode() {
  IPlaybackToolWindow& tools = driver_.ToolWindow();
  tools.UpdateNavigatorState();
  tools.RefreshLayerPanel();
  tools.RefreshMaskPanel();
  tools.SetPlaybackMode(false);
}

// True when new events may be appended. A protected record is cleared without a word, one that
// cannot resume is cleared after a warning, and having no player counts as not resumed.
bool TPlaybackControl::ContinueRecording(bool keep) {
  CEventMngr& events = TPaperState::Of(paper_).EventManager();
  // The player hands the document back to the tool window's objects first.
  const bool protectedRecord = player_ && player_->Protected();
  const bool resumed = player_ ? player_->PlayStop(keep) : false;
  if (protectedRecord) {
    events.Clear();
    return false;
  }
  if (!resumed) {
    ShowWarning(Text(TextId::CannotAppendEvents));
    events.Clear();
    return false;
  }
  return true;
}

// The unit depends on the format: stream positions for the older one, steps for the new one. Only
// the ratio of the two values means the same in both.
TPlaybackControl::TProgress TPlaybackControl::Progress() const {
  if (!newFormat_)
    return {static_cast<uint32_t>(stream_.Stream.ReadPos()), static_cast<uint32_t>(stream_.Stream.Size())};
  const CEventMngr& events = TPaperState::Of(paper_).EventManager();
  return {static_cast<uint32_t>(std::max(events.PlayStepCount(), 0)),
          static_cast<uint32_t>(std::max(events.StepCount(), 0))};
}

// Plays one packet of the older stream. Progress is shown before the packet, and a stop is carried
// out without a question, unlike in PlayStep.
void TPlaybackControl::OlderStep(uint32_t now) {
  if (!older_ || !playing_) return;
  if (IsWaitingForStep(now)) return;
  IPlaybackToolWindow& tools = driver_.ToolWindow();
  const TProgress progress = Progress();
  driver_.ShowPlaybackProgress(*this, now, progress.position, progress.total);
  bool refresh = false;
  uint16_t opcode = 0;
  // A stream cut inside a record makes no progress: it ends there.
  bool more = !(!stream_.InStroke && stream_.EndsInsideRecord());
  if (more) more = older_->PlayPacketEvent(refresh, opcode);
  if (refresh) window_.RefreshViewAndPanels(false, true);
  // opcode is still 0 when the stream ended before a packet was played, so this branch runs then
  // too.
  if (opcode <= 3) {
    if (ownStroke_.Changed()) {
      tools.PlaybackStrokeChanged(ownStroke_);
      ownStroke_.SetChanged(false);
    }
    if (ownStroke_.Color() != driver_.LastPlaybackColor()) {
      tools.SetPlaybackColors(ownStroke_.Color(), ownStroke_.SubColor());
      driver_.SetLastPlaybackColor(ownStroke_.Color());
    }
  } else if (opcode == 273) {
    tools.RefreshLayerPanel();
  }
  if (!more) {
    // Recording appends from the end opcode's place.
    stream_.StepBackOpcode();
    older_->EndPacketPlayback();
    older_.reset();
    IDocumentPicture::Of(paper_).UpdateAllLayerThumbnails();
    playing_ = false;
    window_.PlayingChanged(false, false, false);
    driver_.UpdateIdlePlayback();
    if (driver_.renderMode) {
      if (driver_.finishRenderMode) driver_.finishRenderMode(*this, false);
    } else {
      ShowInfo(Text(TextId::PlaybackEndedInfo));
    }
    driver_.ToolWindow().SetPlaybackMode(false);
    // older_ is gone by now and the stop branch below would use it.
    return;
  }
  // While the window is busy the request stays set and a later step takes it up.
  if (stopRequested_ && !window_.IsEventBusy()) {
    // What was drawn stays; the stream records on from the stop point.
    stopRequested_ = false;
    // Moves the end of writing to the place reached, so new events replace the part not played.
    // The cut may fall inside a stroke, which is why InStroke is dropped as well.
    stream_.Stream.SetWritePos(stream_.Stream.ReadPos());
    stream_.InStroke = false;
    older_->EndPacketPlayback();
    older_.reset();
    playing_ = false;
    window_.PlayingChanged(false, false, false);
    driver_.UpdateIdlePlayback();
    ShowInfo(Text(TextId::PlaybackInterruptedInfo));
    driver_.ToolWindow().SetPlaybackMode(false);
  }
}

// ---- recording ----------------------------------------------------------------------------

bool TPlaybackControl::CanStopRecording() const {
  return !playing_ && TPaperState::Of(paper_).EventManager().IsRecordingReady();
}

// True means the caller may go on: nothing was being recorded, or the record was cleared. With
// ask, a refusal or an unfinished save returns false and keeps the record; declining to save
// clears it.
bool TPlaybackControl::StopRecording(bool ask) {
  if (!CanStopRecording()) return true;
  if (ask) {
    if (AskConfirm(Text(TextId::StopRecordingQuestion), kButtonOk | kButtonCancel) != kResultOk)
      return false;
    // A record whose save was cancelled or failed cannot be had again once
    // cleared: the recording goes on.
    if (AskConfirm(Text(TextId::SaveEventsQuestion), kButtonYes | kButtonNo) == kResultYes &&
        !SaveEvents(false))
      return false;
  }
  return TPaperState::Of(paper_).EventManager().Clear();
}

bool TPlaybackControl::IsRecordProtected() const {
  return olderProtected_ || (player_ && player_->Protected());
}

bool TPlaybackControl::CanSaveEvents() const {
  return TPaperState::Of(paper_).EventManager().IsRecordingReady() && !IsRecordProtected() &&
         !window_.IsDragging();
}

// A protected save marks the record in memory, writes it and takes the mark off again. False
// covers a refusal, a cancelled dialog and a failed write alike.
bool TPlaybackControl::SaveEvents(bool protect) {
  if (!CanSaveEvents() || window_.IsEventBusy()) return false;
  CEventMngr& events = TPaperState::Of(paper_).EventManager();
  const std::string& name = TPaperState::Of(paper_).FileName;
  std::string initial;
  // Proposes the document's name with the event extension: "art/cat.png" gives "cat.ke4". An
  // unnamed document proposes nothing.
  if (!std::filesystem::path(name).filename().empty())
    initial = std::filesystem::path(name).filename().replace_extension(".ke4").string();
  std::string folder;
  std::error_code ec;
  const std::string own = std::filesystem::path(name).parent_path().string();
  // Bit 1 prefers the document's own folder if it exists; otherwise bit 2 chooses between
  // eventPath and loadPath. The error code form keeps an unreadable folder from throwing.
  if ((profile_.FileIODir & 1) && !own.empty() && std::filesystem::is_directory(own, ec))
    folder = own;
  else
    folder = (profile_.FileIODir & 2) ? profile_.eventPath : profile_.loadPath;
  std::string path;
  if (!ExecuteEventSaveDialog(path, protect, initial, &folder, nullptr)) return false;
  bool marked = false;
  if (protect) {
    bool query = true;
    // As used here, query true asks for the flag and receives it, while query false writes the
    // first argument as the new flag.
    if (!events.ScanProtectFlag(false, query)) {
      ShowWarning(Text(TextId::EventProtectCheckFailed));
      return false;
    }
    if (query) {
      ShowWarning(Text(TextId::EventsAlreadyProtected));
      return false;
    }
    query = false;
    if (!events.ScanProtectFlag(true, query)) {
      ShowWarning(Text(TextId::EventProtectFailed));
      return false;
    }
    marked = true;
  }
  bool saved = false;
  // An exception must not leave from here, or the mark set above would stay on the record in
  // memory.
  try {
    saved = SaveEventFile(path, paper_, true, true, -1, -1);
  } catch (...) {
    saved = false;
  }
  // Only the file is protected: the record in memory records on.
  if (marked) {
    bool query = false;
    if (!events.ScanProtectFlag(false, query)) ShowWarning(Text(TextId::EventUnprotectFailed));
  }
  // Remembered only after a successful write, so a failed save leaves the folder settings alone.
  if (saved) ((profile_.FileIODir & 2) ? profile_.eventPath : profile_.loadPath) = folder;
  return saved;
}

// ---- the driver -----------------------------------------------------------------------------

TPlaybackDriver::TPlaybackDriver() : toolWindow_(&quietToolWindow_) {}
TPlaybackDriver::~TPlaybackDriver() = default;

// Null brings back the quiet window, so toolWindow_ always points somewhere and is used without a
// test. The window is not owned; pass null before it goes.
void TPlaybackDriver::SetToolWindow(IPlaybackToolWindow* toolWindow) {
  toolWindow_ = toolWindow ? toolWindow : &quietToolWindow_;
}

void TPlaybackDriver::TimerStep() {
  TPlaybackControl* control = activeControl ? activeControl() : nullptr;
  if (!control) return;
  TPaper& paper = control->Paper();
  if (TPaperState::Of(paper).LayerCount() <= 0 || TPaperState::Of(paper).MaskCount() <= 0) return;
  // A busy window holds the timer back only when nothing plays; during a playback the steps go on.
  if (!control->IsPlaying() && control->Window().IsEventBusy()) return;
  PlaybackStep(*control);
  RefreshPanels(control);
}

// Relies on the flag that UpdateIdlePlayback last stored, so that must run whenever a playback
// starts or ends.
bool TPlaybackDriver::AppIdle() {
  if (!idlePlayback_) return false;
  TimerStep();
  return true;
}

void TPlaybackDriver::UpdateIdlePlayback() {
  TPlaybackControl* control = activeControl ? activeControl() : nullptr;
  idlePlayback_ = control && (control->IsPlaying() || control->OlderReplayActive());
  if (setIdleStepping) setIdleStepping(idlePlayback_);
}

void TPlaybackDriver::PlaybackStep(TPlaybackControl& control) {
  if (!control.IsPlaying()) return;
  if (control.IsNewFormatPlayback())
    control.PlayStep();
  else
    control.OlderStep(Clock().Milliseconds());
}

// True when the interval was over. Inside a menu loop the bar is not drawn, but the time is
// stamped all the same.
bool TPlaybackDriver::ShowPlaybackProgress(TPlaybackControl& control, uint32_t now,
                                           uint32_t position, uint32_t total) {
  if (ClockSince(now, lastProgressTime_) <= kProgressInterval) return false;
  // The bar's time is the playing time too: counted from a start moved on
  // by the pauses.
  if (!inMenuBarLoop)
    toolWindow_->SetPlaybackProgress(position, total, now - control.PlayingTime(now));
  lastProgressTime_ = now;
  return true;
}

void TPlaybackDriver::RefreshPanels(TPlaybackControl* control) {
  const uint32_t now = Clock().Milliseconds();
  if (ClockSince(now, lastPanelRefresh_) <= kPanelInterval) return;
  // Stamped before the figure test, so a figure in progress puts the refresh off by a whole
  // interval.
  lastPanelRefresh_ = now;
  if (!control || !control->Window().IsFigureIdle()) return;
  const uint32_t sinceStroke = ClockSince(now, lastStrokeTime_);
  // With no older replay, a running playback refreshes at each interval, while normal drawing
  // waits for 500 ms without a stroke. An older replay waits for more than 1000 ms and leaves the
  // mask panel out.
  if (!control->OlderReplayActive()) {
    if (control->IsPlaying() || sinceStroke > kPanelInterval) {
      toolWindow_->UpdateNavigatorState();
      toolWindow_->RefreshLayerPanel();
      toolWindow_->RefreshMaskPanel();
    }
  } else if (sinceStroke > kProgressInterval) {
    toolWindow_->UpdateNavigatorState();
    toolWindow_->RefreshLayerPanel();
  }
}

}  // namespace kp
