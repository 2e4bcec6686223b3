/*
 * Checks the pen nib grids of CPenShape: cached circles, ellipses and bitmap nibs, and the one-off
 * dabs rendered for a given centre. A test configures a shape, reads its sizes, flags and
 * BuildCount, then probes the output with SampleNib, which takes 16.16 offsets from the nib's
 * centre. Expected values come from the geometry itself: the area of a pixel cut by a line, the
 * area and centroid of a disc, or the ink half of a small bitmap. A grade map is handed to the
 * shape by pointer, so it is declared before the shape and can be changed between calls.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "paint/penshape.h"
#include "raster/memory.h"

using namespace kp;

namespace {

// Lengths here are 16.16 fixed point, so 0x10000 is one pixel and 0x8000 the half pixel to a
// pixel's centre. Samples use the same scale, which makes full output 255 × 65536 = 0xFF0000.
constexpr int32_t kPxOne = 0x10000;
constexpr int32_t kFull = 0xFF0000;

// Rounds to the nearest 1/65536 px rather than truncating: 10.3 becomes 675021, not 675020. Halves
// such as 10.5 are exact, so they can be compared with EXPECT_EQ.
int32_t FixedPx(double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); }

// A grade map whose profile is full everywhere: the output is then 255 ×
// the coverage.
struct FlatProfile {
  CGradeMapObj map{2048};
  FlatProfile() {
    TFalloffParams p;
    p.Hardness = 1000;
    map.SetParams(p);
  }
};

// The area of the one-pixel square centred on (x, y) on the centre's side
// of the line at distance r from the origin, normal to (x, y): strips
// across x, each cut exactly.
double IntegratedEdgeArea(double x, double y, double r) {
  // The point must not be the origin, since the normal is found by dividing by d. For (1, 0) and r
  // = 1 the normal is (1, 0), the strips up to u = 1 count in full and the rest not at all, giving
  // 0.5.
  const double d = std::hypot(x, y);
  const double nx = x / d, ny = y / d;
  constexpr int kStrips = 4000;
  double area = 0;
  for (int k = 0; k < kStrips; ++k) {
    const double u = x - 0.5 + (k + 0.5) / kStrips;
    const double rest = r - nx * u;  // ny·v ≤ rest
    double length;
    // With the normal along x a strip lies wholly on one side of the line, and dividing by ny
    // would blow up. For a negative ny the division turns the inequality round, so the covered
    // part is measured from the strip's top end instead.
    if (std::fabs(ny) < 1e-12)
      length = rest >= 0 ? 1 : 0;
    else if (ny > 0)
      length = std::clamp(rest / ny - (y - 0.5), 0.0, 1.0);
    else
      length = std::clamp((y + 0.5) - rest / ny, 0.0, 1.0);
    area += length / kStrips;
  }
  return area;
}

// The samples of a one-off dab at the pixel centres around (cx, cy): their
// total (in pixels of full coverage) and centroid.
struct DabMoments {
  double total = 0, x = 0, y = 0;
};
// Reads the dab back as a weighted sum over pixel centres. The reach has to go past the dab's edge
// on all sides, or the cut-off weight would lower the total and pull the centroid.
DabMoments Moments(const CPenShape& shape, double cx, double cy, double reach) {
  DabMoments m;
  for (int py = static_cast<int>(std::floor(cy - reach)); py <= std::ceil(cy + reach); ++py)
    for (int px = static_cast<int>(std::floor(cx - reach)); px <= std::ceil(cx + reach); ++px) {
      // SampleNib wants the offset from the nib's centre, so the pixel centre px + 0.5 has the
      // dab's centre taken off it. For px = 20 and cx = 20.25 the offset is 0.25 px, or 16384.
      const int32_t fx = px * kPxOne + 0x8000 - FixedPx(cx), fy = py * kPxOne + 0x8000 - FixedPx(cy);
      const double w = shape.SampleNib(fx, fy) / double(kFull);
      m.total += w;
      m.x += w * (px + 0.5);
      m.y += w * (py + 0.5);
    }
  // An empty dab keeps its centroid at (0, 0) instead of dividing by zero.
  if (m.total > 0) {
    m.x /= m.total;
    m.y /= m.total;
  }
  return m;
}

std::unique_ptr<CPenShapeObj> HalfInkBitmapNib() {
  // 40 × 20, the left half ink (0), the right half none (255).
  auto channel = TChannel::CreateSize(40, 20);
  channel->Fill(255);
  // The fill with 255 has to come first, as it covers the whole channel and would wipe out the
  // ink. The two halves differ so that a turned or mirrored nib shows up in the samples.
  channel->FillRect({0, 0, 20, 20}, 0);
  auto nib = std::make_unique<CPenShapeObj>();
  TNibDefinition d;
  InitNibDefinition(d);
  nib->SetDefinition(d);
  // ASSERT_TRUE cannot stand here, because it returns without a value and this function returns
  // the nib.
  EXPECT_TRUE(nib->TakeBitmap(std::move(channel), true));
  return nib;
}

}  // namespace

TEST(PenShape, RadiusQuantisingAndSupersampling) {
  // A radius in range goes down to a built size, not to the closest one: 2.99 gives 2.875.
  // Anything below 1/16 px, even a negative radius, is raised to 1/16, and 512 px is the largest
  // radius accepted.
  struct Case {
    double radius, built;
  } cases[] = {{10.3, 10.0}, {10.0, 10.0}, {2.3, 2.25}, {0.01, 1.0 / 16}, {-3, 1.0 / 16},
               {5.3, 5.25},  {2.99, 2.875}, {512, 512}};
  for (const Case& c : cases) {
    int32_t q = 0;
    ASSERT_TRUE(CPenShape::QuantizeRadius(FixedPx(c.radius), q)) << c.radius;
    EXPECT_EQ(q, FixedPx(c.built)) << c.radius;
  }
  int32_t q;
  EXPECT_FALSE(CPenShape::QuantizeRadius(FixedPx(513), q));

  // The factor does not simply fall with size: it climbs from 2 to 5 and drops back to 2 at 8. The
  // pair 25 and 26 pins the border where supersampling ends.
  const int32_t factors[][2] = {{1, 2}, {2, 2}, {3, 3}, {4, 5}, {6, 5}, {7, 4}, {8, 2},
                                {25, 2}, {26, 1}, {49, 1}, {50, 1}, {1000, 1}};
  for (const auto& f : factors) EXPECT_EQ(CPenShape::SupersampleFactor(f[0]), f[1]) << f[0];
}

TEST(PenShape, CircleGrids) {
  FlatProfile profile;
  CPenShape shape(&profile.map);
  EXPECT_EQ(shape.Size(), 0x1000) << "made with the smallest circle";
  ASSERT_TRUE(shape.SetCircle(FixedPx(10)));
  // A circle's grid is 2 × 10 + 1 = 21 px wide, which puts its centre in the middle of a pixel at
  // 10.5. The output grid holds supersampled cells, hence 21 × 2 = 42 of them across.
  EXPECT_EQ(shape.GridWidth(), 21);
  EXPECT_EQ(shape.GridHeight(), 21);
  EXPECT_EQ(shape.Supersampling(), 2);
  EXPECT_EQ(shape.CentreX(), FixedPx(10.5));
  EXPECT_EQ(shape.CentreY(), FixedPx(10.5));
  EXPECT_TRUE(shape.IsAllocated());
  EXPECT_EQ(shape.OutputGrid().Width, 42);

  ASSERT_TRUE(shape.SetCircle(FixedPx(1)));
  EXPECT_EQ(shape.GridWidth(), 3);
  EXPECT_EQ(shape.Supersampling(), 3);

  ASSERT_TRUE(shape.SetCircle(FixedPx(10.3)));
  EXPECT_EQ(shape.Size(), FixedPx(10));
  // A radius out of range also drops the grid that was there, so Valid turns false. A refused
  // parametric nib, tested further down, leaves the old grid in place.
  EXPECT_FALSE(shape.SetCircle(FixedPx(513)));
  EXPECT_FALSE(shape.Valid());
}

TEST(PenShape, AGridIsKeptUntilItsKeyOrAFlagChanges) {
  FlatProfile profile;
  CPenShape shape(&profile.map);
  ASSERT_TRUE(shape.SetCircle(FixedPx(6)));
  // Later counts are relative to this one, so the builds made by the constructor and the first
  // SetCircle do not matter.
  const int64_t built = shape.BuildCount();
  EXPECT_TRUE(shape.SetCircle(FixedPx(6.2)));
  EXPECT_EQ(shape.BuildCount(), built) << "the same quantised radius";
  // The return value tells whether the flag changed, not whether the call worked; the second,
  // equal call gives false. The change alone makes the next SetCircle rebuild, though its radius
  // is the same.
  EXPECT_TRUE(shape.SetAntiAlias(true));
  EXPECT_FALSE(shape.SetAntiAlias(true));
  EXPECT_TRUE(shape.SetCircle(FixedPx(6)));
  EXPECT_EQ(shape.BuildCount(), built + 1);

  ASSERT_TRUE(shape.SetEllipse(FixedPx(6), 100, 0));
  EXPECT_EQ(shape.BuildCount(), built + 2) << "an ellipse never takes a circle's grid";
  EXPECT_TRUE(shape.SetEllipse(FixedPx(6), 100, 0));
  EXPECT_EQ(shape.BuildCount(), built + 2);
  EXPECT_TRUE(shape.SetEllipse(FixedPx(6), 100, 10));
  EXPECT_EQ(shape.BuildCount(), built + 3);

  // A bitmap nib at 100 % is stored as size 100, aspect 100, rotation 0: a
  // circle of 100 px must still be built.
  auto nib = HalfInkBitmapNib();
  ASSERT_TRUE(shape.SetBitmapNib(*nib, false));
  EXPECT_TRUE(shape.SetBitmapNib(*nib, false));
  EXPECT_EQ(shape.BuildCount(), built + 4);
  EXPECT_TRUE(shape.SetBitmapNib(*nib, true));
  EXPECT_EQ(shape.BuildCount(), built + 5) << "forced";
  // Both nibs have the size 100 px, so only the kind of the grid tells them apart. The width 2 ×
  // 100 + 1 = 201 confirms that the circle replaced the 40 px wide bitmap.
  ASSERT_TRUE(shape.SetCircle(FixedPx(100)));
  EXPECT_EQ(shape.BuildCount(), built + 6);
  EXPECT_EQ(shape.GridKind(), CPenShape::TGridKind::Circle);
  EXPECT_EQ(shape.GridWidth(), 201);
}

// Near an axis (the smaller offset below 1/16 px, or 200 times smaller than
// the larger one, judged with offsets beyond 8 px halved until within 8 px)
// the edge is the ramp clamp(r + 0.5 − larger offset); elsewhere the exact
// area of the pixel square cut by the tangent.
bool NearAxis(double x, double y) {
  // Halving both offsets keeps their ratio, so it only loosens the 1/16 px test. At a larger
  // offset of 40 px, three halvings give 5, and a smaller offset below 0.5 px already counts as
  // near the axis.
  double a = std::min(std::fabs(x), std::fabs(y)), b = std::max(std::fabs(x), std::fabs(y));
  while (b > 8) a /= 2, b /= 2;
  return a < 1.0 / 16 || 200 * a < b;
}

TEST(PenShape, EdgeCoverageIsTheTangentsAreaOrTheRampNearAnAxis) {
  for (double r : {1.0 / 16, 0.3, 1.0, 2.5, 7.0, 40.0, 300.0}) {
    for (int degrees = 0; degrees < 360; degrees += 7) {
      const double a = degrees * M_PI / 180;
      // Offsets of 1.6 px either way go past the half diagonal of a pixel, about 0.71, so the
      // sweep meets full and zero coverage as well as the edge between.
      for (double offset = -1.6; offset <= 1.6; offset += 0.1) {
        const double d = r + offset;
        // For a small r the offset can bring d to zero or below, where the direction of the normal
        // is lost and the reference area would divide by zero.
        if (d <= 0.01) continue;
        const double x = d * std::cos(a), y = d * std::sin(a);
        const float got = CPenShape::EdgeCoverage(float(x), float(y), float(d), float(r));
        const double want = NearAxis(x, y)
                                ? std::clamp(r + 0.5 - std::max(std::fabs(x), std::fabs(y)), 0.0, 1.0)
                                : IntegratedEdgeArea(x, y, r);
        ASSERT_NEAR(got, want, 1.0 / 256) << "r " << r << " at (" << x << ", " << y << ")";
      }
    }
  }
  // 16.16 samples as the grids give them, and their 16.16 coverage.
  struct Case {
    const char* name;
    int32_t x, y, d, r;
    int32_t coverage;
  };
  // These values follow from clamp(r + 0.5 − larger offset) in 1/65536 px. In the first case that
  // is 32768 + 32768 − 3072 = 62464, and the second uses the absolute value, 65536 + 32768 − 70000
  // = 28304.
  const Case cases[] = {
      {"both below 1/16 px, x not smaller", 3072, 3072, 4344, 32768, 62464},
      {"x below 1/16 px", 3000, -70000, 70064, 65536, 28304},
      {"y 200 times smaller", -500000, 2400, 500006, 8 * 65536, 57056},
      // 0.2 px beside 20.2 px: halved twice, 0.05 px is below 1/16 px.
      {"an offset beyond 8 px", 13107, 1323827, 1323892, 20 * 65536, 19661},
      {"the centre", 0, 0, 0, 16384, 49152},
  };
  for (const Case& c : cases) {
    const float got = CPenShape::EdgeCoverage(c.x / 65536.0f, c.y / 65536.0f, c.d / 65536.0f, c.r / 65536.0f);
    EXPECT_EQ(RoundToInt(double(got * 65536.0f)), c.coverage) << c.name;
  }
  // At the centre the ramp would give 2 + 0.5, so this pins the clamp at 1.
  EXPECT_FLOAT_EQ(CPenShape::EdgeCoverage(0, 0, 0, 2.0f), 1.0f);
}

// Small cached nibs whose centre cell lies a few 1/65536 px off the centre:
// the ramp gives it (nearly) full coverage.
TEST(PenShape, SmallNibsCentreCellsTakeTheRamp) {
  struct Case {
    const char* name;
    bool ellipse;
    double radius;
    int32_t aspect, coverage;
  };
  // Radius 0.5 leaves no room in the ramp: 0.5 + 0.5 less an offset of 4/65536 gives 65532. With
  // radius 0.625 the sum is 1.125 less a tiny offset, which clamps to 65536.
  const Case cases[] = {{"ellipse 0.5 px, aspect 75", true, 0.5, 75, 65532}, {"circle 0.625 px", false, 0.625, 100, 65536}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGradeMapObj map(2048);
    CPenShape shape(&map);
    shape.SetAntiAlias(true);
    ASSERT_TRUE(c.ellipse ? shape.SetEllipse(Px(c.radius), c.aspect, 0) : shape.SetCircle(Px(c.radius)));
    const int32_t m = shape.Supersampling();
    // Turns the centre from 16.16 pixels into a cell index of the supersampled grid. A centre at
    // 10.5 px with factor 2 would be cell 21.
    const int64_t column = (int64_t{shape.CentreX()} * m) >> 16, row = (int64_t{shape.CentreY()} * m) >> 16;
    const TDynGrid& grid = shape.CoverageGrid();
    ASSERT_LT(column, grid.Width);
    ASSERT_LT(row, grid.Height);
    EXPECT_EQ(static_cast<const int32_t*>(grid.Data)[row * grid.Width + column], c.coverage);
  }
}

TEST(PenShape, CircleOutputFollowsTheProfile) {
  CGradeMapObj map(2048);  // linear, no hard core
  CPenShape shape(&map);
  shape.SetAntiAlias(true);
  ASSERT_TRUE(shape.SetCircle(FixedPx(8)));
  EXPECT_GT(shape.SampleNib(0, 0), kFull * 95 / 100) << "the cells nearest the centre";
  int32_t previous = kFull;
  // The steps run past the 8 px radius, so the output must fall, or stay level, through the edge
  // and outside it too. Half way out, at 4 px, a linear profile gives about half of full.
  for (double x = 0.5; x < 10; x += 0.5) {
    const int32_t v = shape.SampleNib(FixedPx(x), 0);
    EXPECT_LE(v, previous) << x;
    previous = v;
  }
  EXPECT_NEAR(shape.SampleNib(FixedPx(4), 0), kFull / 2, kFull / 20);
  EXPECT_EQ(shape.SampleNib(FixedPx(8.9), 0), 0);
  EXPECT_EQ(shape.SampleNib(FixedPx(-40), 0), 0) << "outside the grid";
  EXPECT_EQ(shape.SampleNib(0, FixedPx(40)), 0);

  // After a profile change Compose alone refreshes the output.
  TFalloffParams p;
  p.Hardness = 1000;
  map.SetParams(p);
  // The map was changed behind the shape's back and its radius is still the same. At 4 px the
  // sample now rises from about half to full.
  ASSERT_TRUE(shape.Compose());
  EXPECT_EQ(shape.SampleNib(FixedPx(4), 0), kFull);
  EXPECT_LT(shape.SampleNib(FixedPx(8), 0), kFull) << "the anti-aliased edge";
  // Without distance the output is 255 × coverage.
  shape.SetUseDistance(false);
  shape.SetUseTable(false);
  ASSERT_TRUE(shape.SetCircle(FixedPx(8)));
  EXPECT_EQ(shape.SampleNib(FixedPx(4), 0), kFull);
}

TEST(PenShape, WithoutAntiAliasEveryCellIsCovered) {
  CGradeMapObj map(2048);
  CPenShape shape(&map);
  // Anti-aliasing is left at its default, off. The circle and the turned ellipse must both fill
  // their coverage grids with exactly 1.0 in 16.16, even in the corners outside the nib.
  for (int kind = 0; kind < 2; ++kind) {
    ASSERT_TRUE(kind == 0 ? shape.SetCircle(FixedPx(3.5)) : shape.SetEllipse(FixedPx(5), 40, 30));
    const TDynGrid& coverage = shape.CoverageGrid();
    for (int32_t k = 0; k < coverage.Count; ++k) ASSERT_EQ(static_cast<const int32_t*>(coverage.Data)[k], kPxOne);
    // The shape then comes from the profile alone: nothing beyond the edge.
    EXPECT_GT(shape.SampleNib(0, 0), 0);
    EXPECT_EQ(shape.SampleNib(FixedPx(5.8), 0), 0);
  }
}

TEST(PenShape, EllipseExtents) {
  CGradeMapObj map(2048);
  CPenShape shape(&map);
  for (int rotation : {0, 30, 45, 90, 137, -60}) {
    // At aspect 100 the ellipse is a circle, so turning it must not change the half axes. Small
    // tolerances allow for the rounding of sine and cosine.
    ASSERT_TRUE(shape.SetEllipse(FixedPx(10), 100, rotation));
    EXPECT_NEAR(shape.Ellipse().HalfX, 10.0f, 1e-4f) << rotation;
    EXPECT_NEAR(shape.Ellipse().HalfY, 10.0f, 1e-4f) << rotation;
    EXPECT_NEAR(shape.HalfWidth(), FixedPx(12), 8) << "2 px beyond the radius";
    EXPECT_NEAR(shape.HalfHeight(), FixedPx(12), 8);
  }
  // The aspect is a percentage applied to the second axis: 10 × 50 / 100 = 5, and with the 2 px
  // margin the half height is 7. A turn of 90 degrees swaps the axes.
  ASSERT_TRUE(shape.SetEllipse(FixedPx(10), 50, 0));
  EXPECT_FLOAT_EQ(shape.Ellipse().HalfX, 10.0f);
  EXPECT_FLOAT_EQ(shape.Ellipse().HalfY, 5.0f);
  EXPECT_EQ(shape.HalfWidth(), FixedPx(12));
  EXPECT_EQ(shape.HalfHeight(), FixedPx(7));
  ASSERT_TRUE(shape.SetEllipse(FixedPx(10), 50, 90));
  EXPECT_NEAR(shape.Ellipse().HalfX, 5.0f, 1e-4f);
  EXPECT_NEAR(shape.Ellipse().HalfY, 10.0f, 1e-4f);
}

TEST(PenShape, AFullFlatteningIsClampedNotDividedByZero) {
  FlatProfile profile;
  CPenShape shape(&profile.map);
  shape.SetAntiAlias(true);
  // Aspects are held within 1 to 100: 0 and −5 become 1, 250 becomes 100. The one-off dab takes
  // its aspect as an argument of its own, so it has to clamp separately.
  for (int aspect : {0, -5, 250}) {
    ASSERT_TRUE(shape.SetEllipse(FixedPx(10), aspect, 30)) << aspect;
    EXPECT_EQ(shape.Aspect(), std::clamp(aspect, 1, 100));
    EXPECT_TRUE(std::isfinite(shape.Ellipse().HalfX) && std::isfinite(shape.Ellipse().HalfY));
    ASSERT_TRUE(shape.RenderEllipseDab(FixedPx(20.3), FixedPx(20.6), true, 30, aspect, FixedPx(10))) << aspect;
    EXPECT_EQ(shape.Aspect(), std::clamp(aspect, 1, 100));
    EXPECT_GT(shape.SampleNib(0, 0), 0);
  }
  // Aspect 1: a sliver 0.1 px thick, across the rotated axis.
  ASSERT_TRUE(shape.SetEllipse(FixedPx(10), 0, 0));
  EXPECT_NEAR(shape.Ellipse().HalfY, 0.1f, 1e-4f);
}

TEST(PenShape, BitmapNibAtAScaleAndRotation) {
  FlatProfile profile;
  CPenShape shape(&profile.map);
  auto nib = HalfInkBitmapNib();
  ASSERT_EQ(nib->ScalePercent(), 100);
  // Half sizes come straight from the 40 × 20 bitmap. Size holds the scale, 100 for 100 %, in
  // 16.16 and not a radius in pixels.
  ASSERT_TRUE(shape.SetBitmapNib(*nib, false));
  EXPECT_EQ(shape.HalfWidth(), FixedPx(20));
  EXPECT_EQ(shape.HalfHeight(), FixedPx(10));
  EXPECT_EQ(shape.Size(), FixedPx(100));
  EXPECT_EQ(shape.SampleNib(FixedPx(-10), 0), kFull);
  EXPECT_EQ(shape.SampleNib(FixedPx(-10), FixedPx(8)), kFull);
  EXPECT_EQ(shape.SampleNib(FixedPx(10), 0), 0) << "no ink on the right half";
  EXPECT_EQ(shape.SampleNib(0, FixedPx(15)), 0) << "below the bitmap";

  TNibGeometry g = nib->Geometry();
  // Bitmap nibs are turned in tenths of a degree, so 1800 is half a turn, whereas SetEllipse takes
  // whole degrees.
  g.Rotation = 1800;
  nib->CopyParams(nullptr, &g, nullptr);
  ASSERT_TRUE(shape.SetBitmapNib(*nib, false));
  EXPECT_EQ(shape.SampleNib(FixedPx(-10), 0), 0);
  EXPECT_EQ(shape.SampleNib(FixedPx(10), 0), kFull);

  // A quarter turn takes the offset (−10, 0) to (0, −10), so the ink moves from the left half to
  // the top, and the half sizes swap. At x = 15 the sample now lies outside the 10 px half width.
  g.Rotation = 900;
  nib->CopyParams(nullptr, &g, nullptr);
  ASSERT_TRUE(shape.SetBitmapNib(*nib, false));
  EXPECT_EQ(shape.HalfWidth(), FixedPx(10));
  EXPECT_EQ(shape.HalfHeight(), FixedPx(20));
  EXPECT_EQ(shape.SampleNib(0, FixedPx(-10)), kFull);
  EXPECT_EQ(shape.SampleNib(0, FixedPx(10)), 0);
  EXPECT_EQ(shape.SampleNib(FixedPx(15), 0), 0);

  g.Rotation = 0;
  nib->CopyParams(nullptr, &g, nullptr);
  ASSERT_TRUE(nib->SetScale(50));
  ASSERT_TRUE(shape.SetBitmapNib(*nib, false));
  EXPECT_EQ(shape.HalfWidth(), FixedPx(10));
  EXPECT_EQ(shape.HalfHeight(), FixedPx(5));
  EXPECT_EQ(shape.SampleNib(FixedPx(-5), 0), kFull);
  EXPECT_EQ(shape.SampleNib(FixedPx(5), 0), 0);

  // This nib never took a bitmap. It is refused even when a build is forced, before BuildCount
  // moves.
  CPenShapeObj parametric(TNibDefinition{});
  const int64_t built = shape.BuildCount();
  EXPECT_FALSE(shape.SetBitmapNib(parametric, true));
  EXPECT_EQ(shape.BuildCount(), built);
  EXPECT_TRUE(shape.Valid()) << "a refused nib changes nothing";
}

TEST(PenShape, GridsThatCannotBeHadFailTheBuildCleanly) {
  FlatProfile profile;
  CPenShape shape(&profile.map);
  {
    // A radius of 50 px needs at least 101 × 101 cells of four bytes, about 40 KB, far over the
    // limit. After the failure sampling must give 0 and not touch a grid.
    ScopedMemoryLimits limits(1024);
    EXPECT_FALSE(shape.SetCircle(FixedPx(50)));
    EXPECT_FALSE(shape.Valid());
    EXPECT_FALSE(shape.IsAllocated());
    EXPECT_EQ(shape.SampleNib(0, 0), 0);
    EXPECT_FALSE(shape.RenderRoundDab(FixedPx(100), FixedPx(100), true, FixedPx(50)));
  }
  EXPECT_TRUE(shape.SetCircle(FixedPx(50)));

  // 1 × 2000 takes 400 %: 4 × 8000 px, turned by 45° a box of some 5700 px
  // square. Its grids are refused, not attempted.
  auto channel = TChannel::CreateSize(1, 2000);
  channel->Fill(0);
  CPenShapeObj narrow;
  TNibDefinition d;
  InitNibDefinition(d);
  narrow.SetDefinition(d);
  ASSERT_TRUE(narrow.TakeBitmap(std::move(channel), true));
  ASSERT_EQ(narrow.ScalePercent(), 400);
  TNibGeometry g = narrow.Geometry();
  g.Rotation = 450;
  narrow.CopyParams(nullptr, &g, nullptr);
  // The limit starts only after the nib has its bitmap, so what fails is the shape's grid. Some
  // 5700 × 5700 cells of four bytes are about 130 MB against 16 MB.
  ScopedMemoryLimits limits(uint64_t{16} << 20);
  EXPECT_FALSE(shape.SetBitmapNib(narrow, false));
  EXPECT_FALSE(shape.IsAllocated());
  EXPECT_EQ(shape.SampleNib(0, 0), 0);
}

TEST(PenShape, OneOffRoundDabsLandWhereTheyAreCentred) {
  FlatProfile profile;
  CPenShape shape(&profile.map);
  shape.SetAntiAlias(true);
  // Gives the shape a valid cached circle first, so that the check of Valid below shows that a dab
  // discards it.
  ASSERT_TRUE(shape.SetCircle(FixedPx(3)));
  for (bool variant : {true, false})
    for (double r : {1.5, 3.0, 5.5})
      for (double fx : {0.0, 0.25, 0.5, 0.8})
        for (double fy : {0.0, 0.5, 0.7}) {
          const double cx = 20 + fx, cy = 30 + fy;
          ASSERT_TRUE(shape.RenderRoundDab(FixedPx(cx), FixedPx(cy), variant, FixedPx(r)));
          EXPECT_FALSE(shape.Valid());
          EXPECT_EQ(shape.Supersampling(), 1);
          const DabMoments m = Moments(shape, cx, cy, r + 3);
          // Rows (or columns) are sampled at their centres, which costs a
          // small nib part of its caps.
          EXPECT_NEAR(m.total, M_PI * r * r, 0.05 * M_PI * r * r + r) << variant << " r " << r << " at " << cx << "," << cy;
          EXPECT_NEAR(m.x, cx, 0.06) << variant << " r " << r << " at " << cx << "," << cy;
          EXPECT_NEAR(m.y, cy, 0.06) << variant << " r " << r << " at " << cx << "," << cy;
        }
  // A dab centred on a pixel corner is symmetric about it.
  ASSERT_TRUE(shape.RenderRoundDab(FixedPx(10), FixedPx(10), true, FixedPx(1)));
  const int32_t v = shape.SampleNib(FixedPx(-0.5), FixedPx(-0.5));
  EXPECT_GT(v, 0);
  EXPECT_EQ(shape.SampleNib(FixedPx(0.5), FixedPx(-0.5)), v);
  EXPECT_EQ(shape.SampleNib(FixedPx(0.5), FixedPx(0.5)), v);
  EXPECT_EQ(shape.SampleNib(FixedPx(-0.5), FixedPx(0.5)), v);
  EXPECT_EQ(shape.SampleNib(FixedPx(1.5), FixedPx(0.5)), 0);

  // Below half a pixel: one half-covered row (row variant) in the centre's
  // pixel row, or one column.
  for (double fx : {0.0, 0.5}) {
    const double cx = 12 + fx, cy = 7.25;
    ASSERT_TRUE(shape.RenderRoundDab(FixedPx(cx), FixedPx(cy), true, FixedPx(0.4)));
    for (int py = 4; py <= 10; ++py)
      for (int px = 8; px <= 16; ++px) {
        const int32_t s = shape.SampleNib(px * kPxOne + 0x8000 - FixedPx(cx), py * kPxOne + 0x8000 - FixedPx(cy));
        if (py != 7) {
          ASSERT_EQ(s, 0) << px << "," << py;
        }
      }
    const DabMoments m = Moments(shape, cx, cy, 3);
    // The row is 2 × 0.4 = 0.8 px long at coverage 0.5, a total of 0.4. The column variant has its
    // centroid exactly at the centre of its pixel column, whatever the fraction of cx.
    EXPECT_NEAR(m.total, 0.8 * 0.5, 0.01);
    EXPECT_NEAR(m.x, cx, 0.15);
    ASSERT_TRUE(shape.RenderRoundDab(FixedPx(cx), FixedPx(cy), false, FixedPx(0.4)));
    EXPECT_NEAR(Moments(shape, cx, cy, 3).x, std::floor(cx) + 0.5, 1e-9) << "one column";
  }

  EXPECT_FALSE(shape.RenderRoundDab(FixedPx(5), FixedPx(5), true, 0));
  EXPECT_FALSE(shape.RenderRoundDab(FixedPx(5), FixedPx(5), true, FixedPx(513)));
  // The centre is 10 units below the int32 limit, so adding even the 2 px radius, 131072 units,
  // would overflow. Such a dab must be refused.
  EXPECT_FALSE(shape.RenderRoundDab(INT32_MAX - 10, FixedPx(5), true, FixedPx(2)));
  // The next cached nib is built again.
  const int64_t built = shape.BuildCount();
  EXPECT_TRUE(shape.SetCircle(FixedPx(3)));
  EXPECT_EQ(shape.BuildCount(), built + 1);
}

TEST(PenShape, OneOffEllipticDabsLandWhereTheyAreCentred) {
  FlatProfile profile;
  CPenShape shape(&profile.map);
  shape.SetAntiAlias(true);
  for (bool variant : {true, false})
    for (int rotation : {0, 35, 90})
      for (double f : {0.0, 0.3, 0.5}) {
        // The vertical fraction is half the horizontal one, so an exchange of the two axes shows
        // up in the centroid.
        const double cx = 40 + f, cy = 25 + f / 2;
        ASSERT_TRUE(shape.RenderEllipseDab(FixedPx(cx), FixedPx(cy), variant, rotation, 50, FixedPx(6)));
        // Sampling rows (or columns) at their centres is coarser across a
        // turned ellipse than across a circle: a tenth of a pixel here.
        const DabMoments m = Moments(shape, cx, cy, 9);
        // Radius 6 at aspect 50 has half axes 6 and 3, an area of about 56.5 px. The reach of 9
        // used for the moments leaves 3 px beyond the longer axis.
        const double area = M_PI * 6 * 3;
        EXPECT_NEAR(m.total, area, 0.05 * area + 6) << variant << " " << rotation << " " << f;
        EXPECT_NEAR(m.x, cx, 0.15) << variant << " " << rotation << " " << f;
        EXPECT_NEAR(m.y, cy, 0.15) << variant << " " << rotation << " " << f;
      }
}
