#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "filters/blur.h"
#include "testing/raster/fake_host.h"
#include "testing/filters/filter_layer.h"

using namespace kp;
using kp::testing::FilterLayer;
using kp::testing::NoisePixel;

namespace {

bool Blur(FilterLayer& f, float sigma, TSimdLevel level = BestSimdLevel(), bool wideVectors = true) {
  SFltGauss r;
  r.Radius = sigma;
  return Flt4GaussAt(level, f.ctx, &r, SFltGauss::kSize, wideVectors);
}

}  // namespace

TEST(GaussKernels, WeightsRadiiAndArgumentOrders) {
  // σ = 1: e^(−d²/2) / 2.5066 stays at or above 0.01 up to d = 2.
  std::vector<float> h(9), v(200);
  int32_t rx = -1, ry = -1;
  GaussKernelFloat(h.data(), v.data(), 9, 1.0, 200, rx, ry);
  EXPECT_EQ(rx, 3);
  EXPECT_EQ(ry, 3);
  EXPECT_NEAR(h[4], 0.3989, 1e-4);  // the centre, 9 / 2
  EXPECT_EQ(h[3], h[5]);
  double sum = 0;
  for (float w : h) sum += w;
  EXPECT_NEAR(sum, 1.0, 1e-6);

  // σ = 10 reaches 16 positions out; a short line cuts the kernel.
  std::vector<int32_t> wide(5), tall(200);
  int32_t widthRadius = -1, heightRadius = -1;
  BuildGaussKernels(wide.data(), tall.data(), 5, heightRadius, widthRadius, 200, 10.0);
  EXPECT_EQ(heightRadius, 17);
  EXPECT_EQ(widthRadius, 3);  // five nearly equal weights of 0.2 around c = 2
  std::vector<int32_t> fh(5), fv(200);
  GaussKernelFixed(fh.data(), fv.data(), 5, 10.0, 200, rx, ry);
  EXPECT_EQ(fh, wide);
  EXPECT_EQ(fv, tall);
  std::vector<float> flh(5), flv(200);
  GaussKernelFloat(flh.data(), flv.data(), 5, 10.0, 200, rx, ry);
  for (size_t k = 0; k < 200; ++k) EXPECT_EQ(tall[k], static_cast<int32_t>(std::trunc(flv[k] * 65536.0 + 0.5)));
}

TEST(GaussBlur, ImpulseSpreadsAsTheKernels) {
  fakes::ScopedFakeHost host;
  constexpr int32_t kSide = 41, kMid = 20;
  FilterLayer f;
  f.Make(kSide, kSide, [](int32_t x, int32_t y) { return x == kMid && y == kMid ? 0xFFFFFFFFu : 0xFF000000u; });
  constexpr double kSigma = 2.0;
  std::vector<float> h(kSide), v(kSide);
  int32_t rx, ry;
  GaussKernelFloat(h.data(), v.data(), kSide, kSigma, kSide, rx, ry);
  ASSERT_TRUE(Blur(f, static_cast<float>(kSigma)));
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      const uint32_t p = f.At(x, y);
      ASSERT_EQ(ChannelA(p), 255u);
      const int32_t dx = x - kMid, dy = y - kMid;
      if (std::abs(dx) >= rx || std::abs(dy) >= ry) {
        ASSERT_EQ(p, 0xFF000000u) << x << ", " << y;
        continue;
      }
      // Two truncating passes of the 16.16 weights (>> 5).
      const double want = 255.0 * h[size_t(kMid + dx)] * v[size_t(kMid + dy)];
      ASSERT_NEAR(static_cast<double>(ChannelG(p)), want, 2.0) << x << ", " << y;
      ASSERT_EQ(ChannelR(p), ChannelG(p));
    }
}

TEST(GaussBlur, SigmaAtOrBelowZeroChangesNothing) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(12, 9, [](int32_t x, int32_t y) { return NoisePixel(4, x, y); });
  for (float sigma : {0.0f, -0.0f, -3.0f}) {
    EXPECT_TRUE(Blur(f, sigma)) << sigma;
    EXPECT_TRUE(f.Unchanged()) << sigma;
  }
}

