// Playing a document's event record in its window, and the recording that
// follows: the window's side of playback (start, one step with its wait,
// pause, the stop question, the end with its report) and of recording
// (stop, save, protected or not), and the driver the main window runs from
// its 50 ms timer and its idle handler.
//
// Nothing here knows Qt: the document window answers IPlaybackWindow, the
// tool window IPlaybackToolWindow and the report dialog IPlaybackReport
// (model/playback_seams.h); the clock, the questions and the save dialog
// are the host's (raster/host.h). The application owns one driver and one
// control per document window.
//
// Every time is a value of the 32-bit millisecond clock, which wraps after
// 49.7 days: intervals are taken as uint32(now − then), never by comparing
// two clock values.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/playback_seams.h"

namespace kp {

class CAppProfile;
class CEventPlayer;
class COlderPlayer;
class TEventPacket;
class TFlowImage;
class TPaper;
class TStroke;
class TPlaybackDriver;

// TPlaybackControl::PlayStep results.
inline constexpr uint8_t kStepPlayed = 0, kStepIdle = 1, kStepEnded = 2, kStepError = 3;

// Milliseconds from then to now on the wrapping clock.
inline uint32_t ClockSince(uint32_t now, uint32_t then) { return now - then; }

// The document window as its playback sees it; quiet defaults.
class IPlaybackWindow {
 public:
  virtual ~IPlaybackWindow() = default;
  // The window's playing, new-format and paused state changed.
  virtual void PlayingChanged(bool playing, bool newFormat, bool paused) {}
  // A refused start: every input handler of the window ignores input.
  virtual void UseIdleHandlers() {}
  // A window that starts playing: fitted or sized to its canvas, centred.
  virtual void LayoutForPlayback() {}
  virtual void RefreshView() {}
  virtual void RefreshViewAndPanels(bool canvasResized, bool layerListChanged) {}
  virtual void RefreshNavigator() {}
  virtual void UpdateTitle() {}
  virtual void SetAntialias(bool on) {}
  // A figure is being dragged (the panels wait).
  virtual bool IsFigureIdle() const { return true; }
  virtual bool IsDragging() const { return false; }
  virtual bool IsEventBusy() const { return false; }
};

// One document window's playback and recording.
class TPlaybackControl {
 public:
  TPlaybackControl(TPlaybackDriver& driver, TPaper& paper, TFlowImage& flow, TStroke& ownStroke,
                   TEventPacket& stream, CAppProfile& profile, IPlaybackWindow& window);
  ~TPlaybackControl();
  TPlaybackControl(const TPlaybackControl&) = delete;
  TPlaybackControl& operator=(const TPlaybackControl&) = delete;

  // ---- starting ----
  // A current-format record (.kes, .ke3, .ke4); false when refused (warned,
  // or reported in render mode): the caller frees the window.
  bool PlayEventFile(const std::string& path);
  // The record already in the document's recorder, under the name.
  bool PlayLoadedRecord(const std::string& name);
  // An older stream (.qde).
  bool PlayOldFormatFile(const std::string& path);

  // ---- stepping ----
  // One step of a current-format record (kStep...).
  uint8_t PlayStep();
  // The wait level's pause since the last step still runs; otherwise the
  // step may go and the last step time becomes now.
  bool IsWaitingForStep(uint32_t now);
  void SetPlaybackPaused(bool pause);
  // While paused: exactly one step, whatever the wait level; the pause
  // stays. kStepIdle when not paused.
  uint8_t StepWhilePaused();
  bool IsPlaybackPaused() const;
  // The stop command: the next step asks.
  void RequestStop() { stopRequested_ = true; }
  bool StopRequested() const { return stopRequested_; }

  // ---- recording ----
  bool CanStopRecording() const;
  // Ends the recording; with ask, after the two questions (and a save when
  // wanted). False keeps the recording.
  bool StopRecording(bool ask);
  bool CanSaveEvents() const;
  // The event save dialog (protect: the initial state of its box), then
  // the save; the record in memory stays unprotected.
  bool SaveEvents(bool protect);
  bool IsRecordProtected() const;
  // After a playback: recording goes on after the played steps (keep: a
  // marker read at the end stays). A protected record is cleared: false.
  bool ContinueRecording(bool keep);

  // ---- state ----
  bool IsPlaying() const { return playing_; }
  bool IsNewFormatPlayback() const { return newFormat_; }
  // The document replays an older stream (its older-stream state 1).
  bool OlderReplayActive() const;
  const std::string& EventFilePath() const { return eventFilePath_; }
  uint32_t PlaybackStartTime() const { return startTime_; }
  // The playing time counts from here (a pause already on counts from
  // here too).
  void SetPlaybackStartTime(uint32_t time);
  // The time the record has played by now: since its start, without the
  // time it stood paused.
  uint32_t PlayingTime(uint32_t now) const;
  // How far the record has played, of how much: its steps (an older
  // stream: its bytes).
  struct TProgress {
    uint32_t position = 0, total = 0;
  };
  TProgress Progress() const;
  const TPlaybackSnapshots& Snapshots() const { return snapshots_; }
  CEventPlayer* Player() const { return player_.get(); }
  TPaper& Paper() const { return paper_; }
  // The window's older stream (what an older playback plays and records).
  TEventPacket& Stream() const { return stream_; }
  IPlaybackWindow& Window() const { return window_; }

