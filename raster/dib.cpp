/*
 * Manages the memory of the flat rasters and does the 32-bit raster's rectangle work: fills, bit
 * operations, copies, flips and conversions to and from 8-bit channels. Resize checks the size,
 * obtains a block and passes it to InstallBlock, which adds the row table; CreateCopy builds on
 * Resize. The rectangle methods test the pointers, clip, touch the pixels and then walk the rows,
 * while the Unclipped variants do only the last step and rely on their caller for the rest. Placed
 * copies and the channel conversions share ClipBlitRects, so one clipped size serves both sides.
 */
#include "raster/dib.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "raster/color.h"
#include "raster/host.h"
#include "raster/pixelspans.h"

namespace kp {

// The arithmetic is done in TRowOffset, so large rasters do not overflow 32 bits. With height 3
// and rowBytes 8 the table is 0, 8, 16 top-down and 16, 8, 0 with bottomUp.
void FillRowOffsets(TRowOffset* table, int32_t height, TRowOffset rowBytes, bool bottomUp) {
  for (int32_t y = 0; y < height; ++y)
    table[y] = rowBytes * (bottomUp ? static_cast<TRowOffset>(height) - 1 - y : y);
}

namespace {

// Clips the span [a, a + len) to [0, limit), moving b by what a moves.
// 64-bit, so no sum can overflow.
bool ClipSpan(int64_t& a, int64_t& len, int64_t& b, int64_t limit) {
  // A span wholly outside is refused before anything changes. For a = -3, len = 10, b = 5 and
  // limit = 6, the left cut gives a = 0, len = 7, b = 8; the right cut then shortens len to 6 and
  // leaves b alone.
  if (a >= limit || a + len <= 0) return false;
  if (a < 0) {
    len += a;
    b -= a;
    a = 0;
  }
  if (a + len > limit) len = limit - a;
  return true;
}

// One axis of ClipBlitRects: the source span s is clipped to the source,
// then the destination span p to the destination, each cut moving the
// other start alike.
bool ClipBlitAxis(int64_t& s, int64_t& len, int64_t& p, int64_t srcLen, int64_t dstLen) {
  // The second clip can only move s forward and shorten len, so the span stays inside the source
  // limits set by the first.
  return ClipSpan(s, len, p, srcLen) && ClipSpan(p, len, s, dstLen);
}

}  // namespace

bool ClipBlitRects(const TRasterSize& dstSize, const TRasterSize& srcSize, TPoint& point,
                   TRectXYWH& srcRect) {
  int64_t x = srcRect.x, y = srcRect.y, w = srcRect.w, h = srcRect.h;
  int64_t px = point.x, py = point.y;
  // ClipSpan can pass an empty span whose start is inside the limit, such as a = 5 with len = 0,
  // so w and h are tested at the end. The work is done on local copies: a refused call leaves
  // point and srcRect as they were.
  const bool ok = ClipBlitAxis(x, w, px, srcSize.Width, dstSize.Width) &&
                  ClipBlitAxis(y, h, py, srcSize.Height, dstSize.Height) && w > 0 && h > 0;
  if (!ok) return false;
  // Everything is inside both rasters now, so it fits in 32 bits.
  srcRect = {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(w),
             static_cast<int32_t>(h)};
  point = {static_cast<int32_t>(px), static_cast<int32_t>(py)};
  return true;
}

// ---- CDibCore -----------------------------------------------------------------

void CDibCore::Init() { CDibCore::Release(); }

// Bits and RowOffsets may point into the owned blocks, so they are cleared together with them. For
// an attached view the owners are empty and the resets free nothing.
void CDibCore::Release() {
  ownedBits_.reset();
  ownedRows_.reset();
  Bits = nullptr;
  RowOffsets = nullptr;
  Width = Height = 0;
}

// The rect is filled in even when the result is false: a view attached with null bits still
// reports its size.
bool CDibCore::GetBounds(TRectXYWH& rect) const {
  rect = {0, 0, Width, Height};
  return IsValid();
}

// The old blocks are freed first, so bits and rowOffsets must not point into memory this raster
// owns. The qualified call runs the base Release only, not a subclass's override.
void CDibCore::AttachView(int32_t width, int32_t height, uint8_t* bits,
                          const TRowOffset* rowOffsets) {
  CDibCore::Release();
  Width = width;
  Height = height;
  Bits = bits;
  RowOffsets = rowOffsets;
}

bool CDibCore::RowTableFits(uint64_t blockBytes) const {
  if (!RowOffsets || Width < 0 || Height < 0) return false;
  const uint64_t rowBytes = static_cast<uint64_t>(Width) * static_cast<uint64_t>(BytesPerPixel());
  for (int32_t y = 0; y < Height; ++y) {
    const TRowOffset off = RowOffsets[y];
    // Testing rowBytes against blockBytes first keeps the subtraction from wrapping below zero.
    // With 40-byte rows in a block of 400 bytes, the largest accepted offset is 360.
    if (off < 0 || rowBytes > blockBytes || static_cast<uint64_t>(off) > blockBytes - rowBytes)
      return false;
  }
  return true;
}

bool CDibCore::CheckedByteSize(int32_t width, int32_t height, int32_t bytesPerPixel,
                               uint64_t& bytes) {
  if (width <= 0 || height <= 0 || bytesPerPixel <= 0) return false;
  // The PTRDIFF_MAX limit keeps every offset inside the block representable in the signed
  // TRowOffset.
  return MulSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height),
                 static_cast<uint64_t>(bytesPerPixel), bytes) &&
         bytes <= static_cast<uint64_t>(PTRDIFF_MAX);
}

