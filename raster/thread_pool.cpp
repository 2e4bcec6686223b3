#include "raster/thread_pool.h"

#include <algorithm>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

namespace kp {

namespace {

std::atomic<int32_t> g_forcedThreads{0};
// Set while a thread runs a band: a parallel call from there runs inline.
thread_local bool t_inBand = false;
thread_local ScopedPoolWaitHook* t_waitHook = nullptr;

// Bands per thread: more bands than threads, so that a thread slowed by
// other work on the machine leaves its share to the others.
constexpr int64_t kBandsPerThread = 4;

class TPool {
 public:
  static TPool& Get() {
    static TPool pool;
    return pool;
  }

  ~TPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    workers_.clear();  // joins
  }

  // Runs the bands on up to `threads` threads, the caller among them; false
  // (nothing run) when another thread has the pool. Shrinking bands (see
  // ParallelShrinkingBands) take at least bandRows rows each, the part
  // 1 / shrinkDivisor of the rows left; bandCount then only bounds the
  // threads.
  bool TryRun(int32_t threads, int32_t first, int32_t last, int32_t bandRows, int32_t bandCount,
              const std::function<void(int32_t, int32_t)>& fn, int32_t shrinkDivisor = 0) {
    std::unique_lock run(runMutex_, std::try_to_lock);
    if (!run.owns_lock()) return false;
    const int32_t helpers = std::min(threads, bandCount) - 1;
    while (static_cast<int32_t>(workers_.size()) < helpers)
      workers_.emplace_back([this](std::stop_token) { WorkerLoop(); });
    {
      std::lock_guard lock(mutex_);
      fn_ = &fn;
      first_ = first;
      last_ = last;
      bandRows_ = bandRows;
      bandCount_ = bandCount;
      shrinkDivisor_ = shrinkDivisor;
      nextBand_.store(0, std::memory_order_relaxed);
      nextRow_.store(first, std::memory_order_relaxed);
      failed_.store(false, std::memory_order_relaxed);
      error_ = nullptr;
      helpersWanted_ = helpers;
      helpersJoined_ = 0;
      ++generation_;
    }
    wake_.notify_all();
    RunBands();
    std::exception_ptr error;
    {
      std::unique_lock lock(mutex_);
      helpersWanted_ = helpersJoined_;  // no late joiners: the job ends here
      const auto ended = [this] { return helpersActive_ == 0; };
      if (const ScopedPoolWaitHook* hook = ScopedPoolWaitHook::Current()) {
        while (!done_.wait_for(lock, std::chrono::milliseconds(ScopedPoolWaitHook::kWaitHookMilliseconds), ended)) {
          lock.unlock();
          // What the hook starts in parallel runs inline: the pool is ours.
          t_inBand = true;
          hook->Call();
          t_inBand = false;
          lock.lock();
        }
      }
      done_.wait(lock, ended);
      fn_ = nullptr;
      error = error_;
      error_ = nullptr;
    }
    if (error) std::rethrow_exception(error);
    return true;
  }

 private:
  TPool() = default;

  void RunBands() {
    t_inBand = true;
    if (shrinkDivisor_ > 0)
      RunShrinkingBands();
    else
      RunEvenBands();
    t_inBand = false;
  }

  // Claims the next of bandCount bands of bandRows rows until none is left.
  void RunEvenBands() {
    for (;;) {
      const int32_t band = nextBand_.fetch_add(1, std::memory_order_relaxed);
      if (band >= bandCount_ || failed_.load(std::memory_order_relaxed)) break;
      const int32_t a = first_ + band * bandRows_;
      RunBand(a, static_cast<int32_t>(std::min<int64_t>(int64_t{a} + bandRows_, last_)));
    }
  }

  // One band; its exception is kept for the caller and stops the others.
  void RunBand(int32_t a, int32_t b) {
    try {
      (*fn_)(a, b);
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!error_) error_ = std::current_exception();
      failed_.store(true, std::memory_order_relaxed);
    }
  }

  // Claims [a, b) from the rows left until none are.
  void RunShrinkingBands() {
    int32_t a = nextRow_.load(std::memory_order_relaxed);
    while (a < last_ && !failed_.load(std::memory_order_relaxed)) {
      const int64_t left = int64_t{last_} - a;
      const int64_t rows = std::max<int64_t>(bandRows_, (left + shrinkDivisor_ - 1) / shrinkDivisor_);
      const int32_t b = static_cast<int32_t>(std::min<int64_t>(int64_t{a} + rows, last_));
      if (!nextRow_.compare_exchange_weak(a, b, std::memory_order_relaxed)) continue;  // a reloaded
      RunBand(a, b);
      a = nextRow_.load(std::memory_order_relaxed);
    }
  }