  // ---- the older stream's step, run by the driver ----
  void OlderStep(uint32_t now);

 private:
  // The start of a current-format record once the player answered.
  bool StartedRecord(uint8_t code, const std::string& path);
  // The end of a current-format playback with the report's state.
  void EndPlayback(uint8_t state, uint32_t now, int32_t played);
  void MakeSnapshot(int32_t index);
  void ApplyHints(uint32_t hints);
  void FollowReplayStroke();
  void LeavePlaybackMode();

  TPlaybackDriver& driver_;
  TPaper& paper_;
  TFlowImage& flow_;
  TStroke& ownStroke_;
  TEventPacket& stream_;
  CAppProfile& profile_;
  IPlaybackWindow& window_;

  std::unique_ptr<CEventPlayer> player_;
  std::unique_ptr<COlderPlayer> older_;
  std::string eventFilePath_;
  bool newFormat_ = false, playing_ = false, stopRequested_ = false, inStep_ = false;
  bool olderProtected_ = false, skipWait_ = false;
  uint32_t lastStepTime_ = 0, startTime_ = 0;
  // The pause in course (since pausedSince_) and the pauses before it.
  bool pausedNow_ = false;
  uint32_t pausedSince_ = 0, pausedBefore_ = 0;
  TPlaybackSnapshots snapshots_;
};

// The main window's clock work: steps the active document's playback,
// keeps the tool window's panels in step and shows the progress.
class TPlaybackDriver {
 public:
  TPlaybackDriver();
  ~TPlaybackDriver();

  // ---- what the application plugs in ----
  // The active document window's control (null: none).
  std::function<TPlaybackControl*()> activeControl;
  // Turns the idle stepping (a zero-interval timer) on or off.
  std::function<void(bool)> setIdleStepping;
  // Render mode: the batch result of a start (10, 11) and the end of a
  // playback (newFormat), for the batch caller.
  bool renderMode = false;
  // Viewer mode (with renderMode): a protected current-format record plays.
  bool viewerMode = false;
  std::function<void(const std::string& path, int32_t code)> postRenderResult;
  std::function<void(TPlaybackControl&, bool newFormat)> finishRenderMode;
  // The frame's menu loop runs: the progress waits.
  bool inMenuBarLoop = false;

  void SetToolWindow(IPlaybackToolWindow* toolWindow);
  IPlaybackToolWindow& ToolWindow() const { return *toolWindow_; }
  void SetReport(IPlaybackReport* report) { report_ = report; }
  IPlaybackReport* Report() const { return report_; }

  // ---- the clock's handlers ----
  // The 50 ms timer's playback work.
  void TimerStep();
  // The idle handler: steps while IdlePlayback; true asks to be called
  // again at once.
  bool AppIdle();
  // IdlePlayback := the active document plays (or replays an older
  // stream); the idle stepping follows.
  void UpdateIdlePlayback();
  bool IdlePlayback() const { return idlePlayback_; }

  void PlaybackStep(TPlaybackControl& control);
  void RefreshPanels(TPlaybackControl* control);
  // At most once a second: the progress bar; true when it acted.
  bool ShowPlaybackProgress(TPlaybackControl& control, uint32_t now, uint32_t position,
                            uint32_t total);

  // Stroke input keeps its time here (the panels wait after it).
  void NoteStrokeInput(uint32_t now) { lastStrokeTime_ = now; }
  uint32_t LastPlaybackColor() const { return lastPlaybackColor_; }
  void SetLastPlaybackColor(uint32_t colour) { lastPlaybackColor_ = colour; }

 private:
  IPlaybackToolWindow quietToolWindow_;
  IPlaybackToolWindow* toolWindow_;
  IPlaybackReport* report_ = nullptr;
  bool idlePlayback_ = false;
  uint32_t lastPanelRefresh_ = 0, lastProgressTime_ = 0, lastStrokeTime_ = 0;
  uint32_t lastPlaybackColor_ = 0;
};

// The slot of the snapshot a step reaches (−1: none): min((played + 1) ×
// 100 div (total × 10) − 1, 9).
int32_t SnapshotIndex(int32_t played, int32_t total);
// The snapshot's size: 96 on the longer side, the canvas's aspect kept.
void SnapshotSize(int32_t width, int32_t height, int32_t& outWidth, int32_t& outHeight);

}  // namespace kp
