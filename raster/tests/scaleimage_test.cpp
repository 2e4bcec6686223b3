#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "raster/memory.h"
#include "raster/pixelspans.h"
#include "raster/scaleimage.h"
#include "raster/thread_pool.h"

using namespace kp;

TEST(ScaleImage, ReductionAveragesAndEnlargementRepeats) {
  TMTC src(4, 4), half(2, 2), big(8, 8);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) *PixelAddress32(src, x, y) = MakeBGRA(x * 40, y * 40, x * y * 10, 255);
  CScaleImageTMTC down(&src, &half);
  EXPECT_TRUE(down.ScaleRect({0, 0, 4, 4}, {0, 0, 2, 2}));
  EXPECT_EQ(half.GetPixel(0, 0), MakeBGRA(20, 20, (0 + 0 + 0 + 10) / 4, 255));
  EXPECT_EQ(half.GetPixel(1, 1), MakeBGRA(100, 100, (40 + 60 + 60 + 90) / 4, 255));
  CScaleImageTMTC up(&half, &big);
  EXPECT_TRUE(up.ScaleRect({0, 0, 2, 2}, {0, 0, 8, 8}));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(big.GetPixel(x, y), half.GetPixel(x / 4, y / 4)) << x << "," << y;
  EXPECT_FALSE(up.ScaleRect({0, 0, 2, 2}, {8, 0, 2, 2}));  // nothing of the destination rect
}

TEST(ScaleImage, UniformAreaKeepsItsValue) {
  // 3 → 2: every destination pixel covers one and a half source pixels, and
  // the float weights of a uniform area sum a little off its value.
  TMTC src(3, 3), dst(2, 2);
  for (uint32_t v : {1u, 77u, 128u, 199u, 254u, 255u}) {
    src.Fill(MakeBGRA(v, v, v, v));
    EXPECT_TRUE(ScaleImageTo(dst, src, false, 0));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) ASSERT_EQ(dst.GetPixel(x, y), MakeBGRA(v, v, v, v)) << v;
  }
}

TEST(ScaleImage, ChannelKinds) {
  TChannel ch(4, 4);
  ch.Fill(200);
  TMTC out(2, 2);
  out.Fill(0);
  EXPECT_TRUE(ScaleChannelTo(out, ch, false, 0));
  EXPECT_EQ(out.GetPixel(1, 0), 0xFFC8C8C8u);  // gray, alpha 255
  TChannel small(2, 2);
  CScaleImageCH cc(&ch, &small);
  EXPECT_TRUE(cc.ScaleRect({0, 0, 4, 4}, {0, 0, 2, 2}));
  EXPECT_EQ(small.GetPixel(1, 1), 200);
  ch.Fill(255);
  CScaleImageCH_fixp fixp(&ch, nullptr);
  int32_t cell = 0;
  EXPECT_TRUE(fixp.SampleArea(reinterpret_cast<uint8_t*>(&cell), {0x8000, 0x8000, 0x28000, 0x18000}));
  EXPECT_EQ(cell, 0x10000);
  EXPECT_FALSE(fixp.SampleArea(reinterpret_cast<uint8_t*>(&cell), {0x40000, 0, 0x50000, 0x10000}));
}

