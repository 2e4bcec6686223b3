/*
 * Draws the two planes by turning each row's view ray into a texture position and a fog strength.
 * Flt4Floor first readies the pictures, converts the record's lengths and angles to fixed point,
 * and picks two samplers (near and far) and one write function. The row walk then only reads these
 * shared values: the sign of the ray's vertical part selects the plane, and each covered pixel is
 * sampled, fogged and written. MakeLayerTexture runs separately and yields pictures that already
 * have the side the sampling needs.
 */
#include "filters/floor.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "filters/samplers.h"
#include "filters/walk.h"
#include "raster/pixelops.h"
#include "raster/scaleimage.h"

namespace kp {

using namespace filter_walk;

namespace {
constexpr uint32_t kClear = 0x00FFFFFFu;

uint32_t Over(uint32_t base, uint32_t colour, int32_t s) {
  BlendPixelOver(&base, colour, s);
  return base;
}

int64_t Round64(double v) {
  // NaN and infinities become 0, and the clamp keeps the rest inside int64_t, whose limit is about
  // 9.2e18, so the cast stays defined.
  if (!std::isfinite(v)) return 0;
  return static_cast<int64_t>(std::nearbyint(std::clamp(v, -4.0e18, 4.0e18)));
}

// A picture of kFloorTextureSide² for the routine: the record's own when
// it has that size, else a scaled copy kept in holder.
const TMTC* TextureOfSide(const SFltTexture& t, TMTC& holder) {
  // Null also reports a failed resize or scaling, which the caller treats as an absent plane. The
  // result points into the record or into holder, so both must outlive its use.
  if (!t.Image || t.Image->Width <= 0 || t.Image->Height <= 0) return nullptr;
  if (t.Image->Width == kFloorTextureSide && t.Image->Height == kFloorTextureSide) return t.Image.get();
  if (!holder.Resize(kFloorTextureSide, kFloorTextureSide)) return nullptr;
  CScaleImageTMTC scaler(t.Image.get(), &holder);
  if (!scaler.ScaleRect({0, 0, t.Image->Width, t.Image->Height}, {0, 0, kFloorTextureSide, kFloorTextureSide}))
    return nullptr;
  return &holder;
}
}  // namespace

// Samplers share one signature, unused arguments included, so the row loops can call whichever was
// picked through a single pointer type.
uint32_t FloorSample(const TMTC& image, uint32_t u, uint32_t v, int32_t, uint32_t) {
  return SampleBilinearWrap2n(image, u, v);
}
uint32_t FloorSampleSat(const TMTC& image, uint32_t u, uint32_t v, int32_t, uint32_t) {
  return SampleBilinearWrap2nSat(image, u, v);
}
uint32_t FloorSampleFog(const TMTC& image, uint32_t u, uint32_t v, int32_t s, uint32_t fog) {
  return Over(SampleBilinearWrap2n(image, u, v), fog, s);
}
uint32_t FloorSampleFogSat(const TMTC& image, uint32_t u, uint32_t v, int32_t s, uint32_t fog) {
  return Over(SampleBilinearWrap2nSat(image, u, v), fog, s);
}
uint32_t FloorFogColour(const TMTC&, uint32_t, uint32_t, int32_t s, uint32_t fog) { return Over(kClear, fog, s); }
uint32_t FloorClearSample(const TMTC&, uint32_t, uint32_t, int32_t, uint32_t) { return kClear; }

void FloorWriteReplaceColour(uint32_t* pixel, uint32_t colour, int32_t f) {
  *pixel = kClear;
  BlendPixelOver(pixel, colour, f);
}
// The colour is first laid over clear at the strength of its own alpha; f is then the strength of
// the second blend, into the layer's pixel.
void FloorWriteKeepAlpha(uint32_t* pixel, uint32_t colour, int32_t f) {
  uint32_t t = Over(kClear, colour, static_cast<int32_t>(ChannelA(colour)));
  BlendPixelBySrcAlpha(pixel, t, f);
}
void FloorWriteKeepLayer(uint32_t* pixel, uint32_t colour, int32_t f) {
  uint32_t t = kClear;
  BlendPixelLerpAlpha(&t, colour, f);
  BlendPixelOver(pixel, t, static_cast<int32_t>(ChannelA(t)));
}
void FloorWriteReplace(uint32_t* pixel, uint32_t colour, int32_t f) {
  *pixel = kClear;
  const uint32_t t = Over(kClear, colour, static_cast<int32_t>(ChannelA(colour)));
  BlendPixelLerpAlpha(pixel, t, f);
}

namespace {
void WriteBySrcAlpha(uint32_t* pixel, uint32_t colour, int32_t f) { BlendPixelBySrcAlpha(pixel, colour, f); }
void WriteOver(uint32_t* pixel, uint32_t colour, int32_t f) { BlendPixelOver(pixel, colour, f); }
}  // namespace

bool Flt4Floor(SFltContext& c, const void* params, int32_t size) {
  // Every refusal comes before the row walk, so a record turned down here leaves the layer
  // untouched.
  if (size != SFltFloor::kSize || params == nullptr || !CheckFltContext(c)) return false;
  const SFltFloor& r = *static_cast<const SFltFloor*>(params);
  if (!ValidFloor(r)) return false;
  // Index 0 is the ceiling and 1 the floor from here on. The holders live until the walk ends
  // because images may point at them.
  TMTC ceilingHolder, floorHolder;
  const TMTC* images[2] = {(r.Planes & 1) ? TextureOfSide(r.Ceiling, ceilingHolder) : nullptr,
                           (r.Planes & 2) ? TextureOfSide(r.Floor, floorHolder) : nullptr};
  if (!images[0] && !images[1]) return false;
  const TRectLTRB& A = c.AffectedRect;
  const TRectLTRB& w = c.WorkRect;
  const int32_t Wa = A.r - A.l, Ha = A.b - A.t;
  const double cx = (A.l + A.r) / 2.0, cy = (A.t + A.b) / 2.0;
  // Lengths in the record are hundredths of the longer side: for 400 × 300 pixels, unit is 4 and
  // an EyeDepth of 50 is 200 pixels.
  const double unit = std::max(Wa, Ha) / 100.0;
  // Scales the fog distance below: for 400 × 300 q is 175, so a FogDistance of 0 gives 175 pixels
  // and 100 gives 200 · q = 35000.
  const int32_t q = (Wa + Ha) / 4;
  const int64_t hCeil = Round64(r.EyeDepth * unit * 65536);
  const int64_t hFloor = Round64((r.EyeDepth - r.CeilingHeight) * unit * 65536);
  // Areas whose sides add up to less than 4 would give a fog distance of 0.
  const int32_t fogDist =
      std::max(1, SaturateToInt32(std::pow(r.FogDistance / 100.0, 1.5) * q * 199 + q));
  const double fogScale = 65536.0 / fogDist;
  // The write strength is fogBase − s cut to 0..255. With a FogOpacity of 40 the base is 357: the
  // strength stays 255 up to s = 102, then falls to 102 at s = 255.
  const int32_t fogBase = static_cast<int32_t>(std::floor(r.FogOpacity * 255 / 100.0)) + 255;
  const uint32_t fog = r.FogColor & 0x00FFFFFFu;
  const double sH = std::sin(-static_cast<double>(r.Heading)), cH = std::cos(-static_cast<double>(r.Heading));
  const double sP = std::sin(-static_cast<double>(r.Tilt)), cP = std::cos(-static_cast<double>(r.Tilt));
  const double S = r.ProjectionDistance * unit;
  const bool sat = r.Sampler != 0, infinite = r.InfiniteFog != 0, transparent = r.TransparentFog != 0;
  // sampler1 serves rows nearer than the fog distance, sampler2 those beyond it and the horizon;
  // with infinite fog both are the same.
  TFloorSampler sampler1, sampler2;
  if (!transparent) {
    sampler1 = sat ? FloorSampleFogSat : FloorSampleFog;
    sampler2 = infinite ? sampler1 : FloorFogColour;
  } else {
    sampler1 = sat ? FloorSampleSat : FloorSample;
    sampler2 = infinite ? sampler1 : FloorClearSample;
  }
  TFloorWrite write;
  if (!transparent)
    write = c.KeepAlpha ? WriteBySrcAlpha : (r.KeepLayer ? WriteOver : FloorWriteReplaceColour);
  else
    write = c.KeepAlpha ? FloorWriteKeepAlpha : (r.KeepLayer ? FloorWriteKeepLayer : FloorWriteReplace);
  // The bottom work row's first pixel, relative to the centre, y up.
  const float dx0 = static_cast<float>(w.l + 0.5 - cx), dy0 = static_cast<float>(cy - w.b + 0.5);
  // The ray is tilted first and then turned by the heading. C, its vertical part, has no x term,
  // so a whole row meets the same plane.
  const float depth = static_cast<float>(dy0 * sP + cP * S);
  const int64_t A0 = FloatToFixed(static_cast<float>(cH * dx0 - depth * sH));
  const int64_t B0 = FloatToFixed(static_cast<float>(sH * dx0 + depth * cH));
  const int64_t C0 = FloatToFixed(static_cast<float>(cP * dy0 - sP * S));
  const int64_t dA = FloatToFixed(static_cast<float>(sH * sP)), dB = FloatToFixed(static_cast<float>(cH * sP));
  const int64_t dC = FloatToFixed(static_cast<float>(cP));
  // 100 in X or Z moves by 256 texels, one whole tile; the half texel taken off shifts from pixel
  // edges to texel centres.
  const int64_t uOff = Round64((r.X * 2.56 - 0.5) * 65536), vOff = Round64((r.Z * 2.56 - 0.5) * 65536);
  double su[2] = {0, 0}, sv[2] = {0, 0};
  if (images[0]) {
    // Texels per source pixel: a picture scaled down from 512 wide advances half a texel per
    // pixel, so tiles keep their original size.
    su[0] = static_cast<double>(images[0]->Width) / r.CeilingSourceWidth;
    sv[0] = static_cast<double>(images[0]->Height) / r.CeilingSourceHeight;
  }
  if (images[1]) {
    su[1] = static_cast<double>(images[1]->Width) / r.FloorSourceWidth;
    sv[1] = -(static_cast<double>(images[1]->Height) / r.FloorSourceHeight);
  }
  // The low 24 bits hold 8 bits of texel and 16 of fraction, so masking wraps a position into the
  // tile, negative ones included.
  constexpr int64_t kMask = int64_t{kFloorTextureSide} * 65536 - 1;
  constexpr double kSide = kFloorTextureSide;
  // Rows are independent: row y lies (bottom − 1 − y) steps above the
  // bottom row, and the integer steps add up exactly.
  return WalkRows(c, [&](int32_t y, uint8_t* coverage) {
    const int64_t k = (w.b - 1) - y;
    const int64_t Arow = A0 - k * dA, Brow = B0 + k * dB, Crow = C0 + k * dC;
    // The horizon row runs parallel to both planes and would divide by zero below. It samples one
    // fixed position of each picture and averages per channel, rounding down: 200 and 101 give
    // 150.
    if (Crow == 0) {
      ForCoveredPieces(c, y, coverage, [&](uint32_t* p, int32_t, int32_t n, const uint8_t* cov) {
        for (int32_t j = 0; j < n; ++j) {
          if (!cov[j]) continue;
          const int32_t f = infinite ? std::clamp(fogBase - cov[j], 0, 255) : 0;
          uint32_t colours[2] = {0, 0};
          for (int i = 0; i < 2; ++i)
            if (images[i])
              colours[i] = sampler2(*images[i], static_cast<uint32_t>(images[i]->Width * 256),
                                    static_cast<uint32_t>(images[i]->Height * 256), cov[j], fog);
          uint32_t colour = 0;
          for (int shift = 0; shift < 32; shift += 8)
            colour |= ((((colours[0] >> shift) & 255) + ((colours[1] >> shift) & 255)) >> 1) << shift;
          write(p + j, colour, f);
        }
      });
      return;
    }
    const int plane = Crow < 0 ? 1 : 0;
    // Both values are 16.16, so the quotient is a plain factor that stretches the ray until it
    // meets the plane; it grows without bound towards the horizon.
    const double ratio = static_cast<double>(plane ? hFloor : hCeil) / static_cast<double>(Crow);
    const TMTC* image = images[plane];
    // The eye lies in the plane, or the plane has no picture: the row keeps its pixels unless the
    // fog is transparent.
    if (ratio == 0 || !image) {
      if (transparent)
        ForCoveredPieces(c, y, coverage, [&](uint32_t* p, int32_t, int32_t n, const uint8_t* cov) {
          for (int32_t j = 0; j < n; ++j)
            if (cov[j]) write(p + j, fog, 0);
        });
      return;
    }
    const double px = Arow * ratio / 65536, py = Brow * ratio / 65536;
    // Measured at the work row's first pixel only, so the fog amount and the choice of sampler
    // hold for the whole row.
    const double dist = std::sqrt(px * px + py * py);
    // Used only when near, where it stays within 65536 and its product with a coverage fits 32
    // bits. Half the fog distance gives 32768, and at coverage 255 an s of 127.
    const uint32_t fogAmt = static_cast<uint32_t>(static_cast<int64_t>(std::min(dist * fogScale, 4.0e18)));
    const bool near = fogDist > dist;
    const TFloorSampler sampler = near ? sampler1 : sampler2;
    // Reduced before the conversion, as the factor can be huge near the horizon. Nothing is lost,
    // since positions wrap: a step of −1 texel lands where +255 does.
    const int64_t du = Round64(static_cast<double>(FloatModPositive(ratio * cH * su[plane], kSide)) * 65536);
    const int64_t dv = Round64(static_cast<double>(FloatModPositive(ratio * sH * sv[plane], kSide)) * 65536);
    const int64_t u0 = (Round64(static_cast<double>(FloatModPositive(px * su[plane], kSide)) * 65536) + uOff) & kMask;
    const int64_t v0 = (Round64(static_cast<double>(FloatModPositive(py * sv[plane], kSide)) * 65536) + vOff) & kMask;
    // Each piece computes its start from x, so gaps between pieces do not shift the texture.
    ForCoveredPieces(c, y, coverage, [&](uint32_t* p, int32_t x, int32_t n, const uint8_t* cov) {
      // The texture position steps after every pixel, covered or not.
      int64_t u = (u0 + (x - w.l) * du) & kMask, v = (v0 + (x - w.l) * dv) & kMask;
      for (int32_t j = 0; j < n; ++j, u = (u + du) & kMask, v = (v + dv) & kMask) {
        if (!cov[j]) continue;
        int32_t s, f;
        if (near) {
          s = static_cast<int32_t>(std::min<uint32_t>(255, static_cast<uint32_t>(fogAmt * cov[j]) >> 16));
          f = std::clamp(fogBase - s, 0, 255);
        } else {
          // Past the fog distance the coverage itself is the fog strength, and without infinite
          // fog the write strength is 0.
          s = cov[j];
          f = infinite ? std::clamp(fogBase - s, 0, 255) : 0;
        }
        write(p + j, sampler(*image, static_cast<uint32_t>(u), static_cast<uint32_t>(v), s, fog), f);
      }
    });
  });
}

bool MakeLayerTexture(const TMTC& source, const TRectLTRB& rect, int32_t resolution, SFltTexture& texture,
                      uint16_t& sourceWidth, uint16_t& sourceHeight) {
  TRectLTRB r = rect;
  r.l = std::max(r.l, 0);
  r.t = std::max(r.t, 0);
  r.r = std::min(r.r, source.Width);
  r.b = std::min(r.b, source.Height);
  if (r.l >= r.r || r.t >= r.b) return false;
  // Built apart and moved in at the end, so a failure leaves the caller's texture and sizes as
  // they were.
  auto image = std::make_unique<TMTC>();
  if (!image->Resize(kFloorTextureSide, kFloorTextureSide)) return false;
  CScaleImageTMTC scaler(&source, image.get());
  if (!scaler.ScaleRect({r.l, r.t, r.r - r.l, r.b - r.t}, {0, 0, kFloorTextureSide, kFloorTextureSide})) return false;
  texture.Image = std::move(image);
  texture.Resolution = resolution;
  texture.Name.clear();
  // The size is that of the clipped rectangle, capped to fit 16 bits: −10..90 on a source 80 wide
  // gives 80.
  sourceWidth = static_cast<uint16_t>(std::min(r.r - r.l, 65535));
  sourceHeight = static_cast<uint16_t>(std::min(r.b - r.t, 65535));
  return true;
}

}  // namespace kp
