/*
 * Keeps a picture as one block of 32-bit pixels and draws fills, frames, pixel blocks and text
 * into it. SetSize replaces the block and keeps width_, height_ and bits_ in step, and the drawing
 * code relies on these three agreeing. Fills and frames clip their rectangle first, then take
 * unchecked row pointers from PixelAddress and pass pixels to WritePixel with the caller's
 * operators. Blocks are clipped against both buffers by ClipBlock, after which BlendBlock runs an
 * integer loop for the stock operators or falls back to WritePixel. Text goes to the renderer once
 * the target's alpha is filled.
 */
#include "kit/memory_graphic.h"

#include <algorithm>
#include <cstring>

namespace kp {

// ---- life ------------------------------------------------------------------------

TMemoryGraphic::TMemoryGraphic() = default;

// The result of SetSize is dropped here, so a caller learns of a failed allocation only through
// IsValid.
TMemoryGraphic::TMemoryGraphic(TRasterSize size) { SetSize(size.Width, size.Height); }

TMemoryGraphic::TMemoryGraphic(TRasterSize size, uint32_t backgroundColour)
    : BackgroundColour(backgroundColour) {
  // The colour has to be in place before this call, because SetSize ends in Clear, which reads it.
  SetSize(size.Width, size.Height);
}

TMemoryGraphic::~TMemoryGraphic() = default;

std::unique_ptr<TMemoryGraphic> TMemoryGraphic::Create() {
  return std::make_unique<TMemoryGraphic>();
}

std::unique_ptr<TMemoryGraphic> TMemoryGraphic::CreateColor(uint32_t backgroundColour) {
  auto g = std::make_unique<TMemoryGraphic>();
  // There are no pixels to paint yet; the colour shows from the first SetSize on. Changing it on a
  // sized surface likewise alters nothing until Clear or a real resize.
  g->BackgroundColour = backgroundColour;
  return g;
}

// The pointer is never null, even when the pixels could not be allocated; test IsValid before
// drawing.
std::unique_ptr<TMemoryGraphic> TMemoryGraphic::CreateSize(TRasterSize size) {
  return std::make_unique<TMemoryGraphic>(size);
}

std::unique_ptr<TMemoryGraphic> TMemoryGraphic::CreateSizeColor(TRasterSize size,
                                                                uint32_t backgroundColour) {
  return std::make_unique<TMemoryGraphic>(size, backgroundColour);
}

bool TMemoryGraphic::SetSize(int32_t width, int32_t height) {
  // A request for 0 × -5 becomes 1 × 1, so a valid surface has at least one pixel and clamping to
  // width_ - 1 stays in range.
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  // Only a surface that has its pixels may skip the work: after a failed
  // allocation Width and Height hold the size asked for, but nothing else.
  if (IsValid() && width == width_ && height == height_) return true;
  // Dropping the old block first means that two pictures are never held at once, and that each
  // failure below leaves the surface invalid instead of pairing old pixels with a new size. The
  // old picture is lost either way, and pointers taken earlier from Bits or ScanLine no longer
  // hold.
  bits_.reset();
  width_ = width;
  height_ = height;
  uint64_t count;
  if (!MulSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height), count)) return false;
  bits_ = GuardedAllocArray<uint32_t>(count);
  if (!bits_) return false;
  // Comes last because Clear checks IsValid and counts its pixels from the new width_ and height_.
  Clear();
  return true;
}

bool TMemoryGraphic::Clear() {
  if (!IsValid()) return false;
  // Both factors are widened before multiplying: 65536 × 65536 is 4294967296, beyond 32 bits.
  const uint64_t count = static_cast<uint64_t>(width_) * static_cast<uint64_t>(height_);
  uint32_t* p = bits_.get();
  for (uint64_t i = 0; i < count; ++i) p[i] = BackgroundColour;
  return true;
}

// ---- pixels and clipping -----------------------------------------------------------