// The alpha of a result is the plain mean of the counted taps' alphas (the
// colours alone are weighted), and a pixel with no visible tap stays.
TEST(GaussBlur, AlphaIsThePlainMeanAndInvisibleNeighbourhoodsStay) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  // One row: transparent coloured pixels up to 19, then alternating alpha.
  f.Make(40, 1, [](int32_t x, int32_t) {
    return x < 20 ? 0x00123456u : (x % 2 ? 0xFF000000u : 0x40FFFFFFu) | (x * 3u);
  });
  f.Bind(nullptr, true);  // keep alpha: a transparent-black write would show
  std::vector<float> h(40), v(1);
  int32_t rx, ry;
  GaussKernelFloat(h.data(), v.data(), 40, 1.5, 1, rx, ry);
  ASSERT_TRUE(Blur(f, 1.5f));
  for (int32_t x = 0; x < 20 - rx; ++x) EXPECT_EQ(f.At(x, 0), 0x00123456u) << x;
  f.Restore();
  f.Bind();
  ASSERT_TRUE(Blur(f, 1.5f));
  for (int32_t x = 20 + rx; x < 40 - rx; ++x) {
    int32_t sum = 0;
    for (int32_t j = x - rx; j <= x + rx; ++j) sum += static_cast<int32_t>(ChannelA(f.Before(j, 0)));
    EXPECT_EQ(ChannelA(f.At(x, 0)), static_cast<uint32_t>(sum / (2 * rx + 1))) << x;
  }
}

// The vector passes give the scalar bytes: random colours with transparent,
// faint and opaque alphas, with and without a soft mask, previews (the
// right and bottom edges included), both write kinds, kernels from one tap
// to wider than the picture, enough columns for several strips and for
// several pieces of the horizontal pass, and rows for the four-row steps.
TEST(GaussBlur, VectorPassesGiveTheScalarBytes) {
  fakes::ScopedFakeHost host;
  // AVX2 both in its own vectors and, where the processor has them, in
  // 512-bit ones.
  std::vector<std::pair<TSimdLevel, bool>> levels = {{TSimdLevel::kSse2, false}};
  if (SimdLevelAvailable(TSimdLevel::kAvx2)) {
    levels.push_back({TSimdLevel::kAvx2, false});
    levels.push_back({TSimdLevel::kAvx2, true});
  }
  struct Case {
    int32_t w, h;
    float sigma;
    bool masked;
  } cases[] = {{67, 45, 0.5f, false}, {67, 45, 1.7f, true}, {67, 45, 6.0f, false},
               {30, 25, 40.0f, true}, {400, 300, 30.0f, false}, {1300, 29, 2.0f, true},
               // Too wide for one ring of the whole width: strips of columns,
               // several stacks of rows.
               {2600, 110, 12.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << " × " << c.h << ", σ " << c.sigma);
    FilterLayer f;
    f.Make(c.w, c.h, [](int32_t x, int32_t y) { return NoisePixel(11, x, y); });
    if (c.masked) f.SetMask(kp::testing::SoftEllipse(c.w, c.h));
    const std::vector<TRectLTRB> clips = {{0, 0, c.w, c.h},
                                          {5, 3, c.w / 2, c.h / 2},
                                          {c.w - 17, c.h / 3, c.w, c.h},
                                          {c.w - 1, 0, c.w, c.h}};
    for (const TRectLTRB& clip : clips)
      for (bool keep : {false, true}) {
        f.Restore();
        f.Bind(&clip, keep);
        if (!CheckFltContext(f.ctx)) continue;  // the clip misses the mask
        ASSERT_TRUE(Blur(f, c.sigma, TSimdLevel::kScalar));
        const std::vector<uint32_t> reference = f.Pixels();
        ASSERT_FALSE(f.Unchanged());
        for (const auto& [level, wide] : levels) {
          f.Restore();
          ASSERT_TRUE(Blur(f, c.sigma, level, wide));
          ASSERT_EQ(f.Pixels(), reference) << "level " << static_cast<int>(level) << (wide ? " wide" : "")
                                           << ", clip " << clip.l << "," << clip.t << ", keep " << keep;
        }
      }
  }
}

