/*
 * Paints the first-generation tiles, clouds, rock, lighting and textured floor straight into the
 * layer block of a filter context. Each kernel checks its context and record before it writes,
 * then paints row by row and stops as soon as StepFltRow gives false; the rows painted so far stay
 * in the layer. Tiles and clouds put colours over what the layer holds, lighting computes its
 * pixels from the backup, and the floor samples two pictures through a grid of projected
 * coordinates. The helper objects need their calls in order: ambient and lights before Apply, and
 * Init, SetCamera, Project, Render for the plane.
 */
#include "filters/old_render.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <numbers>

#include "filters/blur.h"
#include "filters/filter_helpers.h"
#include "filters/floor.h"
#include "filters/walk.h"
#include "raster/pixelops.h"

namespace kp {

using namespace filter_walk;

namespace {

constexpr double kHalfPiD = std::numbers::pi / 2;

// The values come from raw record bytes, so they can be NaN or infinite. A NaN distance would pass
// both range tests in LitColour, since comparisons with NaN are false, and reach the conversion to
// a byte.
bool Finite(const SFltLight& l) {
  for (float f : {l.X, l.Y, l.Angle, l.Tilt})
    if (!std::isfinite(f)) return false;
  return true;
}

// The older kernels take the backup of the whole block as their source.
bool WholeBackup(const SFltContext& c) {
  // Both position and size must match, because the lighting reads the backup with layer
  // coordinates. A backup of just a part of the block would need an offset that these kernels do
  // not apply.
  return c.BackupAt == TPoint{0, 0} && c.Backup->Width() == c.Pixels->Width() &&
         c.Backup->Height() == c.Pixels->Height();
}

// Used where a setting means "no effect": the layer goes back to its state before the run. It
// gives false when the backup does not cover the block or the copy fails.
bool RestoreLayer(SFltContext& c) { return WholeBackup(c) && c.Pixels->CopyFrom(*c.Backup); }

// Writes colour at opacity into the layer pixel (x, y) when it lies in the
// block and the mask lets it: by the source alpha on a layer that keeps
// its alpha, else over.
inline void Stamp(SFltContext& c, int32_t x, int32_t y, uint32_t colour, int32_t opacity, bool keep) {
  // Tiles overhang the block's edges, so positions outside it are normal here and are dropped. The
  // mask acts as a gate and does not scale the opacity: a coverage of 1 paints as strongly as 255.
  if (opacity <= 0 || !InBlockBounds(*c.Pixels, x, y) || c.CoverageAt(x, y) == 0) return;
  uint32_t* p = c.Pixels->PixelPtr(x, y);
  if (!p) return;
  if (keep)
    BlendPixelBySrcAlpha(p, colour, opacity);
  else
    BlendPixelOver(p, colour, opacity);
}

// Number of steps of b needed to cover a: CeilDiv(10, 4) is 13 / 4 = 3. b must be above 0; an a of
// 0 or less gives no steps.
int32_t CeilDiv(int32_t a, int32_t b) { return a <= 0 ? 0 : (a + b - 1) / b; }

}  // namespace

// ---- the older lighting model --------------------------------------------------------------

void TLight::Setup(const SFltLight& p, int32_t width, int32_t height) {
  // Range and height are per cent of the longer side, so a light keeps its proportions on any
  // layer size: range 50 on a 400 × 300 layer reaches 200 pixels. X and Y are fractions of the
  // width and height.
  const double m = std::max(width, height);
  Kind = p.Kind;
  // Halving the channel and adding 128 keeps even a black light bright: at intensity 100 a channel
  // of 0 gives 128 and one of 255 gives 255.5.
  Red = (ChannelR(p.Color) / 2.0 + 128) * p.Intensity / 100;
  Green = (ChannelG(p.Color) / 2.0 + 128) * p.Intensity / 100;
  Blue = (ChannelB(p.Color) / 2.0 + 128) * p.Intensity / 100;
  Cutoff = 1 - p.Spread / 100.0;  // the older record holds a cone width in per cent here
  Reach = p.Range * m / 100;
  X = width * static_cast<double>(p.X);
  Y = height * static_cast<double>(p.Y);
  Z = p.Height * m / 100;
  if (Kind == 0) {
    DirX = DirY = 0;
    DirZ = -1;
  } else {
    // Tilt is measured from straight down and the angle turns the beam in the layer's plane. Tilt
    // 0 gives (0, 0, −1), the direction a light of kind 0 gets above.
    const double t = p.Tilt, a = p.Angle;
    DirX = std::sin(t) * std::cos(a);
    DirY = std::sin(t) * std::sin(a);
    DirZ = -std::cos(t);
  }
}

void TLighting::Add(const SFltLight& params, int32_t width, int32_t height) {
  // Lights past the limit are dropped without an error, so the caller still succeeds with the
  // first kMaxLights.
  if (Count() >= kMaxLights) return;
  TLight light;
  light.Setup(params, width, height);
  lights_.push_back(light);
}

void TLighting::SetAmbient(uint32_t colour, int32_t level) {
  // The ambient term is stored as an offset of 0 or less for levels up to 100. White at level 100
  // gives 0 and leaves the pixel as it is; black gives −255, so a pixel shows only as far as the
  // lights lift it.
  ambientR_ = level * static_cast<double>(ChannelR(colour)) / 100 - 255;
  ambientG_ = level * static_cast<double>(ChannelG(colour)) / 100 - 255;
  ambientB_ = level * static_cast<double>(ChannelB(colour)) / 100 - 255;
}

uint32_t TLighting::LitColour(uint32_t pixel, int32_t x, int32_t y) const {
  double R = ChannelR(pixel), G = ChannelG(pixel), B = ChannelB(pixel);
  for (const TLight& l : lights_) {
    const double dx = l.X - x, dy = l.Y - y, dz = l.Z;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (l.Kind == 0) {
      // The light sits exactly on the pixel. This case comes before the falloff so that it takes
      // the full strength whatever the reach, even a reach of 0, which could not be divided by.
      if (d <= 0) {
        R += l.Red, G += l.Green, B += l.Blue;
        break;
      }
      if (d >= l.Reach) break;
      // The falloff is a squared cosine: 1 at the light, 0.5 at half the reach, 0 at the reach.
      // The cone lights below use the cosine unsquared and so fade later.
      const double f = std::cos(d / l.Reach * kHalfPiD);
      R += l.Red * f * f, G += l.Green * f * f, B += l.Blue * f * f;
    } else if (l.Kind == 1 || l.Kind == 2) {
      if (d <= 0 || d >= l.Reach) break;
      // The vector runs from the pixel to the light while the beam points away from the light, so
      // a pixel on the beam's axis has cosine −1. With a spread of 30 the cutoff is 0.7, and
      // pixels with a cosine of −0.7 or more lie outside the cone.
      const double cosine = (l.DirX * dx + l.DirY * dy + l.DirZ * dz) / d;
      if (cosine >= -l.Cutoff || l.Cutoff >= 1) break;
      // a runs from 0 on the axis to 1 at the cone's edge: with cutoff 0.7, cosine −0.85 gives
      // 0.15 / 0.3 = 0.5. The test above has excluded a cutoff of 1, which would make the divisor
      // 0.
      const double a = (1 - std::fabs(cosine)) / (1 - l.Cutoff);
      const double f = std::cos(d / l.Reach * kHalfPiD);
      double s;
      // Kind 1 is nearly even, from 1.2 on the axis to 1 at the edge, and ends abruptly there.
      // Kind 2 has a soft rim: 1 on the axis, 0.8 at a = 0.9, 0.2 at 0.95 and 0 at the edge. The
      // pieces meet at these values, so changing one constant means changing its neighbour.
      if (l.Kind == 1)
        s = std::pow(1.2, 1 - a * a);
      else if (a < 0.9)
        s = 1 - (a / 0.9) * 0.2;
      else if (a < 0.95)
        s = 0.8 - ((a - 0.9) / 0.05) * 0.6;
      else
        s = 0.2 - ((a - 0.95) / 0.05) * 0.2;
      R += l.Red * f * s, G += l.Green * f * s, B += l.Blue * f * s;
    }
  }
  // Clamping waits until lights and ambient are summed, so a bright light can make up for a dark
  // ambient. The clamp must also come before the cast, which is undefined for negative values.
  auto ch = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 255.0)); };
  return 0xFF000000u | ch(R + ambientR_) << 16 | ch(G + ambientG_) << 8 | ch(B + ambientB_);
}

