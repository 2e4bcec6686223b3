#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "paint/nibspans.h"

using namespace kp;

namespace {

constexpr int32_t kOne = 0x10000;

int32_t Px(double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); }

// A zeroed grid of int32 cells, freed with the fixture.
struct Grid {
  TDynGrid g;
  Grid(int32_t w, int32_t h) {
    EXPECT_TRUE(DynGridAlloc(g, 4, w, h));
    DynGridFill(g, 0);
  }
  ~Grid() { DynGridFree(g); }
  int32_t At(int32_t col, int32_t row) const { return static_cast<const int32_t*>(g.Data)[row * g.Width + col]; }
  double Sum() const {
    double s = 0;
    for (int32_t k = 0; k < g.Count; ++k) s += static_cast<const int32_t*>(g.Data)[k];
    return s / kOne;
  }
};

}  // namespace

TEST(NibSpans, SpanCoverage) {
  struct Case {
    double left, right;
    int32_t value, maxCells;
    std::vector<int32_t> cells;
  } cases[] = {
      {1.25, 3.5, kOne, 8, {0xC000, 0x10000, 0x8000}},
      {1.25, 1.75, kOne, 8, {0x8000}},
      {1.25, 3.5, 0x8000, 8, {0x6000, 0x8000, 0x4000}},
      {1.0, 3.0, kOne, 8, {0x10000, 0x10000}},
      {-0.5, 1.25, kOne, 8, {0x8000, 0x10000, 0x4000}},
      {1.25, 5.5, kOne, 2, {0xC000, 0x10000}},  // writing stops after maxCells
  };
  for (const Case& c : cases) {
    std::vector<int32_t> out(10, -1);
    const int32_t n = SpanCoverage(Px(c.left), Px(c.right), c.value, c.maxCells, 1, out.data());
    ASSERT_EQ(n, static_cast<int32_t>(c.cells.size())) << c.left << ".." << c.right;
    for (int32_t k = 0; k < n; ++k) EXPECT_EQ(out[k], c.cells[k]) << c.left << ".." << c.right << " cell " << k;
    EXPECT_EQ(out[n], -1);
  }
  // Down a column: cells step by the stride.
  std::vector<int32_t> column(12, 0);
  EXPECT_EQ(SpanCoverage(Px(1.25), Px(3.5), kOne, 3, 4, column.data()), 3);
  EXPECT_EQ(column[0], 0xC000);
  EXPECT_EQ(column[4], 0x10000);
  EXPECT_EQ(column[8], 0x8000);
}

TEST(NibSpans, AThinRoundNibIsOneHalfCoveredCell) {
  Grid grid(8, 8);
  TPoint origin{-1, -1};
  RoundCoverageRows(grid.g, Px(5.5), origin, 0x6666, Px(5.5));
  EXPECT_EQ(origin.y, 0);
  EXPECT_EQ(origin.x, 0);
  EXPECT_EQ(grid.At(0, 0), FixedMul(0xCCCC, 0x8000));
  EXPECT_EQ(grid.At(0, 0), 0x6666);
  EXPECT_DOUBLE_EQ(grid.Sum(), 0x6666 / 65536.0);
}

TEST(NibSpans, RoundCoverageCoversTheDiscAndRowsMirrorColumns) {
  for (double r : {0.8, 1.5, 2.5, 6.0}) {
    for (double cx : {10.0, 10.3, 10.75}) {
      const double cy = 9.6;
      Grid rows(24, 24), columns(24, 24);
      TPoint oRows, oColumns;
      RoundCoverageRows(rows.g, Px(cx), oRows, Px(r), Px(cy));
      // The column form of the transposed nib is the transposed grid.
      RoundCoverageColumns(columns.g, Px(cy), oColumns, Px(r), Px(cx));
      EXPECT_EQ(oRows.x, oColumns.y);
      EXPECT_EQ(oRows.y, oColumns.x);
      for (int32_t j = 0; j < 24; ++j)
        for (int32_t i = 0; i < 24; ++i) ASSERT_EQ(rows.At(i, j), columns.At(j, i)) << r << " " << cx;
      // Rows sampled at their centres approximate the disc.
      if (r >= 1.5) {
        EXPECT_NEAR(rows.Sum(), M_PI * r * r, 0.05 * M_PI * r * r) << r << " " << cx;
      }
      EXPECT_EQ(oRows.x, static_cast<int32_t>(std::floor(cx)) - static_cast<int32_t>(std::floor(cx - r)));
    }
  }
}

