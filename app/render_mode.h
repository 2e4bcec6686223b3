// Render and viewer mode in the running program: the batch result
// (model/render_result.h) on Qt. The viewer's wait is a single-shot
// timer while the windows keep painting; the result goes to the caller as
// the exit status of the process and, with -W<fd>, as the line
// "kP2 query <code>" on that inherited descriptor; the main window closes
// without asking. The one event file of the command line opens through
// here: whatever cannot play ends the run with 10.
#pragma once

#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>

#include "model/render_result.h"

class QWidget;

namespace kp {

class TMainForm;
class TPlaybackHost;
struct TStartupState;

// Writes "kP2 query <code>\n" to the descriptor when it is open for
// writing (descriptor 0 and below never); false when nothing was written.
bool WriteResultLine(int descriptor, int32_t code);

class TRenderMode final : public IRenderResultHost {
 public:
  // Takes the playback's batch ends and refusals for the result.
  TRenderMode(TMainForm& frame, TPlaybackHost& playback, const TStartupState& state);
  ~TRenderMode() override;
  TRenderMode(const TRenderMode&) = delete;
  TRenderMode& operator=(const TRenderMode&) = delete;

  // The command line's event file: only the event kinds play; a missing
  // file, a picture or any other kind, and a file that does not start,
  // report 10 (an opener's own 11 stays).
  QWidget* Open(const std::string& path);
  // A run without a path: 10, no marker.
  void NoPath();

  // The status the process ends with: the code reported, else 0 (the run
  // was closed before its result).
  int32_t ExitCode() const;
  CRenderResult& Result() { return result_; }

  void Wait(int32_t milliseconds, std::function<void()> then) override;
  void Report(int32_t code) override;
  void CloseMainWindow() override;

 private:
  TMainForm& frame_;
  TPlaybackHost& playback_;
  int32_t descriptor_;
  CRenderResult result_;
  QTimer wait_;
  std::function<void()> afterWait_;
  int32_t reported_ = -1;
};

}  // namespace kp
