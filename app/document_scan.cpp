#include "app/document_scan.h"

#include <QMdiSubWindow>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/document_load.h"
#include "app/document_open.h"
#include "app/draw_window.h"
#include "app/main_form.h"
#include "app/scanner.h"
#include "app/tablet_input.h"
#include "dialogs/scan_dialogs.h"
#include "raster/dib.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/prompter.h"
#include "raster/texts.h"
#include "raster/work_progress.h"

namespace kp {

namespace {

// An import that ends with the warning: the reason's text.
struct ScanFailure {
  std::string detail;
};

[[noreturn]] void FailWith(TextId id) { throw ScanFailure{Text(id)}; }
[[noreturn]] void FailWithStatus(const TScanStatus& status) {
  throw ScanFailure{FormatText(TextId::ScanErrorDevice, {status.reason})};
}

[[noreturn]] void FailWithAssembly(TScanError error) {
  switch (error) {
    case TScanError::TooLarge:
      FailWith(TextId::ScanErrorTooLarge);
    case TScanError::EndedEarly:
      FailWith(TextId::ScanErrorEndedEarly);
    case TScanError::NoMemory:
      FailWith(TextId::ScanErrorMemory);
    default:
      FailWith(TextId::ScanErrorParameters);
  }
}

// The library's session with the device opened in it; the device goes
// first.
struct TScanSession {
  std::unique_ptr<IScanner> scanner;
  std::unique_ptr<IScanDevice> device;
};

// One scan read on a thread of its own, so that a device that waits inside
// a read does not hold the program: the interface thread watches the
// progress window meanwhile and, on Cancel, asks the device to cancel and
// goes back to the person at once. The thread closes the device and ends
// the session itself when its read comes back.
class TScanJob {
 public:
  explicit TScanJob(TScanSession session) : session_(std::move(session)) {}

  void Run() {
    TScanOutcome outcome;
    try {
      outcome = ReadScanFrames(*session_.device, stop_, percent_);
    } catch (const std::bad_alloc&) {
      outcome = TScanOutcome{};
      outcome.error = TScanError::NoMemory;
    }
    {
      // No Cancel reaches the device once it closes.
      const std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    session_.device.reset();
    session_.scanner.reset();
    const std::lock_guard<std::mutex> lock(mutex_);
    outcome_ = std::move(outcome);
    done_ = true;
    ended_.notify_all();
  }
  // Waits a moment for the end; true when the reading has ended.
  bool WaitFor(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> lock(mutex_);
    return ended_.wait_for(lock, time, [this] { return done_; });
  }
  bool Done() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return done_;
  }
  void Cancel() {
    stop_.store(true);
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!closing_) session_.device->Cancel();
  }
  int32_t Percent() const { return percent_.load(); }
  // After the end only.
  TScanOutcome& Outcome() { return outcome_; }