// The row table is allocated before any field is set, so a failure needs no partial undo. The
// owned block arrives by value and is therefore freed on the failure return.
bool CDibCore::InstallBlock(int32_t width, int32_t height, GuardedPtr<uint8_t> owned,
                            uint8_t* bits, TRowOffset rowBytes, bool bottomUp) {
  GuardedPtr<TRowOffset> rows = GuardedAllocArray<TRowOffset>(static_cast<uint64_t>(height));
  if (!rows) {
    CDibCore::Release();
    return false;
  }
  FillRowOffsets(rows.get(), height, rowBytes, bottomUp);
  if (owned) {
    bits = owned.get();
    ownedBits_ = std::move(owned);
  } else {
    ownedBits_.reset();
  }
  Width = width;
  Height = height;
  Bits = bits;
  // The address is taken before the move, which leaves rows empty; the table itself stays where it
  // is.
  RowOffsets = rows.get();
  ownedRows_ = std::move(rows);
  return true;
}

void CDibCore::LogResizeFailure(const char* className) {
  DebugLog().Write(std::string(className) + "::Resize: caught an exception!\\n");
}

// ---- TMTC: construction ---------------------------------------------------------

bool TMTC::Resize(int32_t width, int32_t height) {
  // An unchanged size keeps the pixels as they are, and an attached view of that size stays a
  // view.
  if (IsValid() && width == Width && height == Height) return true;
  // A zero size empties the raster without a log line; a negative one fails in CheckedByteSize and
  // is logged.
  if (width == 0 || height == 0) {
    Release();
    return false;
  }
  uint64_t bytes;
  if (!CheckedByteSize(width, height, 4, bytes)) {
    Release();
    LogResizeFailure("TMTC");
    return false;
  }
  // A block of the same byte count is kept (its contents are undefined for
  // the new shape anyway).
  GuardedPtr<uint8_t> block;
  // The block must be taken out before Release, which would free it. Going from 200 × 100 to 100 ×
  // 200 needs 80000 bytes both times, so the block is reused and only the row table is rebuilt.
  if (OwnedBlockSize() == bytes) block = TakeOwnedBits();
  Release();
  if (!block) block.reset(static_cast<uint8_t*>(GuardedAllocLineAligned(bytes)));
  // Release has already run, so after either failure the raster is empty and its former picture is
  // gone.
  if (!block || !InstallBlock(width, height, std::move(block), nullptr,
                              static_cast<TRowOffset>(width) * 4, false)) {
    LogResizeFailure("TMTC");
    return false;
  }
  return true;
}