bool TLighting::Apply(const CBlockVMTC& source, CBlockVMTC& destination, const SFltContext& c) const {
  const int32_t W = source.Width(), H = source.Height();
  CBlockImage::TOperation operation(destination);
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      const int32_t coverage = c.CoverageAt(x, y);
      if (coverage == 0) continue;
      const uint32_t colour = LitColour(source.GetPixelClamped(x, y), x, y);
      if (uint32_t* p = destination.PixelPtr(x, y)) BlendPixel(p, colour, coverage);
    }
    // The context is const for the lighting itself, but the step call takes it as non-const.
    if (!StepFltRow(const_cast<SFltContext&>(c))) return false;
  }
  return !operation.Failed();
}

// ---- the infinite plane --------------------------------------------------------------------

bool CInfinitePlane::Init(int32_t width, int32_t height, int32_t fogDistance) {
  if (width <= 0 || height <= 0) return false;
  // The grid has one more node than pixels in each direction; Render visits the pixels only and
  // leaves out the last row and column.
  gridWidth_ = width + 1;
  gridHeight_ = height + 1;
  // The product is formed in 64 bits, since two int32 sides can overflow a 32-bit count.
  const uint64_t count = uint64_t(gridWidth_) * uint64_t(gridHeight_);
  flags_ = GuardedAllocArray<uint32_t>(count, true);
  u_ = GuardedAllocArray<double>(count, true);
  v_ = GuardedAllocArray<double>(count, true);
  distance_ = GuardedAllocArray<double>(count, true);
  if (!flags_ || !u_ || !v_ || !distance_) return false;
  // Both limits scale with the layer. For 400 × 400, near is 200, and a fog distance of 100 puts
  // far at 1.5 × 39800 + 200 = 59900. Distances under 1 count as 1, so far is not below near. A
  // layer with sides summing to less than 4 gets 0 for both.
  near_ = (width + height) / 4;
  const int32_t d = std::max(fogDistance, 1);
  far_ = SaturateToInt32(std::pow(1.5, d / 100.0) * (200.0 * near_ - near_) + near_);
  return true;
}

