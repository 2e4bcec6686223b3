// Flat rasters: the abstract base CDibCore and its two memory kinds, TMTC
// (32 bits per pixel, bytes B, G, R, A: the value 0xAARRGGBB) and TChannel
// (8 bits per pixel).
//
// Every raster carries a table with one byte offset per row; pixel (x, y)
// is at Bits + RowOffsets[y] + x × bytes per pixel, row 0 being the top row
// of the picture. A TMTC stores its rows top-down, a TChannel bottom-up (row
// 0 is the last row in memory); routines that go through the table work on
// both alike, and on views laid over memory the raster does not own (tile
// views, display bitmaps), whose rows may run either way.
//
// The fields Width, Height, Bits and RowOffsets are public for the pixel
// loops; only the raster itself changes them (Resize, AttachView,
// SetViewBits, Release).
//
// Sizes: Width and Height are int32; byte counts and row offsets are 64-bit.
// Resize refuses a width or height ≤ 0 and any block beyond the guarded
// allocation limits (raster/memory.h); a raster is either valid with a row
// table inside its block, or empty.
//
// Construction: the C++ constructors set up their own class only (a
// constructor never reaches a subclass's virtuals). A subclass that changes
// Resize (the display raster) provides its own sized constructors and calls
// its own Resize from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "raster/geometry.h"
#include "raster/blendmodes.h"
#include "raster/memory.h"
#include "raster/pixelops.h"

namespace kp {

// Byte offset of a row from Bits.
using TRowOffset = std::ptrdiff_t;

// The first fields of every raster, as free routines take them. A raster is
// a TRasterAddr (and so a TRasterSize) and can be passed where one is asked.
struct TRasterAddr : TRasterSize {
  uint8_t* Bits = nullptr;
  const TRowOffset* RowOffsets = nullptr;
};

// Address of pixel (x, y); no bounds test.
inline uint8_t* PixelAddress8(const TRasterAddr& addr, int32_t x, int32_t y) {
  return addr.Bits + addr.RowOffsets[y] + x;
}
inline uint32_t* PixelAddress32(const TRasterAddr& addr, int32_t x, int32_t y) {
  return reinterpret_cast<uint32_t*>(addr.Bits + addr.RowOffsets[y]) + x;
}

// Fills a table of height row offsets rowBytes apart; with bottomUp row 0
// is the last row of the block.
void FillRowOffsets(TRowOffset* table, int32_t height, TRowOffset rowBytes, bool bottomUp);

// Clips a copy of srcRect of a source (srcSize) to point in a destination
// (dstSize) so that both stay inside, moving the rect and the point alike.
// False when nothing is left.
bool ClipBlitRects(const TRasterSize& dstSize, const TRasterSize& srcSize, TPoint& point,
                   TRectXYWH& srcRect);

class TStream;
struct TBitmapInfoHeader;

// Sums of three colour channels in R, G, B order.
struct TRGBSums {
  int32_t R = 0, G = 0, B = 0;
};

class CDibCore : public TRasterAddr {
 public:
  CDibCore() = default;
  // Frees what this base owns (its pixel block and row table, never the
  // memory of a view). It cannot reach a subclass's Release: a subclass
  // that holds memory of its own frees it in its own destructor.
  virtual ~CDibCore() = default;
  CDibCore(const CDibCore&) = delete;
  CDibCore& operator=(const CDibCore&) = delete;

