// The generated and geometric filter routines on the 4096² layer of the
// routine benchmarks (filter_bench_layer.h), without a selection and inside
// its feathered mask, beside OpenCV (single thread) where it has the same
// operation:
//
//   Render/Plasma: the colour plasma.
//   Render/RockTile1024On8000: clouds/rock with a 1024² tile over an 8000²
//     layer (the whole layer; the tile is built once per run).
//   Render/Rotate33, Scale73, Scale250: rotation by 33° and scaling to 73 %
//     and 250 % (area samples of the masked source); peers cv::warpAffine
//     (bilinear) and cv::resize (INTER_AREA for 73 %, INTER_LINEAR for
//     250 %).
//   Render/Twirl, Wave, Polar: the distortions; peers cv::remap (bilinear,
//     with the map made outside the timing) for twirl and wave, and
//     cv::warpPolar for polar.
//   Render/Floor, SpotLight, RadialDiffuse255: the floor with both planes,
//     the spot light preset, and the radial diffuse of radius 255.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <numbers>

#include "filter_bench_layer.h"
#include "filters/distort.h"
#include "filters/floor.h"
#include "filters/light.h"
#include "filters/render.h"
#include "filters/stylize.h"
#include "filters/transform.h"

namespace {

using namespace kp;
using namespace kp::bench;

// Routines and peers both pass this side to the shared setup, so the two times of a pair are for
// the same number of pixels; only the rock benchmark has a layer of its own.
constexpr int32_t kSide = 4096;

void BM_Plasma(benchmark::State& state) {
  SFltPlasma r;
  // A fixed seed gives the run with the mask and the one without it the same random input.
  r.Seed = 1234;
  RunRoutine(state, Flt4Plasma, r, kSide);
}

// An 8000² layer of one colour (its tiles stay uniform until painted).
void BM_RockTile1024On8000(benchmark::State& state) {
  constexpr int32_t kBig = 8000;
  static CLayerData layer(0);
  static TFlowImage work{nullptr};
  static std::unique_ptr<CBlockVMTC> backup;
  static CMaskData noMask{0};
  // The library may call this function several times while it settles the iteration count. The
  // statics keep the 8000² images between calls, and the backup, assigned last, tells whether they
  // are ready.
  if (!backup) {
    layer.Init(kBig, kBig, RowIndex(TBlendRow::brStandard));
    layer.Pixels->Fill(0xFF808080u);
    work.Image.Resize(kBig, kBig);
    // The same colour as the layer, so the work image and the tiles agree before the first run.
    work.Image.Fill(0xFF808080u);
    work.Channel.Resize(kBig, kBig);
    backup = CBlockVMTC::CreateCopy(*layer.Pixels);
  }
  SFltContext c;
  BuildFltContext(c, layer, &noMask, work, backup.get(), {0, 0, kBig, kBig}, nullptr);
  SFltCloudRock r;
  r.Seed = 5;
  r.TileWidth = r.TileHeight = 1024;
  r.Softness = 40;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Flt4Rock(c, &r, SFltCloudRock::kSize));
    // Putting the layer back makes its tiles uniform again, so each iteration paints the same
    // starting state; the copy stays out of the time.
    state.PauseTiming();
    layer.Pixels->CopyFrom(*backup);
    state.ResumeTiming();
  }
  // The product runs in 64 bits from the left: at 64,000,000 pixels an iteration, 34 iterations
  // would already pass the 32-bit range.
  state.SetItemsProcessed(state.iterations() * int64_t{kBig} * kBig);
}

void BM_Rotate33(benchmark::State& state) {
  SFltRotate r;
  r.Angle = 33;
  RunRoutine(state, Flt4Rotate, r, kSide);
}

void BM_Scale(benchmark::State& state) {
  SFltScale r;
  // Argument 0 is the masked flag, argument 1 the percentage. Multiplying before dividing keeps
  // the precision: 4096 × 73 / 100 gives 2990, and 250 gives 10240.
  r.Width = r.Height = static_cast<int32_t>(kSide * state.range(1) / 100);
  RunRoutine(state, Flt4Zoom, r, kSide);
}

void BM_Twirl(benchmark::State& state) {
  SFltTwirl r;
  // BM_OpenCVRemapTwirl repeats this angle as a literal; change both together.
  r.Angle = 300;
  RunRoutine(state, Flt4Twist, r, kSide);
}

void BM_Wave(benchmark::State& state) {
  SFltWave r;
  // The counts 5 and 3 and the strengths 40 and 25 stand again as literals in BM_OpenCVRemapWave
  // and must match there.
  r.HorizontalCount = 5;
  r.VerticalCount = 3;
  r.HorizontalStrength = 40;
  r.VerticalStrength = 25;
  RunRoutine(state, Flt4Wave85, r, kSide);
}

void BM_Polar(benchmark::State& state) {
  SFltPolar r;
  RunRoutine(state, Flt4Polar, r, kSide);
}

void BM_Floor(benchmark::State& state) {
  Setup& s = Shared(kSide);
  static SFltFloor r;
  // The record is static so that its two textures are made once, from the work image. The floor
  // texture comes last, so its image marks the whole record as filled.
  if (!r.Floor.Image) {
    InitFloorParams(r);
    r.X = r.Z = 50;
    r.EyeDepth = 50;
    r.Tilt = 0.2f;
    r.Heading = 0.5f;
    r.ProjectionDistance = r.CeilingHeight = 100;
    r.FogOpacity = 100;
    r.FogDistance = 50;
    r.Planes = 3;
    r.Sampler = 2;
    r.KeepLayer = 1;
    MakeLayerTexture(s.work.Image, {0, 0, kSide, kSide}, 72, r.Ceiling, r.CeilingSourceWidth, r.CeilingSourceHeight);
    MakeLayerTexture(s.work.Image, {0, 0, kSide, kSide}, 72, r.Floor, r.FloorSourceWidth, r.FloorSourceHeight);
  }
  RunRoutine(state, Flt4Floor, r, kSide);
}

