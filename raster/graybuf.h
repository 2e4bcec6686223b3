// TGrayBuf: an owning buffer of Width × Height bytes, rows top-down without
// gaps, used to save and restore a rectangle of an 8-bit raster (undo and
// event data). The block is a guarded block (raster/memory.h).
#pragma once

#include <cstdint>

#include "raster/dib.h"

namespace kp {

struct TGrayBuf {
  int32_t Width = 0, Height = 0;
  uint8_t* Data = nullptr;

  TGrayBuf() = default;
  ~TGrayBuf();
  TGrayBuf(const TGrayBuf&) = delete;
  TGrayBuf& operator=(const TGrayBuf&) = delete;
  // Moving hands the block over and leaves the source empty.
  TGrayBuf(TGrayBuf&& other) noexcept;
  TGrayBuf& operator=(TGrayBuf&& other) noexcept;
};

// Zeroes the fields without freeing (for a record that never held a block).
void GrayBufInit(TGrayBuf& buf);
void GrayBufFree(TGrayBuf& buf);
// A buffer already holding width × height bytes is left as it is (true);
// otherwise the old block is freed and a new one taken. False, the buffer
// empty, for a size ≤ 0 or out of memory.
bool GrayBufAlloc(TGrayBuf& buf, int32_t width, int32_t height);
inline bool GrayBufAssigned(const TGrayBuf& buf) { return buf.Data != nullptr; }
int64_t GrayBufByteSize(const TGrayBuf& buf);
// Frees the buffer, then takes size and data, a block from GuardedAlloc of
// at least size.Width × size.Height bytes, which it now owns.
void GrayBufAttach(TGrayBuf& buf, const TRasterSize& size, uint8_t* data);
// Returns the block (the caller frees it with GuardedFree) and empties the
// buffer without freeing.
uint8_t* GrayBufDetach(TGrayBuf& buf);
inline uint8_t* GrayBufPixel(const TGrayBuf& buf, int32_t x, int32_t y) {
  return buf.Data + x + static_cast<int64_t>(y) * buf.Width;
}
// Clips rect to the channel in place (false when empty), sizes the buffer to
// it and copies the rect's rows into it.
bool GrayBufCopyFromChannel(TGrayBuf& buf, const TChannel& channel, TRectXYWH& rect);
// Writes the buffer to the channel at (rect.x, rect.y), clipped to the
// channel; false when the buffer is empty or nothing lands.
bool GrayBufCopyToChannel(const TGrayBuf& buf, TChannel& channel, const TRectXYWH& rect);

}  // namespace kp
