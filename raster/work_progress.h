// The progress of one long piece of work as the work sees it, and the
// person's Cancel.
//
// Long work (a filter run, resampling, a file written or read, a scan)
// shows a progress display (IProgress, made by Progress()) and stops when
// the person asks. Its rows may run on the thread pool, but the display
// belongs to the thread that started the work (the interface thread) and
// only that thread may call it. TWorkProgress stands between them: any
// thread may step it and ask whether to stop (a flag); the thread that
// made it hands the steps counted on to the display and asks the display,
// which takes the input that came meanwhile, whenever it asks itself, and
// also while it waits in the pool for the other threads' bands, so a
// Cancel is heard while every thread is busy. Work asks once per row (or
// tile, or block read) and, when the answer is yes, gives up and leaves
// everything as it was.
//
// Without a display (previews, playback, runs without a user) nothing is
// shown and the work never stops.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <thread>

#include "raster/host.h"
#include "raster/thread_pool.h"

namespace kp {

class TWorkProgress final : public IProgress {
 public:
  // Shows display (null: none); the calling thread owns it.
  explicit TWorkProgress(std::unique_ptr<IProgress> display);
  // The display Progress() makes for the maximum, title and detail.
  TWorkProgress(int maximum, std::string_view title, std::string_view detail = {});
  ~TWorkProgress() override;
  TWorkProgress(const TWorkProgress&) = delete;
  TWorkProgress& operator=(const TWorkProgress&) = delete;

  // Any thread: counted; shown at once on the owning thread, else when
  // that thread next asks or steps.
  void StepBy(int delta) override;
  // Any thread: whether the person asked to stop. On the owning thread the
  // steps counted go to the display first and the display is asked.
  bool CancelRequested() override;
  // The owning thread only (ignored elsewhere).
  void SetDetail(std::string_view text) override;
  void SetMaximum(int maximum) override;
  // The owning thread only: steps shown before the work's own passes (the
  // setting up of a filter run), which every later SetMaximum counts on
  // top, so that passes that set their maximum go on from where the bar is.
  void SetLeadIn(int steps) { leadIn_ = steps < 0 ? 0 : steps; }

  // Whether a display is shown (false also after Close).
  bool Shown() const { return display_ != nullptr; }
  // Whether a Cancel was seen; asks nothing.
  bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
  // The display closed: the work is over (what is left is putting things
  // back or showing the result). A Cancel seen stays seen.
  void Close();

 private:
  bool OnOwner() const { return std::this_thread::get_id() == owner_; }
  // On the owning thread: the steps counted to the display; then (Ask)
  // the display's answer.
  void ShowSteps();
  void AskDisplay();

  std::unique_ptr<IProgress> display_;
  std::thread::id owner_;
  std::atomic<int64_t> pending_{0};
  std::atomic<bool> cancelled_{false};
  int leadIn_ = 0;
  std::unique_ptr<ScopedPoolWaitHook> waitHook_;
};

// Whether work that ran in its scope on this thread was cancelled by the
// person, so that the caller of a save or a load says nothing about a
// Cancel and reports only a failure. Watches nest; a Cancel marks every
// watch alive on the thread.
class ScopedCancelWatch {
 public:
  ScopedCancelWatch();
  ~ScopedCancelWatch();
  ScopedCancelWatch(const ScopedCancelWatch&) = delete;
  ScopedCancelWatch& operator=(const ScopedCancelWatch&) = delete;

  bool Cancelled() const { return cancelled_; }

 private:
  friend class TWorkProgress;
  ScopedCancelWatch* outer_;
  bool cancelled_ = false;
};

}  // namespace kp