TEST(NibSpans, RoundDistancesAreNormalisedToTheRadius) {
  Grid grid(12, 12);
  TPoint origin;
  RoundDistances(grid.g, Px(5.5), origin, true, Px(4.0), Px(5.5));
  EXPECT_EQ(origin, (TPoint{4, 4}));
  EXPECT_EQ(grid.At(4, 4), 0) << "the centre pixel";
  EXPECT_EQ(grid.At(7, 4), 0xC000) << "three pixels out along the row";
  EXPECT_EQ(grid.At(4, 1), 0xC000) << "three pixels out along the column";
  EXPECT_EQ(grid.At(6, 6), RoundToInt(std::sqrt(8.0f) / 4.0f * 65536.0f));

  // The first and last cell of a span are sampled at the middle of their
  // covered parts, the others at their centres.
  std::vector<int32_t> out(8, -1);
  EXPECT_EQ(DistanceSpan(Px(5.5), Px(3.25), Px(7.75), 8, 1, out.data(), 1.0f / 2.25f, 0.0f), 5);
  EXPECT_EQ(out[0], DistanceValue(Px(3.625 - 5.5), 1.0f / 2.25f, 0.0f));
  EXPECT_EQ(out[1], DistanceValue(Px(4.5 - 5.5), 1.0f / 2.25f, 0.0f));
  EXPECT_EQ(out[4], DistanceValue(Px(7.375 - 5.5), 1.0f / 2.25f, 0.0f));
  EXPECT_EQ(DistanceSpan(Px(5.5), Px(5.25), Px(5.75), 8, 1, out.data(), 1.0f, 0.0f), 1);
  EXPECT_EQ(out[0], 0) << "one cell: the span's middle";

  // Below half a pixel without the row flag: one column, 4.925 .. 5.675.
  Grid thin(12, 12);
  TPoint o;
  RoundDistances(thin.g, Px(5.5), o, false, 0x6000, Px(5.3));
  EXPECT_EQ(o, (TPoint{0, 1}));
  EXPECT_NEAR(thin.At(0, 0), 0.9 * kOne, 2);
  EXPECT_NEAR(thin.At(0, 1), 0.1 * kOne, 2);
  EXPECT_EQ(thin.At(1, 0), 0);
  EXPECT_EQ(thin.At(0, 2), 0);
}

TEST(NibSpans, EllipseDistanceAlongTheAxes) {
  TNibEllipse e;
  SetupNibEllipse(e, 8.0f, 50.0f, 0.0f);
  EXPECT_EQ(EllipseDistance(Px(8), 0, e), kOne);
  EXPECT_EQ(EllipseDistance(0, Px(4), e), kOne);
  EXPECT_EQ(EllipseDistance(Px(-4), 0, e), 0x8000);
  EXPECT_EQ(EllipseDistance(Px(20), Px(3), e), kOne) << "beyond the edge it stays at the edge";
  SetupNibEllipse(e, 8.0f, 50.0f, 90.0f);
  EXPECT_EQ(EllipseDistance(0, Px(8), e), kOne);
  EXPECT_NEAR(EllipseDistance(Px(4), 0, e), kOne, 2);

  // One cell is measured at half the span's length from the centre, not at
  // its middle.
  SetupNibEllipse(e, 1.0f, 100.0f, 0.0f);
  std::vector<int32_t> out(4, -1);
  EXPECT_EQ(EllipseDistanceSpan(Px(0.25), Px(0.75), 0, 4, 1, out.data(), e), 1);
  EXPECT_EQ(out[0], 0x4000);
}