void CInfinitePlane::SetCamera(double x, double y, double z, double yaw, double pitch, double sixth) {
  cameraX_ = x;
  cameraY_ = y;
  cameraZ_ = z;
  yaw_ = yaw;
  pitch_ = pitch;
  sixth_ = sixth;
}

void CInfinitePlane::Project(const TMTC* ceiling, const TMTC* floor, double focal, double floorY) {
  // Only the pointers are kept, so both pictures must live until Render is done.
  textures_[0] = ceiling;
  textures_[1] = floor;
  const double sp = std::sin(pitch_), cp = std::cos(pitch_), sy = std::sin(yaw_), cy = std::cos(yaw_);
  for (int32_t r = 0; r < gridHeight_; ++r)
    for (int32_t col = 0; col < gridWidth_; ++col) {
      const double sx = col - gridWidth_ / 2.0, s = r - gridHeight_ / 2.0;
      // The ray through the grid node is turned by the pitch first and then by the yaw. The yaw
      // leaves ry alone, so ry is the same along a whole row and each row shows either the ceiling
      // or the floor.
      const double ry = s * cp - focal * sp;
      const double rz = s * sp + focal * cp;
      const double rx = sx * cy - rz * sy;
      const double rz2 = sx * sy + rz * cy;
      // The ceiling lies at height 0 and the floor at floorY; a ray with positive ry goes to the
      // floor.
      const double planeY = ry > 0 ? floorY : 0;
      double u, v;
      if (ry != 0) {
        const double t = (planeY - cameraY_) / ry;
        u = t * rx + cameraX_;
        v = t * rz2 + cameraZ_;
      } else {
        u = 0;
        // A level ray meets neither plane. The huge v makes its distance clamp to far, so the
        // horizon row counts as fully fogged.
        v = 1073741824.0;
      }
      double d = std::sqrt((u - cameraX_) * (u - cameraX_) + (v - cameraZ_) * (v - cameraZ_));
      d = std::max(std::min(d, static_cast<double>(far_)), static_cast<double>(near_));
      const uint64_t i = Index(col, r);
      flags_.get()[i] = ry >= 0 ? 1 : 0;
      u_.get()[i] = u;
      // The floor's v is mirrored, with the horizon counted as floor. The distance above has to be
      // taken from the unmirrored v.
      v_.get()[i] = ry >= 0 ? -v : v;
      distance_.get()[i] = d;
    }
}

