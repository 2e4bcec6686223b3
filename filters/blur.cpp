#include "filters/blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "filters/drivers.h"
#include "filters/samplers.h"
#include "filters/take_record.h"
#include "filters/walk.h"
#include "raster/pixelops.h"
#include "raster/scaleimage.h"

namespace kp {

using namespace filter_walk;

namespace {

bool RunKernel(SFltContext& c, std::initializer_list<int32_t> weights, int32_t side) {
  const int32_t half = side / 2;
  return Convolve3x3(c, std::span<const int32_t>(weights.begin(), weights.size()), {-half, -half, side, side}, 0);
}

// 16.16 of an extended value, rounded half to even, saturated.
int32_t FixedFromExtended(long double v) {
  const long double f = std::nearbyint(v * 65536.0L);
  if (!(f == f)) return 0;
  if (f >= 2147483647.0L) return INT32_MAX;
  if (f <= -2147483648.0L) return INT32_MIN;
  return static_cast<int32_t>(f);
}

}  // namespace

// ---- fixed kernels -------------------------------------------------------------------------------

bool Flt4BlurOld(SFltContext& c, const void*, int32_t) { return RunKernel(c, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 3); }
bool Flt4Blur(SFltContext& c, const void*, int32_t) { return RunKernel(c, {0, 1, 0, 1, 4, 1, 0, 1, 0}, 3); }
bool Flt4BlurStrongOld(SFltContext& c, const void*, int32_t) {
  return RunKernel(c, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 5);
}
bool Flt4BlurStrong(SFltContext& c, const void*, int32_t) { return RunKernel(c, {1, 2, 1, 2, 2, 2, 1, 2, 1}, 3); }
bool Flt4Sharp(SFltContext& c, const void*, int32_t) { return RunKernel(c, {0, -1, 0, -1, 8, -1, 0, -1, 0}, 3); }
bool Flt4SharpStrong(SFltContext& c, const void*, int32_t) {
  return RunKernel(c, {-1, -1, -1, -1, 12, -1, -1, -1, -1}, 3);
}

int32_t SharpCustomSide(float amount) {
  const long double v = std::pow(std::pow(240.0L, 1.5L) * amount + 0.5L, 2.0L / 3.0L);
  return SaturateToInt32(static_cast<double>(std::trunc(v)));
}

bool Flt4SharpCustom(SFltContext& c, const void* params, int32_t size) {
  SFltSharpCustom r;
  if (!TakeRecord(c, params, size, r)) return false;
  const int32_t b = SharpCustomSide(r.Amount);
  return RunKernel(c, {0, -b, 0, -b, 999, -b, 0, -b, 0}, 3);
}

// ---- motion and zoom blur -----------------------------------------------------------------------

namespace {

// The two buffers a multi-level blur ping-pongs between: rasters over a
// region of the block, both starting as the work image's pixels there. The
// region holds every pixel any level reads or writes, so the levels give
// what full-sized buffers would.
class TPingPong {
 public:
  bool Init(const TMTC& source, const TRectLTRB& region) {
    region_ = region;
    const int32_t w = region.r - region.l, h = region.b - region.t;
    for (TMTC& b : buffers_) {
      if (!b.Resize(w, h)) return false;
      for (int32_t y = 0; y < h; ++y)
        std::memcpy(PixelAddress32(b, 0, y), PixelAddress32(source, region.l, region.t + y), size_t(w) * 4);
    }
    return true;
  }
  const TRectLTRB& Region() const { return region_; }
  TMTC& Source() { return buffers_[source_]; }
  TMTC& Destination() { return buffers_[1 - source_]; }
  void Swap() { source_ = 1 - source_; }
  // The block pixel (x, y) of a buffer.
  uint32_t* At(TMTC& buffer, int32_t x, int32_t y) const {
    return PixelAddress32(buffer, x - region_.l, y - region_.t);
  }
  // Copies a rectangle of the destination into the source.
  void CopyBack(const TRectLTRB& r) {
    for (int32_t y = r.t; y < r.b; ++y)
      std::memcpy(At(Source(), r.l, y), At(Destination(), r.l, y), size_t(r.r - r.l) * 4);
  }

