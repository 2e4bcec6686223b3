/*
 * Computes each new pixel by mapping its place in the layer back to a place in the source, so the
 * result has no holes. A filter checks its context and parameters, settles the cases that need no
 * resampling, prepares its source and then runs WalkProducing, which writes the colours by
 * coverage. Flips read a masked copy pixel by pixel, the current rotation and scaling average over
 * a TMaskedSource, and the version 0 forms sample the work image itself within a clip rectangle.
 */
#include "filters/transform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "filters/drivers.h"
#include "filters/walk.h"
#include "raster/layerblend.h"
#include "raster/pixelops.h"
#include "raster/scaleimage.h"

namespace kp {

using namespace filter_walk;

namespace {

// 1.0 in 16.16; the literal 32768 used below is half a pixel on the same scale.
constexpr int64_t kOne = 65536;

// Round half to even of a double into 64 bits (positions of 32,768-px
// layers pass 2^31 in 16.16); non-finite values give 0.
int64_t Round64(double v) {
  // Casting NaN, infinity or a value outside int64_t is undefined, and 4.0e18 stays below the
  // type's limit of about 9.22e18.
  if (!std::isfinite(v)) return 0;
  v = std::clamp(v, -4.0e18, 4.0e18);
  return static_cast<int64_t>(std::nearbyint(v));
}

// The product has 32 fraction bits and the shift leaves 16: 1.5 × 2.0 is (98304 · 131072) >> 16 =
// 196608, or 3.0. Negative results round down, not towards zero, and the full product must fit 64
// bits.
int64_t Mul16(int64_t a, int64_t b) { return (a * b) >> 16; }

// A 16.16 position clamped to what a raster of 2^31 pixels can hold; every
// sampler cuts to its raster after.
int64_t ClampPos(int64_t v) { return std::clamp<int64_t>(v, -(int64_t{1} << 47), int64_t{1} << 47); }

// The mirrored copy read for a flip: the affected rectangle of the work
// image with its alpha multiplied by the coverage, so only content inside
// the mask moves.
template <class Map>
bool Flip(SFltContext& c, const void* params, int32_t size, Map map) {
  // A flip has no parameters, so any size but 0 is refused and params is not read.
  if (size != 0 || !CheckFltContext(c)) return false;
  const TRectLTRB& A = c.AffectedRect;
  TMTC copy;
  if (!copy.Resize(A.r - A.l, A.b - A.t)) return false;
  for (int32_t y = A.t; y < A.b; ++y) {
    if (FltCancelAsked(c)) return false;
    std::copy_n(PixelAddress32(*c.Source, A.l, y), A.r - A.l, PixelAddress32(copy, 0, y - A.t));
  }
  // Masked over the whole affected rectangle: a preview of a part then
  // takes the same content as the full run.
  if (!MaskCopyAlpha(&copy, c, &A, {A.l, A.t})) return false;
  // For x and y inside A the mapped position is inside A too, so the lookup stays within the copy.
  // Coverage counts twice: in the alpha read here and again in the write.
  return WalkProducing(c, c.KeepAlpha, [&](int32_t x, int32_t y, int32_t n, uint32_t* colours, uint8_t*) {
    for (int32_t k = 0; k < n; ++k) {
      int32_t sx = x + k, sy = y;
      map(sx, sy, A);
      colours[k] = copy.GetPixel(sx - A.l, sy - A.t);
    }
  });
}

// Mirrors a half-open range: with A.l = 10 and A.r = 20, column 10 reads 19 and column 19 reads
// 10. Without the − 1, column 10 would read 20, one past the rectangle.
void MapLR(int32_t& x, int32_t&, const TRectLTRB& A) { x = A.l + A.r - 1 - x; }
void MapTB(int32_t&, int32_t& y, const TRectLTRB& A) { y = A.t + A.b - 1 - y; }
void Map180(int32_t& x, int32_t& y, const TRectLTRB& A) {
  x = A.l + A.r - 1 - x;
  y = A.t + A.b - 1 - y;
}

// The angle folded by whole turns (single precision, truncating).
float FoldAngle(float angle) {
  // The sign survives: 725 gives 5, −450 gives −90, and 270 stays 270. Callers therefore compare
  // the absolute value with 180.
  return angle - static_cast<float>(std::trunc(angle / 360.0f)) * 360.0f;
}

// The layer around the scaled content becomes background: with the alpha
// kept R, G, B take the background colour, else the alpha goes to 0.
inline uint32_t AroundContent(uint32_t pixel, uint32_t background, bool keepAlpha) {
  return keepAlpha ? (pixel & 0xFF000000u) | (background & 0x00FFFFFFu) : pixel & 0x00FFFFFFu;
}

// All fields are 16.16: kx and ky are source pixels per destination pixel, negative on a mirrored
// axis; cx and cy are the centre; hx and hy are the distances from it within which scaled content
// is sampled.
struct TZoomGeometry {
  int64_t kx = 0, ky = 0, cx = 0, cy = 0, hx = 0, hy = 0;
  // The source span of one destination coordinate (d relative to the
  // centre) along an axis with factor k.
  static void Span(int64_t d, int64_t k, int64_t centre, int64_t& a, int64_t& b) {
    // When shrinking, the box takes in all the source that falls on the pixel: k = 131072 and d =
    // 65536 about centre 0 give 131072 to 262144, source columns 2 and 3.
    if (k > 65535 || k < -65535) {
      a = Mul16(d, k) + centre;
      b = Mul16(d + kOne, k) + centre;
    } else {
      // When enlarging, the box stays one source pixel wide around the mapped middle: k = 32768
      // and d = 65536 about centre 0 give t = 49152 and a box from 16384 to 81920, or 0.25 to
      // 1.25.
      const int64_t t = Mul16(d + 32768, k);
      a = t + centre - 32768;
      b = t + centre + 32768;
    }
    // A negative k in the first branch yields the edges in reverse order.
    if (a > b) std::swap(a, b);
    a = ClampPos(a);
    b = ClampPos(b);
  }
};

// Divides by w and h, so ZoomSpecialCase must have dealt with 0 first. For a rectangle 100 wide
// and w = −50, kx is −131072 and hx is 1671168, or 25.5 pixels. W and H are doubles so that an odd
// width keeps its half-pixel centre.
TZoomGeometry ZoomGeometry(const TRectLTRB& A, int32_t w, int32_t h) {
  const double W = A.r - A.l, H = A.b - A.t;
  TZoomGeometry g;
  g.kx = Round64(W / w * 65536);
  g.ky = Round64(H / h * 65536);
  g.cx = Round64((W / 2 + A.l) * 65536);
  g.cy = Round64((H / 2 + A.t) * 65536);
  g.hx = Round64(std::fabs(w / 2.0) * 65536) + 32768;
  g.hy = Round64(std::fabs(h / 2.0) * 65536) + 32768;
  return g;
}

// The special cases shared by both generations; true when one applied
// (its answer in result).
bool ZoomSpecialCase(SFltContext& c, int32_t w, int32_t h, bool& result) {
  // Sizes that match the rectangle's apart from sign only move whole pixels, so they bypass the
  // sampler and its averaging.
  const int32_t W = c.AffectedRect.r - c.AffectedRect.l, H = c.AffectedRect.b - c.AffectedRect.t;
  if (w == 0 || h == 0) {
    result = ClearArea(c, nullptr, 0);
  } else if (h == H && w == W) {
    result = CopySourceArea(c, nullptr, 0);
  } else if (h == H && w == -W) {
    result = Flt4FlipLR(c, nullptr, 0);
  } else if (h == -H && w == W) {
    result = Flt4FlipTB(c, nullptr, 0);
  } else if (h == -H && w == -W) {
    result = Flt4Rot180(c, nullptr, 0);
  } else {
    return false;
  }
  return true;
}

struct TRotation {
  int64_t cs = 0, sn = 0, cx = 0, cy = 0;
  // Works from the pixel's middle, hence the added half. For a 10 × 10 rectangle at the origin and
  // an angle of 90, cs is 0 and sn is −65536, so pixel (0, 0) reads (0.5, 9.5): the lower left
  // corner arrives at the upper left.
  void Map(int32_t x, int32_t y, int64_t& sx, int64_t& sy) const {
    const int64_t dx = int64_t{x} * kOne - cx + 32768, dy = int64_t{y} * kOne - cy + 32768;
    sx = ClampPos(Mul16(dx, cs) + cx - Mul16(dy, sn));
    sy = ClampPos(Mul16(dx, sn) + Mul16(dy, cs) + cy);
  }
};

TRotation Rotation(const TRectLTRB& A, float a) {
  // Negated because Map goes from the destination back to the source.
  const double theta = -static_cast<double>(a) * std::numbers::pi / 180;
  TRotation r;
  r.cs = Round64(std::cos(theta) * 65536);
  r.sn = Round64(std::sin(theta) * 65536);
  r.cx = Round64(((A.r - A.l) / 2.0 + A.l) * 65536);
  r.cy = Round64(((A.b - A.t) / 2.0 + A.t) * 65536);
  return r;
}

// The affected rectangle in 16.16, saturated into 32 bits.
TRectLTRB FixedClip(const TRectLTRB& A) {
  // Pixel 32768 would be 2^31, one more than int32_t holds, so it becomes 2147483647.
  auto f = [](int32_t v) { return static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} * kOne, INT32_MIN, INT32_MAX)); };
  return {f(A.l), f(A.t), f(A.r), f(A.b)};
}

}  // namespace

