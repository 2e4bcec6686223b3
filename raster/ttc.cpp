/*
 * Swaps the raster's pixel block when its size changes. The old block is released before the new
 * one is requested, so a failed resize leaves no pixels and no context flag.
 */
#include "raster/ttc.h"

#include <algorithm>

namespace kp {

void TTC::Init() {
  TMTC::Init();
  memDC_ = false;
  KeepDC = true;
}

void TTC::Release() {
  memDC_ = false;
  TMTC::Release();
}

bool TTC::Resize(int32_t width, int32_t height) {
  if (IsValid() && width == Width && height == Height) return true;
  Release();
  width = std::max(width, 1);
  height = std::max(height, 1);
  uint64_t bytes = 0;
  GuardedPtr<uint8_t> block;
  // A size that CheckedByteSize refuses leaves block null and so fails like a refused allocation.
  if (CheckedByteSize(width, height, 4, bytes)) block.reset(static_cast<uint8_t*>(GuardedAlloc(bytes)));
  if (!block || !InstallBlock(width, height, std::move(block), nullptr,
                              static_cast<TRowOffset>(width) * 4, true)) {
    LogResizeFailure("TTC");
    return false;
  }
  memDC_ = KeepDC;
  return true;
}

}  // namespace kp
