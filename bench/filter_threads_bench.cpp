// The blur, sharpen, median and mosaic routines on the 4096² layer beside
// OpenCV on the same pixels, on every core and on one.
//
//   Threaded/<routine>/threads:<0|1>: the routine over the whole layer (no
//     selection); threads 0 runs on the thread pool's default count (one
//     per core), 1 forces one thread. The layer is put back from its backup
//     between iterations (outside the timing).
//   OpenCVPeer/<routine>/threads:<0|1>: OpenCV's counterpart on the flat
//     copy of the pixels, at cv::setNumThreads(-1 → its default, or 1):
//     GaussianBlur with as many taps as the routine's kernel (2 r + 1, r the
//     routine's radius for σ), blur 3 × 3 and 5 × 5 for the box kernels,
//     filter2D with the sharpen kernels, medianBlur 3, 5 and 17, and for the
//     mosaic an area-averaging resize down by the cell and a nearest-pixel
//     resize back up.
//   SmallMedian/masked:<0|1>/radius:<1|2>: the median of radius 1 or 2 on
//     one thread over the whole layer or under the feathered mask, beside
//     OpenCVPeer's medianBlur 3 or 5 on one thread.
//   SmallMedianInTurn/masked:<0|1>/radius:<1|2>: the same pair timed in
//     turn in every iteration (the load of a shared machine falls on both
//     alike); its counters give the medians of the times and of the
//     iterations' ratios peer / routine.
//   InTurn/routine:<r>: each routine of Threaded and its OpenCVPeer on one
//     thread, timed in turn in every iteration the same way (processor
//     time of the calling thread), with the same counters: the ratios to
//     report on a shared machine.
//   GaussScaling/threads:<n>, GaussScalingOpenCVPeer/threads:<n>: the
//     Gaussian σ 2 and its peer at 1, 2, 4 and 8 threads (real time), to
//     see how each scales with the cores.
//
// The ratio to report is peer time / routine time (higher is faster) at
// the same thread setting. Run with --benchmark_repetitions=5 and compare
// medians; one thread compares best by CPU time, all threads by real time.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <ctime>
#include <vector>

#include "filters/area_filters.h"
#include "filters/blur.h"
#include "filter_bench_layer.h"
#include "raster/thread_pool.h"