bool MaskCopyAlpha(TMTC* copy, const SFltContext& c, const TRectLTRB* rect, TPoint origin) {
  if (!copy || !CheckFltContext(c)) return false;
  const TRectLTRB area = rect ? *rect : c.WorkRect;
  const int32_t l = std::max(area.l, origin.x), t = std::max(area.t, origin.y);
  const int32_t r = std::min(area.r, origin.x + copy->Width), b = std::min(area.b, origin.y + copy->Height);
  // Must precede the buffer: a negative width cast to size_t would ask for a huge vector. No
  // overlap counts as success.
  if (l >= r) return true;
  std::vector<uint8_t> coverage(static_cast<size_t>(r - l));
  for (int32_t y = t; y < b; ++y) {
    if (FltCancelAsked(c)) return false;
    CoverageRow(c, y, l, r - l, coverage.data());
    uint32_t* p = PixelAddress32(*copy, l - origin.x, y - origin.y);
    for (int32_t k = 0; k < r - l; ++k) {
      // Coverage 255 keeps the alpha exactly; otherwise the division truncates, so 128 at coverage
      // 128 gives 64.
      const uint32_t a = ChannelA(p[k]) * coverage[size_t(k)] / 255;
      p[k] = (p[k] & 0x00FFFFFFu) | (a << 24);
    }
  }
  return true;
}

