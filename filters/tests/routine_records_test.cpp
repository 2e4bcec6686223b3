// The records as the routines take them: sizes, defaults, the fields they
// check, and refusal before any pixel is touched.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "filters/adjust.h"
#include "filters/area_filters.h"
#include "filters/blur.h"
#include "raster/thread_pool.h"
#include "testing/raster/fake_host.h"
#include "testing/filters/filter_layer.h"

using namespace kp;
using kp::testing::FilterLayer;

namespace {

// Builds records with a field out of range or a wrong size, hands them to the filter routines, and
// expects a false answer and an untouched layer. Further tests show that values at the ends of the
// ranges are taken, that a record of plain words with the same bytes acts the same, and that a
// cancel request stops a routine. Each test puts up the fake host first, then fills a FilterLayer
// whose context the routines work on. Where a test runs a routine that writes, Restore brings back
// the source pixels before the next run, because the layer is shared.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One refused call: the routine and a record of its kind with one field
// out of range (or the record's bytes at another size).
struct Refusal {
  // Printed when the expectation fails, since all refusals run in one loop and the line number
  // alone would not tell them apart.
  std::string what;
  TFltRoutine routine;
  std::vector<uint8_t> bytes;
  // The size told to the routine. It need not equal bytes.size(): Sized always holds 64 bytes,
  // whatever size it claims.
  int32_t size;
};

// Starts from the record's defaults, lets spoil change them, and serialises the result under its
// true size. The size check therefore passes, and the refusal has to come from the changed field.
template <class Record>
Refusal Bad(std::string what, TFltRoutine routine, std::function<void(Record&)> spoil) {
  Record r;
  spoil(r);
  const auto b = r.ToBytes();
  return {std::move(what), routine, {b.begin(), b.end()}, Record::kSize};
}

// Keeps the default fields and lies only about the size. The bytes are padded with zeros to 64,
// more than the largest size claimed in the table, so a routine that believed the size would still
// read inside the buffer.
template <class Record>
Refusal Sized(std::string what, TFltRoutine routine, int32_t size) {
  const auto b = Record{}.ToBytes();
  std::vector<uint8_t> bytes(b.begin(), b.end());
  bytes.resize(64, 0);
  return {std::move(what), routine, bytes, size};
}

}  // namespace