  // Back to the empty state: owned blocks are freed, attached memory is
  // forgotten, every field is 0. Subclasses with fields of their own extend
  // it.
  virtual void Init();
  // Frees the pixel block and row table when owned (forgets them when
  // attached); Width = Height = 0.
  virtual void Release();
  virtual void Clear() { Release(); }
  virtual bool IsValid() const { return Bits != nullptr && RowOffsets != nullptr; }
  // Makes the raster w × h with undefined contents; false (and the raster
  // empty) for w ≤ 0, h ≤ 0, or when the memory cannot be had.
  virtual bool Resize(int32_t width, int32_t height) = 0;
  virtual int64_t ByteSize() const = 0;
  virtual int32_t BytesPerPixel() const = 0;
  // Signed distance in pixels from a pixel to the one below it: positive for
  // top-down storage, negative for bottom-up.
  virtual int32_t Stride() const = 0;
  virtual void* PixelAddress(int32_t x, int32_t y) const = 0;
  // Asks for the pixels of the rect before they are read or written
  // directly: an ordinary raster always holds them; a sparse one
  // (raster/sparse_raster.h) makes the tiles the rect meets. False when
  // they cannot be had.
  virtual bool Touch(TRectXYWH rect) const {
    (void)rect;
    return true;
  }
  // The same for a writer that sets every pixel of the rect without
  // reading it: a tile the rect covers whole need not get its pixels first.
  virtual bool TouchToOverwrite(TRectXYWH rect) const { return Touch(rect); }

  // Null-safe: the raster exists and is valid.
  static bool IsReady(const CDibCore* raster) { return raster != nullptr && raster->IsValid(); }
  bool ResizeToSize(const TRasterSize& size) { return Resize(size.Width, size.Height); }
  // rect = (0, 0, Width, Height); returns IsValid.
  bool GetBounds(TRectXYWH& rect) const;
  bool IsTopDown() const { return Stride() > 0; }
  // A 32-bit bitmap header of the raster's size (raster/bmp.h); returns
  // Width × 4.
  int64_t FillBitmapInfoHeader(TBitmapInfoHeader& header, int32_t dpi) const;
  // Intersect the rect with (0, 0, Width, Height) in place; false when empty.
  bool ClipLTRB(TRectLTRB& rect) const { return ClipLTRBToSize(rect, *this); }
  bool ClipXYWH(TRectXYWH& rect) const { return ClipXYWHToSize(rect, *this); }
  const TRasterSize& SizeRef() const { return *this; }
  const TRasterAddr& AddrRef() const { return *this; }

  // Lays the raster over memory it does not own: width × height pixels at
  // bits (may be null while there is no memory yet; the raster is then not
  // valid), rows found through rowOffsets, which the caller keeps alive and
  // which may be shared by many views. Anything owned before is freed.
  void AttachView(int32_t width, int32_t height, uint8_t* bits, const TRowOffset* rowOffsets);
  // Points an attached view at other memory (null detaches it). Ignored on
  // a raster that owns its block.
  void SetViewBits(uint8_t* bits) {
    if (!ownedBits_) Bits = bits;
  }
  bool OwnsBits() const { return ownedBits_ != nullptr; }
  // Whether every row of the table, Width pixels long, lies inside a block
  // of blockBytes bytes from Bits.
  bool RowTableFits(uint64_t blockBytes) const;

 protected:
  // Bytes of a width × height raster of bytesPerPixel bytes; false for a
  // size ≤ 0 or a product beyond 64 bits.
  static bool CheckedByteSize(int32_t width, int32_t height, int32_t bytesPerPixel,
                              uint64_t& bytes);
  // Makes the raster width × height over bits with an owned row table of
  // rows rowBytes apart. When owned is given it becomes the raster's block
  // (bits is then ignored); otherwise bits is external memory that outlives
  // the raster. Expects an empty raster. False, the raster left empty and
  // an owned block freed, when the table cannot be had.
  bool InstallBlock(int32_t width, int32_t height, GuardedPtr<uint8_t> owned, uint8_t* bits,
                    TRowOffset rowBytes, bool bottomUp);
  // Hands the owned pixel block to the caller (Bits stays until Release).
  GuardedPtr<uint8_t> TakeOwnedBits() { return std::move(ownedBits_); }
  uint64_t OwnedBlockSize() const { return GuardedSize(ownedBits_.get()); }
  // Writes "<name>::Resize: caught an exception!\n" (backslash and n, as
  // the line has always read) to the debug log.
  static void LogResizeFailure(const char* className);