// The vector passes' division in single precision against plain integer
// division, over the ranges of the passes' sums (0 ≤ s ≤ 255 d, d below
// 2^23): every divisor up to 4096, the powers of two and their neighbours,
// and random divisors above; for each, every quotient with the rests 0, 1,
// d − 1 (where the rounding would slip) and a random one.
TEST(GaussBlur, VectorDivisionTruncatesExactly) {
  std::vector<int32_t> divisors;
  for (int32_t d = 1; d <= 4096; ++d) divisors.push_back(d);
  for (int32_t k = 12; k < 23; ++k)
    for (int32_t e : {-1, 0, 1}) divisors.push_back((1 << k) + e);
  divisors.push_back((1 << 23) - 1);
  uint64_t state = 0x9E3779B97F4A7C15u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int32_t i = 0; i < 3000; ++i) divisors.push_back(4097 + static_cast<int32_t>(next() % ((1u << 23) - 4097)));
  std::vector<int32_t> sums, dens, out;
  for (const int32_t d : divisors) {
    for (int32_t q = 0; q <= 255; ++q)
      for (const int64_t r : {int64_t{0}, int64_t{1}, int64_t{d} - 1, static_cast<int64_t>(next() % uint64_t(d))}) {
        const int64_t sum = int64_t{q} * d + r;
        if (r >= d || sum > int64_t{255} * d) continue;
        sums.push_back(static_cast<int32_t>(sum));
        dens.push_back(d);
      }
  }
  while (sums.size() % 16 != 0) {
    sums.push_back(0);
    dens.push_back(1);
  }
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "AVX-512" : "AVX2");
    out.assign(sums.size(), -1);
    if (!GaussVectorQuotients(wide, sums.data(), dens.data(), static_cast<int32_t>(sums.size()), out.data()))
      continue;  // the processor lacks them
    size_t wrong = 0;
    for (size_t i = 0; i < sums.size(); ++i)
      if (out[i] != sums[i] / dens[i] && ++wrong <= 5)
        ADD_FAILURE() << sums[i] << " / " << dens[i] << " gave " << out[i];
    EXPECT_EQ(wrong, 0u);
  }
}

// The alpha sums' division by the tap count (one product up to 4096 taps,
// the general division above) against plain integer division: every sum
// for the counts up to 300, and for every count up to 4096 and some above
// every quotient with the rests 0, 1, n − 1 and a random one.
TEST(GaussBlur, VectorAlphaMeansTruncateExactly) {
  uint64_t state = 0x2545F4914F6CDD1Du;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::vector<int32_t> counts;
  for (int32_t n = 1; n <= 4100; ++n) counts.push_back(n);
  for (int32_t n : {5000, 8191, 8192, 65535, 65536, 1 << 20}) counts.push_back(n);
  std::vector<int32_t> sums, out;
  for (const int32_t n : counts) {
    sums.clear();
    if (n <= 300) {
      for (int32_t a = 0; a <= 255 * n; ++a) sums.push_back(a);
    } else {
      for (int64_t q = 0; q <= 255; ++q)
        for (const int64_t r : {int64_t{0}, int64_t{1}, int64_t{n} - 1, static_cast<int64_t>(next() % uint64_t(n))})
          if (q * n + r <= int64_t{255} * n) sums.push_back(static_cast<int32_t>(q * n + r));
    }
    while (sums.size() % 16 != 0) sums.push_back(0);
    for (const bool wide : {false, true}) {
      out.assign(sums.size(), -1);
      if (!GaussVectorMeans(wide, sums.data(), n, static_cast<int32_t>(sums.size()), out.data())) continue;
      size_t wrong = 0;
      for (size_t i = 0; i < sums.size(); ++i)
        if (out[i] != sums[i] / n && ++wrong <= 3)
          ADD_FAILURE() << (wide ? "AVX-512 " : "AVX2 ") << sums[i] << " / " << n << " gave " << out[i];
      ASSERT_EQ(wrong, 0u) << n;
    }
  }
}

TEST(GaussBlur, CancelInTheVerticalPassLeavesTheLayer) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(50, 40, [](int32_t x, int32_t y) { return NoisePixel(6, x, y); });
  host.progress.state.cancelAt = 0;
  TWorkProgress progress(40, "filter", "");
  f.ctx.Progress = &progress;
  for (TSimdLevel level : {TSimdLevel::kScalar, BestSimdLevel()}) {
    EXPECT_FALSE(Blur(f, 3, level));
    EXPECT_TRUE(f.Unchanged());
  }
}
