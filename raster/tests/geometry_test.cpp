/*
 * Checks the rectangle, point, fixed-point, memory, random and sorting helpers against results
 * worked out by hand or by the standard library. Rectangles come as edges, with right and bottom
 * exclusive, or as position and size, and many cases sit right on an edge, where the two are
 * easily confused. The number tests concentrate on ties, saturation and division by zero. The
 * random and sorting tests use fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "raster/geometry.h"

using namespace kp;

TEST(Rectangles, ConversionsAndIntersections) {
  TRectLTRB r{0, 0, 10, 10};
  EXPECT_FALSE(IntersectLTRB(r, {10, 0, 20, 10})) << "touching rectangles do not intersect";

  TRectXYWH x{5, 5, 10, 10};
  EXPECT_TRUE(ClipXYWHToSize(x, {8, 12}));
  // From x = 5 there are 8 - 5 = 3 columns left, and from y = 5 there are 12 - 5 = 7 rows.
  EXPECT_EQ(x, (TRectXYWH{5, 5, 3, 7}));

  TRectXYWH n;
  // The corners may come in either order; the smaller coordinates become the position.
  XYWHFromPoints(n, {10, 20}, {4, 2});
  EXPECT_EQ(n, (TRectXYWH{4, 2, 6, 18}));

  TRectLTRB f;
  FloatRectToRect({-0.5f, 1.2f, 3.1f, 4.0f}, f);
  // Left and top round down, right and bottom round up, so the whole rectangle covers the
  // fractional one.
  EXPECT_EQ(f, (TRectLTRB{-1, 1, 4, 4}));
  FloatRectToRect({NAN, -1e20f, 1e20f, 0}, f);  // outside values do not trap
  EXPECT_EQ(f, (TRectLTRB{0, INT32_MIN, INT32_MAX, 0}));

  TPoint p;
  FloatPointToPoint({2.995f, -0.005f}, p);
  // Values a hair below a whole number land on that number, where rounding down would give 2 and
  // -1.
  EXPECT_EQ(p, (TPoint{3, 0}));
}

TEST(Rectangles, ExtendUnionSubtractGap) {
  TRectLTRB r{0, 0, 10, 10};
  // A point at x = 10 is outside while the right edge is 10, as that edge is exclusive; it has to
  // become 11 to take the point in.
  ExtendLTRBByPoint(r, {10, 5});
  EXPECT_EQ(r.r, 11);

  TRectXYWH u{0, 0, 2, 2};
  UnionXYWH(u, {5, -3, 1, 1});
  EXPECT_EQ(u, (TRectXYWH{0, -3, 6, 5}));

  TRectLTRB bands[4];
  EXPECT_EQ(SubtractLTRB({0, 0, 10, 10}, {0, 0, 10, 10}, bands), 0);
  // The first rectangle is cut out of the second. The top and bottom bands run the full width and
  // the side bands fill just the rows between, so none overlap: 20 + 12 + 12 + 20 = 64 = 100 - 36.
  ASSERT_EQ(SubtractLTRB({2, 2, 8, 8}, {0, 0, 10, 10}, bands), 4);
  EXPECT_EQ(bands[0], (TRectLTRB{0, 0, 10, 2}));
  EXPECT_EQ(bands[1], (TRectLTRB{0, 2, 2, 8}));
  EXPECT_EQ(bands[2], (TRectLTRB{8, 2, 10, 8}));
  EXPECT_EQ(bands[3], (TRectLTRB{0, 8, 10, 10}));

  EXPECT_EQ(RectGapSquared({0, 0, 10, 10}, {10, 0, 20, 10}), 0);
  // Gaps of 2 across and 3 down give 4 + 9 = 13. Touching edges count as no gap, and the order of
  // the rectangles makes no difference.
  EXPECT_EQ(RectGapSquared({0, 0, 10, 10}, {12, 13, 20, 20}), 13);
  EXPECT_EQ(RectGapSquared({12, 13, 20, 20}, {0, 0, 10, 10}), 13);
  // 10^10 does not fit 32 bits, so the area has to be computed in 64.
  EXPECT_EQ(LTRBArea({0, 0, 100000, 100000}), 10000000000LL);
}

TEST(Rectangles, PointTestsAndClamps) {
  EXPECT_FALSE(PointInSize(-1, 0, 10, 10));
  EXPECT_TRUE(PointInSize(9, 9, 10, 10));
  EXPECT_FALSE(PointInLTRB({0, 0, 10, 10}, {10, 0}));

  TPoint p{-5, 50};
  ClampPointToSize(p, {10, 20});
  EXPECT_EQ(p, (TPoint{0, 19}));
  p = {-5, 50};
  // The inclusive form allows the size itself, 20, where the plain one stops at the last pixel,
  // 19.
  ClampPointToSizeInclusive(p, {10, 20});
  EXPECT_EQ(p, (TPoint{0, 20}));
  p = {7, 7};
  // A width of 0 leaves no valid column, and x settles on the left edge, 3. With two rows the last
  // y is 3 + 2 - 1 = 4.
  ClampPointToXYWH(p, {3, 3, 0, 2});
  EXPECT_EQ(p, (TPoint{3, 4}));

  TRectXYWH w{95, -10, 20, 20};
  EXPECT_TRUE(MoveXYWHInside(w, {0, 0, 100, 100}));
  // The clamp allows the left edge up to one pixel short of the right-most
  // position.
  EXPECT_EQ(w, (TRectXYWH{79, 0, 20, 20}));
  TRectXYWH big{5, 5, 200, 20};
  // A rectangle wider than the bounds cannot be moved inside; it is reported and left where it
  // was.
  EXPECT_FALSE(MoveXYWHInside(big, {0, 0, 100, 100}));
  EXPECT_EQ(big.x, 5);
}

TEST(Rectangles, FitAndCentre) {
  struct Case {
    TRasterSize box, image;
    bool centre;
    TRectXYWH want;
  };
  // The scaled side comes from the aspect: 200 × 50 in a box of 100 gives 100 * 50 / 200 = 25
  // high, and the margin (100 - 25) / 2 is cut to 37. For 1000 × 1 the height would be 0 and is
  // raised to 1.
  const Case cases[] = {
      {{100, 100}, {50, 50}, false, {0, 0, 100, 100}},  // same aspect
      {{100, 100}, {200, 50}, false, {0, 37, 100, 25}},  // wider
      {{100, 100}, {50, 200}, false, {37, 0, 25, 100}},  // taller
      {{100, 100}, {1000, 1}, false, {0, 49, 100, 1}},   // at least 1
      {{100, 100}, {30, 20}, true, {35, 40, 30, 20}},    // fits: centred
      {{100, 100}, {200, 50}, true, {0, 37, 100, 25}},   // too big: fitted
  };
  for (const auto& c : cases) {
    TRectXYWH r;
    EXPECT_TRUE(c.centre ? CenterSizeInBox(r, c.box, c.image) : FitSizeInBox(r, c.box, c.image));
    EXPECT_EQ(r, c.want) << c.image.Width << "x" << c.image.Height;
  }
}

TEST(Numbers, ClampsRangesRatios) {
  EXPECT_EQ(ClampInt(-3, 0, 10), 0);
  EXPECT_EQ(ClampInt(30, 0, 10), 10);
  // NaN fails ordinary comparisons, so it needs a defined answer, which is the lower bound.
  EXPECT_EQ(ClampFloat(NAN, 0.f, 1.f), 0.f);
  TRange r;
  MakeRange(r, 9, 3);
  EXPECT_EQ(r, (TRange{3, 9}));
  ExtendRange(r, 12);
  EXPECT_EQ(r.High, 12);
  int32_t lo = 5, hi = 2;
  // Puts the pair in order and takes in the third value: 5, 2 and 7 become 2 and 7.
  MinMax3(lo, hi, 7);
  EXPECT_EQ(lo, 2);
  EXPECT_EQ(hi, 7);
  // A zero denominator gives a large finite value and no division.
  EXPECT_EQ(RatioToFloat({5, 0}), 32767.0f);
  EXPECT_TRUE(RatioIsWhole({6, 3}));
  EXPECT_FALSE(RatioIsWhole({7, 3}));
  uint16_t w = 0x1234;
  SwapBytes16(w);
  EXPECT_EQ(w, 0x3412);
}

TEST(FixedPoint, Table) {
  // Numbers here have 16 fraction bits, so 65536 is 1. One unit above 1 already rounds up to 2.
  EXPECT_EQ(FixedCeil(0x00010001), 2);
  EXPECT_EQ(FixedCeil(0x00010000), 1);
  // Rounds down and not towards zero: the smallest negative fraction becomes -1.
  EXPECT_EQ(FixedToInt(-1), -1);
  EXPECT_EQ(FixedFloor(-65536 - 1), -2);
  EXPECT_EQ(FixedRoundUp(0x00018000), 0x00020000);
  // 3 × -0.5 = -1.5, which is -98304. The raw product before scaling back passes 32 bits.
  EXPECT_EQ(FixedMul(3 * 65536, -65536 / 2), -3 * 32768);
  // 65536 / 3 = 21845.33, with the fraction dropped. A zero divisor saturates.
  EXPECT_EQ(FixedDiv(1, 3), 21845);
  EXPECT_EQ(FixedDiv(65536, 0), INT32_MAX);
  EXPECT_EQ(FixedSqrt(4 * 65536), 2 * 65536);
  EXPECT_EQ(FixedHypot(3 * 65536, 4 * 65536), 5 * 65536);
  EXPECT_EQ(FloatToFixed(0.5 / 65536), 0) << "ties go to even";
  EXPECT_EQ(FloatToFixed(1.5 / 65536), 2);
  EXPECT_EQ(RoundFloat(2.5), 2);
  EXPECT_EQ(RoundFloat(-3.5), -4);
  EXPECT_EQ(RoundFloat(NAN), 0);
  // Ties to even and saturation across the whole int32 range.
  const std::pair<double, int32_t> rounded[] = {
      {-0.5, 0},          {0.49999999999999994, 0}, {0.5000000000000001, 1}, {-1.5, -2},
      {4503599627370495.5, INT32_MAX}, {2147483646.5, 2147483646}, {2147483647.4, INT32_MAX},
      {2147483647.5, INT32_MAX},       {-2147483648.4, INT32_MIN}, {-2147483648.5, INT32_MIN},
      {-1e300, INT32_MIN},             {INFINITY, INT32_MAX},      {-INFINITY, INT32_MIN},
  };
  // 0.49999999999999994 is the largest double below one half. Adding 0.5 and rounding down would
  // give 1 for it, because the sum itself rounds to 1.
  for (const auto& [v, r] : rounded) EXPECT_EQ(RoundToInt(v), r) << v;
  // The same answer as the library's nearbyint over many magnitudes.
  std::mt19937_64 random(7);
  for (int i = 0; i < 100000; ++i) {
    // Exponents up to 39 carry the values well past the int32 range, so saturation is covered
    // along with rounding.
    const double v = std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random), i % 40);
    ASSERT_EQ(RoundToInt(v), SaturateToInt32(std::nearbyint(v))) << v;
    // Forces an exact tie or something close to it, which random values would hardly ever hit.
    ASSERT_EQ(RoundToInt(std::trunc(v) + 0.5), SaturateToInt32(std::nearbyint(std::trunc(v) + 0.5))) << v;
  }
}

TEST(FixedPoint, MulDivRoundsHalvesAwayFromZero) {
  struct Case {
    int32_t a, b, c, result;
  } cases[] = {
      {5, 1, 2, 3},   {-5, 1, 2, -3}, {5, -1, 2, -3}, {-5, -1, -2, -3},  // halves away from zero
      {7, 1, 3, 2},   {8, 1, 3, 3},   {-7, 1, 3, -2},                    // nearest otherwise
      {0xFF0000, 203, 203, 0xFF0000}, {0xFF0000, 1, 203, 82324},         // 16711680 / 203 = 82323.55
      {0xFF0000, 2046, 2047, 16703516},
      {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},  // the product passes 32 bits
      {INT32_MIN, 1, 1, INT32_MIN},
      {INT32_MIN, -1, 1, -1}, {1, 1, 0, -1},  // overflow and division by zero
  };
  // A result of -1 is ambiguous: it stands for overflow and for division by zero, but is also a
  // proper quotient, as for -1 × 1 / 1.
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << " " << c.b << " " << c.c;
}

TEST(MemoryRoutines, FillCopyCompare) {
  unsigned char buf[8] = {};
  // The length is in bytes: 6 make one whole double word, and the 2 left over repeat its lowest
  // byte, 0x11, instead of going on with 0x22.
  FillDWords(buf, 0x44332211u, 6);
  const unsigned char want[8] = {0x11, 0x22, 0x33, 0x44, 0x11, 0x11, 0, 0};
  EXPECT_EQ(CompareBytes(buf, want, 8), 0);
  FillBytesByDWords(buf, 0xAB, 7);
  EXPECT_EQ(buf[6], 0xAB);
  // Seven bytes is one double word and three single bytes; the eighth must stay untouched.
  EXPECT_EQ(buf[7], 0);

  const unsigned char a[2] = {'a', 'b'}, c[2] = {'a', 'c'};
  EXPECT_EQ(CompareBytes(a, c, 2), -1);
  EXPECT_EQ(CompareBytes(c, a, 2), 1);
  EXPECT_EQ(CompareBytes(a, c, 0), 0);

  // MoveBytes copies forward a byte at a time: an overlapping move to a
  // higher address repeats the first bytes.
  unsigned char rep[6] = {1, 2, 3, 4, 5, 6};
  // Bytes 2 and 3 become 1 and 2 and are then read again as the source for 4 and 5. A move that
  // allows for overlap would end in 3, 4.
  MoveBytes(rep + 2, rep, 4);
  const unsigned char repWant[6] = {1, 2, 1, 2, 1, 2};
  EXPECT_EQ(CompareBytes(rep, repWant, 6), 0);

  unsigned char rev[5] = {1, 2, 3, 4, 5};
  ReverseBytes(rev, 5);
  EXPECT_EQ(rev[0], 5);
  EXPECT_EQ(rev[4], 1);
}

TEST(Random, SequenceAndRange) {
  TRandomGen g;
  // Arguments are the seed, the low bound and the exclusive high bound. The state steps by s *
  // 134775813 + 1, and the result is the top 32 bits of range × state.
  InitRandom(g, 1, 0, 0x80000000u);
  // State: 1 → 134775814 → ...
  EXPECT_EQ(NextRandom(g), static_cast<uint32_t>((uint64_t(0x80000000u) * 134775814u) >> 32));
  EXPECT_EQ(g.State, 134775814u);
  EXPECT_EQ(g.Count, 1u);
  uint32_t s = 134775814u;
  for (int i = 0; i < 1000; ++i) {
    s = s * 134775813u + 1u;
    // With a range of 2^31 the top half of the product is just the state shifted right by one.
    EXPECT_EQ(NextRandom(g), s >> 1);
  }
  InitRandom(g, 99, 7, 7);
  // An empty range makes the product 0, so the low bound comes back.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(NextRandom(g), 7u);
  InitRandom(g, 5, 10, 20);
  for (int i = 0; i < 1000; ++i) {
    uint32_t v = NextRandom(g);
    EXPECT_TRUE(v >= 10 && v < 20);
  }
}

namespace {
// Compares instead of subtracting, because the difference of two integers can overflow and flip
// the order.
int CompareInt(const void* a, const void* b) {
  const int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}
}  // namespace

TEST(QuickSort, SortsAllShapes) {
  // Nine equal keys are one more than the short runs the selection sort handles, so partitioning
  // has to end without a smaller or larger key to stop at.
  std::vector<int> equal(9, 4);
  QuickSort(equal.data(), 9, sizeof(int), CompareInt);
  EXPECT_EQ(equal, std::vector<int>(9, 4));

  std::mt19937 rng(7);
  // 8 and 9 sit on both sides of the short-run length, and with just 50 different values the long
  // inputs are full of duplicates.
  for (int n : {0, 1, 2, 8, 9, 33, 1000, 20000}) {
    std::vector<int> v(n);
    for (int& x : v) x = static_cast<int>(rng() % 50);
    std::vector<int> want = v;
    std::sort(want.begin(), want.end());
    QuickSort(v.data(), n, sizeof(int), CompareInt);
    EXPECT_EQ(v, want) << n;
  }
  // Already sorted and reversed inputs of odd element sizes.
  struct Rec {
    int key;
    char pad[3];
  };
  std::vector<Rec> recs(500);
  for (int i = 0; i < 500; ++i) recs[i].key = 500 - i;
  // Keys run from 500 down to 1, so subtracting cannot overflow here.
  QuickSort(recs.data(), 500, sizeof(Rec), [](const void* a, const void* b) {
    return static_cast<const Rec*>(a)->key - static_cast<const Rec*>(b)->key;
  });
  for (int i = 0; i < 500; ++i) EXPECT_EQ(recs[i].key, i + 1);
}

TEST(QuickSort, ShortRunsUseSelection) {
  // Eight elements go through the selection sort only: count the compares
  // (7 + 6 + ... + 1 = 28).
  int v[8] = {5, 1, 7, 3, 8, 2, 6, 4};
  int compares = 0;
  // The compare function may carry state: the lambda counts its calls through a reference.
  QuickSort(v, 8, sizeof(int), [&](const void* a, const void* b) {
    ++compares;
    return CompareInt(a, b);
  });
  EXPECT_EQ(compares, 28);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(v[i], i + 1);
}
