/*
 * Samples a falloff curve into fixed-point coverage tables and keeps them in step with their
 * settings. SetParams cleans its input into params_, and an accepted change or a new size leads to
 * Rebuild, where BuildProfileTables takes the curve for positions outside the hard core and scales
 * it. Parameters can be stored before a Resize has succeeded, but no table exists until then.
 */
#include "paint/grademap.h"

#include <cmath>

#include "raster/geometry.h"

namespace kp {

namespace {

// The exponent of the power curve: (1 − 0.5)^c = 0.3.
const float kPowerExponent = std::log(0.3f) / std::log(0.5f);

// An entry from a curve value: trunc((value × (1 − density) + density) ×
// 255.0 in 16.16).
inline int32_t ProfileEntry(float value, float g, float d) {
  return SaturateToInt32((static_cast<double>(value) * g + d) * 65536.0 * 255.0);
}

int32_t ClampThousandths(int32_t v) { return ClampInt(v, 0, 1000); }

int32_t ThousandthsOf(float f) {
  return ClampThousandths(SaturateToInt32(static_cast<double>(f) * 1000.0 + 0.5));
}

}  // namespace

float ProfileCurve(uint8_t kind, float x) {
  // The callers stay within 0..1; clamping keeps a rounding slip from
  // reaching a square root or power of a negative number.
  x = ClampFloat(x, 0.0f, 1.0f);
  // Each curve runs from 1 at x = 0 to 0 at x = 1, so it joins the hard core without a step. Bit 7
  // is ignored: 0x85 selects the same curve as 5.
  switch (kind & 0x7F) {
    case kProfileCircle:
      return std::sqrt(1.0f - x * x);
    case kProfileParabola:
      return 1.0f - x * x;
    case kProfileSmooth:
      return 2.0f * x * x * x - 3.0f * x * x + 1.0f;
    case kProfilePower:
      return std::pow(1.0f - x, kPowerExponent);
    case kProfileInverseCircle: {
      const float y = 1.0f - x;
      return 1.0f - std::sqrt(1.0f - y * y);
    }
    default:
      return 1.0f - x;
  }
}

void BuildProfileTables(const TFalloffParams& params, int32_t* table1, int32_t* table2, int32_t count) {
  if (!table1 || count <= 0) return;
  const uint8_t kind = params.Kind & 0x7F;
  const float h = params.Hardness / 1000.0f;
  const float s = 1.0f - h;
  const float d = params.MinDensity / 1000.0f;
  const float g = 1.0f - d;
  const float last = static_cast<float>(count - 1);
  for (int32_t i = 0; i < count; ++i) {
    // A one-entry table holds the centre only.
    const float e = (count > 1 ? static_cast<float>(i) / last : 0.0f) - h;
    // Positions up to the hardness keep 1 in both tables. With hardness 500 and five entries,
    // entry 3 has e = 0.25 and e / s = 0.5, so the linear kind gives 0.5 in table1 and about 0.29
    // in table2.
    float a = 1.0f, b = 1.0f;
    if (e > 0) {
      // e ≤ s here, so s > 0.
      a = ProfileCurve(kind, e / s);
      b = ProfileCurve(kind, std::sqrt(e / s));
    }
    table1[i] = ProfileEntry(a, g, d);
    if (table2) table2[i] = ProfileEntry(b, g, d);
  }
}

// ---- CGradeMapObj ----------------------------------------------------------------------------

CGradeMapObj::CGradeMapObj(int32_t count) {
  InitParams(params_);
  Resize(count);
}

CGradeMapObj::~CGradeMapObj() {
  DynBufFree(table1_);
  DynBufFree(table2_);
}

bool CGradeMapObj::Resize(int32_t count) {
  if (count < 1) return false;
  // Both new tables first, so that a failure leaves the old pair whole.
  TDynBuf fresh1, fresh2;
  if (!DynBufAlloc(fresh1, sizeof(int32_t), count) || !DynBufAlloc(fresh2, sizeof(int32_t), count)) {
    DynBufFree(fresh1);
    DynBufFree(fresh2);
    return false;
  }
  DynBufFree(table1_);
  DynBufFree(table2_);
  table1_ = fresh1;
  table2_ = fresh2;
  // Rebuild refuses while valid_ is false and takes its count from lastIndex_, so both are set
  // before the call. Table pointers fetched before a successful Resize are stale.
  lastIndex_ = count - 1;
  valid_ = true;
  Rebuild();
  return true;
}

bool CGradeMapObj::Rebuild() {
  if (!valid_) return false;
  BuildProfileTables(params_, static_cast<int32_t*>(table1_.Data), static_cast<int32_t*>(table2_.Data),
                     lastIndex_ + 1);
  ++buildCount_;
  return true;
}

bool CGradeMapObj::SetParams(const TFalloffParams& params) {
  const TFalloffParams clean = Sanitized(params);
  // params_ holds clamped values, so a hardness of 1500 equals a stored 1000 and causes no
  // rebuild.
  if (ParamsEqual(clean, params_)) return false;
  params_ = clean;
  Rebuild();
  return true;
}

void CGradeMapObj::InitParams(TFalloffParams& params) { params = TFalloffParams{}; }

bool CGradeMapObj::ParamsEqual(const TFalloffParams& a, const TFalloffParams& b) {
  return a.Kind == b.Kind && a.Hardness == b.Hardness && a.MinDensity == b.MinDensity;
}

float CGradeMapObj::SetHardness(TFalloffParams& params, float f) {
  const float previous = Hardness(params);
  params.Hardness = ThousandthsOf(f);
  return previous;
}

float CGradeMapObj::SetMinDensity(TFalloffParams& params, float f) {
  const float previous = MinDensity(params);
  params.MinDensity = ThousandthsOf(f);
  return previous;
}

TFalloffParams CGradeMapObj::Sanitized(const TFalloffParams& params) {
  TFalloffParams clean;
  clean.Kind = params.Kind & 0x7F;
  clean.Hardness = ClampThousandths(params.Hardness);
  clean.MinDensity = ClampThousandths(params.MinDensity);
  return clean;
}

}  // namespace kp