 private:
  TRectLTRB region_;
  TMTC buffers_[2];
  int source_ = 0;
};

// r widened by (mx, my) on every side and cut to the block.
TRectLTRB Widened(const TRectLTRB& r, int64_t mx, int64_t my, int32_t w, int32_t h) {
  return {static_cast<int32_t>(std::max<int64_t>(0, r.l - mx)), static_cast<int32_t>(std::max<int64_t>(0, r.t - my)),
          static_cast<int32_t>(std::min<int64_t>(w, r.r + mx)), static_cast<int32_t>(std::min<int64_t>(h, r.b + my))};
}

// A 16.16 position clamped into 0 .. size × 65536 − 1.
inline int64_t ClampPosition(int64_t v, int32_t size) {
  return std::clamp<int64_t>(v, 0, (int64_t{size} << 16) - 1);
}

// The last level's pixels of the work rectangle into the layer.
bool WriteResult(SFltContext& c, TPingPong& buffers) {
  TMTC& result = buffers.Source();
  return WalkWriting(c, c.KeepAlpha, [&](uint32_t, int32_t x, int32_t y) { return *buffers.At(result, x, y); });
}

// One level of a two-point blur over cover: the destination pixel takes
// sample(source, x1, y1, x2, y2) of the two 16.16 points points(x, y)
// gives (in block coordinates, already clamped), the colour only when the
// alpha is kept. False when cancel was asked.
template <class Points>
bool TwoPointLevel(const SFltContext& c, TPingPong& buffers, const TRectLTRB& cover, bool saturate, bool keepAlpha,
                   Points points) {
  TMTC& source = buffers.Source();
  TMTC& destination = buffers.Destination();
  const int64_t ox = int64_t{buffers.Region().l} << 16, oy = int64_t{buffers.Region().t} << 16;
  for (int32_t y = cover.t; y < cover.b; ++y) {
    uint32_t* out = buffers.At(destination, cover.l, y);
    for (int32_t x = cover.l; x < cover.r; ++x, ++out) {
      int64_t x1, y1, x2, y2;
      points(x, y, x1, y1, x2, y2);
      const uint32_t u1 = static_cast<uint32_t>(x1 - ox), v1 = static_cast<uint32_t>(y1 - oy);
      const uint32_t u2 = static_cast<uint32_t>(x2 - ox), v2 = static_cast<uint32_t>(y2 - oy);
      const uint32_t s =
          saturate ? SampleBilinear2Sat(source, u1, v1, u2, v2) : SampleBilinear2(source, u1, v1, u2, v2);
      *out = keepAlpha ? (*out & 0xFF000000u) | (s & 0x00FFFFFFu) : s;
    }
    if (!StepFltRow(c)) return false;
  }
  return true;
}

struct TMoveLevel {
  int32_t dx, dy;  // 16.16 offsets
  TRectLTRB cover;
};

// The levels of a motion blur: h = distance / 2 halving while h ≥ 0.5,
// offsets h × (cos θ, sin θ), each level over r widened by its offsets
// (rounded up). Returns the number of levels (at most 8).
int32_t MoveLevels(int32_t distance, long double theta, const TRectLTRB& r, int32_t w, int32_t h,
                   TMoveLevel levels[8]) {
  int32_t n = 0;
  for (long double step = distance / 2.0L; step >= 0.5L && n < 8; step /= 2) {
    TMoveLevel& level = levels[n++];
    level.dx = FixedFromExtended(step * std::cos(theta));
    level.dy = FixedFromExtended(step * std::sin(theta));
    const int64_t mx = (std::abs(int64_t{level.dx}) + 0xFFFF) >> 16, my = (std::abs(int64_t{level.dy}) + 0xFFFF) >> 16;
    level.cover = Widened(r, mx, my, w, h);
  }
  return n;
}

// The region every level reads: r widened by twice the first (largest)
// level's margin and a pixel for the neighbours of the samples.
TRectLTRB MoveRegion(const TMoveLevel& first, const TRectLTRB& r, int32_t w, int32_t h) {
  const int64_t mx = (std::abs(int64_t{first.dx}) + 0xFFFF) >> 16, my = (std::abs(int64_t{first.dy}) + 0xFFFF) >> 16;
  return Widened(r, 2 * mx + 1, 2 * my + 1, w, h);
}

bool Flt4BlurMoveBilinear(SFltContext& c, const SFltBlurMove& r) {
  const int32_t W = c.Pixels->Width(), H = c.Pixels->Height();
  const TRectLTRB R = c.WorkRect;
  const long double theta = -r.Angle * (std::numbers::pi_v<long double> / 180);
  TMoveLevel levels[8];
  const int32_t n = MoveLevels(r.Distance, theta, R, W, H, levels);
  SetFltPasses(c, n + 1);  // each level's rows, then the walk
  TPingPong buffers;
  if (!buffers.Init(*c.Source, n > 0 ? MoveRegion(levels[0], R, W, H) : R)) return false;
  for (int32_t k = 0; k < n; ++k) {
    const int64_t dx = levels[k].dx, dy = levels[k].dy;
    const bool ok = TwoPointLevel(c, buffers, levels[k].cover, r.Mode == 2, c.KeepAlpha,
                                  [&](int32_t x, int32_t y, int64_t& x1, int64_t& y1, int64_t& x2, int64_t& y2) {
                                    const int64_t X = int64_t{x} << 16, Y = int64_t{y} << 16;
                                    x1 = ClampPosition(X + dx, W);
                                    y1 = ClampPosition(Y + dy, H);
                                    x2 = ClampPosition(X - dx, W);
                                    y2 = ClampPosition(Y - dy, H);
                                  });
    if (!ok) return false;
    buffers.Swap();
  }
  return WriteResult(c, buffers);
}

// The mean colour of the one-pixel square around the 16.16 point (block
// coordinates), cut to the block, from a buffer over the region; false, out
// unchanged, when nothing of it is left.
bool BoxSample(uint32_t& out, const TMTC& buffer, const TRectLTRB& region, int64_t x, int64_t y, int32_t w,
               int32_t h) {
  const int64_t l = std::max<int64_t>(x - 0x8000, 0), t = std::max<int64_t>(y - 0x8000, 0);
  const int64_t r = std::min<int64_t>(x + 0x8000, int64_t{w} << 16);
  const int64_t b = std::min<int64_t>(y + 0x8000, int64_t{h} << 16);
  if (l >= r || t >= b) return false;
  const int64_t ox = int64_t{region.l} << 16, oy = int64_t{region.t} << 16;
  return SampleAreaTMTC(out, buffer, l - ox, t - oy, r - ox, b - oy);
}

bool Flt4BlurMoveBox(SFltContext& c, const SFltBlurMove& r) {
  const int32_t W = c.Pixels->Width(), H = c.Pixels->Height();
  const TRectLTRB R = c.WorkRect;
  const long double theta = static_cast<long double>(r.AngleSingle) * (std::numbers::pi_v<long double> / 180);
  TMoveLevel levels[8];
  const int32_t n = MoveLevels(r.Distance, theta, R, W, H, levels);
  SetFltPasses(c, n + 1);  // each level's rows, then the walk
  TPingPong buffers;
  if (!buffers.Init(*c.Source, n > 0 ? MoveRegion(levels[0], R, W, H) : R)) return false;
  const TMTC& source = buffers.Source();
  const bool keep = c.KeepAlpha;
  for (int32_t k = 0; k < n; ++k) {
    const int64_t dx = levels[k].dx, dy = levels[k].dy;
    const TRectLTRB& cover = levels[k].cover;
    TMTC& destination = buffers.Destination();
    for (int32_t y = cover.t; y < cover.b; ++y) {
      uint32_t* out = buffers.At(destination, cover.l, y);
      const int64_t Y = (int64_t{y} << 16) + 0x8000;
      for (int32_t x = cover.l; x < cover.r; ++x, ++out) {
        const int64_t X = (int64_t{x} << 16) + 0x8000;
        uint32_t a = 0, b = 0;
        BoxSample(a, source, buffers.Region(), X + dx, Y + dy, W, H);
        BoxSample(b, source, buffers.Region(), X - dx, Y - dy, W, H);
        const uint32_t aa = ChannelA(a), ab = ChannelA(b), m = aa + ab;
        const uint32_t old = *out;
        const uint32_t alpha = keep ? ChannelA(old) : std::min<uint32_t>(m >> 1, 255);
        uint32_t colour = old & 0x00FFFFFFu;
        if (m != 0) {
          auto mix = [&](int shift) {
            return std::min<uint32_t>((aa * ((a >> shift) & 255) + ab * ((b >> shift) & 255)) / m, 255) << shift;
          };
          colour = mix(0) | mix(8) | mix(16);
        }
        *out = colour | (alpha << 24);
      }
      if (!StepFltRow(c)) return false;
    }
    buffers.CopyBack(cover);
  }
  // The source buffer holds the last level (copied back).
  return WriteResult(c, buffers);
}

}  // namespace

bool Flt4BlurMove(SFltContext& c, const void* params, int32_t size) {
  SFltBlurMove r;
  if (!TakeRecord(c, params, size, r)) return false;
  return r.Mode == 0 ? Flt4BlurMoveBox(c, r) : Flt4BlurMoveBilinear(c, r);
}

namespace {

// The pixel bounds (inclusive) of the points a zoom level reads for the
// pixels lo..hi of one axis: p ± ((p − centre) × F >> 16), clamped, and
// the bilinear neighbour.
void ZoomReach(int32_t lo, int32_t hi, int64_t centre, int64_t F, int32_t size, int32_t& first, int32_t& last) {
  int64_t mn = INT64_MAX, mx = INT64_MIN;
  for (int64_t p : {int64_t{lo} << 16, int64_t{hi} << 16}) {
    const int64_t s = ((p - centre) * F) >> 16;
    for (int64_t q : {p + s, p - s}) {
      mn = std::min(mn, ClampPosition(q, size));
      mx = std::max(mx, ClampPosition(q, size));
    }
  }
  first = static_cast<int32_t>(std::min<int64_t>(mn >> 16, lo));
  last = static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>((mx >> 16) + 1, size - 1), hi));
}

}  // namespace

