/*
 * Computes each stylize effect from the filter context and writes it to the layer through shared
 * walkers. A routine first validates its context and record, then passes a per-pixel or per-run
 * callback to a walker, which supplies the positions and coverage. Both diffuse forms share
 * DifuseWalk and differ only in the small walk object that draws two random numbers and turns them
 * into a colour. That path depends on the order of draws from c.Random, so it must be seeded
 * before the walk starts.
 */
#include "filters/stylize.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "filters/area_filters.h"
#include "filters/drivers.h"
#include "filters/take_record.h"
#include "filters/walk.h"
#include "raster/color.h"
#include "raster/pixelops.h"
#include "raster/scaleimage.h"

namespace kp {

using namespace filter_walk;

namespace {

// The sample as it came.
void FadeNone(uint32_t&, uint32_t, float) {}

// Pixel positions shifted to 16.16 can pass 32 bits: 32768 << 16 is 2^31, one more than INT32_MAX,
// and is held at the maximum.
int32_t Fixed32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Draws the pairs of the affected rectangle in order, whatever part the
// work rectangle is: skip the rows above it, and per work row the columns
// left and right of it.
template <class PerPixel>
bool DifuseWalk(SFltContext& c, PerPixel perPixel) {
  const TRectLTRB& A = c.AffectedRect;
  const TRectLTRB& w = c.WorkRect;
  TSharedRandom& random = c.Random;
  // Two numbers belong to each pixel. With an affected rectangle 10 wide and a work rectangle
  // starting 3 rows lower, 3 × 10 × 2 = 60 numbers are passed over.
  random.Skip(uint64_t(w.t - A.t) * uint64_t(A.r - A.l) * 2);
  std::vector<uint32_t> colours(static_cast<size_t>(w.r - w.l));
  std::vector<uint32_t> draws(static_cast<size_t>(w.r - w.l) * 2);
  return WalkRows(c, [&](int32_t y, uint8_t* coverage) {
    // The two skips and the draws between them use up exactly one full affected row, so the next
    // work row starts at its own place in the sequence. This relies on rows being visited from top
    // to bottom without gaps.
    random.Skip(uint64_t(w.l - A.l) * 2);
    // Draws for the whole row come before the coverage is looked at, so the mask cannot shift the
    // numbers that later pixels receive. Draw must take exactly two numbers, as the skips assume.
    for (size_t i = 0; i < draws.size(); i += 2) perPixel.Draw(random, draws[i], draws[i + 1]);
    random.Skip(uint64_t(A.r - w.r) * 2);
    ForCoveredPieces(c, y, coverage, [&](uint32_t* p, int32_t x, int32_t n, const uint8_t* cov) {
      uint32_t* out = colours.data() + (x - w.l);
      for (int32_t k = 0; k < n; ++k) {
        if (!cov[k]) continue;
        const size_t i = size_t(x + k - w.l) * 2;
        out[k] = perPixel.Colour(x + k, y, draws[i], draws[i + 1]);
        // The mode combines the sampled colour with the layer's present pixel, so this has to
        // happen before WriteByCoverage changes p.
        DifuseModeOps[perPixel.mode](out[k], p[k]);
      }
      WriteByCoverage(p, out, cov, n, c.KeepAlpha);
    });
  });
}

}  // namespace

bool Flt4Difuse(SFltContext& c, const void* params, int32_t size) {
  SFltDifuse r;
  if (!TakeRecord(c, params, size, r)) return false;
  // The radial form seeds the generator and checks the alpha flag itself, so neither is done
  // before handing over.
  if (r.Radial) return Flt4DifuseRadial(c, r);
  c.Random.Seed(r.Seed);
  if ((r.KeepAlpha != 0) != c.KeepAlpha) return false;
  struct {
    int32_t mode, radius;
    uint32_t n;
    const TMTC* source;
    int32_t w, h;
    void Draw(TSharedRandom& random, uint32_t& a, uint32_t& b) {
      a = random.NextRandomBelow(n);
      b = random.NextRandomBelow(n);
    }
    uint32_t Colour(int32_t x, int32_t y, uint32_t a, uint32_t b) const {
      // Radius 3 gives n = 7, draws of 0..6 and offsets of −3..3. Positions past the border are
      // clamped, which repeats the edge pixels.
      const int32_t sx = std::clamp(x + static_cast<int32_t>(a) - radius, 0, w - 1);
      const int32_t sy = std::clamp(y + static_cast<int32_t>(b) - radius, 0, h - 1);
      return source->GetPixel(sx, sy);
    }
  } walk{r.Mode, r.Radius, static_cast<uint32_t>(2 * r.Radius + 1), c.Source, c.Pixels->Width(), c.Pixels->Height()};
  return DifuseWalk(c, walk);
}

bool Flt4DifuseRadial(SFltContext& c, const SFltDifuse& r) {
  // This routine can be called directly, without TakeRecord, so the range is checked here as well.
  if (!r.Valid()) return false;
  c.Random.Seed(r.Seed);
  if ((r.KeepAlpha != 0) != c.KeepAlpha) return false;
  CScaleImageTMTC scaler(c.Source, nullptr);
  const TRectLTRB clip{0, 0, Fixed32(int64_t{c.Pixels->Width() - 1} << 16), Fixed32(int64_t{c.Pixels->Height() - 1} << 16)};
  struct {
    int32_t mode;
    uint32_t reach;
    CScaleImageTMTC* scaler;
    TRectLTRB clip;
    void Draw(TSharedRandom& random, uint32_t& distance, uint32_t& degrees) {
      distance = random.NextRandomBelow(reach);
      degrees = random.NextRandomBelow(360);
    }
    uint32_t Colour(int32_t x, int32_t y, uint32_t distance, uint32_t degrees) const {
      const float a = static_cast<float>(static_cast<double>(degrees) * std::numbers::pi / 180);
      // Distance is in 16.16 units, and 32768 moves the start to the pixel's centre. At 90 degrees
      // and distance 65536, sy becomes (y + 1) × 65536 + 32768, the centre of the row below.
      const int64_t sx = SaturateToInt32(std::cos(a) * static_cast<double>(distance)) + int64_t{x} * 65536 + 32768;
      const int64_t sy = SaturateToInt32(std::sin(a) * static_cast<double>(distance)) + int64_t{y} * 65536 + 32768;
      uint32_t out = 0;
      SamplePointInside(out, 0, *scaler, FadeNone, clip, sx, sy);
      return out;
    }
  } walk{r.Mode, static_cast<uint32_t>(r.Radius) * 65536u + 1u, &scaler, clip};
  // The reach of Radius × 65536 + 1 lets the draw include the full radius itself. The walk object
  // only points to scaler, which must outlive this call.
  return DifuseWalk(c, walk);
}

bool Flt4Emboss(SFltContext& c, const void* params, int32_t size) {
  SFltEmboss r;
  if (!TakeRecord(c, params, size, r)) return false;
  const float k = static_cast<float>(r.Amount) / 100.0f;
  int64_t ox[2], oy[2];
  for (int i = 0; i < 2; ++i) {
    // The second pass turns the direction by 180 degrees, so the two samples lie opposite each
    // other. Height 4 at angle 0 puts them 2 pixels right and 2 pixels left of the pixel's centre.
    const int32_t d = static_cast<int32_t>((int64_t{r.Angle} + 180 * i) % 360);
    const float a = static_cast<float>(d * std::numbers::pi / 180);
    ox[i] = RoundToInt(std::cos(a) * static_cast<double>(r.Height) / 2 * 65536) + 32768;
    oy[i] = RoundToInt(std::sin(a) * static_cast<double>(r.Height) / 2 * 65536) + 32768;
  }
  CScaleImageTMTC scaler(c.Source, nullptr);
  const TRectLTRB clip{0, 0, Fixed32(int64_t{c.Pixels->Width()} << 16), Fixed32(int64_t{c.Pixels->Height()} << 16)};
  return WalkProducing(c, true, [&](int32_t x, int32_t y, int32_t n, uint32_t* colours, uint8_t*) {
    for (int32_t j = 0; j < n; ++j) {
      const int64_t px = int64_t{x + j} * 65536, py = int64_t{y} * 65536;
      uint32_t P = 0, Q = 0;
      SamplePointInside(P, 0, scaler, FadeNone, clip, px + ox[0], py + oy[0]);
      SamplePointInside(Q, 0, scaler, FadeNone, clip, px + ox[1], py + oy[1]);
      uint32_t out = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        const float diff = static_cast<float>(static_cast<int32_t>((P >> shift) & 255) - static_cast<int32_t>((Q >> shift) & 255));
        // With Amount 150 and samples of 121 and 100, 21 × 1.5 + 127.5 gives 159. The loop stops
        // at bit 24, so the alpha byte of out stays 0.
        const int32_t v = std::clamp(SaturateToInt32(diff * k + 127.5f), 0, 255);
        out |= static_cast<uint32_t>(v) << shift;
      }
      colours[j] = out;
    }
  });
}

