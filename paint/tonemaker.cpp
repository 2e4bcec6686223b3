#include "paint/tonemaker.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "raster/memory.h"
#include "raster/texts.h"

namespace kp {
namespace {

// s(X, Y) of each dot kind, X and Y the pixel's place in its cell (−1..1).
double SpotValue(uint8_t kind, double x, double y) {
  const double ax = std::fabs(x), ay = std::fabs(y);
  switch (kind) {
    case 0:
      if (ax + ay <= 1) return 1 - x * x - y * y;
      return (ax - 1) * (ax - 1) + (ay - 1) * (ay - 1) - 1;
    case 1:
      return 1 - x * x - y * y;
    case 2:
      return (std::cos(std::numbers::pi * x) + std::cos(std::numbers::pi * y)) / 2;
    case 3:
      return -ay;
    case 4:
      return x;
    case 5:
      return y;
    case 6:
      return -std::max(ax, ay);
    case 7:
      return -std::min(ax, ay);
    case 8:
      if (ax + ay <= 0.75) return 1 - x * x - y * y;
      if (ax + ay <= 1.23) return 1 - (0.85 * ax + ay);
      return (ax - 1) * (ax - 1) + (ay - 1) * (ay - 1) - 1;
    default:
      return (0.9 * ax + ay) / 2;
  }
}

// a / b rounded toward minus infinity (b > 0).
int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

double DistToInteger(double t) {
  const double a = std::fabs(t);
  const double f = a - std::trunc(a);
  return f > 0.5 ? 1 - f : f;
}

// The number of cells n after which n·(b, a) lies close to an integer
// vector; the first best when none is within 0.05.
int32_t FindTileRepeat(double a, double b) {
  const double largest = std::max(a, b);
  if (!(largest > 0)) return 1;
  const int32_t count = SaturateToInt32(512 / largest) - 1;
  if (count <= 0) return 1;
  int32_t best = 1;
  double bestError = 10;
  for (int32_t k = 1; k <= count; ++k) {
    const double error = DistToInteger(k * b) + DistToInteger(k * a);
    if (error < 0.05) return k;
    if (error < bestError) {
      bestError = error;
      best = k;
    }
  }
  return best;
}

}  // namespace

void InitToneAttr(SToneAttr& attributes) { attributes = SToneAttr{}; }

std::string GetToneKindName(uint32_t kind) {
  static constexpr TextId kNames[kToneKindCount] = {
      TextId::ToneShape0, TextId::ToneShape1, TextId::ToneShape2, TextId::ToneShape3,
      TextId::ToneShape4, TextId::ToneShape5, TextId::ToneShape6, TextId::ToneShape7,
      TextId::ToneShape8, TextId::ToneShape9,
  };
  return kind < static_cast<uint32_t>(kToneKindCount) ? Text(kNames[kind]) : "???";
}

CToneMaker::CToneMaker() = default;

CToneMaker::~CToneMaker() { DynGridFree(grid_); }

bool CToneMaker::ComputeGeometry(float pitch, float angle, TGeometry& g) {
  // The corrected pitch stays within about 1.2 pixels of the asked one, so
  // pitches far outside 3..128 are refused before the repeat search (whose
  // length grows as the pitch shrinks).
  if (!(pitch >= 2.5f && pitch <= 130.0f)) return false;
  const double radians = angle * std::numbers::pi / 180;
  const float sn = static_cast<float>(std::sin(radians)), cs = static_cast<float>(std::cos(radians));
  const double a = double{pitch} * sn, b = double{pitch} * cs;
  const int32_t n = FindTileRepeat(a, b);
  const int32_t u = SaturateToInt32(n * a + 0.15), v = SaturateToInt32(n * b + 0.15);
  if (n <= 0 || u < 0 || v < 0) return false;
  const double length = std::sqrt(static_cast<double>(u) * u + static_cast<double>(v) * v);
  const double corrected = length / n;
  if (!(corrected >= kMinTonePitch && corrected <= kMaxTonePitch)) return false;
  g.pitch = static_cast<float>(corrected);
  g.requested = pitch;
  g.angle = angle;
  g.sin = static_cast<float>(u / length);
  g.cos = static_cast<float>(v / length);
  g.length = static_cast<float>(length);
  g.repeat = n;
  g.u = u;
  g.v = v;
  g.shift = static_cast<float>((v - u) / 2);
  return true;
}

bool CToneMaker::BuildGrid(const TGeometry& g, uint8_t kind, int32_t width, int32_t height, TDynGrid& grid,
                           TLevel levels[101]) {
  if (!DynGridAlloc(grid, sizeof(float), width, height)) return false;
  const int32_t count = grid.Count;
  GuardedPtr<float> sorted = GuardedAllocArray<float>(static_cast<uint64_t>(count));
  if (!sorted) return false;
  float* values = static_cast<float*>(grid.Data);
  const uint8_t spot = std::min<uint8_t>(kind, kToneKindCount - 1);
  const double pitch = g.pitch, sn = g.sin, cs = g.cos;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const double px = x + 0.5, py = y + double{g.shift} + 0.5;
      const double r0 = (cs * px - sn * py) / pitch, r1 = (sn * px + cs * py) / pitch;
      const double cx = 2 * (r0 - std::floor(r0)) - 1, cy = 2 * (r1 - std::floor(r1)) - 1;
      values[static_cast<int64_t>(y) * width + x] = static_cast<float>(-SpotValue(spot, cx, cy));
    }
  }
  // Normalise to 0..1. A grid of one value has no rank to spread: all 0.
  float lo = 10000, hi = 0;
  for (int32_t i = 0; i < count; ++i) {
    lo = std::min(lo, values[i]);
    hi = std::max(hi, values[i]);
  }
  const float range = hi - lo;
  for (int32_t i = 0; i < count; ++i) values[i] = range > 0 ? (values[i] - lo) / range : 0;

  std::copy(values, values + count, sorted.get());
  std::sort(sorted.get(), sorted.get() + count);
  for (int32_t i = 0; i <= 100; ++i) {
    levels[i].Index = i;
    levels[i].Threshold = sorted.get()[std::min<int64_t>(int64_t{i} * count / 100, count - 1)];
  }
  for (int32_t i = 0; i <= 100; ++i) {
    int32_t left = 0, right = 0;
    while (i - left - 1 >= 0 && levels[i - left - 1].Threshold == levels[i].Threshold) ++left;
    while (i + right + 1 <= 100 && levels[i + right + 1].Threshold == levels[i].Threshold) ++right;
    levels[i].EqualLeft = left;
    levels[i].EqualRight = right;
  }
  return true;
}

