// The playback of the frame's document windows on Qt: the driver
// (model/playback_control.h) on a 50 ms timer and an idle timer (a
// zero-interval timer that runs only while the active document plays, so
// that it fires whenever the event queue is empty and input stays live),
// each document window's control made at its first use, and the event-file
// openers' entries (app/document_open.h).
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>

#include "dialogs/event_report_dialog.h"
#include "model/playback_control.h"

namespace kp {

class TDrawWindow;
class TMainForm;

// A document window as its playback sees it, with the window's control.
class TDrawWindowPlayback final : public IPlaybackWindow {
 public:
  TDrawWindowPlayback(TPlaybackDriver& driver, TDrawWindow& window);
  TPlaybackControl& Control() { return control_; }

  void PlayingChanged(bool playing, bool newFormat, bool paused) override;
  void UseIdleHandlers() override;
  void LayoutForPlayback() override;
  void RefreshView() override;
  void RefreshViewAndPanels(bool canvasResized, bool layerListChanged) override;
  void RefreshNavigator() override;
  void UpdateTitle() override;
  void SetAntialias(bool on) override;
  bool IsFigureIdle() const override;
  bool IsDragging() const override;
  bool IsEventBusy() const override;

 private:
  TDrawWindow& window_;
  TPlaybackControl control_;
};

class TPlaybackHost final : public QObject {
 public:
  // Takes the frame's playback; the event files open through it while it
  // lives.
  explicit TPlaybackHost(TMainForm& frame);
  ~TPlaybackHost() override;

  TPlaybackDriver& Driver() { return driver_; }
  // The window's control (made at first use).
  TPlaybackControl& ControlOf(TDrawWindow& window);
  // The frame's active document window's control, or null.
  TPlaybackControl* ActiveControl();
  bool IdleTimerActive() const { return idle_.isActive(); }

  // After a window started playing an event file: the tool window's
  // navigator, the colour last shown, the start time, the idle stepping.
  void PlaybackStarted(TDrawWindow& window);

 private:
  TMainForm& frame_;
  TPlaybackReportDialog report_;
  TPlaybackDriver driver_;
  QTimer timer_, idle_;
};

// The host of the running frame (null without one).
TPlaybackHost* CurrentPlaybackHost();

}  // namespace kp