void CInfinitePlane::Render(CBlockVMTC& dest, uint32_t fogColour, const SFltContext& c, bool fogAtInfinity,
                            bool keepLayer, bool fogTransparent, int32_t fogOpacity) const {
  constexpr uint32_t kClear = 0x00FFFFFFu;
  const bool protect = c.KeepAlpha;
  CBlockImage::TOperation operation(dest);
  for (int32_t r = 0; r < gridHeight_ - 1; ++r) {
    // One column decides for the whole row. Column 0 is farthest from the centre and therefore has
    // the row's largest distance, so a row is given up to the fog as soon as its left end reaches
    // far.
    const bool rowBeyond = !fogAtInfinity && Distance(0, r) >= far_;
    for (int32_t col = 0; col < gridWidth_ - 1; ++col) {
      const int32_t coverage = c.CoverageAt(col, r);
      if (coverage == 0) continue;
      const uint64_t i = Index(col, r);
      const int32_t dist = SaturateToInt32(distance_.get()[i]);
      int32_t fogA, texA;
      uint32_t colour;
      if (!rowBeyond) {
        // Fog grows linearly with distance: 29950 of 59900 gives 127. The product needs 64 bits
        // for large distances, and the test also keeps a far of 0 from being divided by.
        fogA = dist < far_ ? static_cast<int32_t>(int64_t{dist} * 255 / far_) : 255;
        // The fog opacity adds to the texture's share, so the sum can pass 255; the minimum with
        // the coverage below brings it back. A fog opacity of 255 therefore leaves the coverage
        // alone to decide.
        texA = 255 - fogA + fogOpacity;
        const TMTC* texture = textures_[flags_.get()[i] ? 1 : 0];
        colour = texture ? SampleRasterBilinear(*texture, SaturateToInt32(u_.get()[i] * 65536),
                                                SaturateToInt32(v_.get()[i] * 65536), true)
                         : kClear;
      } else {
        fogA = 255;
        texA = 0;
        colour = kClear;
      }
      const int32_t w = std::min(texA, coverage);
      uint32_t* d = dest.PixelPtr(col, r);
      if (!d) continue;
      // With transparent fog the weight w thins the picture out and the fog colour is not used.
      // Otherwise the colour is first mixed with the fog and then painted. In both cases a layer
      // that neither protects its alpha nor is kept has its pixel cleared first, so the plane
      // replaces it.
      if (fogTransparent) {
        if (!protect && !keepLayer) {
          *d = kClear;
          uint32_t t = kClear;
          BlendPixelOver(&t, colour, static_cast<int32_t>(ChannelA(colour)));
          BlendPixelLerpAlpha(d, t, w);
        } else if (!protect) {
          uint32_t t = kClear;
          BlendPixelLerpAlpha(&t, colour, w);
          BlendPixelOver(d, t, static_cast<int32_t>(ChannelA(t)));
        } else {
          uint32_t t = kClear;
          BlendPixelOver(&t, colour, static_cast<int32_t>(ChannelA(colour)));
          BlendPixelBySrcAlpha(d, t, w);
        }
      } else {
        uint32_t t = colour;
        if (!rowBeyond) BlendPixelOver(&t, fogColour, fogA);
        if (!protect && !keepLayer) {
          *d = kClear;
          BlendPixelOver(d, t, w);
        } else if (!protect) {
          BlendPixelOver(d, t, w);
        } else {
          BlendPixelBySrcAlpha(d, t, w);
        }
      }
    }
    if (!StepFltRow(const_cast<SFltContext&>(c))) return;
  }
}

// ---- tiles -----------------------------------------------------------------------------------