bool Flt4Solarization(SFltContext& c, const void*, int32_t size) {
  if (size != 0 || !CheckFltContext(c)) return false;
  TChannelLut lut;
  for (uint32_t v = 0; v < 256; ++v) {
    const uint32_t s = std::min(v, 255 - v);
    // One entry serves all four channels: value 200 becomes 55 in the three colour bytes and stays
    // 200 in the alpha byte.
    lut[v] = s | s << 8 | s << 16 | v << 24;
  }
  return ApplyChannelLut(c, lut, true);
}

bool Flt4FindEdge(SFltContext& c, const void*, int32_t size) {
  if (size != 0 || !CheckFltContext(c)) return false;
  const TMTC& source = *c.Source;
  static constexpr int32_t kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1}, kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
  return WalkProducing(c, true, [&](int32_t x, int32_t y, int32_t n, uint32_t* colours, uint8_t*) {
    for (int32_t j = 0; j < n; ++j) {
      const uint32_t centre = source.GetPixel(x + j, y);
      int32_t s[3] = {};
      for (int i = 0; i < 8; ++i) {
        // The centre lies in the walked area, but its neighbours may not, hence the clamped read.
        // The order of kDx and kDy has to match that of FindEdgeWeights.
        const uint32_t nb = source.GetPixelClamped(x + j + kDx[i], y + kDy[i]);
        for (int ch = 0; ch < 3; ++ch)
          s[ch] += FindEdgeWeights[i] * std::abs(static_cast<int32_t>((centre >> (8 * ch)) & 255) -
                                                  static_cast<int32_t>((nb >> (8 * ch)) & 255));
      }
      uint32_t out = 0;
      // A flat area sums to 0 and turns white. A weighted sum of 600 gives 255 − 120 = 135, and
      // 1275 or more gives black.
      for (int ch = 0; ch < 3; ++ch) out |= static_cast<uint32_t>(std::clamp(255 - s[ch] / 5, 0, 255)) << (8 * ch);
      colours[j] = out;
    }
  });
}