  void WorkerLoop() {
    uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      if (helpersJoined_ >= helpersWanted_) continue;
      ++helpersJoined_;
      ++helpersActive_;
      lock.unlock();
      RunBands();
      lock.lock();
      if (--helpersActive_ == 0) done_.notify_all();
    }
  }

  std::mutex runMutex_;  // one job at a time
  std::mutex mutex_;     // the job's fields below
  std::condition_variable wake_, done_;
  std::vector<std::jthread> workers_;
  bool stopping_ = false;
  uint64_t generation_ = 0;
  const std::function<void(int32_t, int32_t)>* fn_ = nullptr;
  int32_t first_ = 0, last_ = 0, bandRows_ = 1, bandCount_ = 0, shrinkDivisor_ = 0;
  std::atomic<int32_t> nextBand_{0}, nextRow_{0};
  std::atomic<bool> failed_{false};
  std::exception_ptr error_;
  int32_t helpersWanted_ = 0, helpersJoined_ = 0, helpersActive_ = 0;
};

}  // namespace

int32_t ParallelThreadCount() {
  const int32_t forced = g_forcedThreads.load(std::memory_order_relaxed);
  if (forced > 0) return forced;
  static const int32_t cores = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  return cores;
}

int64_t CoreCacheBytes() {
#ifdef _SC_LEVEL2_CACHE_SIZE
  static const int64_t bytes = std::max<long>(0, sysconf(_SC_LEVEL2_CACHE_SIZE));
  return bytes;
#else
  return 0;
#endif
}

namespace {

// What a band walk of [first, last) by at least minRows has to go on. False
// when the walk runs whole on the calling thread instead: one thread, a
// call from inside a band, or too few rows for two bands (fn has then run).
struct TBandWalk {
  int64_t count, minimum;
  int32_t threads;
};
bool PrepareBandWalk(int32_t first, int32_t last, int32_t minRows, const std::function<void(int32_t, int32_t)>& fn,
                     TBandWalk& walk) {
  if (first >= last) return false;
  walk.count = int64_t{last} - first;
  walk.minimum = std::max<int32_t>(minRows, 1);
  walk.threads = ParallelThreadCount();
  if (walk.threads <= 1 || t_inBand || walk.count < 2 * walk.minimum) {
    fn(first, last);
    return false;
  }
  return true;
}

}  // namespace

void ParallelBands(int32_t first, int32_t last, int32_t minRows, const std::function<void(int32_t, int32_t)>& fn) {
  TBandWalk walk;
  if (!PrepareBandWalk(first, last, minRows, fn, walk)) return;
  const auto [count, minimum, threads] = walk;
  const int64_t wanted = int64_t{threads} * kBandsPerThread;
  const int64_t rows = std::max(minimum, (count + wanted - 1) / wanted);
  const int64_t bands = (count + rows - 1) / rows;
  if (!TPool::Get().TryRun(threads, first, last, static_cast<int32_t>(rows), static_cast<int32_t>(bands), fn))
    fn(first, last);
}

void ParallelShrinkingBands(int32_t first, int32_t last, int32_t minRows,
                            const std::function<void(int32_t, int32_t)>& fn) {
  TBandWalk walk;
  if (!PrepareBandWalk(first, last, minRows, fn, walk)) return;
  const auto [count, minimum, threads] = walk;
  const int64_t most = (count + minimum - 1) / minimum;  // the most bands there can be
  if (!TPool::Get().TryRun(threads, first, last, static_cast<int32_t>(minimum),
                           static_cast<int32_t>(std::min<int64_t>(most, threads)), fn, 2 * threads))
    fn(first, last);
}

ScopedPoolWaitHook::ScopedPoolWaitHook(std::function<void()> wait) : wait_(std::move(wait)), previous_(t_waitHook) {
  t_waitHook = this;
}

ScopedPoolWaitHook::~ScopedPoolWaitHook() { t_waitHook = previous_; }

ScopedPoolWaitHook* ScopedPoolWaitHook::Current() { return t_waitHook; }

ScopedThreadCount::ScopedThreadCount(int32_t count)
    : previous_(g_forcedThreads.exchange(std::clamp(count, 1, kMaxForcedThreads))) {}

ScopedThreadCount::~ScopedThreadCount() { g_forcedThreads.store(previous_); }

}  // namespace kp