bool Flt4FlipLR(SFltContext& c, const void* params, int32_t size) { return Flip(c, params, size, MapLR); }
bool Flt4FlipTB(SFltContext& c, const void* params, int32_t size) { return Flip(c, params, size, MapTB); }
bool Flt4Rot180(SFltContext& c, const void* params, int32_t size) { return Flip(c, params, size, Map180); }

// ---- the masked source ---------------------------------------------------------------------

bool TMaskedSource::Init(const SFltContext& c) {
  // The raster spans the whole block, so block positions index it without an offset. The context
  // is used unchecked here; callers run CheckFltContext first.
  const int32_t W = c.Pixels->Width(), H = c.Pixels->Height();
  background_ = (BlendRowNeutralColor(c.BlendRow) & 0x00FFFFFFu) | (c.KeepAlpha ? 0xFF000000u : 0);
  if (!raster_.Resize(W + 1, H + 1)) return false;
  raster_.Fill(background_);
  // Outside the affected rectangle the coverage is 0: background.
  const TRectLTRB& A = c.AffectedRect;
  std::vector<uint8_t> coverage(static_cast<size_t>(A.r - A.l));
  for (int32_t y = A.t; y < A.b; ++y) {
    if (FltCancelAsked(c)) return false;
    CoverageRow(c, y, A.l, A.r - A.l, coverage.data());
    const uint32_t* s = PixelAddress32(*c.Source, A.l, y);
    uint32_t* d = PixelAddress32(raster_, A.l, y);
    for (int32_t k = 0; k < A.r - A.l; ++k) {
      // Both blends must match the background's alpha chosen above: BlendPixel takes only the
      // colour bytes, so the raster stays opaque when the layer keeps its alpha.
      if (c.KeepAlpha)
        BlendPixel(d + k, s[k], coverage[size_t(k)]);
      else
        BlendPixelLerpAlpha(d + k, s[k], coverage[size_t(k)]);
    }
  }
  return true;
}