 private:
  GuardedPtr<uint8_t> ownedBits_;
  GuardedPtr<TRowOffset> ownedRows_;
};

class TChannel;
// (context, channel, x, y, value, opacity 0..255): a channel plot routine
// with the context its caller passed along.
using TChannelPlotProc = void (*)(const void* context, TChannel& channel, int32_t x, int32_t y, uint8_t value,
                                  uint8_t opacity);

// 32 bits per pixel in ordinary memory, rows top-down.
class TMTC : public CDibCore {
 public:
  TMTC() = default;
  // CreateSize: a width × height raster (not valid when that fails).
  TMTC(int32_t width, int32_t height) { TMTC::Resize(width, height); }
  explicit TMTC(const TRasterSize& size) : TMTC(size.Width, size.Height) {}

  static std::unique_ptr<TMTC> CreateSize(int32_t width, int32_t height) {
    return std::make_unique<TMTC>(width, height);
  }
  static std::unique_ptr<TMTC> CreateFromSize(const TRasterSize& size) {
    return std::make_unique<TMTC>(size);
  }
  // A copy of a 32-bit raster of any row order, copied row by row through
  // both row tables. A source of another pixel size gives an empty raster.
  static std::unique_ptr<TMTC> CreateCopy(const CDibCore& source);

  // Keeps the block when the byte count stays the same.
  bool Resize(int32_t width, int32_t height) override;
  int64_t ByteSize() const override { return int64_t{Width} * Height * 4; }
  int32_t BytesPerPixel() const override { return 4; }
  int32_t Stride() const override { return Width; }
  void* PixelAddress(int32_t x, int32_t y) const override { return PixelAddress32(*this, x, y); }

  // ---- pixel access (x, y inside unless said otherwise) ----
  uint32_t GetPixel(int32_t x, int32_t y) const { return *PixelAddress32(*this, x, y); }
  // The pixel at the point clamped into the raster.
  uint32_t GetPixelClamped(int32_t x, int32_t y) const {
    TPoint p{x, y};
    ClampPointToSize(p, *this);
    return GetPixel(p.x, p.y);
  }
  uint8_t GetGrayClamped(int32_t x, int32_t y) const;
  void AccumulatePixel(int32_t x, int32_t y, uint32_t& sumR, uint32_t& sumG, uint32_t& sumB) const;
  void AccumulatePixelRGB(int32_t x, int32_t y, TRGBSums& sums) const;
  // Outside (negative coordinates included): false, nothing touched.
  bool BlendPixelAt(int32_t x, int32_t y, uint32_t colour, int32_t opacity) {
    if (!PointInSize(x, y, Width, Height)) return false;
    BlendPixel(PixelAddress32(*this, x, y), colour, opacity);
    return true;
  }
  void BlendPixelAtFast(int32_t x, int32_t y, uint32_t colour, int32_t opacity) {
    if (PointInSize(x, y, Width, Height)) BlendPixelByTable(PixelAddress32(*this, x, y), colour, opacity);
  }