 private:
  TScanSession session_;
  std::atomic<bool> stop_{false};
  std::atomic<int32_t> percent_{0};
  std::mutex mutex_;
  std::condition_variable ended_;
  bool closing_ = false, done_ = false;
  TScanOutcome outcome_;
};

// The scan still reading, or ending after a Cancel, with its thread.
struct TScanThread {
  std::shared_ptr<TScanJob> job;
  std::thread thread;
  ~TScanThread() {
    // The program ends: a read that still waits in its device is left to
    // the end of the process.
    if (!thread.joinable()) return;
    if (job->Done())
      thread.join();
    else
      thread.detach();
  }
};

TScanThread& LastScan() {
  static TScanThread last;
  return last;
}

// Whether the scan before has ended (its thread then joined).
bool PreviousScanEnded() {
  TScanThread& last = LastScan();
  if (!last.thread.joinable()) return true;
  if (!last.job->WaitFor(std::chrono::milliseconds(500))) return false;
  last.thread.join();
  last.job.reset();
  return true;
}

// Reads the picture; null when the user cancelled or nothing came.
std::unique_ptr<TMTC> AcquireImage(TMainForm& frame) {
  // The device of a scan cancelled a moment ago may still be stopping: the
  // library's own words for that.
  if (!PreviousScanEnded()) FailWithStatus({TScanStatus::kFailed, "Device busy"});
  TScanStatus status;
  TScanSession session;
  session.scanner = StartScanner(status);
  if (!session.scanner) FailWithStatus(status);
  std::vector<TScanDeviceInfo> devices;
  status = session.scanner->Devices(devices);
  if (!status.Good()) FailWithStatus(status);
  if (devices.empty()) {
    ShowInfo(Text(TextId::ScanNoDevice));
    return nullptr;
  }
  const int chosen = RunScanDeviceDialog(devices, &frame);
  if (chosen < 0) return nullptr;
  status = session.scanner->Open(devices[static_cast<size_t>(chosen)].name, session.device);
  if (!status.Good() || !session.device) FailWithStatus(status);
  TScanChoices choices;
  session.device->ReadChoices(choices);
  if (!RunScanOptionsDialog(choices, &frame)) return nullptr;
  status = session.device->ApplyChoices(choices);
  if (!status.Good()) FailWithStatus(status);

  TWorkProgress progress(100, Text(TextId::ScanProgressTitle), devices[static_cast<size_t>(chosen)].model);
  auto job = std::make_shared<TScanJob>(std::move(session));
  TScanThread& last = LastScan();
  last.job = job;
  last.thread = std::thread([job] { job->Run(); });
  int32_t shown = 0;
  for (;;) {
    const bool ended = job->WaitFor(std::chrono::milliseconds(10));
    const int32_t percent = job->Percent();
    if (percent > shown) {
      progress.StepBy(percent - shown);
      shown = percent;
    }
    // A Cancel that came with the last lines cancels too: the window went
    // at the click.
    if (progress.CancelRequested()) {
      job->Cancel();
      return nullptr;
    }
    if (ended) break;
  }
  last.thread.join();
  last.job.reset();
  TScanOutcome& outcome = job->Outcome();
  if (outcome.cancelled) return nullptr;
  if (outcome.failure.code == TScanStatus::kFailed) FailWithStatus(outcome.failure);
  if (outcome.error != TScanError::None) FailWithAssembly(outcome.error);
  if (!outcome.image) FailWith(TextId::ScanErrorMemory);
  return std::move(outcome.image);
}

// The scan keeps the tablet closed while it lives.
class TabletClosedForScan {
 public:
  explicit TabletClosedForScan(TMainForm& frame) : tablet_(TTabletInput::Of(frame)) {
    if (tablet_) tablet_->SetScanSuspended(true);
  }
  ~TabletClosedForScan() {
    if (tablet_) tablet_->SetScanSuspended(false);
  }
  TabletClosedForScan(const TabletClosedForScan&) = delete;
  TabletClosedForScan& operator=(const TabletClosedForScan&) = delete;

 private:
  TTabletInput* tablet_;
};

}  // namespace

bool AcquireFromScanner(TMainForm& frame) {
  const auto acquire = [&] {
    const std::unique_ptr<TMTC> image = AcquireImage(frame);
    if (!image) return false;
    TDrawWindow* window = NewDocumentWindow(frame);
    if (!window) return false;
    if (!OpenImageAsDocument(*window, nullptr, *image, false, false, 0)) {
      window->SetModified(false);
      if (QMdiSubWindow* sub = window->SubWindow())
        delete sub;
      else
        delete window;
      FailWith(TextId::ScanErrorDocument);
    }
    return true;
  };
  try {
    bool acquired = false;
    if (TryAllocate([&] { acquired = acquire(); })) return acquired;
    ShowWarning(FormatText(TextId::ScanFailedWarning, {Text(TextId::ScanErrorMemory)}));
  } catch (const ScanFailure& failure) {
    ShowWarning(FormatText(TextId::ScanFailedWarning, {failure.detail}));
  }
  return false;
}

bool ImportFromScanner(TMainForm& frame) {
  const TabletClosedForScan closed(frame);
  return AcquireFromScanner(frame);
}

}  // namespace kp
