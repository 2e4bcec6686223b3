// TChannel: the 8-bit raster of masks, selections, alpha and tone data.
#include <cstring>

#include "raster/dib.h"

namespace kp {

// The old block is released before anything else, so no pixels carry over and a false return does
// not bring them back. A zero width or height returns false without logging.
bool TChannel::Resize(int32_t width, int32_t height) {
  Release();
  if (width == 0 || height == 0) return false;
  uint64_t bytes;
  GuardedPtr<uint8_t> block;
  // The block stays null when CheckedByteSize refuses the size, so the test below covers that case
  // and a failed allocation alike.
  if (CheckedByteSize(width, height, 1, bytes)) block.reset(static_cast<uint8_t*>(GuardedAllocLineAligned(bytes)));
  if (!block || !InstallBlock(width, height, std::move(block), nullptr, width, true)) {
    LogResizeFailure("TChannel");
    return false;
  }
  return true;
}

// The result is never null. If the source is invalid or Resize fails, it is a channel that got no
// pixels, so test IsValid() on it.
std::unique_ptr<TChannel> TChannel::CreateCopy(const TChannel& source) {
  auto copy = std::make_unique<TChannel>();
  if (source.IsValid() && copy->Resize(source.Width, source.Height)) source.CopyTo(*copy, 0, 0);
  return copy;
}

void TChannel::Fill(uint8_t value) { FillRect({0, 0, Width, Height}, value); }

bool TChannel::FillRect(TRectXYWH rect, uint8_t value) {
  if (!Bits || !RowOffsets || !ClipXYWH(rect)) return false;
  for (int32_t j = 0; j < rect.h; ++j) {
    uint8_t* row = PixelAddress8(*this, rect.x, rect.y + j);
    // Clearing leaves a clear row unwritten: the pages of a sparse channel
    // that nothing wrote stay without memory (raster/sparse_raster.h).
    if (value == 0 && AllZeroBytes(row, rect.w)) continue;
    FillBytes(row, value, rect.w);
  }
  return true;
}

// False also stands for a channel without pixels or a rect that ClipXYWH rejects, not just for a
// rect of zeros.
bool TChannel::AnyNonZero(TRectXYWH rect) const {
  if (!Bits || !RowOffsets || !ClipXYWH(rect)) return false;
  for (int32_t j = 0; j < rect.h; ++j)
    if (!AllZeroBytes(PixelAddress8(*this, rect.x, rect.y + j), rect.w)) return true;
  return false;
}

// Applying the same value to the same rect twice restores the bytes; 255 inverts them.
bool TChannel::XorRect(TRectXYWH rect, uint8_t value) {
  if (!Bits || !RowOffsets || !ClipXYWH(rect)) return false;
  for (int32_t j = 0; j < rect.h; ++j) {
    uint8_t* row = PixelAddress8(*this, rect.x, rect.y + j);
    for (int32_t i = 0; i < rect.w; ++i) row[i] ^= value;
  }
  return true;
}

bool TChannel::ApplyRect(TRectXYWH rect, uint8_t parameter, ByteRoutine routine) {
  if (!Bits || !RowOffsets || !ClipXYWH(rect)) return false;
  for (int32_t j = 0; j < rect.h; ++j) {
    uint8_t* row = PixelAddress8(*this, rect.x, rect.y + j);
    for (int32_t i = 0; i < rect.w; ++i) routine(row + i, parameter);
  }
  return true;
}

bool TChannel::CombineRectFrom(const TChannel& source, TPoint point, TRectXYWH srcRect,
                               ByteRoutine routine) {
  if (!Bits || !RowOffsets || !source.Bits || !source.RowOffsets) return false;
  // Clipping adjusts point and srcRect together, so the loops below need no bounds tests of their
  // own.
  if (!ClipBlitRects(*this, source, point, srcRect)) return false;
  for (int32_t j = 0; j < srcRect.h; ++j) {
    uint8_t* d = PixelAddress8(*this, point.x, point.y + j);
    const uint8_t* s = PixelAddress8(source, srcRect.x, srcRect.y + j);
    for (int32_t i = 0; i < srcRect.w; ++i) routine(d + i, s[i]);
  }
  return true;
}

bool TChannel::CopyRectTo(TChannel& destination, TPoint point, TRectXYWH srcRect) const {
  if (!Bits || !RowOffsets || !destination.Bits || !destination.RowOffsets) return false;
  if (!ClipBlitRects(destination, *this, point, srcRect)) return false;
  const size_t rowBytes = static_cast<size_t>(srcRect.w);
  // Within one channel the rows may overlap: walk them away from the overlap.
  const bool upward = &destination == this && point.y > srcRect.y;
  for (int32_t k = 0; k < srcRect.h; ++k) {
    // Moving rows 0..2 down by one takes row 2 to 3 first, then 1 to 2, then 0 to 1, so each row
    // is read before it is overwritten. Overlap within a single row is left to memmove.
    const int32_t j = upward ? srcRect.h - 1 - k : k;
    std::memmove(PixelAddress8(destination, point.x, point.y + j),
                 PixelAddress8(*this, srcRect.x, srcRect.y + j), rowBytes);
  }
  return true;
}

bool TChannel::GetContentBounds(TRectLTRB& rect) const {
  if (!Bits || !RowOffsets || Width <= 0 || Height <= 0) return false;
  auto rowIsEmpty = [this](int32_t y) { return AllZeroBytes(PixelAddress8(*this, 0, y), Width); };
  // Rows are contiguous in memory, so the scan goes row by row: first the
  // top and bottom rows with content, then, between them, each row narrows
  // the left and right edges found so far.
  int32_t top = 0;
  while (top < Height && rowIsEmpty(top)) ++top;
  // This return also guarantees that the upward scan below stops, since some row has content.
  if (top == Height) return false;
  int32_t bottom = Height - 1;
  while (rowIsEmpty(bottom)) --bottom;
  // Both edges start outside the row, so the first row is scanned until content is found. With
  // Width 10 and content at 3 and 6, later rows test only columns 0..2 and 9..7.
  int32_t left = Width, right = -1;
  for (int32_t y = top; y <= bottom; ++y) {
    const uint8_t* row = PixelAddress8(*this, 0, y);
    for (int32_t i = 0; i < left; ++i)
      if (row[i] != 0) {
        left = i;
        break;
      }
    for (int32_t i = Width - 1; i > right; --i)
      if (row[i] != 0) {
        right = i;
        break;
      }
  }
  // Right and bottom are exclusive: a single set pixel at (3, 5) gives {3, 5, 4, 6}.
  rect = {left, top, right + 1, bottom + 1};
  return true;
}

}  // namespace kp