  // ---- fills and bit operations (rects are clipped; false when empty) ----
  void Fill(uint32_t value);
  void FillPixels(uint32_t value) { Fill(value); }
  // colour is 0xAABBGGRR (the Windows layout with alpha on top).
  void FillColor(uint32_t colour);
  bool FillRect(TRectXYWH rect, uint32_t value);
  bool FillXYWH(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t value) {
    return FillRect({x, y, w, h}, value);
  }
  void FillRectUnclipped(const TRectXYWH& rect, uint32_t value);
  bool BlendFillRect(TRectXYWH rect, uint32_t colour, int32_t opacity);
  bool BlendFillXYWH(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, int32_t opacity) {
    return BlendFillRect({x, y, w, h}, colour, opacity);
  }
  // routine(pixel, colour, parameter) for every pixel, rows top to bottom,
  // left to right.
  bool ApplyRect(TRectXYWH rect, uint32_t colour, int32_t parameter, PixelRoutine routine);
  bool ApplyRectUnclipped(const TRectXYWH& rect, uint32_t colour, int32_t parameter,
                          PixelRoutine routine);
  // pixel = (value and mask) or (pixel and not mask).
  bool SetBitsRect(TRectXYWH rect, uint32_t mask, uint32_t value);
  bool SetAlphaRect(const TRectXYWH& rect, uint8_t alpha) {
    return SetBitsRect(rect, 0xFF000000u, static_cast<uint32_t>(alpha) << 24);
  }
  void SetAlpha(uint8_t alpha) { SetAlphaRect({0, 0, Width, Height}, alpha); }
  bool OrRect(TRectXYWH rect, uint32_t value);
  void OrAll(uint32_t value) { OrRect({0, 0, Width, Height}, value); }
  bool XorRect(TRectXYWH rect, uint32_t value);

  // ---- copies ----
  // Copies the source's pixels row for row; the caller gives a raster of the
  // same size (only the common part is copied otherwise).
  void CopyBits(const TMTC& source);
  // Copies srcRect of source to point, both clipped with ClipBlitRects.
  bool CopyRectFrom(const TMTC& source, TPoint point, TRectXYWH srcRect);
  bool CopyFromAt(int32_t x, int32_t y, const TMTC& source) {
    return CopyRectFrom(source, {x, y}, {0, 0, source.Width, source.Height});
  }
  void CopyRectUnclipped(const TMTC& source, const TPoint& point, const TRectXYWH& srcRect);

  // ---- flips of a clipped rect (false when empty) ----
  bool FlipVerticalRect(TRectXYWH rect);
  bool FlipVertical() { return FlipVerticalRect({0, 0, Width, Height}); }
  bool FlipHorizontalRect(TRectXYWH rect);
  bool Rotate180Rect(TRectXYWH rect);

  // ---- BMP input and output (raster/bmp.cpp) ----
  // Reads a BMP (24 or 32 bits per pixel) from the stream's position into
  // the raster, resized to the picture. The raster's rows take the order of
  // a bottom-up file: row 0 is the picture's bottom row (callers flip), also
  // when the file stores its rows top-down. 24-bit pixels get alpha 255.
  // dpi, when given, receives the header's resolution. False for anything
  // malformed, truncated or too large; the raster may then hold a partial
  // picture.
  bool ReadBmp(TStream& stream, int32_t* dpi = nullptr);
  // ReadBmp from a block of memory (which is only read).
  bool LoadBmpFromMemory(const void* block, int64_t size, int32_t* dpi = nullptr);
  // A packed 24-bit bottom-up bitmap of the whole raster: header and a new
  // block of header.SizeImage bytes for the caller. False, with no block,
  // when the raster is not valid or the memory cannot be had.
  bool ExportDib24(int32_t dpi, TBitmapInfoHeader& header, GuardedPtr<uint8_t>& block) const;
  // A 32-bit bottom-up bitmap of the clipped rect (false when empty).
  bool ExportDib32(int32_t dpi, TRectXYWH rect, TBitmapInfoHeader& header,
                   GuardedPtr<uint8_t>& block) const;
  // Writes a 24-bit BMP file. The file is replaced only when everything was
  // written: a failed save leaves what was there.
  bool SaveToBmpFile(const std::string& path, int32_t dpi) const;

