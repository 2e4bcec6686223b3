#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "filters/vecmath.h"

using namespace kp;

TEST(VectorMath, LengthsAndDistances) {
  TVector3 v;
  v.Assign(3, 4, 0);
  v.SetLength(1);
  EXPECT_FLOAT_EQ(v.X, 0.6f);
  EXPECT_FLOAT_EQ(v.Y, 0.8f);
  EXPECT_EQ(v.Z, 0.0f);
  TVector3 zero;
  zero.SetLength(5);  // stays zero, no division by 0
  EXPECT_EQ(zero.X, 0.0f);
  EXPECT_EQ(zero.Y, 0.0f);
  EXPECT_EQ(zero.Z, 0.0f);

  TVector3 a, b;
  a.Assign(1.5f, -2, 7);
  EXPECT_EQ(a.Distance(a), 0.0);
  b.Assign(4.5f, 2, 7);
  EXPECT_DOUBLE_EQ(a.Distance(b), 5.0);
  EXPECT_DOUBLE_EQ(a.Dot(b), 1.5 * 4.5 - 4 + 49);
  b.Subtract(a);
  EXPECT_EQ(b.X, 3.0f);
  EXPECT_EQ(b.Y, 4.0f);
  EXPECT_EQ(b.Z, 0.0f);

  TVector2 p{3, 4};
  EXPECT_EQ(p.Length(), 5.0f);
  p.Scale(-0.5f);
  EXPECT_EQ(p.X, -1.5f);
  EXPECT_EQ(p.Y, -2.0f);
}

TEST(VectorMath, Rotations) {
  TVector2 p{1, 0};
  p.Rotate(std::numbers::pi_v<float> / 2);
  EXPECT_NEAR(p.X, 0.0f, 1e-7);
  EXPECT_FLOAT_EQ(p.Y, 1.0f);

  // The downward vector tilted by t and turned by h points to
  // (sin t cos h, sin t sin h, −cos t).
  for (double t : {0.0, 0.3, 1.2})
    for (double h : {0.0, 0.7, -2.5}) {
      TVector3 v;
      v.Assign(0, 0, -1);
      v.RotateY(t);
      v.RotateZ(h);
      EXPECT_NEAR(v.X, std::sin(t) * std::cos(h), 1e-6) << t << " " << h;
      EXPECT_NEAR(v.Y, std::sin(t) * std::sin(h), 1e-6);
      EXPECT_NEAR(v.Z, -std::cos(t), 1e-6);
    }

  // Transform uses the upper-left 3 × 3 part as a row vector times the
  // matrix; the output may be the input.
  T44Matrix m;
  m.SetIdentity();
  m.M[1][0] = 2;  // X' = X + 2Y
  m.M[3][3] = 9;
  m.M[3][0] = 100;  // the fourth row is not used
  TVector3 v;
  v.Assign(1, 3, 5);
  m.Transform(v, v);
  EXPECT_EQ(v.X, 7.0f);
  EXPECT_EQ(v.Y, 3.0f);
  EXPECT_EQ(v.Z, 5.0f);
}
