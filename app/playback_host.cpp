/*
 * Lets document windows replay event files, with one driver shared by all of them and one control
 * for each window. The openers call the functions placed in EventFilePlayers, which get the
 * window's control, start the file and, on success, run PlaybackStarted. From then on the timers
 * step the driver, which asks ActiveControl for the window in front. Display calls go out through
 * two adapters, one to the document window and one to the tool window.
 */
#include "app/playback_host.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/document_open.h"
#include "app/draw_window.h"
#include "app/main_form.h"
#include "document/document_picture.h"
#include "document/paper_state.h"
#include "paint/stroke.h"
#include "raster/app_profile.h"
#include "raster/host.h"
#include "widgets/document_links.h"

namespace kp {

namespace {

TPlaybackHost* currentHost = nullptr;

// The tool window's playback display: the installed document tool window
// when it shows one, else only its panels.
class TToolWindowPlaybackLink final : public IPlaybackToolWindow {
 public:
  // The tool window is looked up at each call and no pointer is kept, so installing another one
  // needs no notice here. The cast gives null for a tool window without a playback display, so
  // callers test the result.
  static IPlaybackToolWindow* Display() {
    return dynamic_cast<IPlaybackToolWindow*>(&DocumentToolWindow());
  }
  void SetPlaybackMode(bool playing) override {
    if (auto* d = Display()) d->SetPlaybackMode(playing);
  }
  void SetPlaybackPaused(bool paused) override {
    if (auto* d = Display()) d->SetPlaybackPaused(paused);
  }
  void SetPlaybackProgress(uint32_t position, uint32_t total, uint32_t startTime) override {
    if (auto* d = Display()) d->SetPlaybackProgress(position, total, startTime);
  }
  void PlaybackStrokeChanged(const TStroke& stroke) override {
    if (auto* d = Display()) d->PlaybackStrokeChanged(stroke);
  }
  void SetPlaybackColors(uint32_t first, uint32_t second) override {
    if (auto* d = Display()) d->SetPlaybackColors(first, second);
  }
  void AddEvent(uint8_t category, uint8_t code) override {
    if (auto* d = Display()) d->AddEvent(category, code);
  }
  // These three calls need no playback display, so they go to the tool window even when Display()
  // is null.
  void UpdateNavigatorState() override { DocumentToolWindow().UpdateNavigatorState(); }
  void RefreshLayerPanel() override { DocumentToolWindow().RefreshLayerPanel(); }
  void RefreshMaskPanel() override { DocumentToolWindow().RefreshMaskPanel(); }
};

// Holds no state and has static storage, so the pointer given to a driver outlives any host.
TToolWindowPlaybackLink toolWindowLink;

}  // namespace

TPlaybackHost* CurrentPlaybackHost() { return currentHost; }

// ---- a document window ------------------------------------------------------------------

TDrawWindowPlayback::TDrawWindowPlayback(TPlaybackDriver& driver, TDrawWindow& window)
    : window_(window),
      control_(driver, window.Paper(), *window.FlowImage(), *window.OwnStroke(),
               window.EventStream(), window.Profile(), *this) {}

void TDrawWindowPlayback::PlayingChanged(bool playing, bool newFormat, bool paused) {
  window_.State().SetPlaying(playing, newFormat, paused);
}

void TDrawWindowPlayback::UseIdleHandlers() { window_.BindIdleHandlers(); }

void TDrawWindowPlayback::LayoutForPlayback() {
  const int32_t adjust = window_.Profile().AutoSizeAdjust;
  QMdiSubWindow* sub = window_.SubWindow();
  // A maximized sub-window keeps its size and the zoom is fitted instead; in the other cases the
  // window is sized to the canvas.
  if (sub && sub->isMaximized() && window_.Viewport().AutoFitApplies()) {
    if (!window_.Viewport().FitZoomToWindow(false, AutoFitEnlarges(adjust))) window_.Viewport().CentreScroll();
    return;
  }
  window_.SizeToCanvas(true);
  window_.Viewport().CentreScroll();
}

void TDrawWindowPlayback::RefreshView() { window_.Viewport().RefreshView(true); }

void TDrawWindowPlayback::RefreshViewAndPanels(bool canvasResized, bool layerListChanged) {
  window_.RefreshViewAndPanels(canvasResized, false, layerListChanged ? 1 : 0);
}

// The navigator's picture is made again from the canvas: a replayed step
// draws without renewing it.
void TDrawWindowPlayback::RefreshNavigator() { window_.RenewNavigator(); }
void TDrawWindowPlayback::UpdateTitle() { window_.UpdateTitle(false); }
void TDrawWindowPlayback::SetAntialias(bool on) { window_.Viewport().SetAntialias(on); }
bool TDrawWindowPlayback::IsFigureIdle() const { return window_.IsFigureIdle(); }
bool TDrawWindowPlayback::IsDragging() const { return window_.State().IsDragging(); }
bool TDrawWindowPlayback::IsEventBusy() const { return window_.IsEventBusy(); }

// ---- the host ------------------------------------------------------------------------------

TPlaybackHost::TPlaybackHost(TMainForm& frame) : QObject(&frame), frame_(frame), report_(&frame) {
  driver_.SetToolWindow(&toolWindowLink);
  // A playback's end is reported in the frame's dialog (render mode ends
  // without one).
  driver_.SetReport(&report_);
  driver_.renderMode = frame.RenderMode();
  driver_.activeControl = [this] { return ActiveControl(); };
  driver_.setIdleStepping = [this](bool on) {
    // Calling start() on a running QTimer would restart it, so repeated requests leave an active
    // timer alone.
    if (on && !idle_.isActive()) idle_.start();
    if (!on) idle_.stop();
  };
  // The progress bar waits while a menu of the menu bar is open.
  driver_.inMenuBarLoop = frame.InMenuBarLoop();
  // The assignment above takes the state as it is now; the signal carries the later changes.
  connect(&frame, &TMainForm::MenuBarLoopChanged, this,
          [this](bool inLoop) { driver_.inMenuBarLoop = inLoop; });
  timer_.setInterval(50);
  idle_.setInterval(0);
  connect(&timer_, &QTimer::timeout, this, [this] { driver_.TimerStep(); });
  connect(&idle_, &QTimer::timeout, this, [this] {
    // A false result ends the zero-interval timer, which would otherwise keep firing;
    // setIdleStepping(true) starts it again.
    if (!driver_.AppIdle()) idle_.stop();
  });
  timer_.start();
  // The active document changes: the idle stepping follows it.
  connect(&frame.Area(), &QMdiArea::subWindowActivated, this,
          [this](QMdiSubWindow*) { driver_.UpdateIdlePlayback(); });

  TEventFilePlayers& players = EventFilePlayers();
  // These entries capture this, so the destructor has to clear them.
  players.playEventFile = [this](TDrawWindow& window, const std::string& path) {
    if (!ControlOf(window).PlayEventFile(path)) return false;
    PlaybackStarted(window);
    return true;
  };
  players.playOlderFile = [this](TDrawWindow& window, const std::string& path, int32_t) {
    TPlaybackControl& control = ControlOf(window);
    // A file counts as opened only if the control is also playing afterwards; otherwise
    // PlaybackStarted is skipped and the opener gets false.
    if (!control.PlayOldFormatFile(path) || !control.IsPlaying()) return false;
    PlaybackStarted(window);
    return true;
  };
  players.pausePlayback = [this](TDrawWindow& window) { ControlOf(window).SetPlaybackPaused(true); };
  currentHost = this;
}

TPlaybackHost::~TPlaybackHost() {
  timer_.stop();
  idle_.stop();
  EventFilePlayers() = {};
  // With hosts A and then B made, ending A leaves the pointer at B.
  if (currentHost == this) currentHost = nullptr;
}

TPlaybackControl& TPlaybackHost::ControlOf(TDrawWindow& window) {
  if (!window.playback) {
    // The window owns this object, while its state gets only a plain pointer to the control. Later
    // calls find playback set and return the same control.
    window.playback = std::make_unique<TDrawWindowPlayback>(driver_, window);
    window.State().SetPlaybackControl(&window.playback->Control());
  }
  return window.playback->Control();
}

TPlaybackControl* TPlaybackHost::ActiveControl() {
  // The cast gives null both without an active document and for one that is not a TDrawWindow.
  auto* window = dynamic_cast<TDrawWindow*>(frame_.ActiveDocument());
  return window ? &ControlOf(*window) : nullptr;
}

void TPlaybackHost::PlaybackStarted(TDrawWindow& window) {
  DocumentToolWindow().UpdateNavigatorState();
  // Without a current stroke the driver keeps the colour it had.
  if (TStroke* stroke = window.CurrentStroke()) driver_.SetLastPlaybackColor(stroke->Color());
  // One clock reading serves both the control and the progress bar, so their start times agree.
  const uint32_t now = Clock().Milliseconds();
  TPlaybackControl& control = ControlOf(window);
  control.SetPlaybackStartTime(now);
  // The bar starts from where the record stands, of its whole length.
  const TPlaybackControl::TProgress progress = control.Progress();
  driver_.ToolWindow().SetPlaybackProgress(progress.position, progress.total, now);
  // Starting a file in the window that is already active changes no activation, so the idle
  // stepping is updated here, once the control is playing.
  driver_.UpdateIdlePlayback();
}

}  // namespace kp