bool OldTilesKernel(SFltContext& c, const SFltTilesOld& r) {
  if (!CheckFltContext(c) || !r.Valid()) return false;
  const int32_t s = r.Size;
  if (s == 0) return RestoreLayer(c);
  const TRectLTRB& A = c.AffectedRect;
  const int32_t n = r.Count;
  const bool keep = c.KeepAlpha;
  CBlockImage::TOperation operation(*c.Pixels);
  if (r.Shape == 0) {
    // The counts run to the area's right and bottom edges while the tiles start at its left and
    // top, so some tiles may lie past the area. Stamp drops what falls outside the block.
    const int32_t columns = CeilDiv(A.r, s), rows = CeilDiv(A.b, s);
    for (int32_t row = 0; row < rows; ++row) {
      for (int32_t col = 0; col < columns; ++col) {
        // Colours advance by one per column and per row, so two colours make a chequerboard and
        // more make diagonal stripes.
        const uint32_t colour = r.Colors[(row + col) % n];
        const int32_t x0 = A.l + col * s, y0 = A.t + row * s;
        for (int32_t j = 0; j < s; ++j)
          for (int32_t i = 0; i < s; ++i) Stamp(c, x0 + i, y0 + j, colour, static_cast<int32_t>(colour >> 24), keep);
      }
      if (!StepFltRow(c)) return false;
    }
    return !operation.Failed();
  }
  if (r.Shape != 1) return true;
  // Triangles step by half the size: one pixel has no half.
  if (s < 2) return false;
  const float h = static_cast<float>(s / 2.0 * std::sqrt(3.0));
  // For size 10 the height is 8.66, so hw is 5 and both hh and ih are 8. Rows are stepped by the
  // whole-number height to meet without gaps.
  const int32_t hw = s / 2, hh = std::max(static_cast<int32_t>(h), 1), ih = static_cast<int32_t>(h);
  TChannel stencils[2];
  const TFloatPoint shapes[2][3] = {{{s / 2.0f, 0}, {0, h}, {static_cast<float>(s), h}},
                                    {{0, 0}, {s / 2.0f, h}, {static_cast<float>(s), 0}}};
  for (int k = 0; k < 2; ++k) {
    if (!stencils[k].Resize(2 * hw + 2, hh + 2)) return false;
    stencils[k].Fill(0);
    TPoint points[3];
    for (int i = 0; i < 3; ++i) {
      FloatPointToPoint(shapes[k][i], points[i]);
      // The outline is moved in by one pixel to leave a margin in the stencil. The −1 in x0 and y0
      // below takes this back, so the two must change together.
      points[i].x += 1;
      points[i].y += 1;
    }
    stencils[k].FillPolygon(points, 3);
  }
  const int32_t rows = CeilDiv(A.b, hh), baseColumns = 1 + CeilDiv(A.r, hw);
  int32_t oddRows = 0;
  for (int32_t row = 0; row < rows; ++row) {
    if (row % 2 == 1) ++oddRows;
    const int32_t y0 = A.t + row * ih - 1;
    for (int32_t l = 0; l < baseColumns + oddRows; ++l) {
      const TChannel& stencil = stencils[l % 2];
      const uint32_t colour = r.Colors[l % n];
      // Neighbours are half a size apart and alternate between pointing up and down. Odd rows
      // start another half to the left, which swaps the two shapes at a given x; the extra columns
      // counted in oddRows make up for the shift on the right.
      const int32_t x0 = A.l - hw + l * hw - 1 - (row % 2 == 1 ? hw : 0);
      for (int32_t j = 0; j < stencil.Height; ++j) {
        const uint8_t* line = PixelAddress8(stencil, 0, j);
        for (int32_t i = 0; i < stencil.Width; ++i)
          if (line[i]) Stamp(c, x0 + i, y0 + j, colour, std::min<int32_t>(line[i], colour >> 24), keep);
      }
    }
    if (!StepFltRow(c)) return false;
  }
  return !operation.Failed();
}

// ---- clouds ----------------------------------------------------------------------------------

namespace {

std::array<uint8_t, 256> CosineWeights() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    // An S-shaped blend weight in place of a linear one, so that grid cells join without visible
    // creases: a quarter of the way gives 37, half gives 128. The last entry is 255.
    const double w = (1 - std::cos(i / 256.0 * 3.1415927)) / 2;
    t[size_t(i)] = static_cast<uint8_t>(std::min(255.0, std::trunc(w * 256)));
  }
  return t;
}