bool Flt4BlurZoom(SFltContext& c, const void* params, int32_t size) {
  SFltBlurZoom r;
  if (!TakeRecord(c, params, size, r)) return false;
  const int32_t W = c.Pixels->Width(), H = c.Pixels->Height();
  const TRectLTRB& A = c.AffectedRect;
  const TRectLTRB R = c.WorkRect;
  // The centre in 64 bits: on wide layers the 16.16 sums pass 32 bits.
  const int64_t cx = (int64_t{A.r} + A.l - 1) * 32768 + int64_t{r.OffsetX} * 65536;
  const int64_t cy = (int64_t{A.b} + A.t - 1) * 32768 + int64_t{r.OffsetY} * 65536;
  const int64_t aw = int64_t{A.r} - A.l, ah = int64_t{A.b} - A.t;
  const float D = static_cast<float>(std::sqrt(static_cast<long double>(aw * aw + ah * ah)));
  if (D == 0) return true;
  const float E = static_cast<float>(65536.0L / D);
  struct TZoomLevel {
    int64_t F;
    TRectLTRB cover;
  } levels[8];
  int32_t n = 0;
  TRectLTRB region = R;
  for (long double h = r.Amount / 2.0L; h >= 0.5L && n < 8; h /= 2) {
    TZoomLevel& level = levels[n++];
    level.F = RoundFloat(static_cast<float>(h * E));
    const int64_t v = static_cast<int64_t>(std::ceil(h));
    level.cover = Widened(R, v, v, W, H);
    TRectLTRB reach;
    ZoomReach(level.cover.l, level.cover.r - 1, cx, level.F, W, reach.l, reach.r);
    ZoomReach(level.cover.t, level.cover.b - 1, cy, level.F, H, reach.t, reach.b);
    ++reach.r;
    ++reach.b;
    UnionLTRB(region, reach);
  }
  SetFltPasses(c, n + 1);  // each level's rows, then the walk
  TPingPong buffers;
  if (!buffers.Init(*c.Source, region)) return false;
  for (int32_t k = 0; k < n; ++k) {
    const int64_t F = levels[k].F;
    const bool ok = TwoPointLevel(c, buffers, levels[k].cover, r.Mode == 1, false,
                                  [&](int32_t x, int32_t y, int64_t& x1, int64_t& y1, int64_t& x2, int64_t& y2) {
                                    const int64_t X = int64_t{x} << 16, Y = int64_t{y} << 16;
                                    const int64_t sx = ((X - cx) * F) >> 16, sy = ((Y - cy) * F) >> 16;
                                    x1 = ClampPosition(X + sx, W);
                                    y1 = ClampPosition(Y + sy, H);
                                    x2 = ClampPosition(X - sx, W);
                                    y2 = ClampPosition(Y - sy, H);
                                  });
    if (!ok) return false;
    buffers.Swap();
  }
  return WriteResult(c, buffers);
}