bool Flt4Custom55(SFltContext& c, const void* params, int32_t size) {
  if (size != SFltParamArray::kSize || params == nullptr || !CheckFltContext(c)) return false;
  SFltCustomKernel kernel;
  // The divisor is tested only after the read has succeeded, so kernel is filled by then.
  if (!ReadPayloadElement(*static_cast<const SFltParamArray*>(params), kernel) || kernel.Divisor == 0) return false;
  return ConvolveKernel(c, std::span<const int32_t>(kernel.Weights, 25), {-2, -2, 5, 5}, kernel.Offset, kernel.Divisor);
}

bool Flt4Dens2A(SFltContext& c, const void* params, int32_t size) {
  SFltDens2A r;
  if (!TakeRecord(c, params, size, r)) return false;
  // Having nothing to change counts as success, so this returns true, unlike a refused record.
  if (c.KeepAlpha) return true;
  const TMTC& source = *c.Source;
  return WalkCovered(c, [&](uint32_t* p, int32_t x, int32_t y, int32_t cov) {
    const uint32_t s = source.GetPixel(x, y);
    const uint32_t t = 255u - GrayOfValue(s);
    uint32_t colour = r.Color & 0x00FFFFFFu;
    if (r.Mix) {
      if (t == 0) {
        // White gets alpha 0 below, so it simply carries its own colour along.
        colour = s & 0x00FFFFFFu;
      } else {
        colour = 0;
        // The coverage mixes the colours here and again in the write.
        for (int shift = 0; shift < 24; shift += 8)
          colour |= Lerp255((r.Color >> shift) & 255, (s >> shift) & 255, static_cast<uint32_t>(cov)) << shift;
      }
    }
    // The top byte of colour is still 0 here, so the alpha can be joined with an OR. Gray 55 gives
    // t = 200, and a source alpha of 128 brings that to about 100.
    colour |= MulDiv255(t, ChannelA(s)) << 24;
    BlendPixelLerpAlpha(p, colour, cov);
  });
}

}  // namespace kp