  // ---- drawing (raster/mtcdraw.cpp) ----
  // Stepped line; routine(pixel, colour, value) at every point inside, the
  // value running from startValue to endValue by integer division.
  void DrawLineProc(int32_t x0, int32_t y0, int32_t startValue, int32_t x1, int32_t y1,
                    int32_t endValue, uint32_t colour, PixelRoutine routine);
  // Outline of an x,y,w,h rect, each corner drawn once: top and left in
  // colourTopLeft, right and bottom in colourBottomRight.
  void DrawRectOutline(const TRectXYWH& rect, uint32_t colourTopLeft, uint32_t colourBottomRight,
                       int32_t value, PixelRoutine routine);
  void FrameRect(const TRectXYWH& rect, uint32_t colour, int32_t opacity);
  void BevelRect(const TRectXYWH& rect, uint32_t colourTopLeft, uint32_t colourBottomRight,
                 int32_t opacity);
  void BevelAll(uint32_t colourTopLeft, uint32_t colourBottomRight, int32_t opacity);
  // Cells of cellSize from the rect's top-left; cell (row i, column j) takes
  // colourEven when i + j is even. False when the clipped rect is empty.
  bool FillChecker(TRectXYWH rect, const TRasterSize& cellSize, uint32_t colourEven,
                   uint32_t colourOdd);
  // Every pixel of the area whose alpha is not 255 becomes its checker cell's
  // colour with the pixel blended over it by the pixel's alpha.
  bool CompositeOverChecker(TRectLTRB area, const TPoint& origin, const TRasterSize& cellSize,
                            uint32_t colourEven, uint32_t colourOdd);
  bool CompositeOverColor(TRectLTRB area, uint32_t colour);
  void DrawLineAA(uint32_t colour, bool antiAlias, float x0, float y0, float x1, float y1);
  // Circular dab with 4 × 4 sub-pixel edge coverage; opacity 0..1.
  void DrawRoundDab(uint32_t colour, bool antiAlias, float x, float y, float radius, float opacity,
                    bool soft);

  // ---- onto another raster (raster/mtccombine.cpp); called on the source ----
  // routine(destination pixel, source colour, parameter) over srcRect placed
  // at point, clipped to both rasters; false when nothing is left.
  bool CombineRectOnto(TMTC& destination, TPoint point, TRectXYWH srcRect, int32_t parameter,
                       PixelRoutine routine) const;
  // The same through a dithered draw, which draws its values in the order
  // of the pixels.
  bool CombineRectOnto(TMTC& destination, TPoint point, TRectXYWH srcRect, int32_t parameter,
                       TRandomOp& op) const;
  void CombineRectOntoUnclipped(TMTC& destination, const TPoint& point, const TRectXYWH& srcRect,
                                int32_t parameter, PixelRoutine routine) const;
  bool CombineOnto(TMTC& destination, int32_t srcX, int32_t srcY, int32_t srcW, int32_t srcH,
                   int32_t dstX, int32_t dstY, int32_t parameter, PixelRoutine routine) const;
  bool MultiplyOnto(TMTC& destination, int32_t srcX, int32_t srcY, int32_t srcW, int32_t srcH,
                    int32_t dstX, int32_t dstY, int32_t opacity) const;
  bool AddOnto(TMTC& destination, int32_t srcX, int32_t srcY, int32_t srcW, int32_t srcH,
               int32_t dstX, int32_t dstY, int32_t opacity) const;
  bool SubtractOnto(TMTC& destination, int32_t srcX, int32_t srcY, int32_t srcW, int32_t srcH,
                    int32_t dstX, int32_t dstY, int32_t opacity) const;
  // Opacity 255 copies (alpha included), 0 does nothing, otherwise BlendPixel
  // (the destination keeps its alpha).
  bool BlendRectOnto(TMTC& destination, TPoint point, TRectXYWH srcRect, int32_t opacity) const;
  bool BlendOnto(TMTC& destination, int32_t x, int32_t y, int32_t opacity) const;
  // Box-average reduction of this raster into the x,y,w,h region of the
  // destination.
  bool DownsampleBoxTo(TMTC& destination, int32_t x, int32_t y, int32_t w, int32_t h) const;
  // Nearest-neighbour stretch of srcRect of the source into dstRect of this
  // raster; the two rects are clipped independently.
  bool StretchRectFrom(const TMTC& source, TRectXYWH dstRect, TRectXYWH srcRect);
  // Rotated and scaled nearest-neighbour view: the destination's centre
  // samples centre; pixels from outside this raster get the outside colour
  // (B, G, R, A layout).
  bool RotateScaleInto(TMTC& destination, const TPoint& centre, const TRectXYWH& dstRect,
                       double angle, double scale, uint32_t outside = 0) const;
  bool RotateScaleIntoAll(TMTC& destination, const TPoint& centre, double angle,
                          double scale, uint32_t outside = 0) const;