void BM_SpotLight(benchmark::State& state) {
  SFltParamArray r;
  MakeLightingParams(r, kDefaultAmbientColor, 60, LightFromPreset(2));
  RunRoutine(state, Flt4Lighting, r, kSide);
}

void BM_RadialDiffuse255(benchmark::State& state) {
  SFltDifuse r;
  r.Radius = 255;
  r.Radial = 1;
  r.Seed = 77;
  RunRoutine(state, Flt4Difuse, r, kSide);
}

// ---- peers ----------------------------------------------------------------------------------------

void Peer(benchmark::State& state, const std::function<void(Setup&)>& run) {
  // The thread count is global to OpenCV, so it is set before every peer here instead of relying
  // on what an earlier benchmark left.
  cv::setNumThreads(1);
  Setup& s = Shared(kSide);
  // The peers read the flat image and write elsewhere, so nothing has to be restored between
  // iterations.
  for (auto _ : state) run(s);
  state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}

void BM_OpenCVWarpAffine33(benchmark::State& state) {
  // The matrix is made once, outside the timing. The output keeps the layer's size, so corners
  // turned past the edge are cut off.
  const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(kSide / 2.0f, kSide / 2.0f), 33, 1);
  Peer(state, [&](Setup& s) { cv::warpAffine(s.flat, s.out, m, s.flat.size(), cv::INTER_LINEAR); });
}

void BM_OpenCVResize(benchmark::State& state) {
  const double f = static_cast<double>(state.range(0)) / 100;
  // A separate output, because the result has another size: resizing into the shared one would
  // reallocate it.
  cv::Mat out;
  Peer(state, [&](Setup& s) {
    // With an empty size OpenCV derives the output from the factors: 0.73 × 4096 rounds to 2990,
    // the width BM_Scale asks for.
    cv::resize(s.flat, out, cv::Size(), f, f, f < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
  });
}

void BM_OpenCVRemapTwirl(benchmark::State& state) {
  cv::Mat mx(kSide, kSide, CV_32FC1), my(kSide, kSide, CV_32FC1);
  const double c = kSide / 2.0, theta = -300 * std::numbers::pi / 180;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const double dx = x - c, dy = y - c, r = std::sqrt(dx * dx + dy * dy) / c;
      // The distance is a share of the half side, and the turn fades with its square: the full
      // -300° at the centre, -75° at r = 0.5, none from r = 1 outwards, so the corners stay put.
      const double t = r < 1 ? theta * (1 - r) * (1 - r) : 0;
      // The maps hold, for each output pixel, the source position to read: the offset from the
      // centre is turned by t and the centre added back.
      mx.at<float>(y, x) = static_cast<float>(dx * std::cos(t) - dy * std::sin(t) + c);
      my.at<float>(y, x) = static_cast<float>(dx * std::sin(t) + dy * std::cos(t) + c);
    }
  Peer(state, [&](Setup& s) { cv::remap(s.flat, s.out, mx, my, cv::INTER_LINEAR, cv::BORDER_REPLICATE); });
}

void BM_OpenCVRemapWave(benchmark::State& state) {
  cv::Mat mx(kSide, kSide, CV_32FC1), my(kSide, kSide, CV_32FC1);
  // One full period over the side, so the factors 5 and 3 below are whole waves across the layer.
  const double k = 2 * std::numbers::pi / kSide;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      mx.at<float>(y, x) = static_cast<float>(x + 40 * std::sin(x * k * 5) + 25 * std::cos(y * k * 3));
      my.at<float>(y, x) = static_cast<float>(y + 40 * std::cos(x * k * 5) + 25 * std::sin(y * k * 3));
    }
  // Displaced positions can leave the image and are taken from the opposite edge: output pixel
  // (4095, 0) reads x ≈ 4119.7, which wraps to about 23.7.
  Peer(state, [&](Setup& s) { cv::remap(s.flat, s.out, mx, my, cv::INTER_LINEAR, cv::BORDER_WRAP); });
}

void BM_OpenCVWarpPolar(benchmark::State& state) {
  Peer(state, [&](Setup& s) {
    // The inverse map reads the flat image as a polar one, columns as radius and rows as angle.
    // Output pixels farther than 2048 from the centre have no source and are filled with zero.
    cv::warpPolar(s.flat, s.out, s.flat.size(), cv::Point2f(kSide / 2.0f, kSide / 2.0f), kSide / 2.0,
                  cv::INTER_LINEAR | cv::WARP_FILL_OUTLIERS | cv::WARP_INVERSE_MAP);
  });
}

}  // namespace

BENCHMARK(BM_Plasma)->ArgName("masked")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RockTile1024On8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate33)->ArgName("masked")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// The product gives four runs; the order of the names must match range(0) and range(1) in
// BM_Scale.
BENCHMARK(BM_Scale)->ArgNames({"masked", "percent"})->ArgsProduct({{0, 1}, {73, 250}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Twirl)->ArgName("masked")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wave)->ArgName("masked")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Polar)->ArgName("masked")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor)->ArgName("masked")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpotLight)->ArgName("masked")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RadialDiffuse255)->ArgName("masked")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVWarpAffine33)->Unit(benchmark::kMillisecond);
// Without a masked flag the percentage is argument 0 here, unlike in BM_Scale.
BENCHMARK(BM_OpenCVResize)->ArgName("percent")->Arg(73)->Arg(250)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVRemapTwirl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVRemapWave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVWarpPolar)->Unit(benchmark::kMillisecond);