TEST(RoutineRecords, OutOfRangeFieldsAndWrongSizesAreRefusedBeforeAnyPixel) {
  fakes::ScopedFakeHost host;
  // Several bad values sit one step past a limit that the edge test below takes: hue 181 against
  // 180, noise 513 against 512, median radius 101 against 100. Move a limit and both tests have to
  // move with it.
  const std::vector<Refusal> refusals = {
      Bad<SFltLevels>("levels midpoint 0", Flt4Levels, [](auto& r) { r.Midpoint[2] = 0; }),
      Bad<SFltLevels>("levels midpoint 200", Flt4Levels, [](auto& r) { r.Midpoint[0] = 200; }),
      Bad<SFltHLS>("hue 181", Flt4HLS, [](auto& r) { r.Hue = 181; }),
      Bad<SFltHLS>("hue -181", Flt4HLS, [](auto& r) { r.Hue = -181; }),
      Bad<SFltHLS>("saturation 101", Flt4HLS, [](auto& r) { r.Saturation = 101; }),
      Bad<SFltHLS>("lightness 128", Flt4HLS, [](auto& r) { r.Lightness = 128; }),
      Bad<SFltHLS>("lightness 200", Flt4HLS, [](auto& r) { r.Lightness = 200; }),
      Bad<SFltHLS>("lightness -101", Flt4HLS, [](auto& r) { r.Lightness = -101; }),
      Bad<SFltContrast>("brightness 101", Flt4Contrast, [](auto& r) { r.Brightness = 101; }),
      Bad<SFltContrast>("contrast -101", Flt4Contrast, [](auto& r) { r.Contrast = -101; }),
      Bad<SFltGamma>("gamma 0", Flt4Gamma, [](auto& r) { r.Green = 0; }),
      Bad<SFltGamma>("gamma -1", Flt4Gamma, [](auto& r) { r.Red = -1; }),
      Bad<SFltGamma>("gamma NaN", Flt4Gamma, [](auto& r) { r.Blue = kNaN; }),
      Bad<SFltGamma>("gamma inf", Flt4Gamma, [](auto& r) { r.Blue = kInf; }),
      Bad<SFltGauss>("sigma NaN", Flt4Gauss, [](auto& r) { r.Radius = kNaN; }),
      Bad<SFltGauss>("sigma inf", Flt4Gauss, [](auto& r) { r.Radius = kInf; }),
      Bad<SFltBlurMove>("motion mode 3", Flt4BlurMove, [](auto& r) { r.Mode = 3; }),
      Bad<SFltNoise>("noise -1", Flt4Noise, [](auto& r) { r.Amount = -1; }),
      Bad<SFltNoise>("noise 513", Flt4Noise, [](auto& r) { r.Amount = 513; }),
      Bad<SFltSharpCustom>("sharpen -0.1", Flt4SharpCustom, [](auto& r) { r.Amount = -0.1f; }),
      Bad<SFltSharpCustom>("sharpen 1.01", Flt4SharpCustom, [](auto& r) { r.Amount = 1.01f; }),
      Bad<SFltSharpCustom>("sharpen NaN", Flt4SharpCustom, [](auto& r) { r.Amount = kNaN; }),
      Bad<SFltHalftone>("dot 2", Flt4Halftone, [](auto& r) { r.Dot = 2; }),
      Bad<SFltHalftone>("dot 256", Flt4Halftone, [](auto& r) { r.Dot = 256; }),
      Bad<SFltMosaic>("cell 1", Flt4Mosaic, [](auto& r) { r.Cell = 1; }),
      Bad<SFltMosaic>("cell 256", Flt4Mosaic, [](auto& r) { r.Cell = 256; }),
      Bad<SFltMedian>("radius 0", Flt4Median, [](auto& r) { r.Radius = 0; }),
      Bad<SFltMedian>("radius 101", Flt4Median, [](auto& r) { r.Radius = 101; }),
      Sized<SFltLevels>("levels in 16", Flt4Levels, 16),
      Sized<SFltHLS>("hls in 24", Flt4HLS, 24),
      Sized<SFltContrast>("contrast in 8", Flt4Contrast, 8),
      Sized<SFltGamma>("gamma in 24", Flt4Gamma, 24),
      Sized<SFltPoster>("poster in 16", Flt4Poster, 16),
      Sized<SFltThreshold>("threshold in 0", Flt4Monotone, 0),
      Sized<SFltGauss>("gauss in 16", Flt4Gauss, 16),
      Sized<SFltBlurMove>("motion in 16", Flt4BlurMove, 16),
      Sized<SFltBlurZoom>("zoom in 16", Flt4BlurZoom, 16),
      Sized<SFltNoise>("noise in 8", Flt4Noise, 8),
      Sized<SFltSharpCustom>("sharpen in 16", Flt4SharpCustom, 16),
      Sized<SFltHalftone>("halftone in 8", Flt4Halftone, 8),
      Sized<SFltMosaic>("mosaic in 16", Flt4Mosaic, 16),
      Sized<SFltMedian>("median in 16", Flt4Median, 16),
      Sized<SFltThreshold>("gradient map in 8", Flt4GradateMap, 8),
  };
  FilterLayer f;
  f.Make(20, 12, [](int32_t x, int32_t y) { return kp::testing::NoisePixel(3, x, y); });
  // There is no Restore between the calls, so the layer has to stay unchanged through the whole
  // list. A routine that writes also makes the entries after it fail; look at the first name
  // reported.
  for (const Refusal& r : refusals) {
    EXPECT_FALSE(r.routine(f.ctx, r.bytes.data(), r.size)) << r.what;
    EXPECT_TRUE(f.Unchanged()) << r.what;
  }
  // No record where one is needed.
  EXPECT_FALSE(Flt4Median(f.ctx, nullptr, SFltMedian::kSize));
  // The size given is the right one, so the null pointer is the reason for the refusal.
  EXPECT_FALSE(Flt4GradateMap(f.ctx, nullptr, SFltGradMap::kSize));
  EXPECT_TRUE(f.Unchanged());
}

TEST(RoutineRecords, EdgeValuesOfTheCheckedRangesAreTaken) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(20, 12, [](int32_t x, int32_t y) { return kp::testing::NoisePixel(3, x, y); });
  // Passes the record object itself with sizeof, not its serialised bytes, and restores the layer
  // first so that each run starts from the same source.
  auto run = [&](TFltRoutine routine, const auto& r) {
    f.Restore();
    return routine(f.ctx, &r, static_cast<int32_t>(sizeof r));
  };
  SFltLevels levels;
  // Both ends of the midpoint range, 1 and 199, are placed in different elements of one record, so
  // a single call covers them.
  levels.Midpoint[0] = 1;
  levels.Midpoint[3] = 199;
  EXPECT_TRUE(run(Flt4Levels, levels));
  for (int32_t v : {-100, 100}) {
    SFltHLS hls;
    // Multiplies before dividing to stay exact in integers: 100 * 18 / 10 is 180 and -100 gives
    // -180, the ends of the hue range. With 18 / 10 worked out first, the factor would be 1.
    hls.Hue = v * 18 / 10;
    hls.Saturation = hls.Lightness = v;
    EXPECT_TRUE(run(Flt4HLS, hls)) << v;
    // Runs the same extremes again with the Linear flag set, as the ranges must hold in both
    // settings.
    hls.Linear = 1;
    EXPECT_TRUE(run(Flt4HLS, hls)) << v;
    SFltContrast contrast;
    contrast.Brightness = contrast.Contrast = v;
    EXPECT_TRUE(run(Flt4Contrast, contrast)) << v;
  }
  SFltNoise noise;
  noise.Amount = 512;
  EXPECT_TRUE(run(Flt4Noise, noise));
  SFltHalftone halftone;
  halftone.Dot = 255;
  EXPECT_TRUE(run(Flt4Halftone, halftone));
  SFltMedian median;
  median.Radius = 100;
  EXPECT_TRUE(run(Flt4Median, median));
  SFltMosaic mosaic;
  mosaic.Cell = 255;
  EXPECT_TRUE(run(Flt4Mosaic, mosaic));
}

