#include "paint/penshape.h"

#include <algorithm>
#include <cmath>

#include "raster/scaleimage.h"

namespace kp {

namespace {

constexpr int32_t kOne = 0x10000;
constexpr int32_t kTwoPixels = 0x20000;
constexpr int32_t kMaxRadius = 512 * kOne;
// Half extents of a nib box stay below 16384 px, so that box and cell
// positions fit 16.16 with room to spare. Only bitmaps that are narrow and
// very long could ask for more; the grids of such a box could not be had
// anyway.
constexpr int64_t kMaxHalfExtent = int64_t{16383} * kOne;
constexpr float kPi = 3.14159265358979f;

inline int64_t FixedMul64(int64_t a, int64_t b) { return (a * b) >> 16; }
inline int32_t FixedFromFloat(float v) { return SaturateToInt32(static_cast<double>(v) * 65536.0); }
// A 16.16 fraction 0..1 from a float, rounded.
inline int32_t FixedFraction(float v) { return RoundToInt(static_cast<double>(v * 65536.0f)); }

// Whether a one-off dab of the radius at the 16.16 position keeps its box
// and spans inside the 16.16 range.
bool DabPositionFits(int32_t position, int32_t radius) {
  const int64_t reach = int64_t{radius} + 4 * int64_t{kOne};
  return int64_t{position} - reach >= INT32_MIN && int64_t{position} + reach <= INT32_MAX;
}

}  // namespace

CPenShape::CPenShape(CGradeMapObj* gradeMap) : gradeMap_(gradeMap) {
  // 10/65536 px: the quantising raises it to the smallest radius.
  SetCircle(10);
}

CPenShape::~CPenShape() { FreeGrids(); }

bool CPenShape::SetAntiAlias(bool flag) {
  if (antiAlias_ == flag) return false;
  antiAlias_ = flag;
  valid_ = false;
  return true;
}

bool CPenShape::SetUseDistance(bool flag) {
  if (useDistance_ == flag) return false;
  useDistance_ = flag;
  valid_ = false;
  return true;
}

bool CPenShape::SetUseTable(bool flag) {
  if (useTable_ == flag) return false;
  useTable_ = flag;
  valid_ = false;
  return true;
}

// ---- rules -------------------------------------------------------------------------------------

bool CPenShape::QuantizeRadius(int32_t radius, int32_t& quantized) {
  if (radius > kMaxRadius) return false;
  if (radius >= 10 * kOne)
    quantized = radius & ~0x7FFF;  // 1/2 px
  else if (radius < 3 * kOne)
    quantized = std::max(radius & ~0x1FFF, 0x1000);  // 1/8 px, at least 1/16 px
  else
    quantized = radius & ~0x3FFF;  // 1/4 px
  return true;
}

int32_t CPenShape::SupersampleFactor(int32_t a) {
  if (a <= 3) return std::max(a, 2);
  if (a <= 7) return std::min(30 / a, 5);
  if (a <= 49) return std::min(50 / a, 2);
  return 1;
}

float CPenShape::EdgeCoverage(float x, float y, float d, float r) {
  const float ax = std::fabs(x), ay = std::fabs(y);
  // Near an axis the edge is a ramp across the pixel. Whether a sample lies
  // near one is judged with offsets beyond 8 px halved (with d, r and the
  // half pixel) until they are within 8 px, so that the 1/16 px margin
  // grows with the distance. Halving by powers of two changes no value,
  // so the ramp is computed unscaled.
  float sx = ax, sy = ay;
  for (int i = 0; i < 256 && (sx > 8.0f || sy > 8.0f); ++i) {
    sx *= 0.5f;
    sy *= 0.5f;
  }
  constexpr float kSixteenth = 1.0f / 16.0f;
  if (sx < sy && (sx < kSixteenth || 200.0f * sx < sy)) return std::clamp(r + 0.5f - ay, 0.0f, 1.0f);
  if (sx >= sy && (sy < kSixteenth || 200.0f * sy < sx)) return std::clamp(r + 0.5f - ax, 0.0f, 1.0f);
  // Elsewhere the exact area. With the square's axes folded onto the first
  // quadrant the unit normal of the tangent is (nx, ny), nx ≥ ny ≥ 0.
  // Measured from the corner nearest the centre, the line lies t = r −
  // (d − w) further out, w being the corners' half spread along the
  // normal; the square's part below the line is then a triangle, a band or
  // a square less a triangle. The fraction does not depend on the distance
  // from the centre, so far samples need no rescaling.
  float nx = 1.0f, ny = 0.0f;
  if (d > 0) {
    nx = ax / d;
    ny = ay / d;
    if (nx < ny) std::swap(nx, ny);
  }
  const float w = 0.5f * (nx + ny);
  const float t = r - d + w;
  if (!(t > 0)) return 0.0f;
  if (t >= nx + ny) return 1.0f;
  if (t <= ny) return t * t / (2.0f * nx * ny);
  if (t <= nx) return (t - 0.5f * ny) / nx;
  const float u = nx + ny - t;
  return 1.0f - u * u / (2.0f * nx * ny);
}

// ---- grids -------------------------------------------------------------------------------------

void CPenShape::FreeGrids() {
  DynGridFree(distance_);
  DynGridFree(coverage_);
  DynGridFree(output_);
}

bool CPenShape::AllocateGrids(int32_t columns, int32_t rows) {
  const int32_t cell = sizeof(int32_t);
  if (!DynGridAlloc(distance_, cell, columns, rows) || !DynGridAlloc(coverage_, cell, columns, rows) ||
      !DynGridAlloc(output_, cell, columns, rows)) {
    // Nothing stale stays behind: SampleNib then reads 0 everywhere.
    FreeGrids();
    return false;
  }
  DynGridFill(distance_, 0);
  DynGridFill(coverage_, 0);
  DynGridFill(output_, 0);
  return true;
}

bool CPenShape::IsAllocated() const {
  const int64_t cells = int64_t{m_} * width_ * m_ * height_;
  for (const TDynGrid* g : {&distance_, &coverage_, &output_})
    if (!g->Data || g->Count < cells || g->Count != output_.Count) return false;
  return true;
}

void CPenShape::SetRotation(int32_t degrees) {
  rotation_ = degrees;
  radians_ = static_cast<float>(degrees) * kPi / 180.0f;
  sin_ = std::sin(radians_);
  cos_ = std::cos(radians_);
  sinFixed_ = FloatToFixed(sin_);
  cosFixed_ = FloatToFixed(cos_);
}

bool CPenShape::SetupBox(int64_t hx, int64_t hy, bool rotate) {
  if (hx < 0 || hy < 0 || hx > kMaxHalfExtent || hy > kMaxHalfExtent) return false;
  requestedX_ = static_cast<int32_t>(hx);
  requestedY_ = static_cast<int32_t>(hy);
  if (rotate) {
    hx = hx * size_ / (int64_t{100} * kOne);
    hy = hy * size_ / (int64_t{100} * kOne);
    // The corners (hx, hy) and (hx, −hy) turned; the larger reach on each
    // axis, up to a multiple of 8.
    const int64_t xc = FixedMul64(hx, cosFixed_), ys = FixedMul64(hy, sinFixed_);
    const int64_t yc = FixedMul64(hy, cosFixed_), xs = FixedMul64(hx, sinFixed_);
    const int64_t rx = std::max(std::llabs(xc + ys), std::llabs(xc - ys));
    const int64_t ry = std::max(std::llabs(yc - xs), std::llabs(-yc - xs));
    hx = (rx + 7) & ~int64_t{7};
    hy = (ry + 7) & ~int64_t{7};
    if (hx > kMaxHalfExtent || hy > kMaxHalfExtent) return false;
  }
  halfX_ = static_cast<int32_t>(hx);
  halfY_ = static_cast<int32_t>(hy);
  centreX_ = centreY_ = 0x8000;
  nibRect_ = {centreX_ - halfX_, centreY_ - halfY_, centreX_ + halfX_, centreY_ + halfY_};
  const int32_t left = FixedFloor(nibRect_.l), top = FixedFloor(nibRect_.t);
  width_ = FixedCeil(nibRect_.r) - left;
  height_ = FixedCeil(nibRect_.b) - top;
  // Moved so that the grid starts at 0.
  if (left < 0) {
    centreX_ -= left * kOne;
    nibRect_.l -= left * kOne;
    nibRect_.r -= left * kOne;
  }
  if (top < 0) {
    centreY_ -= top * kOne;
    nibRect_.t -= top * kOne;
    nibRect_.b -= top * kOne;
  }
  m_ = SupersampleFactor(std::max(width_, height_));
  return AllocateGrids(m_ * width_, m_ * height_);
}

// ---- fills -------------------------------------------------------------------------------------

void CPenShape::FillCircle() {
  auto* distance = static_cast<int32_t*>(distance_.Data);
  auto* coverage = static_cast<int32_t*>(coverage_.Data);
  const int32_t s = CellStep();
  const float radius = size_ / 65536.0f;
  for (int32_t i = 0; i < distance_.Height; ++i) {
    const float y = static_cast<float>(int64_t{s} / 2 + int64_t{i} * s - centreY_) / 65536.0f;
    for (int32_t j = 0; j < distance_.Width; ++j) {
      const float x = static_cast<float>(int64_t{s} / 2 + int64_t{j} * s - centreX_) / 65536.0f;
      const float d = std::sqrt(x * x + y * y);
      const int64_t k = int64_t{i} * distance_.Width + j;
      distance[k] = RoundToInt(d / radius * 65536.0f);
      coverage[k] = antiAlias_ ? FixedFraction(EdgeCoverage(x, y, d, radius)) : kOne;
    }
  }
}

void CPenShape::FillEllipse() {
  // The circle of radius R squeezed across the rotated axis: its profile and
  // edge are those of the circle in the stretched space.
  auto* distance = static_cast<int32_t*>(distance_.Data);
  auto* coverage = static_cast<int32_t*>(coverage_.Data);
  const int32_t s = CellStep();
  const float radius = ellipse_.Radius;
  for (int32_t i = 0; i < distance_.Height; ++i) {
    const float y = static_cast<float>(int64_t{s} / 2 + int64_t{i} * s - centreY_) / 65536.0f;
    for (int32_t j = 0; j < distance_.Width; ++j) {
      const float x = static_cast<float>(int64_t{s} / 2 + int64_t{j} * s - centreX_) / 65536.0f;
      const float u = x * ellipse_.Cos - y * ellipse_.Sin;
      const float v = (x * ellipse_.Sin + y * ellipse_.Cos) * ellipse_.InvK;
      const float d = std::sqrt(u * u + v * v);
      const int64_t k = int64_t{i} * distance_.Width + j;
      distance[k] = RoundToInt(d / radius * 65536.0f);
      coverage[k] = antiAlias_ ? FixedFraction(EdgeCoverage(u, v, d, radius)) : kOne;
    }
  }
}

bool CPenShape::FillBitmap(const TChannel& bitmap) {
  auto* distance = static_cast<int32_t*>(distance_.Data);
  auto* coverage = static_cast<int32_t*>(coverage_.Data);
  const int32_t scale = size_ >> 16;
  const int64_t k = FixedDiv(100, aspect_);
  const int64_t p = FixedDiv(100, scale) / 2;  // half the bitmap pixels one output pixel spans
  const int64_t q = FixedMul64(p, k);
  const float sh = static_cast<float>(scale) * static_cast<float>(bitmap.Height) / 200.0f;
  const float sw = static_cast<float>(scale) * static_cast<float>(bitmap.Width) / 200.0f;
  const float halfDiagonal = std::sqrt(sh * sh + sw * sw);
  const int64_t cx = int64_t{centreX_} + requestedX_ - halfX_;
  const int64_t cy = int64_t{centreY_} + requestedY_ - halfY_;
  CScaleImageCH_fixp sampler(&bitmap, nullptr);
  const int32_t s = CellStep();
  for (int32_t i = 0; i < distance_.Height; ++i) {
    const int64_t y = int64_t{s} / 2 + int64_t{i} * s - centreY_;
    for (int32_t j = 0; j < distance_.Width; ++j) {
      const int64_t x = int64_t{s} / 2 + int64_t{j} * s - centreX_;
      // Back into the bitmap's axes, squeezed across by the aspect.
      int64_t u = FixedMul64(x, sinFixed_) + FixedMul64(y, cosFixed_);
      const int64_t w = FixedMul64(x, cosFixed_) - FixedMul64(y, sinFixed_);
      u = FixedMul64(u, k);
      const float uf = static_cast<float>(u) / 65536.0f, wf = static_cast<float>(w) / 65536.0f;
      const int64_t index = int64_t{i} * distance_.Width + j;
      distance[index] = RoundToInt(std::sqrt(uf * uf + wf * wf) / halfDiagonal * 65536.0f);
      const int64_t sx = FixedMul64(w, 2 * p) + cx, sy = FixedMul64(u, 2 * q) + cy;
      int32_t average = 0;
      // The bitmap holds 0 for full ink.
      coverage[index] = sampler.SampleArea64(reinterpret_cast<uint8_t*>(&average), sx - p, sy - q, sx + p, sy + q)
                            ? kOne - average
                            : 0;
    }
  }
  return true;
}

bool CPenShape::Compose() {
  if (!distance_.Data || !coverage_.Data || !output_.Data || distance_.Count != output_.Count ||
      coverage_.Count != output_.Count)
    return false;
  const int32_t* table = nullptr;
  int64_t last = 0;
  if (useDistance_ && useTable_) {
    if (!gradeMap_ || !gradeMap_->Valid() || !gradeMap_->Table1()) return false;
    table = gradeMap_->Table1();
    last = gradeMap_->LastIndex();
  }
  const auto* distance = static_cast<const int32_t*>(distance_.Data);
  const auto* coverage = static_cast<const int32_t*>(coverage_.Data);
  auto* output = static_cast<int32_t*>(output_.Data);
  for (int32_t k = 0; k < output_.Count; ++k) {
    if (!useDistance_) {
      output[k] = static_cast<int32_t>(int64_t{coverage[k]} * 255);
      continue;
    }
    int32_t profile = 255 * kOne;
    if (table) {
      const int32_t e = distance[k];
      profile = e > kOne ? table[last] : table[(last * std::max(e, 0)) >> 16];
    }
    output[k] = FixedMul(profile, coverage[k]);
  }
  return true;
}

int32_t CPenShape::SampleNib(int32_t x, int32_t y) const {
  if (!output_.Data) return 0;
  const int64_t column = ((int64_t{x} + centreX_) * m_) >> 16;
  const int64_t row = ((int64_t{y} + centreY_) * m_) >> 16;
  if (column < 0 || row < 0 || column >= output_.Width || row >= output_.Height) return 0;
  return static_cast<const int32_t*>(output_.Data)[row * output_.Width + column];
}

// ---- nibs --------------------------------------------------------------------------------------

bool CPenShape::SetCircle(int32_t radius) {
  int32_t r;
  if (!QuantizeRadius(radius, r)) {
    valid_ = false;
    return false;
  }
  if (valid_ && gridKind_ == TGridKind::Circle && size_ == r && aspect_ == 100) return true;
  valid_ = false;
  gridKind_ = TGridKind::Circle;
  ++buildCount_;
  if (!SetupBox(r, r, false)) return false;
  size_ = r;
  aspect_ = 100;
  SetRotation(0);
  FillCircle();
  valid_ = Compose();
  return valid_;
}

bool CPenShape::SetEllipse(int32_t radius, int32_t aspectPercent, int32_t rotationDegrees) {
  // An aspect of 0 would divide by zero in the set-up below.
  const int32_t aspect = ClampInt(aspectPercent, 1, 100);
  int32_t r;
  if (!QuantizeRadius(radius, r)) {
    valid_ = false;
    return false;
  }
  if (valid_ && gridKind_ == TGridKind::Ellipse && size_ == r && aspect_ == aspect &&
      rotation_ == rotationDegrees)
    return true;
  valid_ = false;
  gridKind_ = TGridKind::Ellipse;
  ++buildCount_;
  size_ = r;
  aspect_ = aspect;
  SetRotation(rotationDegrees);
  SetupNibEllipse(ellipse_, r / 65536.0f, static_cast<float>(aspect), static_cast<float>(rotationDegrees));
  if (!SetupBox(int64_t{FixedFromFloat(ellipse_.HalfX)} + kTwoPixels,
                int64_t{FixedFromFloat(ellipse_.HalfY)} + kTwoPixels, false))
    return false;
  FillEllipse();
  valid_ = Compose();
  return valid_;
}

bool CPenShape::SetBitmapNib(const CPenShapeObj& nib, bool force) {
  return SetBitmapNib(nib, nib.Geometry(), force);
}

bool CPenShape::SetBitmapNib(const CPenShapeObj& nib, const TNibGeometry& geometry, bool force) {
  if (!nib.Valid() || !nib.IsBitmap()) return false;
  const int32_t scale = nib.ScalePercent();
  const int32_t aspect = ClampInt(NibGeometryAspectPercent(geometry), 1, 100);
  const int32_t rotation = -NibGeometryRotationInt(geometry);
  if (scale <= 0 || scale > 0x7FFF) return false;
  if (!force && valid_ && gridKind_ == TGridKind::Bitmap && bitmapNibId_ == nib.Id() &&
      size_ == scale * kOne && aspect_ == aspect && rotation_ == rotation)
    return true;
  bitmapNibId_ = nib.Id();
  valid_ = false;
  gridKind_ = TGridKind::Bitmap;
  ++buildCount_;
  size_ = scale * kOne;
  aspect_ = aspect;
  SetRotation(rotation);
  const TChannel& bitmap = *nib.Bitmap();
  if (!SetupBox(int64_t{bitmap.Width} * 0x8000, int64_t{bitmap.Height} * 0x8000, true)) return false;
  FillBitmap(bitmap);
  valid_ = Compose();
  return valid_;
}

// ---- one-off dabs ------------------------------------------------------------------------------

template <typename Distances>
bool CPenShape::FinishDab(int32_t x, int32_t y, TPoint origin, Distances&& distances) {
  const int32_t one = kOne;
  DynGridFillElement(distance_, &one);
  if (useDistance_) {
    TPoint distanceOrigin;
    distances(distanceOrigin);
    if (!antiAlias_) origin = distanceOrigin;
  }
  const bool composed = Compose();
  // The nib centre keeps its fraction, so that a pixel centre sampled
  // relative to (x, y) lands in the cell of that pixel.
  centreX_ = origin.x * kOne + (x & 0xFFFF);
  centreY_ = origin.y * kOne + (y & 0xFFFF);
  m_ = 1;
  return composed;
}

bool CPenShape::RenderRoundDab(int32_t x, int32_t y, bool variant, int32_t radius) {
  valid_ = false;
  if (radius <= 0 || radius > kMaxRadius || !DabPositionFits(x, radius) || !DabPositionFits(y, radius))
    return false;
  gridKind_ = TGridKind::Dab;
  ++buildCount_;
  if (!SetupBox(int64_t{radius} + kTwoPixels, int64_t{radius} + kTwoPixels, false)) return false;
  TPoint origin;
  if (antiAlias_) {
    if (variant)
      RoundCoverageRows(coverage_, x, origin, radius, y);
    else
      RoundCoverageColumns(coverage_, x, origin, radius, y);
  }
  return FinishDab(x, y, origin, [&](TPoint& distanceOrigin) {
    RoundDistances(distance_, x, distanceOrigin, variant, radius, y);
  });
}

bool CPenShape::RenderEllipseDab(int32_t x, int32_t y, bool variant, int32_t rotation, int32_t aspectPercent,
                                 int32_t radius) {
  valid_ = false;
  const int32_t aspect = ClampInt(aspectPercent, 1, 100);
  if (radius <= 0 || radius > kMaxRadius || !DabPositionFits(x, radius) || !DabPositionFits(y, radius))
    return false;
  gridKind_ = TGridKind::Dab;
  ++buildCount_;
  size_ = radius;
  aspect_ = aspect;
  SetRotation(rotation);
  SetupNibEllipse(ellipse_, radius / 65536.0f, static_cast<float>(aspect), static_cast<float>(rotation));
  if (!SetupBox(int64_t{FixedFromFloat(ellipse_.HalfX)} + kTwoPixels,
                int64_t{FixedFromFloat(ellipse_.HalfY)} + kTwoPixels, false))
    return false;
  TPoint origin;
  if (antiAlias_) {
    if (variant)
      EllipseCoverageRows(coverage_, x, origin, ellipse_, y);
    else
      EllipseCoverageColumns(coverage_, x, origin, ellipse_, y);
  }
  return FinishDab(x, y, origin, [&](TPoint& distanceOrigin) {
    EllipseDistances(distance_, x, distanceOrigin, variant, ellipse_, y);
  });
}

}  // namespace kp
