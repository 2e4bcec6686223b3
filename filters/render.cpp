/*
 * Paints generated textures onto a layer: blended noise, a softened tile of several noise octaves,
 * and flat tile patterns. Each filter first takes its record with TakeRecord, builds what texture
 * it needs, then lets WalkPieces hand it runs of pixels with a coverage byte for each. Inside
 * those callbacks a colour is worked out from the pixel's position and blended at a strength that
 * includes the coverage. The KeepAlpha flag of the context picks between two families of blend
 * routine. A false result means a refused record, a failed allocation or a cancel.
 */
#include "filters/render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "filters/blur.h"
#include "filters/filter_helpers.h"
#include "filters/plasma.h"
#include "filters/take_record.h"
#include "filters/walk.h"
#include "raster/pixelops.h"

namespace kp {

using namespace filter_walk;

namespace {

// The colour's own alpha scales the strength: strength 128 with a colour alpha of 128 blends at
// about 64.
void StandardOverByAlpha(uint32_t* pixel, uint32_t colour, int32_t strength) {
  BlendPixelOver(pixel, colour, static_cast<int32_t>(MulDiv255(static_cast<uint32_t>(strength) & 0xFF, ChannelA(colour))));
}
void StandardKeepAlpha(uint32_t* pixel, uint32_t colour, int32_t strength) { BlendPixel(pixel, colour, strength); }

std::array<std::array<PixelRoutine, kBlendModeCount>, 2> MakeFilterBlendOps() {
  std::array<std::array<PixelRoutine, kBlendModeCount>, 2> t{};
  for (int k = 0; k < 2; ++k)
    for (int m = 0; m < kBlendModeCount; ++m) t[size_t(k)][size_t(m)] = BlendPaintOps[k][m];
  // These two entries must be set after the loop, which has just filled slot 0 with the general
  // paint routines.
  t[0][0] = StandardOverByAlpha;
  t[1][0] = StandardKeepAlpha;
  return t;
}

std::array<float, 256> MakeCosineFade() {
  std::array<float, 256> t{};
  // The weight rises slowly at both ends: entry 64 is about 0.146, entry 128 is 0.5, and entry 255
  // stays just below 1.
  for (int i = 0; i < 256; ++i) t[size_t(i)] = static_cast<float>((1 - std::cos(i * std::numbers::pi / 256)) / 2);
  return t;
}

// Colour a moved toward colour b by t (BlendPixel: alpha of a).
inline uint32_t Toward(uint32_t a, uint32_t b, uint32_t t) {
  BlendPixel(&a, b, static_cast<int32_t>(t));
  return a;
}

}  // namespace

// Dynamic initialisation: the paint routines are constant-initialised.
const std::array<std::array<PixelRoutine, kBlendModeCount>, 2> FilterBlendOps = MakeFilterBlendOps();
const std::array<float, 256> CosineFade = MakeCosineFade();

// ---- clouds and plasma -------------------------------------------------------------------------

bool Flt4Cloud(SFltContext& c, const void* params, int32_t size) {
  SFltCloud r;
  if (!TakeRecord(c, params, size, r)) return false;
  const TRectLTRB& A = c.AffectedRect;
  // The top bit of BlendMode is dropped before indexing, so 0x83 selects mode 3.
  const PixelRoutine op = FilterBlendOps[c.KeepAlpha ? 1 : 0][r.BlendMode & 0x7Fu];
  TPlasma plasma;
  if (!plasma.Generate(A.r - A.l, A.b - A.t, r.Seed, r.Roughness / 256.0f, c.Progress)) return false;
  return WalkPieces(c, [&](uint32_t* p, int32_t x, int32_t y, int32_t n, uint8_t* cov) {
    // The plasma has its origin at the affected rectangle's corner, so a run starting at (x, y)
    // reads from the offset into that rectangle. Runs can then come in any order and still join.
    const uint8_t* values = plasma.Row(0, y - A.t) + (x - A.l);
    for (int32_t k = 0; k < n; ++k) {
      const uint32_t strength = MulDiv255(cov[k], r.Opacity);
      if (strength == 0) continue;
      op(p + k, Toward(r.ColorA, r.ColorB, values[k]), static_cast<int32_t>(strength));
    }
  });
}

bool Flt4Plasma(SFltContext& c, const void* params, int32_t size) {
  SFltPlasma r;
  if (!TakeRecord(c, params, size, r)) return false;
  // The black and white form goes back through the cloud filter as a fresh record. It is not the
  // grey version of the coloured picture for the same seed: one channel takes successive draws
  // that the three-channel plasma shares out between its channels.
  if (r.Monochrome) {
    SFltCloud cloud;
    cloud.ColorA = 0xFF000000u;
    cloud.ColorB = 0xFFFFFFFFu;
    cloud.Seed = r.Seed;
    cloud.Roughness = r.Roughness;
    cloud.BlendMode = r.BlendMode;
    cloud.Opacity = r.Opacity;
    return Flt4Cloud(c, &cloud, SFltCloud::kSize);
  }
  const TRectLTRB& A = c.AffectedRect;
  const PixelRoutine op = FilterBlendOps[c.KeepAlpha ? 1 : 0][r.BlendMode];
  TPlasma3 plasma;
  if (!plasma.Generate(A.r - A.l, A.b - A.t, r.Seed, r.Roughness / 256.0f, c.Progress)) return false;
  return WalkPieces(c, [&](uint32_t* p, int32_t x, int32_t y, int32_t n, uint8_t* cov) {
    const int32_t i = x - A.l, j = y - A.t;
    const uint8_t *b = plasma.Row(0, j) + i, *g = plasma.Row(1, j) + i, *red = plasma.Row(2, j) + i;
    for (int32_t k = 0; k < n; ++k) {
      const uint32_t strength = MulDiv255(cov[k], r.Opacity);
      if (strength == 0) continue;
      // Alpha is set to 255 so that the standard mode takes its strength from coverage and opacity
      // alone. Red 0x12, green 0x34 and blue 0x56 give 0xFF123456.
      op(p + k, 0xFF000000u | uint32_t{red[k]} << 16 | uint32_t{g[k]} << 8 | b[k], static_cast<int32_t>(strength));
    }
  });
}

// ---- clouds and rock -------------------------------------------------------------------------

bool FillRandomChannel(TChannel& channel, int32_t width, int32_t height, TRandomGen& random) {
  if (!channel.Resize(width, height)) return false;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = PixelAddress8(channel, 0, y);
    for (int32_t x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(NextRandom(random));
  }
  return true;
}

// Positions in the small channel are 16.16 fixed point. For w = 4 and W = 256 the step is 1024, so
// X = 100 gives 102400: sample 1, with fraction byte 144 as the index into CosineFade. At X = 255
// the samples are 3 and 4, and 4 wraps to 0, which is what makes the right edge meet the left one.
bool AddNoiseOctave(TChannel& tile, const TChannel& small, int32_t W, int32_t H, float a, TWorkProgress* progress) {
  const int32_t w = small.Width, h = small.Height;
  if (w <= 0 || h <= 0 || W <= 0 || H <= 0) return true;
  const uint32_t stepX = static_cast<uint32_t>(SaturateToInt32(static_cast<double>(w) * 65536 / W));
  const uint32_t stepY = static_cast<uint32_t>(SaturateToInt32(static_cast<double>(h) * 65536 / H));
  uint32_t fy = 0;
  for (int32_t Y = 0; Y < H; ++Y, fy += stepY) {
    if (progress && progress->CancelRequested()) return false;
    const long double wy = CosineFade[(fy >> 8) & 0xFF];
    int32_t y0 = static_cast<int32_t>(fy >> 16), y1 = y0 + 1;
    if (y0 >= h) y0 %= h;
    if (y1 >= h) y1 %= h;
    const uint8_t* r0 = PixelAddress8(small, 0, y0);
    const uint8_t* r1 = PixelAddress8(small, 0, y1);
    uint8_t* out = PixelAddress8(tile, 0, Y);
    uint32_t fx = 0;
    for (int32_t X = 0; X < W; ++X, fx += stepX) {
      const long double wx = CosineFade[(fx >> 8) & 0xFF];
      int32_t x0 = static_cast<int32_t>(fx >> 16), x1 = x0 + 1;
      if (x0 >= w) x0 %= w;
      if (x1 >= w) x1 %= w;
      const long double p00 = r0[x0], p10 = r0[x1], p01 = r1[x0], p11 = r1[x1];
      const long double v = p00 + wx * (p10 - p00) + wy * (p01 - p00) + wx * wy * (p11 + p00 - p01 - p10);
      // Subtracting 128 lets an octave darken as well as brighten. With a = 0.5, a noise value of
      // 200 and a tile value of 128, t is 36 + 128 + 0.5 and 164 is stored. The clamp applies
      // after every octave, so the order of the octaves affects the result.
      const long double t = static_cast<long double>(a) * (v - 128) + out[X] + 0.5L;
      out[X] = static_cast<uint8_t>(std::clamp(SaturateToInt32(static_cast<double>(std::trunc(t))), 0, 255));
    }
  }
  return true;
}

bool SoftenWrapped(TChannel& dst, const TChannel& src, double sigma, TWorkProgress* progress) {
  // Written as a negated test so that a NaN sigma also takes the copying path.
  if (!(sigma > 0)) {
    const int32_t w = std::min(dst.Width, src.Width), h = std::min(dst.Height, src.Height);
    for (int32_t y = 0; y < h; ++y) std::copy_n(PixelAddress8(src, 0, y), w, PixelAddress8(dst, 0, y));
    return true;
  }
  const int32_t W = std::min(dst.Width, src.Width), H = std::min(dst.Height, src.Height);
  if (W <= 0 || H <= 0) return true;
  TChannel temp;
  if (!temp.Resize(W, H)) return false;
  std::vector<int32_t> kx(static_cast<size_t>(W)), ky(static_cast<size_t>(H));
  int32_t rx = 0, ry = 0;
  BuildGaussKernels(kx.data(), ky.data(), W, ry, rx, H, sigma);
  // Vertical pass into the temporary channel.
  for (int32_t y = 0; y < H; ++y) {
    if (progress && progress->CancelRequested()) return false;
    uint8_t* out = PixelAddress8(temp, 0, y);
    for (int32_t x = 0; x < W; ++x) {
      uint32_t num = 0, den = 0;
      for (int32_t d = -ry; d <= ry; ++d) {
        const uint32_t s = PixelAddress8(src, x, WrapIndex(y + d, H))[0];
        // The kernel's centre is entry H / 2, and the same wrapping is used for weights and for
        // samples, so a radius larger than the tile still indexes inside both.
        const uint32_t k = static_cast<uint32_t>(ky[size_t(WrapIndex(H / 2 + d, H))]);
        num += s * s * k;  // wraps on tiles under 7 px, as stored textures did
        den += s * k;
      }
      // Bright values count for more: 100 and 200 at equal weights give 50000 / 300 = 166, not
      // 150. When all the samples are 0 the divisor is 0 too, and the pixel stays 0.
      out[x] = static_cast<uint8_t>(den ? num / den : 0);
    }
  }
  // The horizontal pass reads only the temporary channel. A cancel before this point leaves dst
  // untouched, while one during this pass leaves it partly written.
  for (int32_t y = 0; y < H; ++y) {
    if (progress && progress->CancelRequested()) return false;
    const uint8_t* in = PixelAddress8(temp, 0, y);
    uint8_t* out = PixelAddress8(dst, 0, y);
    for (int32_t x = 0; x < W; ++x) {
      uint32_t num = 0, den = 0;
      for (int32_t d = -rx; d <= rx; ++d) {
        const uint32_t s = in[WrapIndex(x + d, W)];
        const uint32_t k = static_cast<uint32_t>(kx[size_t(WrapIndex(W / 2 + d, W))]);
        num += s * s * k;
        den += s * k;
      }
      out[x] = static_cast<uint8_t>(den ? num / den : 0);
    }
  }
  return true;
}

bool RenderCloudRock(SFltContext& c, uint32_t color2, uint32_t color1, uint32_t seed, int32_t tileWidth,
                     int32_t tileHeight, int32_t contrast, int32_t softness) {
  if (contrast <= 0) return true;
  if (tileWidth <= 0 || tileHeight <= 0) return false;
  // A tile is cut to the layer's size, so the octave sizes below follow the smaller of the two.
  const int32_t tw = std::min(tileWidth, c.Pixels->Width()), th = std::min(tileHeight, c.Pixels->Height());
  const bool rock = softness > 0;
  const float scale = static_cast<float>(contrast) * (rock ? 0.005f : 0.01f);
  TRandomGen random;
  InitRandom(random, seed, 0, 255);
  TChannel small, tile;
  if (!tile.Resize(tw, th)) return false;
  tile.Fill(128);
  static constexpr int32_t kSizeDivisors[6] = {64, 32, 16, 8, 3, 1};
  static constexpr int32_t kAmplitudeDivisors[6] = {2, 3, 4, 8, 12, 8};
  for (int i = 0; i < 6; ++i) {
    // One generator runs through all six octaves, so changing the size of one changes the draws of
    // those after it. A 256 tile uses sides of 4, 8, 16, 32, 85 and 256; a side of 20 divided by
    // 64 gives 0 and is raised to 1.
    if (!FillRandomChannel(small, std::max(tw / kSizeDivisors[i], 1), std::max(th / kSizeDivisors[i], 1), random))
      return false;
    // The sixth octave has a fixed amplitude of 1/8, so contrast scales only the first five. At
    // contrast 100 the first octave gets 1/2 for clouds and 1/4 for rock.
    if (!AddNoiseOctave(tile, small, tw, th, i < 5 ? scale / static_cast<float>(kAmplitudeDivisors[i]) : 1.0f / 8,
                        c.Progress))
      return false;
  }
  if (!small.Resize(tw, th) || !SoftenWrapped(small, tile, 1.5, c.Progress)) return false;
  const float veins = rock ? 510.0f / static_cast<float>(softness) : 0;
  const bool keep = c.KeepAlpha;
  // The texture repeats from the layer origin.
  return WalkPieces(c, [&](uint32_t* p, int32_t x, int32_t y, int32_t n, uint8_t* cov) {
    const uint8_t* row = PixelAddress8(small, 0, y % th);
    for (int32_t k = 0; k < n; ++k) {
      if (!cov[k]) continue;
      const int32_t v = row[(x + k) % tw];
      int32_t t = v;
      if (rock) {
        const int32_t d = std::abs(v - 128);
        // Rock turns the distance from 128 into a ramp that reaches 255 at half the softness. With
        // softness 20, veins is 25.5: a distance of 5 gives 128, and 10 or more gives 255.
        t = 2 * d >= softness ? 255 : SaturateToInt32(static_cast<float>(d) * veins + 0.5f);
      }
      const uint32_t colour = Toward(color1, color2, static_cast<uint32_t>(t));
      if (keep)
        BlendPixel(p + k, colour, cov[k]);
      else
        BlendPixelOver(p + k, colour, cov[k]);
    }
  });
}

bool Flt4Rock(SFltContext& c, const void* params, int32_t size) {
  SFltCloudRock r;
  if (!TakeRecord(c, params, size, r)) return false;
  return RenderCloudRock(c, r.Color2, r.Color1, r.Seed, r.TileWidth, r.TileHeight, r.Contrast, r.Softness);
}

// ---- tiles -----------------------------------------------------------------------------------

bool Flt4Tile(SFltContext& c, const void* params, int32_t size) {
  SFltTile r;
  if (!TakeRecord(c, params, size, r)) return false;
  // The shape is checked here because SFltTile::Valid does not test it. The older tile record
  // numbers the two shapes the other way round.
  if (r.Shape == 0) return Flt4TileTriangles(c, r);
  if (r.Shape == 1) return Flt4TileSquares(c, r);
  return false;
}

bool Flt4TileSquares(SFltContext& c, const SFltTile& r) {
  const int32_t S = r.Size;
  // Size is divided by and ThirdColor decides how far Colors is indexed, so both are tested before
  // the walk.
  if (S <= 7 || r.ThirdColor > 1) return false;
  const int32_t n = r.ThirdColor + 2;
  const TRectLTRB& A = c.AffectedRect;
  const bool keep = c.KeepAlpha;
  return WalkPieces(c, [&](uint32_t* p, int32_t x, int32_t y, int32_t count, uint8_t* cov) {
    const int32_t row = (y - A.t) / S;
    for (int32_t k = 0; k < count; ++k) {
      if (!cov[k]) continue;
      // Row plus column selects the colour, giving a chequerboard with two colours and diagonal
      // bands with three: row 1, column 2 gives 3 % 3 = 0.
      const uint32_t colour = r.Colors[(row + (x + k - A.l) / S) % n];
      // The colour's top byte is its opacity and goes into the strength here, which is why the
      // blend calls below receive the colour with alpha 255.
      const int32_t strength = static_cast<int32_t>(uint32_t{cov[k]} * (colour >> 24) / 255);
      if (keep)
        BlendPixel(p + k, colour | 0xFF000000u, strength);
      else
        BlendPixelLerpAlpha(p + k, colour | 0xFF000000u, strength);
    }
  });
}

bool Flt4TileTriangles(SFltContext& c, const SFltTile& r) {
  const int32_t S = r.Size;
  if (S < 8 || r.ThirdColor > 1) return false;
  const int32_t n = r.ThirdColor + 2;
  const int32_t H = static_cast<int32_t>(S * 0.8660254 + 0.5);
  const float half = static_cast<float>(S) * 0.5f;
  const TRectLTRB& A = c.AffectedRect;
  const bool keep = c.KeepAlpha;
  return WalkPieces(c, [&](uint32_t* p, int32_t x, int32_t y, int32_t count, uint8_t* cov) {
    const int32_t row = (y - A.t) / H;
    const int32_t inRow = (y - A.t) - row * H;
    // Odd rows are read upside down, so the triangles of neighbouring rows mirror each other
    // across the shared line.
    const int32_t ty = row % 2 == 0 ? inRow : H - 1 - inRow;
    for (int32_t k = 0; k < count; ++k) {
      if (!cov[k]) continue;
      const int32_t column = (x + k - A.l) / S;
      const int32_t L = (x + k - A.l) - column * S;
      // Stepping by 2 per column makes the sides match. With three colours in row 0, column 0 has
      // colours 0, 1, 2 for left, middle and right, and column 1 has 2, 0, 1, so colour 2
      // continues across the boundary. With two colours left and right are the same.
      const int32_t first = (row % n + 2 * column) % n;
      const uint32_t ca = r.Colors[first], cb = r.Colors[(first + 1) % n], cc = r.Colors[(first + 2) % n];
      // t is 0 inside the middle triangle and 1 outside it, with a ramp about a pixel wide along
      // the slanted edges. For S = 32 and H = 28, L = 16 at ty = 0 clamps to 0, while L = 0 on
      // that line gives about 0.79.
      const float t = std::clamp(static_cast<float>(S) * ((std::fabs(half - static_cast<float>(L)) + 0.5f) / static_cast<float>(S) +
                                                          (static_cast<float>(ty) + 0.5f) * 0.5f / static_cast<float>(H) - 0.5f),
                                 0.0f, 1.0f);
      const float u = 1 - t;
      uint32_t cd;
      // Only odd sizes meet this case, for example S = 33 at L = 17: the side colours are averaged
      // byte by byte, opacity included.
      if (2 * L == S + 1) {
        cd = 0;
        for (int shift = 0; shift < 32; shift += 8)
          cd |= static_cast<uint32_t>((((ca >> shift) & 255) + ((cc >> shift) & 255)) * 0.5) << shift;
      } else {
        cd = static_cast<float>(L) >= half ? cc : ca;
      }
      const float ob = static_cast<float>(cb >> 24), od = static_cast<float>(cd >> 24);
      const float total = ob * u + od * t;
      // Weighting by opacity keeps a transparent colour from tinting the edge. With cb opaque, cd
      // at opacity 0 and t = 0.5, the colour is purely cb and full coverage gives strength 128.
      const float wb = ob * u / 255, wd = od * t / 255;
      if (total == 0 || wb + wd == 0) continue;
      uint32_t colour = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        const float v = (static_cast<float>((cb >> shift) & 255) * wb + static_cast<float>((cd >> shift) & 255) * wd) / (wb + wd);
        colour |= static_cast<uint32_t>(std::clamp(static_cast<int32_t>(v + 0.5f), 0, 255)) << shift;
      }
      const int32_t strength = static_cast<int32_t>(static_cast<float>(cov[k]) * total / 255 + 0.5f);
      if (keep)
        BlendPixel(p + k, colour, strength);
      else
        BlendPixelLerpAlpha(p + k, colour, strength);
    }
  });
}

}  // namespace kp