TEST(ScaleImage, FitCentresASmallSource) {
  TMTC src(2, 2), dst(6, 4);
  src.Fill(0xFF112233);
  EXPECT_TRUE(ScaleImageTo(dst, src, true, 0xFFFFFFFF));
  EXPECT_EQ(dst.GetPixel(2, 1), 0xFF112233u);
  EXPECT_EQ(dst.GetPixel(3, 2), 0xFF112233u);
  EXPECT_EQ(dst.GetPixel(1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(dst.GetPixel(2, 0), 0xFFFFFFFFu);
  auto fitted = CreateFittedImage({10, 10}, src, true);
  ASSERT_TRUE(fitted);
  EXPECT_EQ(fitted->Width, 2);
  auto boxed = CreateFittedImage({10, 10}, src, false);
  ASSERT_TRUE(boxed);
  EXPECT_EQ(boxed->Width, 10);
  EXPECT_EQ(boxed->GetPixel(4, 4), 0xFF112233u);
}

TEST(ScaleImage, RotateScaleImageByZeroCopiesAroundTheCentre) {
  TMTC src(6, 6), dst(6, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) *PixelAddress32(src, x, y) = MakeBGRA(x * 10, y * 10, 0, 255);
  CScaleImageTMTC scaler(nullptr, nullptr);
  EXPECT_TRUE(RotateScaleImage(dst, src, scaler, 0xFF0000FF, 1.0, 0.0, {0, 0, 6, 6}, {3, 3}));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) ASSERT_EQ(dst.GetPixel(x, y), src.GetPixel(x, y));
  EXPECT_TRUE(RotateScaleImage(dst, src, scaler, 0xFF0000FF, 1.0, 0.0, {0, 0, 6, 6}, {7, 3}));
  EXPECT_EQ(dst.GetPixel(0, 0), MakeBGRA(40, 0, 0, 255));  // shifted by 4
  EXPECT_EQ(dst.GetPixel(2, 0), 0xFF0000FFu);  // its square lies outside the source
  EXPECT_FALSE(RotateScaleImage(dst, src, scaler, 0, 1.0, 0.0, {6, 6, 2, 2}, {3, 3}));
  std::vector<uint8_t> in(16, 9), out(16, 0);
  EXPECT_TRUE(RotateScaleBytes(out.data(), in.data(), {4, 4}, 1, 1.0, 1.0, 0.0, {2, 2}, {4, 4}));
  EXPECT_EQ(out, std::vector<uint8_t>(16, 9));
}

// Large enlargements with a rounded step: the positions of the last columns
// and rows can reach (or pass) the source's right and bottom edge. The
// source is held in a guarded block of exactly its size, so a read past it
// fails under AddressSanitizer.
TEST(ScaleImage, ExtremeRatiosStayInsideTheSource) {
  struct Ratio {
    int32_t from, to;
  };
  std::vector<Ratio> ratios = {{1, 416}, {8, 1025}, {20, 1675}, {3, 7}, {1, 1}, {1, 4099}, {7, 3000}};
  for (int32_t from = 1; from <= 24; from += 3)
    for (int32_t to = 1; to <= 1700; to += 131) ratios.push_back({from, to});
  for (const Ratio& r : ratios) {
    auto src = GuardedAllocArray<uint8_t>(static_cast<uint64_t>(r.from) * r.from);
    auto dst = GuardedAllocArray<uint8_t>(static_cast<uint64_t>(r.to) * 3);
    // Each column has one value, so an enlargement's last column is exactly
    // the last source column.
    for (int32_t i = 0; i < r.from * r.from; ++i) src.get()[i] = static_cast<uint8_t>(100 + (i % r.from) % 50);
    CScaleImageBYTE wide(src.get(), {r.to, 3}, {r.from, r.from}, dst.get());
    ASSERT_TRUE(wide.ScaleRect({0, 0, r.from, r.from}, {0, 0, r.to, 3})) << r.from << "→" << r.to;
    auto tall = GuardedAllocArray<uint8_t>(static_cast<uint64_t>(r.to) * 2);
    CScaleImageBYTE high(src.get(), {2, r.to}, {r.from, r.from}, tall.get());
    ASSERT_TRUE(high.ScaleRect({0, 0, r.from, r.from}, {0, 0, 2, r.to}));
    // The last column samples the last source column (8-bit stores have no
    // margin before the truncation, so a float sum may lose one).
    const uint8_t last = src.get()[r.from - 1];
    if (r.to >= r.from) {
      EXPECT_NEAR(dst.get()[r.to - 1], last, 1) << r.from << "→" << r.to;
    }
  }
}

TEST(ScaleImage, ATooLargeSourceIsRefused) {
  CScaleImageBYTE s(nullptr, {10, 10}, {40000, 10}, nullptr);
  EXPECT_FALSE(s.ScaleRect({0, 0, 40000, 10}, {0, 0, 10, 10}));
}

TEST(ScaleImage, PlainAreaSampleGivesTheScalersBytes) {
  // Areas of every kind (inside one pixel, one column or row, whole ones,
  // cut by the edges, outside) over a raster of varied colours and alphas.
  TMTC src(7, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      *PixelAddress32(src, x, y) =
          MakeBGRA(x * 37 % 256, y * 53 % 256, (x * y * 29 + 7) % 256, (x + y) % 3 ? 255u - x * 9 : 0u);
  CScaleImageTMTC scaler(&src, nullptr);
  uint32_t seed = 12345;
  auto next = [&seed](int64_t n) {
    seed = seed * 134775813u + 1u;
    return static_cast<int64_t>((static_cast<uint64_t>(seed) * static_cast<uint64_t>(n)) >> 32);
  };
  for (int i = 0; i < 20000; ++i) {
    const int64_t l = next(9 << 16) - (1 << 16), t = next(7 << 16) - (1 << 16);
    const int64_t r = l + next(3 << 16), b = t + next(3 << 16);
    uint32_t viaScaler = 0xDEADBEEF, plain = 0xDEADBEEF;
    const bool a = scaler.SampleArea64(reinterpret_cast<uint8_t*>(&viaScaler), l, t, r, b);
    ASSERT_EQ(SampleAreaTMTC(plain, src, l, t, r, b), a) << l << " " << t << " " << r << " " << b;
    ASSERT_EQ(plain, viaScaler) << l << " " << t << " " << r << " " << b;
  }
}

// The flat kinds render bands of rows on the thread pool: one thread, two
// and many give the same bytes, enlarging and reducing, for a sub-rectangle
// too.
TEST(ScaleImage, FlatKindsGiveTheSameBytesOnAnyNumberOfThreads) {
  TMTC src(517, 389);
  TChannel ch(517, 389);
  uint32_t h = 12345;
  for (int32_t y = 0; y < src.Height; ++y)
    for (int32_t x = 0; x < src.Width; ++x) {
      h = h * 1664525u + 1013904223u;
      *PixelAddress32(src, x, y) = h;
      *PixelAddress8(ch, x, y) = static_cast<uint8_t>(h >> 13);
    }
  struct TCase {
    int32_t w, h;
    TRectXYWH source, dest;
  } cases[] = {{1100, 900, {0, 0, 517, 389}, {0, 0, 1100, 900}},
               {130, 97, {0, 0, 517, 389}, {0, 0, 130, 97}},
               {640, 480, {13, 7, 301, 299}, {20, 11, 577, 401}}};
  for (const TCase& t : cases) {
    std::vector<uint32_t> reference32, referenceGray;
    std::vector<uint8_t> reference8;
    for (const int32_t threads : {1, 2, 7}) {
      ScopedThreadCount forced(threads);
      TMTC out(t.w, t.h), gray(t.w, t.h);
      TChannel out8(t.w, t.h);
      out.Fill(0);
      gray.Fill(0);
      out8.Fill(0);
      CScaleImageTMTC colour(&src, &out);
      CScaleImageCH channel(&ch, &out8);
      CScaleImageCH2TMTC toGray(&ch, &gray);
      ASSERT_TRUE(colour.ScaleRect(t.source, t.dest));
      ASSERT_TRUE(channel.ScaleRect(t.source, t.dest));
      ASSERT_TRUE(toGray.ScaleRect(t.source, t.dest));
      std::vector<uint32_t> pixels(size_t(t.w) * size_t(t.h)), grays(pixels.size());
      std::vector<uint8_t> bytes(pixels.size());
      for (int32_t y = 0; y < t.h; ++y) {
        std::memcpy(&pixels[size_t(y) * size_t(t.w)], PixelAddress32(out, 0, y), size_t(t.w) * 4);
        std::memcpy(&grays[size_t(y) * size_t(t.w)], PixelAddress32(gray, 0, y), size_t(t.w) * 4);
        std::memcpy(&bytes[size_t(y) * size_t(t.w)], PixelAddress8(out8, 0, y), size_t(t.w));
      }
      if (threads == 1) {
        reference32 = pixels;
        reference8 = bytes;
        referenceGray = grays;
        continue;
      }
      ASSERT_EQ(pixels, reference32) << t.w << " x " << t.h << ", " << threads << " threads";
      ASSERT_EQ(bytes, reference8) << t.w << " x " << t.h << ", " << threads << " threads";
      ASSERT_EQ(grays, referenceGray) << t.w << " x " << t.h << ", " << threads << " threads";
    }
  }
}

// The turned area sampling of a row against the per-pixel loop through the
// scaler's SampleArea64 it replaces (the same 16.16 corner arithmetic),
// over random pictures, angles, sides, centres and destination sizes: the
// same bytes and the same pixels left alone, on any number of threads and
// at every vector level the processor has.
TEST(ScaleImage, TurnedAreaRowsMatchThePerPixelSampler) {
  uint32_t seed = 0x9E3779B9u;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<uint32_t>((uint64_t{seed} * n) >> 32);
  };
  auto fixed = [](double v) { return static_cast<int64_t>(std::nearbyint(v * 65536.0)); };
  struct TCase {
    int32_t sourceW, sourceH, destW, destH;
    double degrees, side;  // side of a view pixel's square in source pixels
    double centreX, centreY;
    double limitX = 0, limitY = 0;  // the source cut short there (0: not)
  };
  std::vector<TCase> cases = {
      {97, 61, 120, 90, 30, 1, 48, 30},    {97, 61, 121, 91, -30, 1, 0, 0},
      {64, 48, 100, 80, 90, 1, 60, 47},    {64, 48, 100, 80, 180, 1, 33, 21},
      {64, 48, 100, 80, 0, 1, 32, 24},     {80, 50, 90, 70, 30, 0.5, 40, 25},
      {80, 50, 90, 70, 30, 3, 40, 25},     {80, 50, 90, 70, 45, 1.0 / 3, 79, 2},
      {80, 50, 90, 70, -200, 2.0 / 3, 10, 40}, {33, 17, 64, 64, 12.5, 1, 16, 8},
      {80, 50, 90, 70, 30, 1e-7, 40, 25},  {1, 1, 8, 8, 30, 1, 0, 0},
      // Sides of the zooms below and above 1, turned and not, over sources
      // that hold most of their squares: 1/4, 1/2, 1/3, 4, 2, 3/2, 2/3,
      // 1/16, 16, 4/3.
      {260, 200, 60, 44, 30, 4, 130, 100},  {260, 200, 60, 44, 0, 4, 131, 97},
      {150, 110, 70, 50, -30, 2, 75, 55},   {150, 110, 70, 50, 0, 2, 70, 50},
      {150, 110, 45, 33, 77, 3, 75, 55},    {150, 110, 45, 33, 0, 3, 74, 56},
      {40, 30, 130, 110, 30, 0.25, 20, 15}, {40, 30, 130, 110, 0, 0.25, 21, 14},
      {60, 45, 70, 60, 30, 0.5, 30, 22},    {60, 45, 70, 60, 0, 0.5, 29, 23},
      {90, 70, 60, 50, -150, 1.5, 45, 35},  {90, 70, 60, 50, 0, 1.5, 45, 35},
      {60, 45, 80, 60, 30, 2.0 / 3, 30, 22}, {60, 45, 80, 60, 0, 2.0 / 3, 31, 21},
      {20, 16, 120, 100, 30, 1.0 / 16, 10, 8}, {20, 16, 120, 100, 0, 1.0 / 16, 9, 9},
      {400, 300, 24, 20, 30, 16, 200, 150}, {400, 300, 24, 20, 0, 16, 190, 140},
      {120, 90, 80, 60, 250, 4.0 / 3, 60, 45}, {120, 90, 80, 60, 0, 4.0 / 3, 61, 44},
      // Rows wider than the strips a rect is sampled in.
      {1700, 300, 400, 8, 20, 4, 850, 150}, {2200, 400, 130, 12, -30, 16, 1100, 200},
      // A source cut short of its last column and row (a reduced level
      // whose last pixels stand for part of a block), squares of a pixel,
      // less and more, turned and not.
      {97, 61, 120, 90, 30, 1, 60, 40, 96.5, 60.25},    {97, 61, 121, 91, 0, 1, 70, 45, 96.5, 60.75},
      {80, 50, 90, 70, -30, 0.5, 60, 40, 79.5, 49.5},   {90, 70, 60, 50, 123, 1.5, 70, 50, 89.25, 69.5},
      {150, 110, 45, 33, 30, 4, 120, 90, 149.5, 109.5}};
  for (int i = 0; i < 24; ++i)
    cases.push_back({static_cast<int32_t>(1 + next(150)), static_cast<int32_t>(1 + next(120)),
                     static_cast<int32_t>(1 + next(160)), static_cast<int32_t>(1 + next(110)),
                     next(3600) / 10.0 - 180.0, i % 3 == 0 ? 1.0 : 0.2 + next(3000) / 1000.0,
                     next(200) - 25.0, next(160) - 20.0});
  for (const TCase& t : cases) {
    TMTC src(t.sourceW, t.sourceH), expected(t.destW, t.destH);
    for (int32_t y = 0; y < src.Height; ++y)
      for (int32_t x = 0; x < src.Width; ++x)
        *PixelAddress32(src, x, y) = (x + y) % 7 == 0 ? 0xFFFFFFFFu : next(0xFFFFFFFFu);
    const double radians = t.degrees * 3.14159265358979323846 / 180.0;
    TTurnedArea area;
    area.CentreX = fixed(t.centreX);
    area.CentreY = fixed(t.centreY);
    area.Sin = fixed(std::sin(radians));
    area.Cos = fixed(std::cos(radians));
    area.Side = fixed(t.side);
    area.DestWidth = t.destW;
    area.DestHeight = t.destH;
    area.LimitX = fixed(t.limitX);
    area.LimitY = fixed(t.limitY);
    const int64_t limitX = t.limitX > 0 ? area.LimitX : INT64_MAX, limitY = t.limitY > 0 ? area.LimitY : INT64_MAX;
    // The loop the row sampler replaces: 0x01020304 where nothing is inside.
    CScaleImageTMTC scaler(&src, &expected);
    const int64_t g = area.Side, half = g / 2;
    auto mul = [](int64_t a, int64_t b) { return (a * b) >> 16; };
    for (int32_t y = 0; y < t.destH; ++y) {
      const int64_t v = mul(int64_t{y} * 65536 + 0x8000 - int64_t{t.destH} * 0x8000, g);
      for (int32_t x = 0; x < t.destW; ++x) {
        const int64_t u = mul(int64_t{x} * 65536 + 0x8000 - int64_t{t.destW} * 0x8000, g);
        const int64_t left = area.CentreX + mul(u, area.Cos) - mul(v, area.Sin) - half;
        const int64_t top = area.CentreY + mul(u, area.Sin) + mul(v, area.Cos) - half;
        uint32_t* p = PixelAddress32(expected, x, y);
        if (!scaler.SampleArea64(reinterpret_cast<uint8_t*>(p), left, top, std::min(left + g, limitX),
                                 std::min(top + g, limitY)))
          *p = 0x01020304u;
      }
    }
    for (const auto& [threads, level] : {std::pair{1, TSimdLevel::kSse2}, {3, TSimdLevel::kSse2},
                                         {1, TSimdLevel::kAvx2}, {3, TSimdLevel::kAvx2},
                                         {1, TSimdLevel::kAvx512}}) {
      ScopedThreadCount forced(threads);
      ScopedSimdLevel simd(level);
      if (!simd.Active()) continue;
      TMTC got(t.destW, t.destH);
      got.Fill(0x01020304u);
      // Whole rows and a part of each row.
      const int32_t from = t.destW > 4 ? static_cast<int32_t>(next(t.destW / 2)) : 0;
      ParallelBands(0, t.destH, 7, [&](int32_t first, int32_t last) {
        std::vector<uint8_t> inside(static_cast<size_t>(t.destW));
        for (int32_t y = first; y < last; ++y) {
          uint32_t* row = PixelAddress32(got, 0, y);
          SampleTurnedAreaRow(src, area, y, 0, from, row, inside.data());
          SampleTurnedAreaRow(src, area, y, from, t.destW, row, inside.data() + from);
          for (int32_t x = 0; x < t.destW; ++x)
            if (!inside[x]) ASSERT_EQ(row[x], 0x01020304u) << x << "," << y;
        }
      });
      for (int32_t y = 0; y < t.destH; ++y)
        for (int32_t x = 0; x < t.destW; ++x)
          ASSERT_EQ(got.GetPixel(x, y), expected.GetPixel(x, y))
              << x << "," << y << " of " << t.destW << " x " << t.destH << " over " << t.sourceW << " x "
              << t.sourceH << " at " << t.degrees << " side " << t.side << ", " << threads << " threads, "
              << SimdLevelName(level);
      // The same through bands of whole rows as a rect, in strips of columns.
      TMTC byRect(t.destW, t.destH);
      byRect.Fill(0x01020304u);
      ParallelBands(0, t.destH, 5, [&](int32_t first, int32_t last) {
        std::vector<uint8_t> inside(static_cast<size_t>(t.destW) * static_cast<size_t>(last - first));
        const int64_t written =
            SampleTurnedAreaRect(src, area, byRect, {0, first, t.destW, last - first}, inside.data());
        ASSERT_EQ(written, std::count(inside.begin(), inside.end(), uint8_t{1}));
        for (int32_t y = first; y < last; ++y)
          for (int32_t x = 0; x < t.destW; ++x)
            if (!inside[static_cast<size_t>(y - first) * static_cast<size_t>(t.destW) + static_cast<size_t>(x)])
              ASSERT_EQ(byRect.GetPixel(x, y), 0x01020304u) << x << "," << y;
      });
      for (int32_t y = 0; y < t.destH; ++y)
        for (int32_t x = 0; x < t.destW; ++x)
          ASSERT_EQ(byRect.GetPixel(x, y), expected.GetPixel(x, y))
              << x << "," << y << " as a rect at " << t.degrees << " side " << t.side << ", " << threads
              << " threads, " << SimdLevelName(level);
    }
  }
}
