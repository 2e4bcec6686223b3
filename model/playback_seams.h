// What the playback control (model/playback_control.h) asks of the tool
// window's playback display and of the playback report. The tool window and
// the report dialog implement these; every operation has a quiet default,
// so a test or a batch run needs none of them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace kp {

class TMTC;
class TStroke;

// The report's states.
inline constexpr uint8_t kReportEnded = 0, kReportInterrupted = 1, kReportError = 2,
                         kReportStopped = 3;

// The pictures taken while a record plays: slot k at (k + 1) × 10 % of its
// packets; empty slots are skipped.
using TPlaybackSnapshots = std::array<std::unique_ptr<TMTC>, 10>;

// What the report shows of a playback that ended.
struct TEventReportParam {
  uint8_t State = kReportEnded;  // kReportEnded .. kReportStopped
  std::string FileName;          // the document's name
  bool Appendable = false;       // recording goes on after the playback
  uint32_t Time = 0;             // playing time, milliseconds
  int32_t Steps = 0;             // packets played
  const TPlaybackSnapshots* Pictures = nullptr;
};

// The report of a playback's end, shown modally.
class IPlaybackReport {
 public:
  virtual ~IPlaybackReport() = default;
  // False when the report cannot be shown.
  virtual bool ShowEventReport(const TEventReportParam& param) = 0;
};

// The tool window while a document plays: its playback mode (the option
// groups locked, the playback group shown), the progress bar, the replayed
// stroke's settings and colours, the event log and the panels.
class IPlaybackToolWindow {
 public:
  virtual ~IPlaybackToolWindow() = default;
  // Enters (true) or leaves playback mode for the active document.
  virtual void SetPlaybackMode(bool playing) {}
  // The event panel's caption and play button follow a pause or resume.
  virtual void SetPlaybackPaused(bool paused) {}
  // The progress bar: position of total packets (or bytes of an older
  // stream), and the clock at the playback's start.
  virtual void SetPlaybackProgress(uint32_t position, uint32_t total, uint32_t startTime) {}
  // The replayed stroke's settings changed: the display reloads from it.
  virtual void PlaybackStrokeChanged(const TStroke& stroke) {}
  // The replayed stroke's first and second colours (0xAARRGGBB).
  virtual void SetPlaybackColors(uint32_t first, uint32_t second) {}
  // One replayed packet for the event log.
  virtual void AddEvent(uint8_t category, uint8_t code) {}
  // The navigator's state, the layer panel and the mask panel of the active
  // document.
  virtual void UpdateNavigatorState() {}
  virtual void RefreshLayerPanel() {}
  virtual void RefreshMaskPanel() {}
};

}  // namespace kp