uint32_t TMemoryGraphic::GetPixel(int32_t x, int32_t y) const {
  // Must precede the clamping, since an unsized surface would give an upper limit of -1. On a
  // surface 10 wide, x = 12 reads column 9.
  if (!IsValid()) return 0;
  return *PixelAddress(ClampInt(x, 0, width_ - 1), ClampInt(y, 0, height_ - 1));
}

void TMemoryGraphic::SetPixel(int32_t x, int32_t y, uint32_t value) {
  // Contains also covers the invalid surface. Points outside are dropped, not moved to the edge as
  // in GetPixel.
  if (Contains(x, y)) *PixelAddress(x, y) = value;
}

uint32_t* TMemoryGraphic::ScanLine(int32_t y) {
  // Testing column 0 is enough to test the row, as a valid surface is at least one pixel wide.
  return Contains(0, y) ? PixelAddress(0, y) : nullptr;
}

bool TMemoryGraphic::ClipBounds(const TRectXYWH& bounds, TRectXYWH& clipped) const {
  if (!IsValid()) return false;
  // The result is clipped in place, so after a false return on a valid surface its content must
  // not be used; IntersectRect, by contrast, leaves its output alone.
  clipped = bounds;
  return ClipXYWHToSize(clipped, Size());
}

bool TMemoryGraphic::ClipRect(const TRectLTRB& rect, TRectXYWH& clipped) const {
  TRectXYWH bounds;
  LTRBToXYWH(rect, bounds);
  return ClipBounds(bounds, clipped);
}

bool TMemoryGraphic::IntersectRect(const TRectLTRB& rect, TRectLTRB& out) const {
  if (!IsValid()) return false;
  TRectLTRB r = rect;
  if (!ClipLTRBToSize(r, Size())) return false;
  out = r;
  return true;
}

// ---- fills -----------------------------------------------------------------------

bool TMemoryGraphic::FillRect(const TRectLTRB& rect, uint32_t colour, TColourOp colourOp,
                              TAlphaOp alphaOp) {
  TRectXYWH c;
  if (!ClipRect(rect, c)) return false;
  // The colour is the same for the whole rectangle, so its weight is worked out once: alpha 128
  // gives 128 / 255, about 0.5. The alpha channel always gets weight 1.
  const float weight = ChannelA(colour) / 255.0f;
  for (int32_t y = 0; y < c.h; ++y) {
    uint32_t* p = PixelAddress(c.x, c.y + y);
    for (int32_t x = 0; x < c.w; ++x) WritePixel(p + x, colour, weight, 1.0f, colourOp, alphaOp);
  }
  return true;
}

bool TMemoryGraphic::FillChecker(const TRectLTRB& rect, TRasterSize cell, uint32_t first,
                                 uint32_t second, TColourOp colourOp, TAlphaOp alphaOp) {
  // A cell without extent has no pattern to repeat.
  if (cell.Width <= 0 || cell.Height <= 0) return false;
  TRectXYWH c;
  if (!ClipRect(rect, c)) return false;
  // Held in 64 bits so that doubling a very large cell size below cannot overflow.
  const int64_t cw = cell.Width, ch = cell.Height;
  const float w1 = ChannelA(first) / 255.0f, w2 = ChannelA(second) / 255.0f;
  for (int32_t j = 0; j < c.h; ++j) {
    // Rows and columns are counted from the clipped corner, so a rectangle cut off by the left
    // edge of the surface starts its pattern at that edge.
    const bool upperRow = (j % (2 * ch)) < ch;
    uint32_t* p = PixelAddress(c.x, c.y + j);
    for (int32_t i = 0; i < c.w; ++i) {
      const bool leftColumn = (i % (2 * cw)) < cw;
      // Equal flags mean the first colour. With 8 × 8 cells, pixel (9, 9) lies in the second half
      // both ways and takes the first; (9, 0) differs and takes the second.
      if (upperRow == leftColumn)
        WritePixel(p + i, first, w1, 1.0f, colourOp, alphaOp);
      else
        WritePixel(p + i, second, w2, 1.0f, colourOp, alphaOp);
    }
  }
  return true;
}

