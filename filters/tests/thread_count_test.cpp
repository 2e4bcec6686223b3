// The routines that run in bands of rows on the thread pool give the same
// bytes on one thread, two and many, with and without a mask, a progress
// and the keep-alpha flag.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "filters/area_filters.h"
#include "filters/blur.h"
#include "filters/drivers.h"
#include "testing/raster/fake_host.h"
#include "raster/thread_pool.h"
#include "testing/filters/filter_layer.h"

using namespace kp;
using kp::testing::FilterLayer;
using kp::testing::NoisePixel;
using kp::testing::SoftEllipse;

namespace {

using TRun = std::function<bool(SFltContext&)>;

// Wraps each routine as a callable on a context, runs it with one thread, then two, then seven,
// and demands identical pixels. WithRecord copies the record into its closure, so the callable
// stays valid after the caller's temporary is gone. The one-thread run supplies the reference for
// the other two. The whole list runs twice, first plain, then with a soft mask, keep-alpha and a
// progress.
template <class Record>
TRun WithRecord(TFltRoutine routine, Record r) {
  return [routine, r](SFltContext& c) { return routine(c, &r, Record::kSize); };
}

SFltGauss Gauss(float sigma) {
  SFltGauss r;
  r.Radius = sigma;
  return r;
}
SFltMedian Median(uint8_t radius) {
  SFltMedian r;
  r.Radius = radius;
  return r;
}
SFltMosaic Mosaic(int32_t cell) {
  SFltMosaic r;
  r.Cell = cell;
  return r;
}
SFltSharpCustom SharpCustom(float amount) {
  SFltSharpCustom r;
  r.Amount = amount;
  return r;
}

// One entry of the list: the name goes into the failure trace, and run returns the routine's own
// answer.
struct TRoutineCase {
  std::string name;
  TRun run;
};

std::vector<TRoutineCase> ThreadedRoutines() {
  // The kernel closure captures this array by value, as the local is gone by the time the entry
  // runs. The weights mix signs and sum to 37.
  const int32_t custom[25] = {1, -2, 3, 0, 1, 0, 4, -1, 2, 0, 5, 1, 9, 1, 5, 0, 2, -1, 4, 0, 1, 0, 3, -2, 1};
  return {
      {"blur old", [](SFltContext& c) { return Flt4BlurOld(c, nullptr, 0); }},
      {"blur", [](SFltContext& c) { return Flt4Blur(c, nullptr, 0); }},
      {"blur strong old", [](SFltContext& c) { return Flt4BlurStrongOld(c, nullptr, 0); }},
      {"blur strong", [](SFltContext& c) { return Flt4BlurStrong(c, nullptr, 0); }},
      {"sharp", [](SFltContext& c) { return Flt4Sharp(c, nullptr, 0); }},
      {"sharp strong", [](SFltContext& c) { return Flt4SharpStrong(c, nullptr, 0); }},
      {"sharp custom", WithRecord(Flt4SharpCustom, SharpCustom(0.7f))},
      {"kernel 5x5",
       [custom](SFltContext& c) { return ConvolveKernel(c, std::span<const int32_t>(custom, 25), {-2, -2, 5, 5}, 7, 23); }},
      {"gauss 2", WithRecord(Flt4Gauss, Gauss(2))},
      {"gauss 10", WithRecord(Flt4Gauss, Gauss(10))},
      {"gauss 4 narrow vectors",
       [](SFltContext& c) {
         // The record is a local of the closure because the call takes its address; it lives until
         // the routine returns.
         const SFltGauss r = Gauss(4);
         return Flt4GaussAt(BestSimdLevel(), c, &r, SFltGauss::kSize, false);
       }},
      {"gauss 3 scalar",
       [](SFltContext& c) {
         // Asks for the scalar level outright, so that path is covered even on a machine whose
         // best level is a vector one.
         const SFltGauss r = Gauss(3);
         return Flt4GaussAt(TSimdLevel::kScalar, c, &r, SFltGauss::kSize);
       }},
      {"median 1", WithRecord(Flt4Median, Median(1))},
      {"median 2", WithRecord(Flt4Median, Median(2))},
      {"median 6", WithRecord(Flt4Median, Median(6))},
      {"mosaic 7", WithRecord(Flt4Mosaic, Mosaic(7))},
      {"mosaic 40", WithRecord(Flt4Mosaic, Mosaic(40))},
  };
}

}  // namespace

TEST(ThreadCount, ThreadedRoutinesGiveTheSameBytesOnOneTwoAndManyThreads) {
  fakes::ScopedFakeHost host;
  // 181 rows divide evenly by neither 2 nor 7 (7 * 25 = 175, 6 left over), so the threads cannot
  // all get equal shares.
  constexpr int32_t kWidth = 203, kHeight = 181;
  FilterLayer f;
  f.Make(kWidth, kHeight, [](int32_t x, int32_t y) { return NoisePixel(11, x, y); });
  // Plain; then inside a soft mask, keeping the alpha, with a progress
  // (the walk goes in chunks).
  for (const bool masked : {false, true}) {
    // The mask is never taken off again, so the plain pass has to come first.
    if (masked) f.SetMask(SoftEllipse(kWidth, kHeight));
    for (const TRoutineCase& routine : ThreadedRoutines()) {
      SCOPED_TRACE(routine.name + (masked ? ", masked" : ""));
      std::vector<uint32_t> reference;
      // The count 1 must stay first, since it fills the reference. With another count in front,
      // the comparison would be against an empty vector.
      for (const int32_t threads : {1, 2, 7}) {
        ScopedThreadCount forced(threads);
        f.Restore();
        // Keep-alpha follows the masked pass, so the two are tested together, not separately.
        f.Bind(nullptr, masked);
        TWorkProgress progress(f.Height(), "filter", "");
        if (masked) f.ctx.Progress = &progress;
        ASSERT_TRUE(routine.run(f.ctx)) << threads << " threads";
        if (threads == 1) {
          reference = f.Pixels();
          // Guards against an empty proof: a routine that left the layer alone would give equal
          // bytes on any number of threads.
          ASSERT_FALSE(f.Unchanged());
        } else {
          ASSERT_EQ(f.Pixels(), reference) << threads << " threads";
        }
      }
    }
  }
}
