// Small vectors and a 4 × 4 matrix for the older distortion and lighting
// kernels. Components are single precision and the matrix double, as the
// stored results of those kernels depend on; expressions are evaluated in
// extended precision and rounded when stored, as the older kernels did.
#pragma once

namespace kp {

struct TVector2 {
  float X = 0, Y = 0;

  // By the angle A (radians): X' = cos A·X − sin A·Y, Y' = sin A·X + cos A·Y.
  void Rotate(float a);
  float Length() const;
  void Scale(float f);
};

struct TVector3;

// Row by row, M[r][c]. Only the upper-left 3 × 3 part transforms.
struct T44Matrix {
  double M[4][4] = {};

  void SetIdentity();
  // Identity, then the rotation about the y axis (z axis) by A radians.
  void SetRotationY(double a);
  void SetRotationZ(double a);
  // The row vector v times the matrix: out.X = v.X·M[0][0] + v.Y·M[1][0] +
  // v.Z·M[2][0], likewise with columns 1 and 2. out may be v.
  void Transform(const TVector3& v, TVector3& out) const;
};

struct TVector3 {
  float X = 0, Y = 0, Z = 0;

  void Assign(float x, float y, float z) {
    X = x;
    Y = y;
    Z = z;
  }
  // ((X·o.X) + Y·o.Y) + Z·o.Z, each partial sum rounded to double.
  double Dot(const TVector3& other) const;
  // Scales to length L; a zero vector stays zero.
  void SetLength(double length);
  double Distance(const TVector3& other) const;
  void Subtract(const TVector3& other);
  // X' = X cos A − Z sin A, Z' = X sin A + Z cos A (through SetRotationY).
  void RotateY(double a);
  // X' = X cos A − Y sin A, Y' = X sin A + Y cos A (through SetRotationZ).
  void RotateZ(double a);
};

}  // namespace kp
