// The plasma generator: fractal noise by diamond-square midpoint
// displacement on a grid that wraps at its edges, driven by a seeded
// generator so that a seed always gives the same picture. TPlasma fills one
// 8-bit channel, TPlasma3 three at once (the coloured plasma).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "raster/dib.h"
#include "raster/geometry.h"
#include "raster/work_progress.h"

namespace kp {

class TPlasma {
 public:
  TPlasma() : TPlasma(1) {}
  virtual ~TPlasma() = default;
  TPlasma(const TPlasma&) = delete;
  TPlasma& operator=(const TPlasma&) = delete;

  // Fills the channels with a picture of GridWidth × GridHeight pixels
  // (each side the smallest power of two at least the requested one) and
  // returns the first; callers read its top-left width × height part. Null
  // when a side is below 1 or a channel cannot be had, or (with a progress)
  // when a cancel was asked between two rows of cells. A 1 × 1 request is
  // one pixel of 128.
  TChannel* Generate(int32_t width, int32_t height, uint32_t seed, float roughness,
                     TWorkProgress* progress = nullptr);

  int32_t GridWidth() const { return gridWidth_; }
  int32_t GridHeight() const { return gridHeight_; }
  int32_t ChannelCount() const { return static_cast<int32_t>(channels_.size()); }
  const TChannel& Channel(int32_t i) const { return *channels_[static_cast<size_t>(i)]; }
  // The value of channel i at (x, y) of the grid (top-down).
  uint8_t Value(int32_t i, int32_t x, int32_t y) const { return rows_[static_cast<size_t>(i)][size_t(y)][x]; }
  // Row y of channel i, top-down.
  const uint8_t* Row(int32_t i, int32_t y) const { return rows_[static_cast<size_t>(i)][size_t(y)]; }

 protected:
  explicit TPlasma(int32_t channels);

 private:
  bool Setup(int32_t width, int32_t height, uint32_t seed, float roughness);
  // False when a cancel was asked.
  bool DiamondStep(TWorkProgress* progress);
  bool SquareStep(TWorkProgress* progress);
  void InitDraws(uint32_t seed);
  int32_t Draw() { return static_cast<int32_t>(NextRandom(random_)); }
  uint8_t& P(int32_t c, int32_t x, int32_t y) { return rows_[size_t(c)][size_t(y)][x]; }

  std::vector<std::unique_ptr<TChannel>> channels_;
  std::vector<std::vector<uint8_t*>> rows_;
  TRandomGen random_;
  uint32_t seed_ = 0;
  int32_t step_ = 0, half_ = 0, maskX_ = 0, maskY_ = 0;
  int32_t gridWidth_ = 0, gridHeight_ = 0;
  int32_t amplitude_ = 0;
};

// Three channels from one generator, drawn for the first, second and third
// in turn at every point.
class TPlasma3 : public TPlasma {
 public:
  TPlasma3() : TPlasma(3) {}
};

}  // namespace kp