uint32_t TMaskedSource::SampleRect(int64_t l, int64_t t, int64_t r, int64_t b) const {
  uint32_t out = background_;
  if (!SampleAreaTMTC(out, raster_, l, t, r, b)) return background_;
  return out;
}

uint32_t TMaskedSource::SamplePoint(int64_t x, int64_t y) const {
  return SampleRect(x - 32768, y - 32768, x + 32768 + 1, y + 32768 + 1);
}

// ---- rotation ----------------------------------------------------------------------------------

bool Flt4Rotate(SFltContext& c, const void* params, int32_t size) {
  SFltRotate r;
  if (!CheckFltContext(c) || !ReadParams(params, size, r) || !r.Valid()) return false;
  if (r.Version == 0) {
    Flt4RotateV0(c, r);
    return true;
  }
  const float a = FoldAngle(r.Angle);
  if (a == 0) return CopySourceArea(c, nullptr, 0);
  if (std::fabs(a) == 180) return Flt4Rot180(c, nullptr, 0);
  // Angles folding to 0 or 180 have returned by now, so the record's KeepAlpha is compared only
  // for real rotations.
  if ((r.KeepAlpha != 0) != c.KeepAlpha) return false;
  const TRotation rot = Rotation(c.AffectedRect, a);
  TMaskedSource source;
  if (!source.Init(c)) return false;
  return WalkProducing(c, c.KeepAlpha, [&](int32_t x, int32_t y, int32_t n, uint32_t* colours, uint8_t*) {
    for (int32_t k = 0; k < n; ++k) {
      int64_t sx, sy;
      rot.Map(x + k, y, sx, sy);
      colours[k] = source.SamplePoint(sx, sy);
    }
  });
}

// Expects a context and record already checked, as Flt4Rotate does. The sampler is given no
// coverage, so content outside the mask but inside the affected rectangle can be turned into view.
bool Flt4RotateV0(SFltContext& c, const SFltRotate& r) {
  const float a = FoldAngle(r.Angle);
  if (a == 0) return CopySourceArea(c, nullptr, 0);
  if (std::fabs(a) == 180) return Flt4Rot180(c, nullptr, 0);
  if ((r.KeepAlpha != 0) != c.KeepAlpha) return false;
  const TRotation rot = Rotation(c.AffectedRect, a);
  CScaleImageTMTC scaler(c.Source, nullptr);
  const uint32_t fallback = BlendRowNeutralColor(c.BlendRow) | 0xFF000000u;
  const TFadeFunc fade = c.KeepAlpha ? FadeColorToward : FadeAlpha;
  const TRectLTRB clip = FixedClip(c.AffectedRect);
  return WalkProducing(c, c.KeepAlpha, [&](int32_t x, int32_t y, int32_t n, uint32_t* colours, uint8_t*) {
    for (int32_t k = 0; k < n; ++k) {
      int64_t sx, sy;
      rot.Map(x + k, y, sx, sy);
      SamplePointClipped(colours[k], fallback, scaler, fade, clip, sx, sy);
    }
  });
}

