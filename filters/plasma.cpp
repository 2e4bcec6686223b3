/*
 * Builds a wrapping noise grid by repeated halving: coarse points are set first, then each pass
 * fills the points midway between those already there. Generate drives it: Setup sizes the
 * channels, caches the row addresses and draws the seed points, then the loop runs the diamond
 * step and the square step until the cells are at most 2 wide. Both steps work through the cached
 * rows and share step_, half_, the masks and the random generator, so the order of draws is part
 * of the picture.
 */
#include "filters/plasma.h"

#include <algorithm>
#include <cmath>

namespace kp {

namespace {

// The smallest power of two at least n (n ≥ 1), counted by halving n − 1.
int32_t GridSide(int32_t n) {
  // For n = 5, v starts at 4 (binary 100) and needs three halvings to reach 0, so the side is 8.
  // Taking 1 off first keeps exact powers as they are: 8 gives 7, three halvings, and 8 again.
  int32_t k = 0;
  for (uint32_t v = static_cast<uint32_t>(n - 1); v != 0; v >>= 1) ++k;
  return int32_t{1} << k;
}

uint8_t ClampByte(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

TPlasma::TPlasma(int32_t channels) {
  for (int32_t i = 0; i < channels; ++i) channels_.push_back(std::make_unique<TChannel>());
  rows_.resize(static_cast<size_t>(channels));
}

void TPlasma::InitDraws(uint32_t seed) {
  InitRandom(random_, seed, static_cast<uint32_t>(-amplitude_), static_cast<uint32_t>(amplitude_));
}

bool TPlasma::Setup(int32_t width, int32_t height, uint32_t seed, float roughness) {
  // Sides beyond 2^30 have no power of two in 32 bits.
  if (width < 1 || height < 1 || width > (1 << 30) || height > (1 << 30)) return false;
  gridWidth_ = GridSide(width);
  gridHeight_ = GridSide(height);
  maskX_ = gridWidth_ - 1;
  maskY_ = gridHeight_ - 1;
  step_ = std::max(gridWidth_, gridHeight_);
  half_ = step_ / 2;
  for (size_t c = 0; c < channels_.size(); ++c) {
    if (!channels_[c]->Resize(gridWidth_, gridHeight_)) return false;
    // Grids that are not square depend on this fill: at 256 × 64 the first cells with a row to
    // work on are 64 wide, and their corners at x = 64 and 192 got no seed point, so they read
    // 128.
    channels_[c]->Fill(128);
    rows_[c].resize(static_cast<size_t>(gridHeight_));
    for (int32_t y = 0; y < gridHeight_; ++y) rows_[c][size_t(y)] = PixelAddress8(*channels_[c], 0, y);
  }
  seed_ = seed;
  amplitude_ = SaturateToInt32(static_cast<double>(roughness) + 0.5);
  InitDraws(seed);
  // The seed points take 128 + a draw as a byte, unclamped: stored plasmas
  // were made that way.
  const int32_t hx = gridWidth_ / 2, hy = gridHeight_ / 2;
  const int32_t points[4][2] = {{0, 0}, {hx, 0}, {0, hy}, {hx, hy}};
  for (const auto& pt : points)
    for (int32_t c = 0; c < ChannelCount(); ++c) P(c, pt[0], pt[1]) = static_cast<uint8_t>(128 + Draw());
  return true;
}

TChannel* TPlasma::Generate(int32_t width, int32_t height, uint32_t seed, float roughness, TWorkProgress* progress) {
  if (width == 1 && height == 1) {
    // The cell size would reach 0 (the diamond step divides by it): one
    // mid-grey pixel.
    gridWidth_ = gridHeight_ = 1;
    for (size_t c = 0; c < channels_.size(); ++c) {
      if (!channels_[c]->Resize(1, 1)) return nullptr;
      channels_[c]->Fill(128);
      rows_[c].assign(1, PixelAddress8(*channels_[c], 0, 0));
    }
    return channels_[0].get();
  }
  if (!Setup(width, height, seed, roughness)) return nullptr;
  constexpr double kSqrt2 = 1.4142135623730951;
  // A roughness below 0.5 (no displacement at the seed points) gives the
  // flat picture of 128 at every step.
  const bool flat = amplitude_ == 0;
  do {
    step_ /= 2;
    half_ /= 2;
    // With a 256 grid and roughness 1, step_ is 128 here: the diamond step gets amplitude 91 (128
    // / √2 + 0.5) and the square step 64 (91 / √2 + 0.5).
    amplitude_ = flat ? 0 : SaturateToInt32(step_ * static_cast<double>(roughness) / kSqrt2 + 0.5);
    InitDraws(seed_);
    if (!DiamondStep(progress)) return nullptr;
    amplitude_ = SaturateToInt32(amplitude_ / kSqrt2 + 0.5);
    InitDraws(seed_);
    if (!SquareStep(progress)) return nullptr;
  } while (step_ > 2);
  return channels_[0].get();
}

bool TPlasma::DiamondStep(TWorkProgress* progress) {
  const int32_t n = ChannelCount();
  for (int32_t r = 0; r < gridHeight_ / step_; ++r) {
    if (progress && progress->CancelRequested()) return false;
    const int32_t y0 = r * step_, y1 = (y0 + step_) & maskY_;
    for (int32_t col = 0; col < gridWidth_ / step_; ++col) {
      const int32_t x0 = col * step_, x1 = (x0 + step_) & maskX_;
      for (int32_t c = 0; c < n; ++c) {
        const int32_t sum = P(c, x0, y0) + P(c, x1, y0) + P(c, x0, y1) + P(c, x1, y1);
        const int32_t d = Draw();
        P(c, x0 + half_, y0 + half_) = ClampByte(d + ((sum + 2) >> 2));
      }
    }
  }
  return true;
}

// Sets the midpoints of each cell's top and left edges; the other two edges belong to the
// neighbouring cells. It needs the whole diamond pass finished, since row 0 reads the centres of
// the last row through ya.
bool TPlasma::SquareStep(TWorkProgress* progress) {
  const int32_t n = ChannelCount();
  for (int32_t r = 0; r < gridHeight_ / step_; ++r) {
    if (progress && progress->CancelRequested()) return false;
    const int32_t y0 = r * step_, y1 = (y0 + step_) & maskY_;
    const int32_t ya = (y0 - half_) & maskY_;
    for (int32_t col = 0; col < gridWidth_ / step_; ++col) {
      const int32_t x0 = col * step_, x1 = (x0 + step_) & maskX_;
      const int32_t xl = col == 0 ? gridWidth_ - half_ : x0 - half_;
      for (int32_t c = 0; c < n; ++c) {
        const int32_t centre = P(c, x0 + half_, y0 + half_);
        const int32_t sum = P(c, x0, y0) + P(c, x1, y0) + P(c, x0 + half_, ya) + centre;
        const int32_t d = Draw();
        P(c, x0 + half_, y0) = ClampByte(d + ((sum + 2) >> 2));
      }
      for (int32_t c = 0; c < n; ++c) {
        const int32_t centre = P(c, x0 + half_, y0 + half_);
        // The mask matters when half_ is 0 (a longest side of 2): xl is then gridWidth_ in column
        // 0 and must wrap to 0.
        const int32_t sum = P(c, x0, y0) + P(c, xl & maskX_, y0 + half_) + centre + P(c, x0, y1);
        const int32_t d = Draw();
        P(c, x0, y0 + half_) = ClampByte(d + ((sum + 2) >> 2));
      }
    }
  }
  return true;
}

}  // namespace kp