// The returned pointer is never null; a refused source or a failed Resize shows only as a raster
// that is not valid.
std::unique_ptr<TMTC> TMTC::CreateCopy(const CDibCore& source) {
  auto copy = std::make_unique<TMTC>();
  // Only 32-bit pixels can be copied; rows go through both row tables, so a
  // bottom-up source lands upright.
  if (source.BytesPerPixel() != 4 || !source.IsValid()) return copy;
  if (!copy->Resize(source.Width, source.Height)) return copy;
  const int64_t rowBytes = int64_t{source.Width} * 4;
  for (int32_t y = 0; y < source.Height; ++y)
    CopyBlock(PixelAddress32(*copy, 0, y), PixelAddress32(source, 0, y), rowBytes);
  return copy;
}

// ---- TMTC: pixels -----------------------------------------------------------------

uint8_t TMTC::GetGrayClamped(int32_t x, int32_t y) const {
  return GrayOfValue(GetPixelClamped(x, y));
}

// Adds to the caller's sums without resetting them. A point outside counts as the nearest edge
// pixel, so a sampling window that hangs over the border repeats the edge. The raster must not be
// empty.
void TMTC::AccumulatePixel(int32_t x, int32_t y, uint32_t& sumR, uint32_t& sumG,
                           uint32_t& sumB) const {
  TPoint at{x, y};
  ClampPointToSize(at, *this);
  Touch({at.x, at.y, 1, 1});
  const uint32_t p = GetPixel(at.x, at.y);
  sumR += ChannelR(p);
  sumG += ChannelG(p);
  sumB += ChannelB(p);
}

void TMTC::AccumulatePixelRGB(int32_t x, int32_t y, TRGBSums& sums) const {
  TPoint at{x, y};
  ClampPointToSize(at, *this);
  Touch({at.x, at.y, 1, 1});
  const uint32_t p = GetPixel(at.x, at.y);
  sums.R += static_cast<int32_t>(ChannelR(p));
  sums.G += static_cast<int32_t>(ChannelG(p));
  sums.B += static_cast<int32_t>(ChannelB(p));
}

// ---- TMTC: fills and bit operations ---------------------------------------------

void TMTC::Fill(uint32_t value) { FillRect({0, 0, Width, Height}, value); }

// Swapping the red and blue bytes turns the Windows layout into the raster's own: 0xFF0000FF,
// opaque red, is stored as 0xFFFF0000.
void TMTC::FillColor(uint32_t colour) { Fill(SwapRB(colour)); }

bool TMTC::FillRect(TRectXYWH rect, uint32_t value) {
  if (!Bits || !RowOffsets || !ClipXYWH(rect)) return false;
  // Every pixel of the clipped rect is about to be written, so its old contents need not be
  // fetched.
  TouchToOverwrite(rect);
  FillRectUnclipped(rect, value);
  return true;
}

// The caller must have clipped the rect and touched its pixels; neither is done here.
void TMTC::FillRectUnclipped(const TRectXYWH& rect, uint32_t value) {
  const int64_t rowBytes = int64_t{rect.w} * 4;
  ForRows(rect, [&](uint32_t* row) { FillDWords(row, value, rowBytes); });
}

// Only the low eight bits of opacity choose the short way, so 511 takes it just as 255 does. The
// colour's own alpha byte is masked off there.
bool TMTC::BlendFillRect(TRectXYWH rect, uint32_t colour, int32_t opacity) {
  if (!Bits || !RowOffsets || !ClipXYWH(rect)) return false;
  Touch(rect);
  // Full opacity takes the colour and keeps the alpha (BlendPixel's own
  // rule) in a loop the compiler can widen; the background of every
  // composition goes this way.
  if ((opacity & 0xFF) == 255) return SetBitsRect(rect, 0x00FFFFFF, colour);
  ForRows(rect, [&](uint32_t* row) {
    for (int32_t i = 0; i < rect.w; ++i) BlendPixel(row + i, colour, opacity);
  });
  return true;
}

bool TMTC::ApplyRect(TRectXYWH rect, uint32_t colour, int32_t parameter, PixelRoutine routine) {
  if (!Bits || !RowOffsets || !ClipXYWH(rect)) return false;
  Touch(rect);
  return ApplyRectUnclipped(rect, colour, parameter, routine);
}