// ---- noise ---------------------------------------------------------------------------------------------

bool Flt4Noise(SFltContext& c, const void* params, int32_t size) {
  SFltNoise r;
  if (!TakeRecord(c, params, size, r)) return false;
  const TRectLTRB& A = c.AffectedRect;
  const TRectLTRB& w = c.WorkRect;
  const uint64_t draws = r.Gray != 0 ? 1 : 3;
  const uint32_t n = static_cast<uint32_t>(2 * r.Amount);
  const int32_t a = r.Amount;
  TSharedRandom& random = c.Random;
  random.Seed(r.Seed);
  // Every pixel of the affected rows above the work rectangle draws, then
  // the pixels left of it in each row.
  random.Skip(uint64_t(w.t - A.t) * uint64_t(A.r - A.l) * draws);
  std::vector<uint32_t> colours(static_cast<size_t>(w.r - w.l));
  const TMTC& source = *c.Source;
  return WalkRows(c, [&](int32_t y, const uint8_t* coverage) {
    random.Skip(uint64_t(w.l - A.l) * draws);
    const uint32_t* row = PixelAddress32(source, 0, y);
    for (int32_t x = w.l; x < w.r; ++x) {
      uint32_t v[3];
      if (draws == 1)
        RandomOffsetsGray(random, v, n);
      else
        RandomOffsetsColor(random, v, n);
      const uint32_t p = row[x];
      auto channel = [&](int shift, uint32_t value) {
        const int32_t v = static_cast<int32_t>((p >> shift) & 255) + static_cast<int32_t>(value) - a;
        return static_cast<uint32_t>(ClampInt(v, 0, 255)) << shift;
      };
      // The values stand in the order red, green, blue.
      colours[size_t(x - w.l)] = channel(16, v[0]) | channel(8, v[1]) | channel(0, v[2]) | (p & 0xFF000000u);
    }
    random.Skip(uint64_t(A.r - w.r) * draws);
    WriteRow(c, y, colours.data(), coverage, true);
  });
}

}  // namespace kp
