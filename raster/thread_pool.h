// The program's own small thread pool: one worker per core (less the
// calling thread, which works too), created at the first parallel call and
// kept for the life of the process. Work is handed out as bands of rows:
// ParallelBands(first, last, minRows, fn) calls fn(bandFirst, bandLast) for
// consecutive bands that together cover [first, last), each at least
// minRows long (the last may be shorter), on as many threads as there are
// bands and cores. The bands are taken in any order and run at the same
// time, so a routine may only go through it when no band reads what
// another band writes and its results cannot depend on where the bands
// split.
//
// A call from inside a band, a call while another thread has the pool, a
// job of one band and a pool of one thread run inline on the calling
// thread, in one band. An exception thrown by a band is rethrown to the
// caller once every band has ended (the first one thrown; the remaining
// bands are skipped).
//
// Tests force the number of threads (ScopedThreadCount): 1 runs every call
// inline, 2 or more run on that many threads whatever the number of cores.
//
// A thread that must stay responsive while the pool works for it (the
// interface thread under a progress window) installs a wait hook: once its
// own bands are done, it calls the hook every few milliseconds until the
// other threads end theirs.
#pragma once

#include <cstdint>
#include <functional>

namespace kp {

// The number of threads a parallel call may use: the forced count when a
// ScopedThreadCount is alive, else the number of cores (at least 1).
int32_t ParallelThreadCount();

// The size in bytes of a core's own second-level cache as the system
// reports it, or 0 when it does not: for routines that size their working
// set to stay in it.
int64_t CoreCacheBytes();

// fn(bandFirst, bandLast) over [first, last) in bands of at least minRows
// (minRows below 1 counts as 1). Nothing happens when first >= last.
void ParallelBands(int32_t first, int32_t last, int32_t minRows,
                   const std::function<void(int32_t, int32_t)>& fn);

// ParallelBands with bands that shrink as the rows run out: each band takes
// about a 2 × threads-th part of the rows left (at least minRows; the last
// may be shorter), the first free thread the next, so that threads slowed
// by other work on the machine still end close together. For routines
// whose bands cost alike per row and whose results cannot depend on where
// the bands split; the split itself depends on the timing. The same rules
// as ParallelBands otherwise.
void ParallelShrinkingBands(int32_t first, int32_t last, int32_t minRows,
                            const std::function<void(int32_t, int32_t)>& fn);

// While alive on the thread that makes it, that thread's parallel calls,
// once its own bands are done, call wait() every kWaitHookMilliseconds
// until the other threads end their bands (a parallel call made inside
// runs inline). Hooks nest; the previous one is back at the end of the
// scope.
class ScopedPoolWaitHook {
 public:
  static constexpr int32_t kWaitHookMilliseconds = 10;
  explicit ScopedPoolWaitHook(std::function<void()> wait);
  ~ScopedPoolWaitHook();
  ScopedPoolWaitHook(const ScopedPoolWaitHook&) = delete;
  ScopedPoolWaitHook& operator=(const ScopedPoolWaitHook&) = delete;

  // The innermost hook of the calling thread (null: none).
  static ScopedPoolWaitHook* Current();
  void Call() const { wait_(); }

 private:
  std::function<void()> wait_;
  ScopedPoolWaitHook* previous_;
};

// While alive, parallel calls use count threads (1: inline); the previous
// setting comes back at the end of the scope. count below 1 counts as 1;
// at most kMaxForcedThreads.
class ScopedThreadCount {
 public:
  static constexpr int32_t kMaxForcedThreads = 64;
  explicit ScopedThreadCount(int32_t count);
  ~ScopedThreadCount();
  ScopedThreadCount(const ScopedThreadCount&) = delete;
  ScopedThreadCount& operator=(const ScopedThreadCount&) = delete;

 private:
  int32_t previous_;
};

}  // namespace kp
