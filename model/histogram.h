// The histogram of the levels and threshold dialogs: a counter of the
// pixels a filter will change and its picture, without a window.
//
// Counting weighs every pixel of the rectangle by coverage × alpha / 65025
// (the mask's value there, or 255 without a selection, times the pixel's
// alpha), so that half-covered and half-transparent pixels count half.
// Four arrays of 256 bins: red, green, blue and grey (GrayOfPixel). The
// weights are summed exactly (whole numbers in 64 bits, divided once when
// read): a flat 6000 × 6000 layer counts 36,000,000 in its bin, where a
// 32-bit float sum would stop growing at 2^24.
//
// The picture is 258 × 102: a one-pixel frame (button shadow at the top and
// left, button highlight at the right and bottom) around 256 columns of 100
// rows. Mode 0 draws red, green and blue over each other with the multiply
// operation, modes 1 to 3 one of them, mode 4 grey in black. An array is
// scaled to min(total × 4 / count, maximum); bins above that are cut.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "raster/geometry.h"
#include "kit/memory_graphic.h"

namespace kp {

class CFlt4Core;
class CMaskData;
class TMTC;

enum THistogramArray : int32_t { haRed = 0, haGreen = 1, haBlue = 2, haGray = 3 };
inline constexpr int32_t kHistogramArrays = 4;

// The counts of one array.
struct THistogramStats {
  double Maximum = 0;  // the largest bin
  int32_t Count = 0;   // non-empty bins
  int32_t Lowest = 0;  // the lowest non-empty bin (255 when all are empty)
  int32_t Highest = 255;  // the highest (0 when all are empty)
};

class CHistogram {
 public:
  static constexpr int32_t kWidth = 258, kHeight = 102;
  static constexpr int32_t kModeRGB = 0, kModeGray = 4;

  // Lowest 0 and highest 255 in every array, the framed picture, mode 0.
  CHistogram();

  // Stores the source (a flat 32-bit image in block coordinates), the block
  // position of the canvas origin, the rectangle to count and the mask,
  // then counts, draws and invalidates. True when source and mask exist and
  // the rectangle has area; otherwise nothing is counted or drawn.
  bool SetSource(const TMTC* source, TPoint origin, const TRectLTRB& rectangle, const CMaskData* mask);
  // The run object's work image, the layer's canvas window, its affected
  // rectangle and its mask.
  bool SetSourceOf(const CFlt4Core& run);
  // 0 red, green and blue; 1 red; 2 green; 3 blue; 4 grey (others as 0).
  void SetChannel(int32_t mode);
  int32_t Channel() const { return mode_; }

  double Bin(int32_t array, int32_t index) const;
  double Total() const { return static_cast<double>(total_) / 65025.0; }
  const THistogramStats& Stats(int32_t array) const { return stats_[ArrayIndex(array)]; }
  int32_t Lowest(int32_t array) const { return Stats(array).Lowest; }
  int32_t Highest(int32_t array) const { return Stats(array).Highest; }

  // The picture (258 × 102).
  const TMemoryGraphic& Picture() const { return image_; }
  // Fired when the picture was drawn again.
  std::function<void()> OnInvalidate;

 private:
  static int32_t ArrayIndex(int32_t array) { return array >= 0 && array < kHistogramArrays ? array : 0; }
  void Count(const TMTC& source, TPoint origin, const TRectLTRB& rect, const CMaskData* mask);
  void Draw();
  void DrawArray(int32_t array, uint32_t colour, bool multiply);
  void Invalidate();

  // coverage × alpha summed per bin (65025 = one opaque, covered pixel).
  std::array<std::array<uint64_t, 256>, kHistogramArrays> sums_{};
  uint64_t total_ = 0;
  std::array<THistogramStats, kHistogramArrays> stats_{};
  int32_t mode_ = kModeRGB;
  TMemoryGraphic image_;
};

}  // namespace kp