bool TMemoryGraphic::FillGradient(const TRectLTRB& rect, uint32_t first, uint32_t second,
                                  int32_t direction, TColourOp colourOp, TAlphaOp alphaOp) {
  if (direction < 0 || direction > 3) return false;
  TRectXYWH c;
  if (!ClipRect(rect, c)) return false;
  // Odd directions only swap the end colours, so both loops below can run forwards.
  const bool reversed = direction == 1 || direction == 3;
  const uint32_t start = reversed ? second : first, end = reversed ? first : second;
  if (direction <= 1) {
    // Dividing by one less than the row count puts the end colour on the last row: 5 rows step by
    // 0.25 through 0, 0.25, 0.5, 0.75 and 1. A single row would divide by zero, so it gets a step
    // of 1 and, at y = 0, the start colour.
    const float step = c.h < 2 ? 1.0f : 1.0f / static_cast<float>(c.h - 1);
    for (int32_t y = 0; y < c.h; ++y) {
      const uint32_t colour = LerpColor(start, end, static_cast<float>(y) * step);
      const float weight = ChannelA(colour) / 255.0f;
      uint32_t* p = PixelAddress(c.x, c.y + y);
      for (int32_t x = 0; x < c.w; ++x) WritePixel(p + x, colour, weight, 1.0f, colourOp, alphaOp);
    }
    return true;
  }
  // Every row of a horizontal gradient is alike, so the colours are computed once per column and
  // reused. If this buffer cannot be had, no pixel has been touched yet.
  auto row = GuardedAllocArray<uint32_t>(static_cast<uint64_t>(c.w));
  if (!row) return false;
  const float step = c.w < 2 ? 1.0f : 1.0f / static_cast<float>(c.w - 1);
  for (int32_t x = 0; x < c.w; ++x)
    row.get()[x] = LerpColor(start, end, static_cast<float>(x) * step);
  for (int32_t y = 0; y < c.h; ++y) {
    uint32_t* p = PixelAddress(c.x, c.y + y);
    for (int32_t x = 0; x < c.w; ++x) {
      const uint32_t colour = row.get()[x];
      WritePixel(p + x, colour, ChannelA(colour) / 255.0f, 1.0f, colourOp, alphaOp);
    }
  }
  return true;
}

bool TMemoryGraphic::FillGradient4(const TRectLTRB& rect, uint32_t topLeft, uint32_t topRight,
                                   uint32_t bottomRight, uint32_t bottomLeft, TColourOp colourOp,
                                   TAlphaOp alphaOp) {
  TRectXYWH c;
  if (!ClipRect(rect, c)) return false;
  for (int32_t y = 0; y < c.h; ++y) {
    // Each row first finds its two end colours down the left and right sides, then blends between
    // them. The middle pixel of a 3 × 3 area has ty = tx = 0.5 and mixes all four corners; a
    // single row uses the top colours, a single column the left ones.
    const float ty = c.h == 1 ? 0.0f : static_cast<float>(y) / static_cast<float>(c.h - 1);
    const uint32_t left = LerpColor(topLeft, bottomLeft, ty);
    const uint32_t right = LerpColor(topRight, bottomRight, ty);
    uint32_t* p = PixelAddress(c.x, c.y + y);
    for (int32_t x = 0; x < c.w; ++x) {
      const float tx = c.w == 1 ? 0.0f : static_cast<float>(x) / static_cast<float>(c.w - 1);
      const uint32_t colour = LerpColor(left, right, tx);
      WritePixel(p + x, colour, ChannelA(colour) / 255.0f, 1.0f, colourOp, alphaOp);
    }
  }
  return true;
}

// ---- frames ----------------------------------------------------------------------

