// The display raster TTC: a TMTC whose pixels form a 32-bit bottom-up bitmap
// that the platform layer draws from (blits to windows) and into (frames,
// pictures), alongside the raster code that works on every TMTC.
//
// The pixel block has exactly the layout of a bottom-up 32-bit
// device-independent bitmap: rows Width × 4 bytes with no gap, the bottom
// row of the picture first in memory, bytes B, G, R, A. Row 0 of the raster
// is the top of the picture (RowOffsets[y] = 4 × Width × (Height − 1 − y),
// Stride −Width), so code that goes through the row table sees no
// difference from a TMTC, and code that hands Bits on with a positive-height
// bitmap header (FillBitmapInfoHeader) hands an upright picture.
//
// The drawing context: a raster made with KeepDC (the default) gets one
// whenever it has pixels. The platform layer draws into the pixels and blits
// from them only through it; without it those calls draw nothing, as a blit
// from a missing device context would. The platform side lives in
// platform/display.h; nothing here knows the window system.
#pragma once

#include <cstdint>
#include <memory>

#include "raster/dib.h"

namespace kp {

class TTC : public TMTC {
 public:
  // Create: no pixels, KeepDC set.
  TTC() = default;
  // CreateWithDC: no pixels, KeepDC from the argument.
  explicit TTC(bool keepDC) : KeepDC(keepDC) {}
  // CreateSize: a width × height raster (at least 1 × 1); test IsValid.
  TTC(int32_t width, int32_t height, bool keepDC = true) : KeepDC(keepDC) {
    TTC::Resize(width, height);
  }

  static std::unique_ptr<TTC> Create() { return std::make_unique<TTC>(); }
  static std::unique_ptr<TTC> CreateWithDC(bool keepDC) { return std::make_unique<TTC>(keepDC); }
  static std::unique_ptr<TTC> CreateSize(int32_t width, int32_t height, bool keepDC) {
    return std::make_unique<TTC>(width, height, keepDC);
  }

  // Empty again, KeepDC set.
  void Init() override;
  // Frees the pixels and drops the drawing context.
  void Release() override;
  // Makes the raster max(width, 1) × max(height, 1) with undefined pixels and,
  // with KeepDC, its drawing context. An unchanged size on a valid raster
  // keeps everything. Returns whether the raster is valid afterwards: a size
  // that cannot be had leaves it empty, and asking for the same size again
  // tries again.
  bool Resize(int32_t width, int32_t height) override;
  int32_t Stride() const override { return -Width; }

  // Whether the raster has a drawing context now.
  bool HasMemDC() const { return memDC_; }

  // Whether Resize gives the raster a drawing context.
  bool KeepDC = true;

 protected:
  // For a subclass that lays out its pixels itself.
  void SetHasMemDC(bool value) { memDC_ = value; }

 private:
  bool memDC_ = false;
};

}  // namespace kp
