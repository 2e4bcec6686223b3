/*
 * Computes for each destination pixel a source point in 16.16 fixed point, held in 64 bits, and
 * samples the work image there. The polar maps take area samples kept inside the affected
 * rectangle, while wave and twirl use bilinear samplers that wrap round the block or clamp to it.
 * Constants and tables are made once, after the checks, and a lambda then fills runs of colours
 * for the shared walk, which writes them by coverage. Since the source is the work image and not
 * the layer, pixels already written never feed later ones.
 */
#include "filters/distort.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "filters/drivers.h"
#include "filters/samplers.h"
#include "filters/walk.h"
#include "raster/host.h"
#include "raster/scaleimage.h"

namespace kp {

using namespace filter_walk;

namespace {

constexpr float kPi = static_cast<float>(std::numbers::pi);

// Passed as the fade step so that a sample box cut by the clip keeps its full colour instead of
// moving toward the fallback.
void FadeNone(uint32_t&, uint32_t, float) {}

// The bound of 4e18 lies well under the int64 limit, which leaves room for the centre offsets that
// callers add afterwards.
int64_t Round64(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int64_t>(std::nearbyint(std::clamp(v, -4.0e18, 4.0e18)));
}

// A right edge at 32768 becomes 2^31 in 16.16, one too many for int32; it is held at 2147483647
// instead of turning negative.
int32_t Fixed32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

bool PolarChecks(SFltContext& c, const void* params, int32_t size, SFltPolar& r) {
  if (!CheckFltContext(c) || !ReadParams(params, size, r)) return false;
  if ((r.KeepAlpha != 0) != c.KeepAlpha) {
    DebugLog().Write("polar coordinates: the record's keep-alpha flag differs from the layer's");
    return false;
  }
  return true;
}

// Samples the work image at the 16.16 point given per pixel, inside the
// affected rectangle, and writes by coverage.
template <class Map>
bool PolarWalk(SFltContext& c, Map map) {
  const TRectLTRB& A = c.AffectedRect;
  CScaleImageTMTC scaler(c.Source, nullptr);
  const TRectLTRB clip{Fixed32(int64_t{A.l} << 16), Fixed32(int64_t{A.t} << 16), Fixed32(int64_t{A.r} << 16),
                       Fixed32(int64_t{A.b} << 16)};
  return WalkProducing(c, c.KeepAlpha, [&](int32_t x, int32_t y, int32_t n, uint32_t* colours, uint8_t*) {
    for (int32_t k = 0; k < n; ++k) {
      int64_t sx, sy;
      map(x + k, y, sx, sy);
      colours[k] = 0;
      // The box is one pixel wide around the point and is pushed into the clip, so a point far
      // outside takes a strip half a pixel wide at the nearest edge. Colour 0 results when the
      // clip has no room for half a pixel.
      SamplePointInside(colours[k], 0, scaler, FadeNone, clip, sx, sy);
    }
  });
}

}  // namespace

bool Flt4Polar(SFltContext& c, const void* params, int32_t size) {
  SFltPolar r;
  // Only the mode is needed here. The chosen routine reads the record again and checks the
  // context, but does not look at the mode itself.
  if (!ReadParams(params, size, r)) return false;
  if (r.Mode == 0) return Flt4PolarToPolar(c, params, size);
  if (r.Mode == 1) return Flt4PolarToRect(c, params, size);
  return false;
}

// The direction from the centre picks the source column and the distance picks the row. The angle
// is 0 straight down and reaches ±π straight up, so in a rectangle 100 wide starting at 0 a pixel
// due right of the centre (π/2) reads x = 50 + 25 = 75. Distance 0 reads the top edge and 1 the
// bottom edge; corners lie beyond 1 and are held at the bottom by the sampler.
bool Flt4PolarToPolar(SFltContext& c, const void* params, int32_t size) {
  SFltPolar r;
  if (!PolarChecks(c, params, size, r)) return false;
  const TRectLTRB& A = c.AffectedRect;
  const float hw = static_cast<float>(A.r - A.l) / 2, hh = static_cast<float>(A.b - A.t) / 2;
  // Half a pixel is taken off because x and y are pixel indices: for columns 0 to 99 the centre is
  // 49.5, midway between 49 and 50.
  const float cx = static_cast<float>(A.l) + hw - 0.5f, cy = static_cast<float>(A.t) + hh - 0.5f;
  const int64_t xc = Round64((static_cast<double>(A.l) + hw) * 65536);
  const double Ha = A.b - A.t;
  return PolarWalk(c, [&](int32_t x, int32_t y, int64_t& sx, int64_t& sy) {
    const float u = (static_cast<float>(x) - cx) / hw, v = (static_cast<float>(y) - cy) / hh;
    const float a = std::atan2(u, v);
    sx = Round64(static_cast<double>(a) * hw / kPi * 65536) + xc;
    sy = Round64(std::sqrt(static_cast<double>(u) * u + static_cast<double>(v) * v) * Ha * 65536) + int64_t{A.t} * 65536;
  });
}

// The reverse map: the column gives an angle from about −π to π, and the depth below the top edge
// gives the radius. In a 100 × 100 rectangle at 0, row 49 has depth 49.5, so at angle 0 it reads y
// = 50 + 49.5 × 50 / 100 = 74.75.
bool Flt4PolarToRect(SFltContext& c, const void* params, int32_t size) {
  SFltPolar r;
  if (!PolarChecks(c, params, size, r)) return false;
  const TRectLTRB& A = c.AffectedRect;
  const float hw = static_cast<float>(A.r - A.l) / 2, hh = static_cast<float>(A.b - A.t) / 2;
  const float cx = static_cast<float>(A.l) - 0.5f + hw, y0 = static_cast<float>(A.t) - 0.5f;
  const int64_t xc = Round64((static_cast<double>(hw) + A.l) * 65536), yc = Round64((static_cast<double>(A.t) + hh) * 65536);
  const double Ha = A.b - A.t;
  return PolarWalk(c, [&](int32_t x, int32_t y, int64_t& sx, int64_t& sy) {
    const float d = static_cast<float>(y) - y0;
    const float a = (static_cast<float>(x) - cx) * kPi / hw;
    sx = Round64(std::sin(a) * static_cast<double>(d) * hw / Ha * 65536) + xc;
    sy = Round64(std::cos(a) * static_cast<double>(d) * hh / Ha * 65536) + yc;
  });
}

// ---- wave ------------------------------------------------------------------------------------

bool Flt4Wave69(SFltContext& c, const void* params, int32_t size) { return Flt4Wave(c, params, size, 0); }
bool Flt4Wave80(SFltContext& c, const void* params, int32_t size) { return Flt4Wave(c, params, size, 1); }
bool Flt4Wave85(SFltContext& c, const void* params, int32_t size) { return Flt4Wave(c, params, size, 2); }

bool Flt4Wave(SFltContext& c, const void* params, int32_t size, int32_t variant) {
  SFltWave r;
  if (!CheckFltContext(c) || !ReadParams(params, size, r) || !r.Valid()) return false;
  // An axis needs both a count and a strength to be active, and one active axis is enough to run.
  // With neither, the layer stays as it is and the call still succeeds.
  const bool horizontal = r.HorizontalCount && r.HorizontalStrength, vertical = r.VerticalCount && r.VerticalStrength;
  if ((!horizontal && !vertical) || variant < 0 || variant > 2) return true;
  const TRectLTRB& A = c.AffectedRect;
  const int32_t Wa = A.r - A.l, Ha = A.b - A.t;
  const int64_t W = c.Pixels->Width(), H = c.Pixels->Height();
  // The moduli matter for negative shifts. In a block 150 wide and 100 high, a vertical shift of
  // −5 from the column table becomes 145 in variant 0, which the walk reduces to 45, but 95 in the
  // other variants.
  const double m1 = static_cast<double>(W), m2 = static_cast<double>(variant == 0 ? W : H);
  const double m3 = static_cast<double>(variant == 0 ? H : W), m4 = static_cast<double>(H);
  constexpr double kTwoPi = 2 * std::numbers::pi;
  std::vector<int64_t> X1(static_cast<size_t>(Wa)), X2(static_cast<size_t>(Wa)), Y1(static_cast<size_t>(Ha)), Y2(static_cast<size_t>(Ha));
  // A one-pixel side would divide by 0: the step is 2π / max(side − 1, 1).
  for (int32_t i = 0; i < Wa; ++i) {
    const float e = static_cast<float>(
        FloatModPositive(i * kTwoPi / std::max(Wa - 1, 1) * r.HorizontalCount + r.Phase, kTwoPi));
    X1[size_t(i)] = Round64(static_cast<double>(FloatModPositive(std::sin(e) * r.HorizontalStrength, m1)) * 65536);
    X2[size_t(i)] = Round64(static_cast<double>(FloatModPositive(std::cos(e) * r.HorizontalStrength, m2)) * 65536);
  }
  for (int32_t j = 0; j < Ha; ++j) {
    const float e = static_cast<float>(
        FloatModPositive(j * kTwoPi / std::max(Ha - 1, 1) * r.VerticalCount + r.Phase, kTwoPi));
    Y1[size_t(j)] = Round64(static_cast<double>(FloatModPositive(std::cos(e) * r.VerticalStrength, m3)) * 65536);
    Y2[size_t(j)] = Round64(static_cast<double>(FloatModPositive(std::sin(e) * r.VerticalStrength, m4)) * 65536);
  }
  // The sampler is the sole difference between variants 1 and 2.
  auto sampler = variant == 2 ? SampleBilinearWrapSat : SampleBilinearWrap;
  const int64_t spanX = W * 65536, spanY = H * 65536;
  const TMTC& source = *c.Source;
  return WalkProducing(c, c.KeepAlpha, [&](int32_t x, int32_t y, int32_t n, uint32_t* colours, uint8_t*) {
    const size_t j = size_t(y - A.t);
    for (int32_t k = 0; k < n; ++k) {
      const size_t i = size_t(x + k - A.l);
      // The position plus both shifts may pass several block widths. The remainder brings it below
      // one, which fits the sampler's unsigned 32-bit argument for sides up to 65536.
      int64_t sx = (int64_t{x + k} * 65536 + Y1[j] + X1[i]) % spanX;
      int64_t sy = (int64_t{y} * 65536 + Y2[j] + X2[i]) % spanY;
      if (sx < 0) sx += spanX;
      if (sy < 0) sy += spanY;
      colours[k] = sampler(source, static_cast<uint32_t>(sx), static_cast<uint32_t>(sy));
    }
  });
}

// ---- twirl -----------------------------------------------------------------------------------

bool Flt4Twist(SFltContext& c, const void* params, int32_t size) {
  SFltTwirl r;
  if (!CheckFltContext(c) || !ReadParams(params, size, r)) return false;
  const float theta = static_cast<float>(-r.Angle * std::numbers::pi / 180);
  if (theta == 0) return true;
  auto sampler = r.Saturate ? SampleBilinearClampSat : SampleBilinearClamp;
  const TRectLTRB& A = c.AffectedRect;
  // 64-bit 16.16: a 32,768-px layer passes 2^31.
  const int64_t g = Round64((A.l + A.r) / 2.0 * 65536) - 32768, h = Round64((A.t + A.b) / 2.0 * 65536) - 32768;
  const int64_t rx = Round64((A.r - A.l) / 2.0 * 65536), ry = Round64((A.b - A.t) / 2.0 * 65536);
  // Ratios of the half axes in 16.16, which let an ellipse turn as if it were a circle: half axes
  // 100 and 50 give 2 and 0.5, so a dy of 10 counts as 20 across. The context check refused empty
  // rectangles, so neither divisor is 0.
  const int64_t kx = Round64(static_cast<double>(rx) / ry * 65536), ky = Round64(static_cast<double>(ry) / rx * 65536);
  const int64_t maxX = int64_t{c.Pixels->Width() - 1} * 65536, maxY = int64_t{c.Pixels->Height() - 1} * 65536;
  const TMTC& source = *c.Source;
  return WalkProducing(c, c.KeepAlpha, [&](int32_t x, int32_t y, int32_t n, uint32_t* colours, uint8_t* cov) {
    const int64_t dy = int64_t{y} * 65536 - h;
    if (dy >= ry || dy <= -ry) {
      // Zero coverage makes the walk leave the pixels alone, so their colours need not be set.
      std::fill_n(cov, n, 0);
      return;
    }
    const double q = (static_cast<double>(dy) / ry) * (static_cast<double>(dy) / ry);
    for (int32_t k = 0; k < n; ++k) {
      const int64_t dx = int64_t{x + k} * 65536 - g;
      if (dx >= rx || dx <= -rx || !cov[k]) {
        cov[k] = 0;
        continue;
      }
      const double rr = std::sqrt((static_cast<double>(dx) / rx) * (static_cast<double>(dx) / rx) + q);
      // The exact centre would map to itself and is left out along with the rim.
      if (!(rr > 0 && rr < 1)) {
        cov[k] = 0;
        continue;
      }
      // The turn falls off with the square of the distance to the rim: an angle of 90° turns a
      // pixel halfway out by a quarter of it, 22.5°. It reaches 0 at the rim, so the twirl joins
      // the unmoved pixels without a step.
      const double t = theta * (1 - rr) * (1 - rr);
      const double ct = std::cos(t), st = std::sin(t);
      int64_t sx = Round64(dx * ct - (static_cast<double>(dy) * kx / 65536) * st) + g;
      int64_t sy = Round64((static_cast<double>(dx) * ky / 65536) * st + dy * ct) + h;
      sx = std::clamp<int64_t>(sx, 0, maxX);
      sy = std::clamp<int64_t>(sy, 0, maxY);
      colours[k] = sampler(source, static_cast<uint32_t>(sx), static_cast<uint32_t>(sy));
    }
  });
}

}  // namespace kp