void CToneMaker::SelectLevel(int32_t level) {
  const int32_t left = std::min(std::max(levels_[level].EqualLeft, softness_), level);
  const int32_t right = std::min(std::max(levels_[level].EqualRight, softness_), 100 - level);
  low_ = levels_[level - left].Threshold;
  high_ = levels_[level + right].Threshold;
  difference_ = high_ - low_;
}

uint8_t CToneMaker::ThresholdToByte(float g) const {
  if (g <= low_) return 0;
  if (g >= high_) return 255;
  return static_cast<uint8_t>((g - low_) * 255 / difference_);
}

void CToneMaker::RenderTile() {
  SelectLevel(static_cast<int32_t>(density_));
  const float* values = static_cast<const float*>(grid_.Data);
  for (int32_t y = 0; y < tile_->Height; ++y) {
    uint8_t* row = PixelAddress8(*tile_, 0, y);
    for (int32_t x = 0; x < tile_->Width; ++x)
      row[x] = ThresholdToByte(values[static_cast<int64_t>(y) * tile_->Width + x]);
  }
}

bool CToneMaker::Make(uint8_t kind, int32_t softness, float pitch, float angle, float density) {
  // Refused before anything is computed from them.
  if (!std::isfinite(pitch) || pitch <= 0 || !std::isfinite(angle) || angle < 0 || angle > 90) return false;

  // The geometry is kept when the pitch is the corrected one or the one last
  // asked for (which corrects to the same), at the same angle.
  const bool sameGeometry = tile_ && angle == angle_ && (pitch == pitch_ || pitch == requestedPitch_);
  TGeometry g{pitch_, requestedPitch_, angle_, sin_, cos_, length_, shift_, repeat_, u_, v_};
  if (!sameGeometry && !ComputeGeometry(pitch, angle, g)) return false;

  const bool rebuild = !sameGeometry || kind != kind_ || !DynGridAssigned(grid_);
  if (rebuild) {
    // Everything is built aside and taken only when all of it could be had.
    const int32_t width = g.u + g.v, height = std::max(g.u, g.v);
    auto tile = std::make_unique<TChannel>();
    if (!tile->Resize(width, height)) return false;
    TDynGrid grid{};
    TLevel levels[101];
    if (!BuildGrid(g, kind, width, height, grid, levels)) {
      DynGridFree(grid);
      return false;
    }
    pitch_ = g.pitch;
    requestedPitch_ = g.requested;
    angle_ = g.angle;
    sin_ = g.sin;
    cos_ = g.cos;
    length_ = g.length;
    shift_ = g.shift;
    repeat_ = g.repeat;
    u_ = g.u;
    v_ = g.v;
    tile_ = std::move(tile);
    DynGridFree(grid_);
    grid_ = grid;
    std::copy(levels, levels + 101, levels_);
    ++gridBuilds_;
  }
  density_ = ClampFloat(density, 0, 100);
  kind_ = kind;
  softness_ = softness;
  RenderTile();
  ready_ = true;
  return true;
}