// Columns x0..x1 of rows y0..y1 (inclusive), kept inside the clipped
// rectangle of the frame.
bool TMemoryGraphic::FillBand(const TRectXYWH& clip, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                              uint32_t colour, TColourOp colourOp, TAlphaOp alphaOp) {
  // PixelAddress checks nothing, so these four limits are what keeps the writes inside. The clip
  // rectangle must itself already lie within the surface.
  if (x0 < clip.x) x0 = clip.x;
  if (y0 < clip.y) y0 = clip.y;
  if (x1 > clip.x + clip.w - 1) x1 = clip.x + clip.w - 1;
  if (y1 > clip.y + clip.h - 1) y1 = clip.y + clip.h - 1;
  // Callers may pass an empty band, such as the top side of a frame one pixel wide, whose last
  // column is X - 1.
  if (x0 > x1 || y0 > y1) return false;
  const float weight = ChannelA(colour) / 255.0f;
  for (int32_t y = y0; y <= y1; ++y) {
    uint32_t* p = PixelAddress(x0, y);
    for (int32_t x = 0; x <= x1 - x0; ++x)
      WritePixel(p + x, colour, weight, 1.0f, colourOp, alphaOp);
  }
  return true;
}

bool TMemoryGraphic::FrameBands(const TRectLTRB& rect, int32_t border, int64_t minSide,
                                uint32_t left, uint32_t top, uint32_t right, uint32_t bottom,
                                TColourOp colourOp, TAlphaOp alphaOp) {
  TRectXYWH c;
  if (border <= 0 || !ClipRect(rect, c)) return false;
  // The clipped size counts here, not the size asked for, and the bands follow the clipped edges
  // too.
  if (c.w < minSide || c.h < minSide) return false;
  const int32_t X = c.x, Y = c.y, W = c.w, H = c.h, b = border;
  // Each band leaves one end to its neighbour. For a 4 × 4 frame of width 1 at (0, 0), the top
  // takes columns 0 to 2, the right rows 0 to 2, the bottom columns 1 to 3 and the left rows 1 to
  // 3: 12 pixels, none twice. Wider borders overlap at the corners, where the order of these calls
  // decides what lies on top.
  FillBand(c, X, X + W - 2, Y, Y + b - 1, top, colourOp, alphaOp);
  FillBand(c, X + 1, X + W - 1, Y + H - b, Y + H - 1, bottom, colourOp, alphaOp);
  FillBand(c, X, X + b - 1, Y + 1, Y + H - 1, left, colourOp, alphaOp);
  FillBand(c, X + W - b, X + W - 1, Y, Y + H - 2, right, colourOp, alphaOp);
  return true;
}

bool TMemoryGraphic::FrameRect4(const TRectLTRB& rect, int32_t border, uint32_t left, uint32_t top,
                                uint32_t right, uint32_t bottom, TColourOp colourOp,
                                TAlphaOp alphaOp) {
  // The four sides need room for both opposite bands.
  return FrameBands(rect, border, 2 * static_cast<int64_t>(border), left, top, right, bottom,
                    colourOp, alphaOp);
}

bool TMemoryGraphic::FrameRect(const TRectLTRB& rect, int32_t border, uint32_t colour,
                               TColourOp colourOp, TAlphaOp alphaOp) {
  // With a single colour the opposite bands may overlap, so one border width is enough room: a
  // side of 3 with border 2 is accepted here but refused by FrameRect4, which needs 4.
  return FrameBands(rect, border, border, colour, colour, colour, colour, colourOp, alphaOp);
}

bool TMemoryGraphic::Frame3D(const TRectLTRB& rect, int32_t border, uint32_t topLeft,
                             uint32_t bottomRight, TColourOp colourOp, TAlphaOp alphaOp) {
  return FrameRect4(rect, border, topLeft, topLeft, bottomRight, bottomRight, colourOp, alphaOp);
}