// ---- scaling ------------------------------------------------------------------------------------

namespace {

// The vertical span is the same for a whole piece and is worked out once; the horizontal one is
// needed per pixel.
template <class Sample>
bool ZoomWalk(SFltContext& c, const TZoomGeometry& g, uint32_t background, Sample sample) {
  const bool keep = c.KeepAlpha;
  return WalkProducing(c, keep, [&](int32_t x, int32_t y, int32_t n, uint32_t* colours, uint8_t*) {
    const int64_t ry = int64_t{y} * kOne - g.cy;
    const bool rowInside = -g.hy <= ry && ry < g.hy;
    int64_t y0 = 0, y1 = 0;
    if (rowInside) TZoomGeometry::Span(ry, g.ky, g.cy, y0, y1);
    // The walk has already obtained this piece, so its tile has memory. The old pixels are read
    // before the walk writes the piece, as colours is a separate buffer.
    const uint32_t* layer = c.Pixels->PixelPtr(x, y);
    for (int32_t k = 0; k < n; ++k) {
      const int64_t rx = int64_t{x + k} * kOne - g.cx;
      if (rowInside && -g.hx <= rx && rx < g.hx) {
        int64_t x0, x1;
        TZoomGeometry::Span(rx, g.kx, g.cx, x0, x1);
        colours[k] = sample(x0, y0, x1, y1);
      } else {
        colours[k] = AroundContent(layer[k], background, keep);
      }
    }
  });
}

}  // namespace

bool Flt4Zoom(SFltContext& c, const void* params, int32_t size) {
  SFltScale r;
  if (!CheckFltContext(c) || !ReadParams(params, size, r) || !r.Valid()) return false;
  if (r.Version == 0) {
    Flt4ZoomV0(c, r);
    return true;
  }
  // Unlike in Flt4Rotate, this comparison comes before the special cases, so it applies to them as
  // well.
  if ((r.KeepAlpha != 0) != c.KeepAlpha) return false;
  bool result = false;
  if (ZoomSpecialCase(c, r.Width, r.Height, result)) return result;
  const TZoomGeometry g = ZoomGeometry(c.AffectedRect, r.Width, r.Height);
  TMaskedSource source;
  if (!source.Init(c)) return false;
  return ZoomWalk(c, g, source.Background(), [&](int64_t l, int64_t t, int64_t rr, int64_t b) {
    return source.SampleRect(l, t, rr, b);
  });
}

bool Flt4ZoomV0(SFltContext& c, const SFltScale& r) {
  if ((r.KeepAlpha != 0) != c.KeepAlpha) return false;
  bool result = false;
  if (ZoomSpecialCase(c, r.Width, r.Height, result)) return result;
  const TZoomGeometry g = ZoomGeometry(c.AffectedRect, r.Width, r.Height);
  CScaleImageTMTC scaler(c.Source, nullptr);
  // The opaque alpha matters to the sampler only; AroundContent takes just the colour bytes of it.
  const uint32_t fallback = BlendRowNeutralColor(c.BlendRow) | 0xFF000000u;
  const TFadeFunc fade = c.KeepAlpha ? FadeColorToward : FadeAlpha;
  const TRectLTRB clip = FixedClip(c.AffectedRect);
  return ZoomWalk(c, g, fallback, [&](int64_t l, int64_t t, int64_t rr, int64_t b) {
    uint32_t out = fallback;
    SampleBoxClipped(out, fallback, scaler, fade, clip, TFixedBox{l, t, rr, b});
    return out;
  });
}

}  // namespace kp