uint8_t CToneMaker::SampleTile(int64_t x, int64_t y) const {
  const int64_t u = u_, v = v_;
  const int64_t c = y - static_cast<int64_t>(shift_);
  int64_t tx, ty;
  if (c >= 0) {
    if (x < u) {
      if (c < u) tx = x, ty = c;
      else tx = x + v, ty = c - u;
    } else {
      if (c < v) tx = x, ty = c;
      else tx = x - u, ty = c - v;
    }
  } else {
    if (x < v) {
      if (-c <= v) tx = x + u, ty = c + v;
      else tx = x + u - v, ty = c + u + v;
    } else {
      if (-c <= u) tx = x - v, ty = c + u;
      else tx = x - v + u, ty = c + u + v;
    }
  }
  // Rounding at the lattice borders can land just outside: the nearest pixel.
  tx = std::clamp<int64_t>(tx, 0, tile_->Width - 1);
  ty = std::clamp<int64_t>(ty, 0, tile_->Height - 1);
  return *PixelAddress8(*tile_, static_cast<int32_t>(tx), static_cast<int32_t>(ty));
}

uint8_t CToneMaker::ToneValueAt(int32_t x, int32_t y) const {
  if (!ready_) return 0;
  // The pixel centre in units of the tile lattice, whose basis is (v, −u)
  // and (u, v): h = (cos·px − sin·py) / L and f = (sin·px + cos·py) / L with
  // sin = u / L and cos = v / L. Taken exactly in integers (doubled to keep
  // the half pixel), so that no pixel near a lattice border lands in the
  // neighbouring cell.
  const int64_t u = u_, v = v_;
  const int64_t denominator = 2 * (u * u + v * v);
  const int64_t i = FloorDiv(2 * v * x + v - 2 * u * y - u, denominator);
  const int64_t j = FloorDiv(2 * u * x + u + 2 * v * y + v, denominator);
  const int64_t ox = i * v + j * u, oy = -i * u + j * v;
  return static_cast<uint8_t>(255 - SampleTile(x - ox, y - oy));
}

bool CToneMaker::FillChannel(TChannel& channel, int32_t x0, int32_t y0) const {
  for (int32_t j = 0; j < channel.Height; ++j) {
    uint8_t* row = PixelAddress8(channel, 0, j);
    for (int32_t i = 0; i < channel.Width; ++i) row[i] = ToneValueAt(AddWrap(x0, i), AddWrap(y0, j));
  }
  return true;
}

}  // namespace kp