bool TMemoryGraphic::FrameRounded(const TRectLTRB& rect, int32_t border, uint32_t colour,
                                  TColourOp colourOp, TAlphaOp alphaOp) {
  TRectXYWH c;
  if (border <= 0 || !ClipRect(rect, c)) return false;
  const int32_t X = c.x, Y = c.y, W = c.w, H = c.h, b = border;
  // The straight sides stop two pixels short of each corner: at width 10 they cover columns 2 to
  // 7. Below a width of 5 nothing is left of the top and bottom bands.
  FillBand(c, X + 2, X + W - 3, Y, Y + b - 1, colour, colourOp, alphaOp);
  FillBand(c, X + 2, X + W - 3, Y + H - b, Y + H - 1, colour, colourOp, alphaOp);
  FillBand(c, X, X + b - 1, Y + 2, Y + H - 3, colour, colourOp, alphaOp);
  FillBand(c, X + W - b, X + W - 1, Y + 2, Y + H - 3, colour, colourOp, alphaOp);
  // The softened corners belong to the whole surface.
  const int32_t w = width_, h = height_;
  // Three pixels around each corner; the outermost corner pixel itself is not listed and stays as
  // it was. On a tiny surface h - 2 or w - 2 can be negative, hence the Contains test below.
  const TPoint corners[12] = {{0, 1},     {1, 0},         {1, 1},         {0, h - 2},
                              {1, h - 1}, {1, h - 2},     {w - 2, 0},     {w - 1, 1},
                              {w - 2, 1}, {w - 1, h - 2}, {w - 2, h - 1}, {w - 2, h - 2}};
  for (const TPoint& p : corners)
    if (Contains(p.x, p.y))
      WritePixel(PixelAddress(p.x, p.y), colour, 0.5f, 1.0f, colourOp, alphaOp);
  return true;
}

// ---- blocks ----------------------------------------------------------------------

namespace {

// Clips a block against a destination and a source buffer. A block that
// starts left of (or above) either buffer loses the columns (rows) that fall
// outside, on both sides, so it never reaches beyond its own far edge.
bool ClipBlock(TRectXYWH& block, TRasterSize destinationSize, TPoint& sourceAt,
               TRasterSize sourceSize) {
  // Worked in 64 bits, because adding and subtracting 32-bit positions can leave the 32-bit range.
  int64_t dx = block.x, dy = block.y, w = block.w, h = block.h;
  int64_t sx = sourceAt.x, sy = sourceAt.y;
  // A block 10 wide at x = -3 with source column 0 becomes 7 wide at x = 0 with source column 3.
  // The next step does the same for a negative source column, moving the destination right
  // instead.
  if (dx < 0) {
    sx -= dx;
    w += dx;
    dx = 0;
  }
  if (sx < 0) {
    dx -= sx;
    w += sx;
    sx = 0;
  }
  if (dy < 0) {
    sy -= dy;
    h += dy;
    dy = 0;
  }
  if (sy < 0) {
    dy -= sy;
    h += sy;
    sy = 0;
  }
  // A start beyond the far edge makes the remaining room zero or negative, which the next test
  // rejects. The arguments are written only on success, when the values fit 32 bits again.
  w = std::min({w, destinationSize.Width - dx, sourceSize.Width - sx});
  h = std::min({h, destinationSize.Height - dy, sourceSize.Height - sy});
  if (w <= 0 || h <= 0) return false;
  block = {static_cast<int32_t>(dx), static_cast<int32_t>(dy), static_cast<int32_t>(w),
           static_cast<int32_t>(h)};
  sourceAt = {static_cast<int32_t>(sx), static_cast<int32_t>(sy)};
  return true;
}

}  // namespace

