/*
 * Ties the batch result to the playback driver and the main window for one run. The constructor
 * hooks two callbacks into the driver; they hand codes and the finished paper to the result
 * object, which calls back through Wait, Report and CloseMainWindow. Report keeps the code for
 * ExitCode and writes it to the descriptor. The destructor takes the hooks out again because they
 * capture this object, so the playback host must outlive it.
 */
#include "app/render_mode.h"

#include <QCoreApplication>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "app/document_open.h"
#include "app/main_form.h"
#include "app/playback_host.h"
#include "platform/shell.h"
#include "platform/startup.h"
#include "raster/prompter.h"
#include "raster/texts.h"

namespace kp {

bool WriteResultLine(int descriptor, int32_t code) {
  if (descriptor <= 0) return false;
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags == -1) return false;
  const int access = flags & O_ACCMODE;
  if (access != O_WRONLY && access != O_RDWR) return false;
  const std::string line = "kP2 query " + std::to_string(code) + "\n";
  size_t done = 0;
  // A write may take only part of the line: of the 13 bytes for code 10, a first write of 5 leaves
  // 8 to send from offset 5. An interrupted write is tried again.
  while (done < line.size()) {
    const ssize_t n = ::write(descriptor, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

TRenderMode::TRenderMode(TMainForm& frame, TPlaybackHost& playback, const TStartupState& state)
    : frame_(frame),
      playback_(playback),
      descriptor_(state.ResultWindow),
      result_({state.ViewerMode, state.OutputFolder, state.ResultWaitSeconds}, *this) {
  // A caller that stopped reading must not end the run before its files
  // and its exit status.
  std::signal(SIGPIPE, SIG_IGN);
  wait_.setSingleShot(true);
  QObject::connect(&wait_, &QTimer::timeout, [this] {
    // The callback is moved to a local before it runs, so it may call Wait itself without
    // replacing the function being executed.
    if (auto then = std::move(afterWait_)) then();
  });
  TPlaybackDriver& driver = playback_.Driver();
  driver.renderMode = true;
  driver.viewerMode = state.ViewerMode;
  driver.postRenderResult = [this](const std::string& path, int32_t code) {
    result_.PostRenderResult(path, code);
  };
  driver.finishRenderMode = [this](TPlaybackControl& control, bool newFormat) {
    result_.FinishRenderMode(control.Paper(), newFormat ? nullptr : &control.Stream(),
                             control.EventFilePath());
  };
}

TRenderMode::~TRenderMode() {
  TPlaybackDriver& driver = playback_.Driver();
  driver.postRenderResult = nullptr;
  driver.finishRenderMode = nullptr;
}

QWidget* TRenderMode::Open(const std::string& path) {
  QWidget* window = nullptr;
  const uint8_t kind = GetFileKind(path);
  const bool playable = kind == fkQde || kind == fkKes || kind == fkKe3 || kind == fkKe4;
  // A missing file is reported by the open itself.
  if (!CheckFileExists(path, false) || playable)
    window = OpenDocument(frame_, path);
  else
    ShowWarning(FormatText(TextId::RenderNotEventFile, {path}));
  // A refused kind and a failed open both arrive here with a null window, so this one line reports
  // either.
  if (!window) result_.PostRenderResult(path, kRenderBadFile);
  return window;
}

void TRenderMode::NoPath() {
  ShowWarning(Text(TextId::RenderNoEventFile));
  result_.PostRenderResult({}, kRenderBadFile);
}

int32_t TRenderMode::ExitCode() const { return reported_ >= 0 ? reported_ : 0; }

void TRenderMode::Wait(int32_t milliseconds, std::function<void()> then) {
  afterWait_ = std::move(then);
  wait_.start(milliseconds);
}

void TRenderMode::Report(int32_t code) {
  // Stored before the write, whose outcome is ignored: the exit status holds even when no
  // descriptor takes the line.
  reported_ = code;
  WriteResultLine(descriptor_, code);
}

void TRenderMode::CloseMainWindow() {
  // Posted, as a close message is: the playback that reported returns
  // first. A frame that stays open does not keep the run alive.
  QMetaObject::invokeMethod(
      &frame_,
      [frame = &frame_] {
        if (!frame->close()) QCoreApplication::quit();
      },
      Qt::QueuedConnection);
}

}  // namespace kp
