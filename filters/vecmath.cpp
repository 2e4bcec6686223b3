/*
 * Does the arithmetic of the small vectors and the matrix in long double and narrows to float or
 * double when a result is stored or returned. The 3D rotations go through a temporary T44Matrix: a
 * Set method fills it and Transform applies it, while TVector2 rotates directly.
 */
#include "filters/vecmath.h"

#include <cmath>

namespace kp {

using Ext = long double;

// Both old components are copied first, since the new Y still needs the old X.
void TVector2::Rotate(float a) {
  const Ext c = std::cos(static_cast<Ext>(a)), s = std::sin(static_cast<Ext>(a));
  const Ext x = X, y = Y;
  X = static_cast<float>(c * x - s * y);
  Y = static_cast<float>(s * x + c * y);
}

float TVector2::Length() const {
  const Ext x = X, y = Y;
  return static_cast<float>(std::sqrt(x * x + y * y));
}

void TVector2::Scale(float f) {
  X = static_cast<float>(static_cast<Ext>(X) * f);
  Y = static_cast<float>(static_cast<Ext>(Y) * f);
}

// Overwrites all sixteen entries, so the rotation setters leave nothing of an earlier matrix.
void T44Matrix::SetIdentity() {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) M[r][c] = r == c ? 1.0 : 0.0;
}

// The signs suit a row vector on the left: (0, 0, −1) picks up minus row 2 and becomes (sin a, 0,
// −cos a).
void T44Matrix::SetRotationY(double a) {
  SetIdentity();
  M[0][0] = std::cos(a);
  M[0][2] = std::sin(a);
  M[2][0] = -std::sin(a);
  M[2][2] = std::cos(a);
}

void T44Matrix::SetRotationZ(double a) {
  SetIdentity();
  M[0][0] = std::cos(a);
  M[0][1] = std::sin(a);
  M[1][0] = -std::sin(a);
  M[1][1] = std::cos(a);
}

// All three sums are finished before Assign, which is what lets out be v.
void T44Matrix::Transform(const TVector3& v, TVector3& out) const {
  const Ext x = v.X, y = v.Y, z = v.Z;
  const float ox = static_cast<float>(x * M[0][0] + y * M[1][0] + z * M[2][0]);
  const float oy = static_cast<float>(x * M[0][1] + y * M[1][1] + z * M[2][1]);
  const float oz = static_cast<float>(x * M[0][2] + y * M[1][2] + z * M[2][2]);
  out.Assign(ox, oy, oz);
}

// Regrouping the sum or dropping a cast can change the last bits of the result.
double TVector3::Dot(const TVector3& other) const {
  double sum = static_cast<double>(static_cast<Ext>(X) * other.X);
  sum = static_cast<double>(sum + static_cast<Ext>(Y) * other.Y);
  return static_cast<double>(sum + static_cast<Ext>(Z) * other.Z);
}

// For (3, 4, 0) and length 1, n is 5 and f is 0.2, giving (0.6, 0.8, 0). A negative length also
// reverses the direction.
void TVector3::SetLength(double length) {
  const Ext x = X, y = Y, z = Z;
  const double n = static_cast<double>(std::sqrt(static_cast<double>(x * x + y * y + z * z)));
  if (n == 0) return;
  const Ext f = (1 / static_cast<Ext>(n)) * length;
  X = static_cast<float>(x * f);
  Y = static_cast<float>(y * f);
  Z = static_cast<float>(z * f);
}

double TVector3::Distance(const TVector3& other) const {
  const Ext dx = static_cast<Ext>(X) - other.X, dy = static_cast<Ext>(Y) - other.Y,
            dz = static_cast<Ext>(Z) - other.Z;
  return static_cast<double>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

void TVector3::Subtract(const TVector3& other) {
  X = static_cast<float>(static_cast<Ext>(X) - other.X);
  Y = static_cast<float>(static_cast<Ext>(Y) - other.Y);
  Z = static_cast<float>(static_cast<Ext>(Z) - other.Z);
}

void TVector3::RotateY(double a) {
  T44Matrix m;
  m.SetRotationY(a);
  const TVector3 copy = *this;
  m.Transform(copy, *this);
}

// Order matters when combined with RotateY: (0, 0, −1) is unchanged by a turn about z, but not
// once RotateY has tilted it.
void TVector3::RotateZ(double a) {
  T44Matrix m;
  m.SetRotationZ(a);
  const TVector3 copy = *this;
  m.Transform(copy, *this);
}

}  // namespace kp