  // ---- blend-mode composites (raster/mtccombine.cpp) ----
  // For every pixel, row by row: the destination alpha is scaled by
  // alphaScale / 255 (MulTable), then routine(destination pixel, source
  // pixel, opacity). False (nothing done) when the opacity is 0 or nothing is
  // left after clipping.
  static bool CombineRectScaled(TMTC& destination, const TMTC& source, TPoint point,
                                PixelRoutine routine, int32_t opacity, int32_t alphaScale,
                                TRectXYWH srcRect);
  static bool FillRectScaled(TMTC& destination, TRectXYWH rect, uint32_t colour,
                             PixelRoutine routine, int32_t opacity, int32_t alphaScale);
  // The same through BlendRecordPixel with the record.
  static bool CombineRectByRecord(TMTC& destination, const TMTC& source, TPoint point,
                                  const TBlendOpRecord& record, int32_t opacity,
                                  int32_t alphaScale, TRectXYWH srcRect);
  static bool FillRectByRecord(TMTC& destination, TRectXYWH rect, uint32_t colour,
                               const TBlendOpRecord& record, int32_t opacity, int32_t alphaScale);

 private:
  // fn(row pointer) for each row of an unclipped rect inside the raster.
  template <class Fn>
  void ForRows(const TRectXYWH& rect, Fn fn) {
    for (int32_t j = 0; j < rect.h; ++j) fn(PixelAddress32(*this, rect.x, rect.y + j));
  }
};

// 8 bits per pixel in ordinary memory, rows bottom-up.
class TChannel : public CDibCore {
 public:
  TChannel() = default;
  TChannel(int32_t width, int32_t height) { TChannel::Resize(width, height); }
  explicit TChannel(const TRasterSize& size) : TChannel(size.Width, size.Height) {}

  static std::unique_ptr<TChannel> CreateSize(int32_t width, int32_t height) {
    return std::make_unique<TChannel>(width, height);
  }
  static std::unique_ptr<TChannel> CreateFromSize(const TRasterSize& size) {
    return std::make_unique<TChannel>(size);
  }
  static std::unique_ptr<TChannel> CreateCopy(const TChannel& source);

  // Always a new block.
  bool Resize(int32_t width, int32_t height) override;
  int64_t ByteSize() const override { return int64_t{Width} * Height; }
  int32_t BytesPerPixel() const override { return 1; }
  int32_t Stride() const override { return -Width; }
  void* PixelAddress(int32_t x, int32_t y) const override { return PixelAddress8(*this, x, y); }

  uint8_t GetPixel(int32_t x, int32_t y) const { return *PixelAddress8(*this, x, y); }
  uint8_t GetPixelClamped(int32_t x, int32_t y) const {
    TPoint p{x, y};
    ClampPointToSize(p, *this);
    return GetPixel(p.x, p.y);
  }
  bool BlendAt(int32_t x, int32_t y, uint8_t value, uint8_t opacity) {
    if (!PointInSize(x, y, Width, Height)) return false;
    BlendByte(*PixelAddress8(*this, x, y), value, opacity);
    return true;
  }
  void LerpAt(int32_t x, int32_t y, uint8_t value, uint8_t opacity) {
    if (PointInSize(x, y, Width, Height)) BlendByteByTable(*PixelAddress8(*this, x, y), value, opacity);
  }