namespace {

// The block compositing of the four stock operators, each pair its own
// loop, with the same bytes as WritePixel at colour weight alpha / 255 and
// alpha weight 1. ChannelBlend's (s − d) × w truncated, with w the float
// a / 255, is (|s − d| × M) >> 16 with M = 257a + (a ≠ 0) and the sign put
// back: the float never lies below a / 255 (for every a), and the
// products never come nearer than 1 / 255 to the next integer unless they
// meet it, so the ceiling of a × 65536 / 255 floors them alike. The kit
// tests compare every (destination, source, alpha) with WritePixel.
enum class TOpKind : uint8_t { Keep, Copy, Blend, Multiply, Other };

// Operators are recognised by function address, so a caller's own function counts as Other even if
// it computes the same as a stock one.
TOpKind KindOf(TChannelOp op) {
  if (op == &ChannelKeep) return TOpKind::Keep;
  if (op == &ChannelCopy) return TOpKind::Copy;
  if (op == &ChannelBlend) return TOpKind::Blend;
  if (op == &ChannelMultiply) return TOpKind::Multiply;
  return TOpKind::Other;
}

// d + (s − d) × m / 65536, truncated toward zero.
inline uint32_t BlendToward(uint32_t d, uint32_t s, uint32_t m) {
  // The difference is taken the positive way round, since unsigned subtraction would wrap. With d
  // = 200, s = 100 and alpha 128, m is 32897, the step is 3289700 >> 16 = 50 and the result 150.
  return s >= d ? d + (((s - d) * m) >> 16) : d - (((d - s) * m) >> 16);
}

// The operator is settled at compile time, so the pixel loop holds no test for it. There is no
// branch for Other, which must therefore never be used as the argument.
template <TOpKind C>
inline uint32_t ColourChannel(uint32_t d, uint32_t s, uint32_t m) {
  if constexpr (C == TOpKind::Keep) return d;
  if constexpr (C == TOpKind::Copy) return s;
  if constexpr (C == TOpKind::Blend) return BlendToward(d, s, m);
  if constexpr (C == TOpKind::Multiply) return BlendToward(d, MulDiv255(d, s), m);
}

// At weight 1 blending gives the source and multiplying the product.
template <TOpKind A>
inline uint32_t AlphaChannel(uint32_t d, uint32_t s) {
  if constexpr (A == TOpKind::Keep) return d;
  if constexpr (A == TOpKind::Copy || A == TOpKind::Blend) return s;
  if constexpr (A == TOpKind::Multiply) return MulDiv255(d, s);
}

template <TOpKind C, TOpKind A>
void BlendRow(uint32_t* d, const uint32_t* s, int32_t count) {
  for (int32_t x = 0; x < count; ++x) {
    const uint32_t dp = d[x], sp = s[x];
    const uint32_t a = sp >> 24;
    // The ends come out exact: alpha 0 gives 0 and keeps d, alpha 255 gives 65536 and yields s.
    const uint32_t m = a * 257 + (a != 0);
    d[x] = ColourChannel<C>(dp & 0xFF, sp & 0xFF, m) |
           ColourChannel<C>((dp >> 8) & 0xFF, (sp >> 8) & 0xFF, m) << 8 |
           ColourChannel<C>((dp >> 16) & 0xFF, (sp >> 16) & 0xFF, m) << 16 |
           AlphaChannel<A>(dp >> 24, a) << 24;
  }
}

using TGraphicRowFn = void (*)(uint32_t*, const uint32_t*, int32_t);

// Turns the alpha kind known at run time into a template argument; with the overload below this
// selects one of 16 loops.
template <TOpKind C>
TGraphicRowFn RowFor(TOpKind alpha) {
  switch (alpha) {
    case TOpKind::Keep: return &BlendRow<C, TOpKind::Keep>;
    case TOpKind::Copy: return &BlendRow<C, TOpKind::Copy>;
    case TOpKind::Blend: return &BlendRow<C, TOpKind::Blend>;
    case TOpKind::Multiply: return &BlendRow<C, TOpKind::Multiply>;
    case TOpKind::Other: break;
  }
  return nullptr;
}

// The loop of the operator pair, or nullptr for operators of a caller's own.
TGraphicRowFn RowFor(TColourOp colourOp, TAlphaOp alphaOp) {
  const TOpKind alpha = KindOf(alphaOp.Apply);
  switch (KindOf(colourOp.Apply)) {
    case TOpKind::Keep: return RowFor<TOpKind::Keep>(alpha);
    case TOpKind::Copy: return RowFor<TOpKind::Copy>(alpha);
    case TOpKind::Blend: return RowFor<TOpKind::Blend>(alpha);
    case TOpKind::Multiply: return RowFor<TOpKind::Multiply>(alpha);
    case TOpKind::Other: break;
  }
  return nullptr;
}

}  // namespace