void CloudGridUpscale(TChannel& texture, const TChannel& grid, int32_t W, int32_t H) {
  static const std::array<uint8_t, 256> table = CosineWeights();
  const int32_t gw = grid.Width, gh = grid.Height;
  // Positions are 16.16 fixed point: the upper half selects the grid cell and the next 8 bits
  // index the weight table. A 4-cell grid over 256 pixels steps by 1024, so x = 32 lies halfway
  // through cell 0.
  const uint32_t stepX = static_cast<uint32_t>(static_cast<double>(gw) / W * 65536);
  const uint32_t stepY = static_cast<uint32_t>(static_cast<double>(gh) / H * 65536);
  uint32_t sy = 0;
  for (int32_t y = 0; y < H; ++y, sy += stepY) {
    const int32_t iy = static_cast<int32_t>(sy >> 16);
    const uint8_t* r0 = PixelAddress8(grid, 0, iy % gh);
    const uint8_t* r1 = PixelAddress8(grid, 0, (iy + 1) % gh);
    const uint8_t fy = table[(sy >> 8) & 255];
    uint8_t* out = PixelAddress8(texture, 0, y);
    uint32_t sx = 0;
    for (int32_t x = 0; x < W; ++x, sx += stepX) {
      const int32_t ix = static_cast<int32_t>(sx >> 16);
      const uint8_t fx = table[(sx >> 8) & 255];
      // The modulo joins the last cell to the first, so that the texture repeats without a seam
      // when CloudsPaint lays it side by side.
      uint8_t upper = r0[ix % gw], lower = r1[ix % gw];
      BlendByte(upper, r0[(ix + 1) % gw], fx);
      BlendByte(lower, r1[(ix + 1) % gw], fx);
      BlendByte(upper, lower, fy);
      out[x] = upper;
    }
  }
}

// Σ w·v² / Σ w·v with wrapping taps, vertical into a copy, horizontal into
// the texture; a pixel whose taps are all 0 is not written.
bool ChannelGaussWeighted(TChannel& texture, const TChannel& accumulator, double sigma) {
  const int32_t W = texture.Width, H = texture.Height;
  std::vector<float> kx(static_cast<size_t>(W)), ky(static_cast<size_t>(H));
  int32_t rx = 0, ry = 0;
  GaussKernelFloat(kx.data(), ky.data(), W, sigma, H, rx, ry);
  TChannel temp;
  if (!temp.Resize(W, H)) return false;
  // The vertical pass reads the accumulator and writes the copy, the horizontal pass reads the
  // copy and writes the texture, so neither reads its own results.
  for (int32_t y = 0; y < H; ++y) std::copy_n(PixelAddress8(accumulator, 0, y), W, PixelAddress8(temp, 0, y));
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      double num = 0, den = 0;
      for (int32_t d = -ry; d <= ry; ++d) {
        const double v = PixelAddress8(accumulator, x, WrapIndex(y + d, H))[0];
        // Each tap is weighted by its own value too, which favours bright noise: two equally
        // weighted taps of 100 and 200 give 50000 / 300 = 166 instead of 150. The kernel's centre
        // is at index H / 2.
        const double w = ky[size_t(WrapIndex(H / 2 + d, H))] * v;
        num += w * v;
        den += w;
      }
      if (den != 0) PixelAddress8(temp, x, y)[0] = static_cast<uint8_t>(std::min(255.0, num / den));
    }
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* in = PixelAddress8(temp, 0, y);
    uint8_t* out = PixelAddress8(texture, 0, y);
    for (int32_t x = 0; x < W; ++x) {
      double num = 0, den = 0;
      for (int32_t d = -rx; d <= rx; ++d) {
        const double v = in[WrapIndex(x + d, W)];
        const double w = kx[size_t(WrapIndex(W / 2 + d, W))] * v;
        num += w * v;
        den += w;
      }
      if (den != 0) out[x] = static_cast<uint8_t>(std::min(255.0, num / den));
    }
  }
  return true;
}