// The routine serves as the key for its span loops, which are called once for the whole rect
// instead of through a pointer for each pixel.
bool TMTC::ApplyRectUnclipped(const TRectXYWH& rect, uint32_t colour, int32_t parameter,
                              PixelRoutine routine) {
  // The span loops give the bytes of calling the routine per pixel.
  PixelSpansOf(routine).FillRect(*this, rect, colour, parameter);
  return true;
}

// With mask 0xFF000000 and value 0x80000000, the pixel 0xFF123456 becomes 0x80123456. Bits of
// value outside the mask are dropped, so they cannot leak into the kept part.
bool TMTC::SetBitsRect(TRectXYWH rect, uint32_t mask, uint32_t value) {
  if (!Bits || !RowOffsets || !ClipXYWH(rect)) return false;
  Touch(rect);
  // The loops take their values by copy: read through a reference, each
  // store to a row could change them (same type), which keeps the compiler
  // from widening the loop.
  const uint32_t set = value & mask, keep = ~mask;
  ForRows(rect, [w = rect.w, set, keep](uint32_t* row) {
    for (int32_t i = 0; i < w; ++i) row[i] = set | (row[i] & keep);
  });
  return true;
}

bool TMTC::OrRect(TRectXYWH rect, uint32_t value) {
  if (!Bits || !RowOffsets || !ClipXYWH(rect)) return false;
  Touch(rect);
  ForRows(rect, [w = rect.w, value](uint32_t* row) {
    for (int32_t i = 0; i < w; ++i) row[i] |= value;
  });
  return true;
}

// A second call with the same rect and value restores the pixels.
bool TMTC::XorRect(TRectXYWH rect, uint32_t value) {
  if (!Bits || !RowOffsets || !ClipXYWH(rect)) return false;
  Touch(rect);
  ForRows(rect, [w = rect.w, value](uint32_t* row) {
    for (int32_t i = 0; i < w; ++i) row[i] ^= value;
  });
  return true;
}

// ---- TMTC: copies -------------------------------------------------------------------

void TMTC::CopyBits(const TMTC& source) {
  if (!Bits || !RowOffsets || !source.Bits || !source.RowOffsets || &source == this) return;
  // The smaller of each dimension bounds both rasters, so differing sizes copy only the shared
  // top-left part.
  const int32_t w = std::min(Width, source.Width), h = std::min(Height, source.Height);
  const int64_t rowBytes = int64_t{w} * 4;
  Touch({0, 0, w, h});
  source.Touch({0, 0, w, h});
  for (int32_t y = 0; y < h; ++y)
    CopyBlock(PixelAddress32(*this, 0, y), PixelAddress32(source, 0, y), rowBytes);
}

bool TMTC::CopyRectFrom(const TMTC& source, TPoint point, TRectXYWH srcRect) {
  if (!Bits || !RowOffsets || !source.Bits || !source.RowOffsets) return false;
  if (!ClipBlitRects(*this, source, point, srcRect)) return false;
  // The source is touched for reading before the destination is touched for overwriting, which may
  // skip fetching old pixels. In a copy within one raster the two rects can share tiles.
  source.Touch(srcRect);
  TouchToOverwrite({point.x, point.y, srcRect.w, srcRect.h});
  CopyRectUnclipped(source, point, srcRect);
  return true;
}

void TMTC::CopyRectUnclipped(const TMTC& source, const TPoint& point, const TRectXYWH& srcRect) {
  const size_t rowBytes = static_cast<size_t>(srcRect.w) * 4;
  // Within one raster the rows may overlap: walk them away from the overlap.
  const bool upward = &source == this && point.y > srcRect.y;
  for (int32_t k = 0; k < srcRect.h; ++k) {
    const int32_t j = upward ? srcRect.h - 1 - k : k;
    std::memmove(PixelAddress32(*this, point.x, point.y + j),
                 PixelAddress32(source, srcRect.x, srcRect.y + j), rowBytes);
  }
}

// ---- TMTC: flips ----------------------------------------------------------------------