bool TMemoryGraphic::BlendBlock(uint32_t* destination, const TRectXYWH& block,
                                TRasterSize destinationSize, const uint32_t* source,
                                TPoint sourceAt, TRasterSize sourceSize, TColourOp colourOp,
                                TAlphaOp alphaOp) {
  if (!destination || !source) return false;
  // Clipping works on copies, as sourceAt is passed by value too, so the caller's arguments stay
  // unchanged.
  TRectXYWH b = block;
  if (!ClipBlock(b, destinationSize, sourceAt, sourceSize)) return false;
  const TGraphicRowFn row = RowFor(colourOp, alphaOp);
  for (int32_t y = 0; y < b.h; ++y) {
    // Rows advance by the full buffer width, not the clipped one, and the offset is widened before
    // multiplying.
    uint32_t* d = destination + static_cast<ptrdiff_t>(b.y + y) * destinationSize.Width + b.x;
    const uint32_t* s =
        source + static_cast<ptrdiff_t>(sourceAt.y + y) * sourceSize.Width + sourceAt.x;
    // Operators without a loop of their own go pixel by pixel through WritePixel.
    if (row) {
      row(d, s, b.w);
      continue;
    }
    for (int32_t x = 0; x < b.w; ++x)
      WritePixel(d + x, s[x], ChannelA(s[x]) / 255.0f, 1.0f, colourOp, alphaOp);
  }
  return true;
}

bool TMemoryGraphic::DrawGraphic(const TRectXYWH& destination, const TMemoryGraphic& source,
                                 TPoint sourceAt, TColourOp colourOp, TAlphaOp alphaOp) {
  if (!IsValid() || !source.IsValid()) return false;
  return BlendBlock(Bits(), destination, Size(), source.Bits(), sourceAt, source.Size(), colourOp,
                    alphaOp);
}

bool TMemoryGraphic::DrawPixels(const TRectXYWH& destination, const uint32_t* source,
                                TPoint sourceAt, TRasterSize sourceSize, TColourOp colourOp,
                                TAlphaOp alphaOp) {
  // A null source is turned away in BlendBlock.
  if (!IsValid()) return false;
  return BlendBlock(Bits(), destination, Size(), source, sourceAt, sourceSize, colourOp, alphaOp);
}

bool TMemoryGraphic::CopyPixels(const TRectXYWH& destination, const uint32_t* source,
                                TPoint sourceAt, TRasterSize sourceSize) {
  // This path bypasses BlendBlock, so it needs its own null test. The rows are moved with memcpy,
  // so a source row must not overlap the row it is copied to.
  if (!IsValid() || !source) return false;
  TRectXYWH b = destination;
  if (!ClipBlock(b, Size(), sourceAt, sourceSize)) return false;
  for (int32_t y = 0; y < b.h; ++y)
    std::memcpy(PixelAddress(b.x, b.y + y),
                source + static_cast<ptrdiff_t>(sourceAt.y + y) * sourceSize.Width + sourceAt.x,
                static_cast<size_t>(b.w) * 4);
  return true;
}

// ---- text ------------------------------------------------------------------------

bool TMemoryGraphic::DrawText(std::string_view text, TRectLTRB& rect, uint32_t format,
                              uint32_t colour, const TFont& font) {
  if (!IsValid()) return false;
  // Measuring leaves before the fill below, so the picture stays untouched, yet it still needs a
  // valid surface.
  if (format & kDtCalcRect) return TextRenderer().MeasureText(text, rect, format, font);
  // Only the alpha of this white reaches the pixels: 0x00102030 becomes 0xFF102030. The result is
  // ignored, so the renderer is called even when the rectangle lies outside.
  FillRect(rect, 0xFFFFFFFFu, kColourKeep, kAlphaCopy);
  // The alpha byte of the text colour is masked off and has no effect.
  return TextRenderer().DrawText({Bits(), width_, height_}, text, rect, format,
                                 colour & 0x00FFFFFFu, font);
}

}  // namespace kp