bool CloudsPaint(SFltContext& c, const SFltCloudsOld& r, int32_t ridge, double divisor) {
  if (!CheckFltContext(c) || !r.Valid()) return false;
  if (r.Roughness == 0) return RestoreLayer(c);
  const int32_t tw = std::min<int32_t>(r.TileWidth, c.Pixels->Width());
  const int32_t th = std::min<int32_t>(r.TileHeight, c.Pixels->Height());
  TChannel texture;
  // This call also rejects a tile width or height of 0, so it has to come before the divisions by
  // tw and th below.
  if (!CloudTexture(texture, tw, th, r.Roughness / divisor, r.Seed)) return false;
  const TRectLTRB& A = c.AffectedRect;
  const bool keep = c.KeepAlpha;
  const double q = ridge / 2.0;
  CBlockImage::TOperation operation(*c.Pixels);
  const int32_t columns = CeilDiv(A.r, tw), rows = CeilDiv(A.b, th);
  for (int32_t row = 0; row < rows; ++row) {
    for (int32_t j = 0; j < th; ++j) {
      const int32_t y = A.t + row * th + j;
      if (y >= c.Pixels->Height()) break;
      const uint8_t* line = PixelAddress8(texture, 0, j);
      for (int32_t col = 0; col < columns; ++col)
        for (int32_t i = 0; i < tw; ++i) {
          const int32_t x = col * tw + i;
          if (!InBlockBounds(*c.Pixels, x, y) || c.CoverageAt(x, y) == 0) continue;
          int32_t o = line[i];
          // A negative ridge uses the noise directly as the opacity of Color1 over Color2.
          // Otherwise Color2 shows as veins where the noise is near 128: with ridge 40, noise 138
          // gives 10 × 255 / 20 = 127, and from 20 away Color1 covers fully. Ridge 0 fails the
          // test, so q = 0 is not divided by.
          if (ridge >= 0) {
            const int32_t d = o - 128;
            o = (-q < d && d < q) ? static_cast<int32_t>(std::abs(d) * 255 / q) : 255;
          }
          uint32_t* p = c.Pixels->PixelPtr(x, y);
          if (!p) continue;
          if (keep) {
            BlendPixel(p, r.Color2, 255);
            BlendPixel(p, r.Color1, o);
          } else {
            BlendPixelOver(p, r.Color2, 255);
            BlendPixelOver(p, r.Color1, o);
          }
        }
      if (!StepFltRow(c)) return false;
    }
  }
  return !operation.Failed();
}

}  // namespace

bool CloudTexture(TChannel& texture, int32_t W, int32_t H, double g, uint32_t seed) {
  if (W <= 0 || H <= 0) return false;
  TRandomGen random;
  // The picture depends on the seed and on the order of the draws: octave by octave, row by row.
  // Reordering these loops or drawing an extra number changes the clouds that a recorded seed
  // gives.
  InitRandom(random, seed, 0, 255);
  TChannel accumulator, grid;
  if (!accumulator.Resize(W, H) || !texture.Resize(W, H)) return false;
  accumulator.Fill(128);
  const struct {
    int32_t divisor;
    double weight;
  } octaves[6] = {{64, g * 0.5}, {32, g / 3}, {16, g * 0.25}, {8, g * 0.125}, {3, g / 12}, {1, 0.125}};
  // Coarse grids come first and carry the most weight. For a width of 256 the first has 4 cells,
  // the last one per pixel with a weight that ignores g. The texture serves as scratch space for
  // each octave.
  for (const auto& o : octaves) {
    const int32_t gw = std::max(W / o.divisor, 1), gh = std::max(H / o.divisor, 1);
    if (!grid.Resize(gw, gh)) return false;
    for (int32_t y = 0; y < gh; ++y) {
      uint8_t* line = PixelAddress8(grid, 0, y);
      for (int32_t x = 0; x < gw; ++x) line[x] = static_cast<uint8_t>(NextRandom(random));
    }
    CloudGridUpscale(texture, grid, W, H);
    const int32_t b = SaturateToInt32(o.weight * 255);
    for (int32_t y = 0; y < H; ++y) {
      uint8_t* acc = PixelAddress8(accumulator, 0, y);
      const uint8_t* tex = PixelAddress8(texture, 0, y);
      for (int32_t x = 0; x < W; ++x) {
        // The noise swings around 128: with b = 255, a value of 228 lifts the accumulator by 100.
        // Sums are cut to a byte after each octave, so the order of the octaves matters once they
        // saturate.
        const double v = acc[x] - 128 + b * (tex[x] - 128) / 255.0 + 128;
        acc[x] = static_cast<uint8_t>(std::clamp(SaturateToInt32(v), 0, 255));
      }
    }
  }
  return ChannelGaussWeighted(texture, accumulator, 1.5);
}