  void Fill(uint8_t value);
  // A row already 0 is left unwritten when clearing.
  virtual bool FillRect(TRectXYWH rect, uint8_t value);
  bool FillXYWH(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t value) {
    return FillRect({x, y, w, h}, value);
  }
  bool XorRect(TRectXYWH rect, uint8_t value);
  // routine(byte, parameter) for every pixel of the clipped rect.
  bool ApplyRect(TRectXYWH rect, uint8_t parameter, ByteRoutine routine);
  // routine(this channel's byte, source byte) over srcRect of source placed
  // at point (clipped with ClipBlitRects).
  bool CombineRectFrom(const TChannel& source, TPoint point, TRectXYWH srcRect,
                       ByteRoutine routine);
  // Bounding box of the non-zero pixels; false when every pixel is 0.
  virtual bool GetContentBounds(TRectLTRB& rect) const;
  // Whether any pixel of the clipped rect is not 0.
  virtual bool AnyNonZero(TRectXYWH rect) const;

  // Copies srcRect of this channel to point in destination (clipped).
  bool CopyRectTo(TChannel& destination, TPoint point, TRectXYWH srcRect) const;
  bool CopyTo(TChannel& destination, int32_t x, int32_t y) const {
    return CopyRectTo(destination, {x, y}, {0, 0, Width, Height});
  }

  // ---- drawing (raster/channeldraw.cpp); opacities are floats 0..1 ----
  // Circular dab in fifths of a pixel through the plot routine (with its
  // context; PlotChannelBlend when null); in max mode a pixel is only
  // raised.
  void DrawRoundDabAA(uint8_t value, bool antiAlias, float x, float y, float radius, float opacity,
                      bool maxMode, TChannelPlotProc plot = nullptr, const void* context = nullptr);
  // Anti-aliased dabs of value 255 over a grid.
  void DrawDabGrid(float startX, float startY, float maxX, float maxY, float stepX, float stepY,
                   float radius);
  // Circular dab written with LerpAt, with an optional radial fade.
  void DrawRoundDabSoft(uint8_t value, bool maxMode, float x, float y, float radius, float opacity,
                        bool soft);
  // One span with 1/64-pixel end coverage, horizontal in row y or vertical
  // in column x.
  void DrawSpanAA(int32_t y, uint8_t value, float left, float right, float opacity, bool maxMode);
  void DrawVSpanAA(int32_t x, uint8_t value, float top, float bottom, float opacity, bool maxMode);
  // Anti-aliased fill of a closed outline (count includes the closing
  // point) with 255 in max mode. Consecutive repeated points are dropped
  // from the caller's array.
  void FillPolygonAA(TPoint* points, int32_t count);
  // Closes the outline in a copy of the points and fills it.
  void FillPolygon(const TPoint* points, int32_t count);
};

// ---- conversions between 32-bit and 8-bit ----

// (destination byte, source pixel).
using PixelToByteRoutine = void (*)(uint8_t* destination, const uint32_t* source);
// byte = GrayOfPixel(source).
void GrayByteOp(uint8_t* destination, const uint32_t* source);

// srcRect of the channel to point in the 32-bit raster: a value v > 0
// becomes B = G = R = v with alpha 255, 0 becomes the pixel 0 (transparent).
bool ChannelToTMTC(TMTC& destination, const TChannel& source, TPoint point, TRectXYWH srcRect);
bool MapTMTCToChannel(const TMTC& source, TChannel& destination, TPoint point, TRectXYWH srcRect,
                      PixelToByteRoutine routine);
bool ExtractGrayRect(const TMTC& source, TChannel& destination, const TPoint& point,
                     const TRectXYWH& srcRect);
bool ExtractGrayChannel(const TMTC& source, TChannel& destination);

}  // namespace kp
