/*
 * Holds one block of gray pixels and copies rectangles between it and an 8-bit channel.
 * GrayBufInit forgets a block, GrayBufFree releases it first; moving, attaching and detaching
 * build on these two to keep a single owner. Both copies clip before they touch pixels.
 */
#include "raster/graybuf.h"

#include <utility>

namespace kp {

TGrayBuf::~TGrayBuf() { GrayBufFree(*this); }

TGrayBuf::TGrayBuf(TGrayBuf&& other) noexcept
    : Width(other.Width), Height(other.Height), Data(other.Data) {
  // Without this reset both destructors would free the same block.
  GrayBufInit(other);
}

TGrayBuf& TGrayBuf::operator=(TGrayBuf&& other) noexcept {
  // A self-move would otherwise free the block it is about to take.
  if (this != &other) {
    GrayBufFree(*this);
    Width = other.Width;
    Height = other.Height;
    Data = other.Data;
    GrayBufInit(other);
  }
  return *this;
}

void GrayBufInit(TGrayBuf& buf) {
  buf.Width = buf.Height = 0;
  buf.Data = nullptr;
}

void GrayBufFree(TGrayBuf& buf) {
  GuardedFree(buf.Data);
  GrayBufInit(buf);
}

bool GrayBufAlloc(TGrayBuf& buf, int32_t width, int32_t height) {
  // The shape must match, not just the byte count: a 4 × 2 buffer asked for 2 × 4 is replaced,
  // since Width is also the row stride. Kept bytes are not cleared.
  if (buf.Data && buf.Width == width && buf.Height == height) return true;
  GrayBufFree(buf);
  uint64_t bytes;
  if (width <= 0 || height <= 0 || !MulSize(uint64_t(width), uint64_t(height), bytes)) return false;
  buf.Data = static_cast<uint8_t*>(GuardedAlloc(bytes));
  if (!buf.Data) return false;
  // Set only once the block exists, so a failure leaves 0 × 0.
  buf.Width = width;
  buf.Height = height;
  return true;
}

int64_t GrayBufByteSize(const TGrayBuf& buf) {
  return buf.Data ? int64_t{buf.Width} * buf.Height : 0;
}

void GrayBufAttach(TGrayBuf& buf, const TRasterSize& size, uint8_t* data) {
  GrayBufFree(buf);
  buf.Width = size.Width;
  buf.Height = size.Height;
  buf.Data = data;
}

uint8_t* GrayBufDetach(TGrayBuf& buf) {
  uint8_t* data = buf.Data;
  GrayBufInit(buf);
  return data;
}

bool GrayBufCopyFromChannel(TGrayBuf& buf, const TChannel& channel, TRectXYWH& rect) {
  if (!channel.IsValid() || !channel.ClipXYWH(rect)) return false;
  if (!GrayBufAlloc(buf, rect.w, rect.h)) return false;
  for (int32_t j = 0; j < rect.h; ++j)
    CopyBlock(GrayBufPixel(buf, 0, j), PixelAddress8(channel, rect.x, rect.y + j), rect.w);
  return true;
}

bool GrayBufCopyToChannel(const TGrayBuf& buf, TChannel& channel, const TRectXYWH& rect) {
  if (!GrayBufAssigned(buf) || !channel.IsValid()) return false;
  // Only the corner of rect counts; the extent comes from the buffer.
  TPoint at{rect.x, rect.y};
  TRectXYWH part{0, 0, buf.Width, buf.Height};
  if (!ClipBlitRects(channel, TRasterSize{buf.Width, buf.Height}, at, part)) return false;
  for (int32_t j = 0; j < part.h; ++j)
    CopyBlock(PixelAddress8(channel, at.x, at.y + j), GrayBufPixel(buf, part.x, part.y + j), part.w);
  return true;
}

}  // namespace kp