// The divisor sets how strongly roughness drives the contrast: roughness 50 gives g = 5 here but
// 0.5 for rock. The ridge of −1 turns the veins off.
bool OldCloudsKernel(SFltContext& c, const SFltCloudsOld& r) { return CloudsPaint(c, r, -1, 10); }

bool OldRockKernel(SFltContext& c, const SFltCloudsOld& r) { return CloudsPaint(c, r, r.RidgeWidth, 100); }

// ---- lighting and floor ----------------------------------------------------------------------

bool OldLightingKernel(SFltContext& c, const SFltParamArray& r) {
  if (!CheckFltContext(c) || !WholeBackup(c) || !r.PayloadConsistent() || r.Count == 0 ||
      r.ElementSize != SFltLight::kSize)
    return false;
  TLighting lighting;
  lighting.Clear();
  lighting.SetAmbient(r.Params[0], r.ParamInt(1));
  const int32_t W = c.Pixels->Width(), H = c.Pixels->Height();
  for (int32_t i = 0; i < r.Count; ++i) {
    SFltLight light;
    // The consistency and element size checks above are what keep this slice inside the payload.
    // All lights are read before Apply starts, so a bad one fails the run with the layer
    // untouched.
    if (!light.FromBytes(std::span<const uint8_t>(r.Payload).subspan(size_t(i) * SFltLight::kSize, SFltLight::kSize)) ||
        !Finite(light))
      return false;
    lighting.Add(light, W, H);
  }
  return lighting.Apply(*c.Backup, *c.Pixels, c);
}

bool OldFloorKernel(SFltContext& c, const SFltFloor& r) {
  if (!CheckFltContext(c)) return false;
  for (float f : {r.EyeDepth, r.Heading, r.Tilt})
    if (!std::isfinite(f)) return false;
  // Both pictures are needed, even if the view would show just one plane; without them the layer
  // is put back from its backup.
  if (!r.Ceiling.Image || !r.Floor.Image || !r.Ceiling.Image->IsValid() || !r.Floor.Image->IsValid())
    return RestoreLayer(c);
  const int32_t W = c.Pixels->Width(), H = c.Pixels->Height();
  CInfinitePlane plane;
  if (!plane.Init(W, H, r.FogDistance)) return false;
  // Lengths in the record are per cent of the layer's longer side, so 50 on an 800 × 600 layer
  // becomes 400 pixels.
  const float m = static_cast<float>(std::max(W, H));
  float sixth;
  // The field's bits are reinterpreted as a float; memcpy does this without breaking the aliasing
  // rules. They may form any bit pattern, hence the finite test below.
  std::memcpy(&sixth, &r.Unused20, sizeof sixth);
  plane.SetCamera(m * r.X / 100, m * r.EyeDepth / 100, m * r.Z / 100, r.Heading, r.Tilt,
                  std::isfinite(sixth) ? sixth : 0);
  // CeilingHeight becomes the floor's position: the ceiling is at 0, and the eye depth is measured
  // from there too.
  plane.Project(r.Ceiling.Image.get(), r.Floor.Image.get(), m * r.ProjectionDistance / 100, m * r.CeilingHeight / 100);
  plane.Render(*c.Pixels, r.FogColor, c, r.InfiniteFog != 0, r.KeepLayer != 0, r.TransparentFog != 0,
               SaturateToInt32(r.FogOpacity * 255.0 / 100));
  return true;
}

bool PlayFloorRecord(SFltContext& c, const SFltFloor& r) {
  // A set Sampler marks a record of the current floor filter, which gets the record whole; 0
  // selects the older plane renderer.
  if (r.Sampler != 0) return Flt4Floor(c, &r, SFltFloor::kSize);
  return OldFloorKernel(c, r);
}

}  // namespace kp