namespace {

using namespace kp;
using namespace kp::bench;

constexpr int32_t kSide = 4096;
constexpr int32_t kMosaicCell = 8;

enum TRoutine : int64_t {
  kGauss2, kGauss10, kBox3, kBox5, kSharp, kSharpStrong, kSharpCustom, kMedian1, kMedian8, kMosaic, kMedian2
};
const char* const kNames[] = {"gauss_s2",     "gauss_s10",    "box3x3",    "box5x5",    "sharp",   "sharp_strong",
                              "sharp_custom", "median_r1",    "median_r8", "mosaic8",   "median_r2"};

bool RunOurs(TRoutine routine, SFltContext& c) {
  switch (routine) {
    case kGauss2:
    case kGauss10: {
      SFltGauss r;
      r.Radius = routine == kGauss2 ? 2.0f : 10.0f;
      return Flt4Gauss(c, &r, SFltGauss::kSize);
    }
    case kBox3: return Flt4BlurOld(c, nullptr, 0);
    case kBox5: return Flt4BlurStrongOld(c, nullptr, 0);
    case kSharp: return Flt4Sharp(c, nullptr, 0);
    case kSharpStrong: return Flt4SharpStrong(c, nullptr, 0);
    case kSharpCustom: {
      SFltSharpCustom r;
      r.Amount = 0.3f;
      return Flt4SharpCustom(c, &r, SFltSharpCustom::kSize);
    }
    case kMedian1:
    case kMedian2:
    case kMedian8: {
      SFltMedian r;
      r.Radius = routine == kMedian1 ? 1 : routine == kMedian2 ? 2 : 8;
      return Flt4Median(c, &r, SFltMedian::kSize);
    }
    case kMosaic: {
      SFltMosaic r;
      r.Cell = kMosaicCell;
      return Flt4Mosaic(c, &r, SFltMosaic::kSize);
    }
  }
  return false;
}

// The routine's Gaussian radius for σ on the layer (its taps: 2 r + 1).
int32_t GaussRadius(double sigma) {
  std::vector<int32_t> h(kSide), v(kSide);
  int32_t rx = 0, ry = 0;
  GaussKernelFixed(h.data(), v.data(), kSide, sigma, kSide, rx, ry);
  return rx;
}

void RunPeer(TRoutine routine, Setup& s) {
  static const cv::Mat sharp = (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 8, -1, 0, -1, 0) / 4.0f;
  static const cv::Mat sharpStrong = (cv::Mat_<float>(3, 3) << -1, -1, -1, -1, 12, -1, -1, -1, -1) / 4.0f;
  static const float b = static_cast<float>(SharpCustomSide(0.3f));
  static const cv::Mat sharpCustom = (cv::Mat_<float>(3, 3) << 0, -b, 0, -b, 999, -b, 0, -b, 0) / (999 - 4 * b);
  static const int g2 = 2 * GaussRadius(2) + 1, g10 = 2 * GaussRadius(10) + 1;
  static cv::Mat small;
  switch (routine) {
    case kGauss2: cv::GaussianBlur(s.flat, s.out, cv::Size(g2, g2), 2, 2, cv::BORDER_REPLICATE); break;
    case kGauss10: cv::GaussianBlur(s.flat, s.out, cv::Size(g10, g10), 10, 10, cv::BORDER_REPLICATE); break;
    case kBox3: cv::blur(s.flat, s.out, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_REPLICATE); break;
    case kBox5: cv::blur(s.flat, s.out, cv::Size(5, 5), cv::Point(-1, -1), cv::BORDER_REPLICATE); break;
    case kSharp: cv::filter2D(s.flat, s.out, -1, sharp, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE); break;
    case kSharpStrong:
      cv::filter2D(s.flat, s.out, -1, sharpStrong, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
      break;
    case kSharpCustom:
      cv::filter2D(s.flat, s.out, -1, sharpCustom, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
      break;
    case kMedian1: cv::medianBlur(s.flat, s.out, 3); break;
    case kMedian2: cv::medianBlur(s.flat, s.out, 5); break;
    case kMedian8: cv::medianBlur(s.flat, s.out, 17); break;
    case kMosaic:
      cv::resize(s.flat, small, cv::Size(kSide / kMosaicCell, kSide / kMosaicCell), 0, 0, cv::INTER_AREA);
      cv::resize(small, s.out, cv::Size(kSide, kSide), 0, 0, cv::INTER_NEAREST);
      break;
  }
}

void BM_Threaded(benchmark::State& state) {
  const auto routine = static_cast<TRoutine>(state.range(0));
  const bool one = state.range(1) != 0;
  Setup& s = Shared(kSide);
  SFltContext c = s.Context(false);
  ScopedThreadCount forced(one ? 1 : ParallelThreadCount());
  for (auto _ : state) {
    benchmark::DoNotOptimize(RunOurs(routine, c));
    state.PauseTiming();
    s.Restore();
    state.ResumeTiming();
  }
  state.SetLabel(kNames[routine]);
  state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}

void BM_OpenCVPeer(benchmark::State& state) {
  const auto routine = static_cast<TRoutine>(state.range(0));
  const bool one = state.range(1) != 0;
  Setup& s = Shared(kSide);
  cv::setNumThreads(one ? 1 : -1);
  for (auto _ : state) RunPeer(routine, s);
  cv::setNumThreads(-1);
  state.SetLabel(kNames[routine]);
  state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}

void Routines(benchmark::internal::Benchmark* b) {
  b->ArgNames({"routine", "one_thread"});
  for (int64_t one : {0, 1})
    for (int64_t r = kGauss2; r <= kMedian2; ++r) b->Args({r, one});
  b->Unit(benchmark::kMillisecond);
}

// The mosaic at other cell sizes (2 is the dialog's default, 3 the narrowest
// cell summed a cell at a time, 13 does not divide the layer's tiles, 64
// spans two of them), whole layer or under the feathered mask, beside the
// same resize pair at that cell.
void BM_MosaicCells(benchmark::State& state) {
  const int32_t cell = static_cast<int32_t>(state.range(0));
  const bool masked = state.range(1) != 0, one = state.range(2) != 0;
  Setup& s = Shared(kSide);
  SFltContext c = s.Context(masked);
  ScopedThreadCount forced(one ? 1 : ParallelThreadCount());
  SFltMosaic r;
  r.Cell = cell;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Flt4Mosaic(c, &r, SFltMosaic::kSize));
    state.PauseTiming();
    s.Restore();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}

void BM_MosaicCellsOpenCVPeer(benchmark::State& state) {
  const int32_t cell = static_cast<int32_t>(state.range(0));
  const bool one = state.range(2) != 0;
  Setup& s = Shared(kSide);
  cv::Mat small;
  const int32_t side = (kSide + cell - 1) / cell;
  cv::setNumThreads(one ? 1 : -1);
  for (auto _ : state) {
    cv::resize(s.flat, small, cv::Size(side, side), 0, 0, cv::INTER_AREA);
    cv::resize(small, s.out, cv::Size(kSide, kSide), 0, 0, cv::INTER_NEAREST);
  }
  cv::setNumThreads(-1);
  state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}

void MosaicCells(benchmark::internal::Benchmark* b) {
  b->ArgNames({"cell", "masked", "one_thread"});
  for (int64_t one : {0, 1})
    for (int64_t cell : {2, 3, 13, 64}) b->Args({cell, 0, one});
  for (int64_t one : {0, 1}) b->Args({8, 1, one});
  b->Unit(benchmark::kMillisecond);
}

// The processor time of the calling thread in milliseconds (both the
// routine and the peer run on it here).
double ThreadMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// ours() and peer() on one thread, timed in turn in every iteration, so
// that both meet the same load of a shared machine: the medians of the
// iterations' times and of their ratios as counters.
template <class Ours, class Peer>
void TimeInTurn(benchmark::State& state, Setup& s, Ours&& ours, Peer&& peer) {
  ScopedThreadCount forced(1);
  cv::setNumThreads(1);
  std::vector<double> oursMs, peerMs, ratio;
  for (auto _ : state) {
    const double t0 = ThreadMs();
    ours();
    const double t1 = ThreadMs();
    peer();
    const double t2 = ThreadMs();
    state.PauseTiming();
    s.Restore();
    state.ResumeTiming();
    oursMs.push_back(t1 - t0);
    peerMs.push_back(t2 - t1);
    ratio.push_back(peerMs.back() / oursMs.back());
  }
  cv::setNumThreads(-1);
  auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["ours_ms"] = median(oursMs);
  state.counters["peer_ms"] = median(peerMs);
  state.counters["peer_per_ours"] = median(ratio);
}

// The median of radius 1 or 2 and its peer timed in turn.
void BM_SmallMedianInTurn(benchmark::State& state) {
  Setup& s = Shared(kSide);
  SFltContext c = s.Context(state.range(0) != 0);
  SFltMedian r;
  r.Radius = static_cast<uint8_t>(state.range(1));
  TimeInTurn(
      state, s, [&] { benchmark::DoNotOptimize(Flt4Median(c, &r, SFltMedian::kSize)); },
      [&] { cv::medianBlur(s.flat, s.out, 2 * r.Radius + 1); });
}

// Each routine of the table and its peer timed in turn on one thread.
void BM_InTurn(benchmark::State& state) {
  const auto routine = static_cast<TRoutine>(state.range(0));
  Setup& s = Shared(kSide);
  SFltContext c = s.Context(false);
  TimeInTurn(
      state, s, [&] { benchmark::DoNotOptimize(RunOurs(routine, c)); }, [&] { RunPeer(routine, s); });
  state.SetLabel(kNames[routine]);
}

void BM_SmallMedian(benchmark::State& state) {
  Setup& s = Shared(kSide);
  SFltContext c = s.Context(state.range(0) != 0);
  ScopedThreadCount forced(1);
  SFltMedian r;
  r.Radius = static_cast<uint8_t>(state.range(1));
  for (auto _ : state) {
    benchmark::DoNotOptimize(Flt4Median(c, &r, SFltMedian::kSize));
    state.PauseTiming();
    s.Restore();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}

// The Gaussian σ 2 at 1, 2, 4 and 8 threads beside OpenCV at the same
// count: how each scales with the cores.
void BM_GaussScaling(benchmark::State& state) {
  const int32_t threads = static_cast<int32_t>(state.range(0));
  Setup& s = Shared(kSide);
  SFltContext c = s.Context(false);
  ScopedThreadCount forced(threads);
  for (auto _ : state) {
    benchmark::DoNotOptimize(RunOurs(kGauss2, c));
    state.PauseTiming();
    s.Restore();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}

void BM_GaussScalingOpenCVPeer(benchmark::State& state) {
  Setup& s = Shared(kSide);
  cv::setNumThreads(static_cast<int>(state.range(0)));
  for (auto _ : state) RunPeer(kGauss2, s);
  cv::setNumThreads(-1);
  state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}

void ThreadCounts(benchmark::internal::Benchmark* b) {
  b->ArgNames({"threads"});
  for (int64_t n : {1, 2, 4, 8}) b->Args({n});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_GaussScaling)->Apply(ThreadCounts);
BENCHMARK(BM_GaussScalingOpenCVPeer)->Apply(ThreadCounts);
BENCHMARK(BM_Threaded)->Apply(Routines);
BENCHMARK(BM_OpenCVPeer)->Apply(Routines);
BENCHMARK(BM_MosaicCells)->Apply(MosaicCells);
BENCHMARK(BM_MosaicCellsOpenCVPeer)->Apply(MosaicCells);
BENCHMARK(BM_SmallMedian)
    ->ArgNames({"masked", "radius"})
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallMedianInTurn)
    ->ArgNames({"masked", "radius"})
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->Iterations(31)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InTurn)->ArgName("routine")->DenseRange(kGauss2, kMedian2)->Iterations(11)->Unit(benchmark::kMillisecond);