// Copies the bytes of a noise record into an SFltQuad and runs the same routine on both. Equal
// pixels show that the routine goes by the bytes and the size, not by the type the caller
// declared. Restore between the runs matters: otherwise the second would add noise to the first
// one's result.
TEST(RoutineRecords, AWordRecordOfTheSameBytesIsReadAlike) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(16, 10, [](int32_t x, int32_t y) { return kp::testing::NoisePixel(7, x, y); });
  SFltNoise noise;
  noise.Amount = 40;
  noise.Seed = 5;
  SFltQuad quad;
  ASSERT_TRUE(quad.FromBytes(noise.ToBytes()));
  ASSERT_TRUE(Flt4Noise(f.ctx, &noise, SFltNoise::kSize));
  const auto fromRecord = f.Pixels();
  f.Restore();
  ASSERT_TRUE(Flt4Noise(f.ctx, &quad, SFltQuad::kSize));
  EXPECT_EQ(f.Pixels(), fromRecord);
}

TEST(RoutineRecords, EveryRoutineAsksEveryRowAndStopsWhenCancelIsAsked) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(40, 30, [](int32_t x, int32_t y) { return kp::testing::NoisePixel(8, x, y); });
  // Makes the fake host report a cancel for the first loop. The state belongs to the host, so it
  // stays in force for the calls that follow until it is set again.
  host.progress.state.cancelAt = 0;
  // The total of 30 is the layer's height, one step for each row.
  TWorkProgress progress(30, "filter", "");
  SFltHLS hls;
  hls.Hue = 30;
  SFltGauss gauss;
  SFltBlurMove move;
  move.Distance = 10;
  SFltBlurZoom zoom;
  zoom.Amount = 10;
  SFltNoise noise;
  SFltHalftone halftone;
  SFltMosaic mosaic;
  SFltMedian median;
  // The table holds plain pointers to the local records above, which must stay alive through both
  // loops. Flt4Blur takes no record, hence null and size 0.
  const struct {
    const char* name;
    TFltRoutine routine;
    const void* record;
    int32_t size;
  } calls[] = {
      {"hls", Flt4HLS, &hls, SFltHLS::kSize},
      {"gauss", Flt4Gauss, &gauss, SFltGauss::kSize},
      {"motion", Flt4BlurMove, &move, SFltBlurMove::kSize},
      {"zoom", Flt4BlurZoom, &zoom, SFltBlurZoom::kSize},
      {"noise", Flt4Noise, &noise, SFltNoise::kSize},
      {"halftone", Flt4Halftone, &halftone, SFltHalftone::kSize},
      {"mosaic", Flt4Mosaic, &mosaic, SFltMosaic::kSize},
      {"median", Flt4Median, &median, SFltMedian::kSize},
      {"blur", Flt4Blur, nullptr, 0},
  };
  for (const auto& call : calls) {
    f.Restore();
    f.Bind();
    f.ctx.Progress = &progress;
    // Checks the answer only: a cancelled routine returns false. What it may have written by then
    // is not compared, and Restore clears it before the next call.
    EXPECT_FALSE(call.routine(f.ctx, call.record, call.size)) << call.name;
  }
  // Not cancelled, on one thread: the bar goes to its end and the routine
  // asks at least once for every row of tiles it steps over, in every pass.
  ScopedThreadCount forced(1);
  // Has to come before the second loop; with cancelAt still 0 the routines would stop early and
  // the bar would not fill.
  host.progress.state.cancelAt = -1;
  for (const auto& call : calls)
    EXPECT_TRUE(kp::testing::AsksEveryRowAndFillsTheBar(f, host.progress.state, call.routine, call.record, call.size))
        << call.name;
}
