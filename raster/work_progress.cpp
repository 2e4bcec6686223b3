/*
 * Lets work on several threads report steps and hear a Cancel while the display is touched by its
 * owning thread alone. Steps gather in an atomic counter, which the owner empties into the display
 * when it steps, asks, or waits in the pool. A yes from the display sets a flag that stays set and
 * marks the chain of watches kept per thread.
 */
#include "raster/work_progress.h"

#include <algorithm>
#include <limits>

namespace kp {
namespace {

thread_local ScopedCancelWatch* t_innermostWatch = nullptr;

}  // namespace

TWorkProgress::TWorkProgress(std::unique_ptr<IProgress> display)
    : display_(std::move(display)), owner_(std::this_thread::get_id()) {
  if (display_) waitHook_ = std::make_unique<ScopedPoolWaitHook>([this] { AskDisplay(); });
}

TWorkProgress::TWorkProgress(int maximum, std::string_view title, std::string_view detail)
    : TWorkProgress(Progress().Create(maximum, title, detail)) {}

TWorkProgress::~TWorkProgress() {
  Close();
  waitHook_.reset();
}

void TWorkProgress::Close() {
  // The wait hook stays to the end (hooks go in the order they came); it
  // asks nothing once the display is gone.
  if (OnOwner()) display_.reset();
}

void TWorkProgress::StepBy(int delta) {
  pending_.fetch_add(delta, std::memory_order_relaxed);
  // Work on the owning thread alone shows its steps at once.
  if (display_ && OnOwner()) ShowSteps();
}

bool TWorkProgress::CancelRequested() {
  if (!Cancelled() && display_ && OnOwner()) AskDisplay();
  return Cancelled();
}

void TWorkProgress::ShowSteps() {
  // The exchange takes the whole count in one go, so steps added by other threads meanwhile stay
  // for the next call.
  int64_t steps = pending_.exchange(0, std::memory_order_relaxed);
  while (steps != 0) {
    // The display takes an int: 3000000000 steps go as 2147483647, then 852516353.
    const int64_t part = std::clamp<int64_t>(steps, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    display_->StepBy(static_cast<int>(part));
    steps -= part;
  }
}

void TWorkProgress::AskDisplay() {
  if (!display_) return;
  ShowSteps();
  // After one yes the display is not asked again.
  if (Cancelled() || !display_->CancelRequested()) return;
  cancelled_.store(true, std::memory_order_relaxed);
  for (ScopedCancelWatch* watch = t_innermostWatch; watch; watch = watch->outer_) watch->cancelled_ = true;
}

void TWorkProgress::SetDetail(std::string_view text) {
  if (display_ && OnOwner()) display_->SetDetail(text);
}

void TWorkProgress::SetMaximum(int maximum) {
  if (!display_ || !OnOwner()) return;
  // Summed in 64 bits so that a large maximum plus the lead-in is capped, not overflowed.
  const int64_t total = int64_t{maximum} + leadIn_;
  display_->SetMaximum(static_cast<int>(std::min<int64_t>(total, std::numeric_limits<int>::max())));
}

ScopedCancelWatch::ScopedCancelWatch() : outer_(t_innermostWatch) { t_innermostWatch = this; }

ScopedCancelWatch::~ScopedCancelWatch() { t_innermostWatch = outer_; }

}  // namespace kp