bool TMTC::FlipVerticalRect(TRectXYWH rect) {
  if (!Bits || !RowOffsets || !ClipXYWH(rect)) return false;
  Touch(rect);
  // Half the height is enough, as each step swaps two rows. With five rows, 0 and 4 then 1 and 3
  // change places, and row 2 stays.
  for (int32_t i = 0; i < rect.h / 2; ++i) {
    uint32_t* a = PixelAddress32(*this, rect.x, rect.y + i);
    uint32_t* b = PixelAddress32(*this, rect.x, rect.y + rect.h - 1 - i);
    std::swap_ranges(a, a + rect.w, b);
  }
  return true;
}

bool TMTC::FlipHorizontalRect(TRectXYWH rect) {
  if (!Bits || !RowOffsets || !ClipXYWH(rect)) return false;
  Touch(rect);
  ForRows(rect, [&](uint32_t* row) { std::reverse(row, row + rect.w); });
  return true;
}

bool TMTC::Rotate180Rect(TRectXYWH rect) {
  if (!Bits || !RowOffsets || !ClipXYWH(rect)) return false;
  Touch(rect);
  for (int32_t i = 0; i < rect.h / 2; ++i) {
    uint32_t* a = PixelAddress32(*this, rect.x, rect.y + i);
    uint32_t* b = PixelAddress32(*this, rect.x, rect.y + rect.h - 1 - i);
    // Swapping each pixel with its mirror in the opposite row turns both rows in one pass.
    for (int32_t k = 0; k < rect.w; ++k) std::swap(a[k], b[rect.w - 1 - k]);
  }
  // An odd height leaves a middle row that is its own partner, so it is reversed in place.
  if (rect.h % 2 != 0) {
    uint32_t* middle = PixelAddress32(*this, rect.x, rect.y + rect.h / 2);
    std::reverse(middle, middle + rect.w);
  }
  return true;
}

// ---- conversions ------------------------------------------------------------------------

void GrayByteOp(uint8_t* destination, const uint32_t* source) {
  *destination = GrayOfPixel(source);
}

// The two rasters usually run in opposite directions in memory; addressing each row through its
// own table keeps the picture upright.
bool ChannelToTMTC(TMTC& destination, const TChannel& source, TPoint point, TRectXYWH srcRect) {
  if (!destination.IsValid() || !source.IsValid()) return false;
  if (!ClipBlitRects(destination, source, point, srcRect)) return false;
  destination.Touch({point.x, point.y, srcRect.w, srcRect.h});
  for (int32_t j = 0; j < srcRect.h; ++j) {
    uint32_t* d = PixelAddress32(destination, point.x, point.y + j);
    const uint8_t* s = PixelAddress8(source, srcRect.x, srcRect.y + j);
    for (int32_t i = 0; i < srcRect.w; ++i) {
      const uint32_t v = s[i];
      // Multiplying by 0x010101 repeats the byte in three channels: v = 0x80 gives 0xFF808080.
      d[i] = v != 0 ? 0xFF000000u | (v * 0x010101u) : 0u;
    }
  }
  return true;
}

// The routine is called for each pixel without a null test, so one must be given. It receives the
// address of the destination byte and may combine with what is there.
bool MapTMTCToChannel(const TMTC& source, TChannel& destination, TPoint point, TRectXYWH srcRect,
                      PixelToByteRoutine routine) {
  if (!destination.IsValid() || !source.IsValid()) return false;
  if (!ClipBlitRects(destination, source, point, srcRect)) return false;
  source.Touch(srcRect);
  for (int32_t j = 0; j < srcRect.h; ++j) {
    uint8_t* d = PixelAddress8(destination, point.x, point.y + j);
    const uint32_t* s = PixelAddress32(source, srcRect.x, srcRect.y + j);
    for (int32_t i = 0; i < srcRect.w; ++i) routine(d + i, s + i);
  }
  return true;
}

bool ExtractGrayRect(const TMTC& source, TChannel& destination, const TPoint& point,
                     const TRectXYWH& srcRect) {
  return MapTMTCToChannel(source, destination, point, srcRect, GrayByteOp);
}

// The destination is not resized: a smaller one receives the top-left part, and a larger one keeps
// its remaining bytes.
bool ExtractGrayChannel(const TMTC& source, TChannel& destination) {
  return ExtractGrayRect(source, destination, {0, 0}, {0, 0, source.Width, source.Height});
}

}  // namespace kp