TEST(NibSpans, EllipseChordHitsOrWritesNothing) {
  TNibEllipse e;
  SetupNibEllipse(e, 6.0f, 50.0f, 0.0f);
  EXPECT_FLOAT_EQ(e.HalfX, 6.0f);
  EXPECT_FLOAT_EQ(e.HalfY, 3.0f);
  int32_t left = 123, right = 456;
  EXPECT_FALSE(EllipseChord(Px(3.5), e, left, right, 1.0f / (2.0f * e.A), e.A));
  EXPECT_EQ(left, 123);
  EXPECT_EQ(right, 456);
  ASSERT_TRUE(EllipseChord(0, e, left, right, 1.0f / (2.0f * e.A), e.A));
  EXPECT_EQ(left, Px(-6));
  EXPECT_EQ(right, Px(6));
  ASSERT_TRUE(EllipseChord(0, e, left, right, 1.0f / (2.0f * e.C), e.C)) << "across columns";
  EXPECT_EQ(left, Px(-3));
  EXPECT_EQ(right, Px(3));
}

TEST(NibSpans, EllipticCoverageMatchesItsAreaAndARoundEllipseTheCircle) {
  for (double rotation : {0.0, 30.0, 90.0, 135.0}) {
    TNibEllipse e;
    SetupNibEllipse(e, 6.0f, 40.0f, static_cast<float>(rotation));
    Grid rows(20, 20), columns(20, 20);
    TPoint o1, o2;
    EllipseCoverageRows(rows.g, Px(10.3), o1, e, Px(9.8));
    EllipseCoverageColumns(columns.g, Px(10.3), o2, e, Px(9.8));
    EXPECT_EQ(o1, o2);
    const double area = M_PI * 6.0 * 2.4;
    EXPECT_NEAR(rows.Sum(), area, 0.1 * area) << rotation;
    EXPECT_NEAR(columns.Sum(), area, 0.1 * area) << rotation;
  }
  TNibEllipse round;
  SetupNibEllipse(round, 3.5f, 100.0f, 25.0f);
  Grid ellipse(12, 12), circle(12, 12);
  TPoint o1, o2;
  EllipseCoverageRows(ellipse.g, Px(5.3), o1, round, Px(5.6));
  RoundCoverageRows(circle.g, Px(5.3), o2, Px(3.5), Px(5.6));
  EXPECT_EQ(o1, o2);
  for (int32_t j = 0; j < 12; ++j)
    for (int32_t i = 0; i < 12; ++i) EXPECT_NEAR(ellipse.At(i, j), circle.At(i, j), 4) << i << "," << j;
}

TEST(NibSpans, EllipticDistancesRunFromCentreToEdge) {
  TNibEllipse e;
  SetupNibEllipse(e, 5.0f, 60.0f, 20.0f);
  Grid grid(16, 16);
  TPoint origin;
  EllipseDistances(grid.g, Px(8.5), origin, true, e, Px(8.5));
  EXPECT_EQ(origin, (TPoint{5, 3}));
  // The samples of a row lie on the grid of the centre's fraction: with the
  // centre in the middle of its pixel they fall half a pixel off its centre.
  EXPECT_EQ(grid.At(origin.x, origin.y), EllipseDistance(Px(-0.5), 0, e));
  int32_t written = 0;
  for (int32_t k = 0; k < grid.g.Count; ++k) {
    const int32_t v = static_cast<const int32_t*>(grid.g.Data)[k];
    ASSERT_TRUE(v >= 0 && v <= kOne);
    written += v != 0;
  }
  const double area = M_PI * 5.0 * 3.0;
  EXPECT_GE(written, area);
  EXPECT_LE(written, area + 2 * M_PI * 5.0);
}
