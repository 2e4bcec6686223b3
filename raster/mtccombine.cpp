// Drawing one 32-bit raster onto another: combines through a pixel routine,
// the blend-mode composites with an alpha scale, and the resamplers.
#include <algorithm>
#include <cmath>

#include "raster/blendmodes.h"
#include "raster/dib.h"
#include "raster/pixelspans.h"
#include "raster/rasterops.h"

namespace kp {

namespace {

// Destination alpha := alpha × scale / 255 along a row (scale 255 keeps it).
void ScaleAlphaRow(uint32_t* row, int32_t count, uint32_t scale) {
  if (scale == 255) return;
  // Only the alpha byte changes, so a pixel scaled down to alpha 0 still carries its colour. Alpha
  // 200 at scale 128 becomes 100.
  for (int32_t i = 0; i < count; ++i)
    row[i] = (row[i] & 0x00FFFFFFu) | (static_cast<uint32_t>(MulTab(ChannelA(row[i]), scale)) << 24);
}

}  // namespace

// ---- combines ---------------------------------------------------------------------------

bool TMTC::CombineRectOnto(TMTC& destination, TPoint point, TRectXYWH srcRect, int32_t parameter,
                           PixelRoutine routine) const {
  // The clip trims point and srcRect together, and the Touch calls and the drawing rely on the
  // trimmed values.
  if (!ClipBlitRects(destination, *this, point, srcRect)) return false;
  destination.Touch({point.x, point.y, srcRect.w, srcRect.h});
  Touch(srcRect);
  // Parameter 0 draws nothing in here, yet the result is still true: it reports that the clip
  // succeeded, not that pixels changed.
  CombineRectOntoUnclipped(destination, point, srcRect, parameter, routine);
  return true;
}

bool TMTC::CombineRectOnto(TMTC& destination, TPoint point, TRectXYWH srcRect, int32_t parameter,
                           TRandomOp& op) const {
  if (!ClipBlitRects(destination, *this, point, srcRect)) return false;
  destination.Touch({point.x, point.y, srcRect.w, srcRect.h});
  Touch(srcRect);
  if (parameter != 0)
    RandomOpRect(op, destination, point, *this, {srcRect.x, srcRect.y}, srcRect.w, srcRect.h, parameter);
  return true;
}

// Checks no bounds itself, so point and srcRect must already have been through ClipBlitRects, as
// in CombineRectOnto.
void TMTC::CombineRectOntoUnclipped(TMTC& destination, const TPoint& point, const TRectXYWH& srcRect,
                                    int32_t parameter, PixelRoutine routine) const {
  if (parameter == 0) return;
  PixelSpansOf(routine).Rect(destination, point, *this, {srcRect.x, srcRect.y}, srcRect.w, srcRect.h, parameter);
}

bool TMTC::CombineOnto(TMTC& destination, int32_t srcX, int32_t srcY, int32_t srcW, int32_t srcH,
                       int32_t dstX, int32_t dstY, int32_t parameter, PixelRoutine routine) const {
  return CombineRectOnto(destination, {dstX, dstY}, {srcX, srcY, srcW, srcH}, parameter, routine);
}

bool TMTC::MultiplyOnto(TMTC& destination, int32_t srcX, int32_t srcY, int32_t srcW, int32_t srcH,
                        int32_t dstX, int32_t dstY, int32_t opacity) const {
  return CombineOnto(destination, srcX, srcY, srcW, srcH, dstX, dstY, opacity, MultiplyPixelOp);
}

bool TMTC::AddOnto(TMTC& destination, int32_t srcX, int32_t srcY, int32_t srcW, int32_t srcH, int32_t dstX,
                   int32_t dstY, int32_t opacity) const {
  return CombineOnto(destination, srcX, srcY, srcW, srcH, dstX, dstY, opacity, AddPixelOp);
}

bool TMTC::SubtractOnto(TMTC& destination, int32_t srcX, int32_t srcY, int32_t srcW, int32_t srcH,
                        int32_t dstX, int32_t dstY, int32_t opacity) const {
  return CombineOnto(destination, srcX, srcY, srcW, srcH, dstX, dstY, opacity, SubtractPixelOp);
}

bool TMTC::BlendRectOnto(TMTC& destination, TPoint point, TRectXYWH srcRect, int32_t opacity) const {
  if (opacity == 255) return destination.CopyRectFrom(*this, point, srcRect);
  // Opacity 0 gives false before any clipping, whereas MultiplyOnto, AddOnto and SubtractOnto give
  // true for it once the clip succeeds.
  if (opacity == 0) return false;
  return CombineRectOnto(destination, point, srcRect, opacity, BlendPixel);
}

bool TMTC::BlendOnto(TMTC& destination, int32_t x, int32_t y, int32_t opacity) const {
  return BlendRectOnto(destination, {x, y}, {0, 0, Width, Height}, opacity);
}

// ---- blend-mode composites ----------------------------------------------------------------

bool TMTC::CombineRectScaled(TMTC& destination, const TMTC& source, TPoint point, PixelRoutine routine,
                             int32_t opacity, int32_t alphaScale, TRectXYWH srcRect) {
  // Leaving here also skips the alpha scaling, so at opacity 0 the destination alpha stays as it
  // is even when alphaScale is below 255.
  if (opacity == 0) return false;
  if (!ClipBlitRects(destination, source, point, srcRect)) return false;
  destination.Touch({point.x, point.y, srcRect.w, srcRect.h});
  source.Touch(srcRect);
  // Only the low byte of alphaScale counts: 256 becomes 0 and clears the destination alpha.
  const uint32_t scale = static_cast<uint32_t>(alphaScale) & 0xFF;
  const TPixelSpans spans = PixelSpansOf(routine);
  for (int32_t j = 0; j < srcRect.h; ++j) {
    uint32_t* d = PixelAddress32(destination, point.x, point.y + j);
    const uint32_t* s = PixelAddress32(source, srcRect.x, srcRect.y + j);
    if (&destination == &source) {
      // Pixel by pixel, so that a source pixel that is also a destination
      // pixel is read as the scaling left it.
      for (int32_t i = 0; i < srcRect.w; ++i) {
        ScaleAlphaRow(d + i, 1, scale);
        routine(d + i, s[i], opacity);
      }
    } else {
      // With two raster objects the whole row can be scaled first, which lets Span take it in one
      // call. In the same-raster branch that order would scale source pixels further along the row
      // before they are read.
      ScaleAlphaRow(d, srcRect.w, scale);
      spans.Span(d, s, srcRect.w, opacity);
    }
  }
  return true;
}

bool TMTC::FillRectScaled(TMTC& destination, TRectXYWH rect, uint32_t colour, PixelRoutine routine,
                          int32_t opacity, int32_t alphaScale) {
  if (opacity == 0) return false;
  if (!destination.ClipXYWH(rect)) return false;
  destination.Touch(rect);
  const uint32_t scale = static_cast<uint32_t>(alphaScale) & 0xFF;
  const TPixelSpans spans = PixelSpansOf(routine);
  for (int32_t j = 0; j < rect.h; ++j) {
    uint32_t* d = PixelAddress32(destination, rect.x, rect.y + j);
    // The scaling must come first: the routine has to see the reduced destination alpha, and the
    // alpha it leaves must not be scaled again.
    ScaleAlphaRow(d, rect.w, scale);
    spans.Fill(d, colour, rect.w, opacity);
  }
  return true;
}

bool TMTC::CombineRectByRecord(TMTC& destination, const TMTC& source, TPoint point, const TBlendOpRecord& record,
                               int32_t opacity, int32_t alphaScale, TRectXYWH srcRect) {
  if (opacity == 0) return false;
  if (!ClipBlitRects(destination, source, point, srcRect)) return false;
  destination.Touch({point.x, point.y, srcRect.w, srcRect.h});
  source.Touch(srcRect);
  const uint32_t scale = static_cast<uint32_t>(alphaScale) & 0xFF;
  for (int32_t j = 0; j < srcRect.h; ++j) {
    uint32_t* d = PixelAddress32(destination, point.x, point.y + j);
    const uint32_t* s = PixelAddress32(source, srcRect.x, srcRect.y + j);
    for (int32_t i = 0; i < srcRect.w; ++i) {
      // Each pixel is scaled just before it is blended, the order CombineRectScaled uses for a
      // raster drawn onto itself, so that case needs no branch of its own.
      ScaleAlphaRow(d + i, 1, scale);
      BlendRecordPixel(d + i, s[i], opacity, record);
    }
  }
  return true;
}

bool TMTC::FillRectByRecord(TMTC& destination, TRectXYWH rect, uint32_t colour, const TBlendOpRecord& record,
                            int32_t opacity, int32_t alphaScale) {
  if (opacity == 0) return false;
  if (!destination.ClipXYWH(rect)) return false;
  destination.Touch(rect);
  const uint32_t scale = static_cast<uint32_t>(alphaScale) & 0xFF;
  for (int32_t j = 0; j < rect.h; ++j) {
    uint32_t* d = PixelAddress32(destination, rect.x, rect.y + j);
    ScaleAlphaRow(d, rect.w, scale);
    for (int32_t i = 0; i < rect.w; ++i) BlendRecordPixel(d + i, colour, opacity, record);
  }
  return true;
}

// ---- resamplers ---------------------------------------------------------------------------

void ResampleSuper4x4(const TMTC& source, TMTC& destination) {
  if (!source.IsValid() || !destination.IsValid()) return;
  // Source pixels per destination pixel in units of 1/1024. From width 400 to 100, ax is 4096; for
  // x = 3 the samples start at 12288 and lie 1024 apart, so they read columns 12, 13, 14 and 15.
  // From 100 to 200 they lie only 128 apart, and for x = 3 all four read column 1.
  const uint32_t ax = static_cast<uint32_t>(static_cast<uint64_t>(source.Width) * 1024 / destination.Width);
  const uint32_t ay = static_cast<uint32_t>(static_cast<uint64_t>(source.Height) * 1024 / destination.Height);
  for (int32_t y = 0; y < destination.Height; ++y) {
    uint32_t* out = PixelAddress32(destination, 0, y);
    for (int32_t x = 0; x < destination.Width; ++x) {
      uint32_t sum[4] = {0, 0, 0, 0};
      for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 4; ++j) {
          const uint64_t sx = (static_cast<uint64_t>(ax) * static_cast<uint32_t>(x) + (ax / 4) * j) >> 10;
          const uint64_t sy = (static_cast<uint64_t>(ay) * static_cast<uint32_t>(y) + (ay / 4) * i) >> 10;
          const uint32_t p = source.GetPixelClamped(static_cast<int32_t>(sx > INT32_MAX ? INT32_MAX : sx),
                                                    static_cast<int32_t>(sy > INT32_MAX ? INT32_MAX : sy));
          sum[0] += ChannelB(p);
          sum[1] += ChannelG(p);
          sum[2] += ChannelR(p);
          sum[3] += ChannelA(p);
        }
      // Sixteen samples were added, so the shift by 4 gives their mean, rounded down. Colours are
      // not weighted by alpha.
      out[x] = MakeBGRA(sum[0] >> 4, sum[1] >> 4, sum[2] >> 4, sum[3] >> 4);
    }
  }
}

// x, y, w and h select a part of the destination, but the mapping uses the full sizes of both
// rasters. Drawing a part therefore gives the same pixels there as drawing the whole.
bool TMTC::DownsampleBoxTo(TMTC& destination, int32_t x, int32_t y, int32_t w, int32_t h) const {
  if (!IsValid() || !destination.IsValid()) return false;
  TRectLTRB area{x, y, AddWrap(x, w), AddWrap(y, h)};
  if (!destination.ClipLTRB(area)) return false;
  const uint64_t sx = static_cast<uint64_t>(Width) * 1024 / static_cast<uint64_t>(destination.Width);
  const uint64_t sy = static_cast<uint64_t>(Height) * 1024 / static_cast<uint64_t>(destination.Height);
  // A box spans kx + 1 by ky + 1 source pixels, one more than the whole ratio each way, so
  // neighbouring boxes can overlap. From width 100 to 50, kx is 2: column 10 averages source
  // columns 20, 21 and 22, and column 11 starts at 22. Where the destination is larger, the ratio
  // is 0 and one pixel is read.
  const int32_t kx = Width / destination.Width, ky = Height / destination.Height;
  const uint64_t count = static_cast<uint64_t>(kx + 1) * static_cast<uint64_t>(ky + 1);
  for (int32_t o = area.t; o < area.b; ++o) {
    uint32_t* out = PixelAddress32(destination, 0, o);
    const int64_t top = static_cast<int64_t>((sy * static_cast<uint64_t>(o)) >> 10);
    for (int32_t i = area.l; i < area.r; ++i) {
      const int64_t left = static_cast<int64_t>((sx * static_cast<uint64_t>(i)) >> 10);
      uint64_t sum[4] = {0, 0, 0, 0};
      for (int32_t b = 0; b <= ky; ++b) {
        const int32_t row = static_cast<int32_t>(top + b < Height ? top + b : Height - 1);
        for (int32_t a = 0; a <= kx; ++a) {
          // Past the right edge the last column is read again, so the divisor count fits the boxes
          // there too. From width 100 to 50, column 49 reads 98, 99 and 99.
          const int32_t col = static_cast<int32_t>(left + a < Width ? left + a : Width - 1);
          const uint32_t p = GetPixel(col, row);
          sum[0] += ChannelB(p);
          sum[1] += ChannelG(p);
          sum[2] += ChannelR(p);
          sum[3] += ChannelA(p);
        }
      }
      out[i] = MakeBGRA(static_cast<uint32_t>(sum[0] / count), static_cast<uint32_t>(sum[1] / count),
                        static_cast<uint32_t>(sum[2] / count), static_cast<uint32_t>(sum[3] / count));
    }
  }
  return true;
}

bool TMTC::StretchRectFrom(const TMTC& source, TRectXYWH dstRect, TRectXYWH srcRect) {
  // The two rects are clipped independently (the stretch ratio follows
  // what is left of each).
  if (!source.ClipXYWH(srcRect) || !ClipXYWH(dstRect)) return false;
  // The steps are 16.16 fixed point: 100 source columns onto 50 give 2.0, or 131072, so columns 0,
  // 2, 4 and so on are taken without averaging.
  const int64_t stepX = FixedDiv(srcRect.w, dstRect.w), stepY = FixedDiv(srcRect.h, dstRect.h);
  const int64_t endY = static_cast<int64_t>(srcRect.y + srcRect.h) << 16;
  // endX counts from the left edge of srcRect because in already points there, while sy and endY
  // are absolute rows.
  const int64_t endX = static_cast<int64_t>(srcRect.w) << 16;
  int32_t rows = 0;
  for (int64_t sy = static_cast<int64_t>(srcRect.y) << 16; sy < endY && rows < dstRect.h; sy += stepY, ++rows) {
    const uint32_t* in = PixelAddress32(source, srcRect.x, static_cast<int32_t>(sy >> 16));
    uint32_t* out = PixelAddress32(*this, dstRect.x, dstRect.y + rows);
    int32_t n = 0;
    // The test on n bounds the writes and also ends the loop should the step round to 0. With a
    // source rect that is not empty the first pass always writes a pixel, which the repeat below
    // needs for out[n - 1].
    for (int64_t sx = 0; sx < endX && n < dstRect.w; sx += stepX, ++n) out[n] = in[sx >> 16];
    // The rounded step can run out of source before the last columns of a
    // large enlargement: they repeat the last pixel written, as the rows do.
    for (; n < dstRect.w; ++n) out[n] = out[n - 1];
  }
  for (; rows < dstRect.h; ++rows)
    CopyBytes(PixelAddress32(*this, dstRect.x, dstRect.y + rows), PixelAddress32(*this, dstRect.x, dstRect.y + rows - 1),
              int64_t{dstRect.w} * 4);
  return true;
}

// Works backwards: for each destination pixel it computes a source position and takes that one
// pixel. centre is the source point shown at the destination's middle, even when dstRect covers
// only a part. scale counts source pixels per destination pixel, so 2 shows the image at half
// size; angle is in radians.
bool TMTC::RotateScaleInto(TMTC& destination, const TPoint& centre, const TRectXYWH& dstRect, double angle,
                           double scale, uint32_t outside) const {
  if (!IsValid() || !destination.IsValid()) return false;
  TRectLTRB area;
  XYWHToLTRB(dstRect, area);
  if (!destination.ClipLTRB(area)) return false;
  const double c = std::cos(angle), s = std::sin(angle);
  const int32_t halfW = destination.Width / 2, halfH = destination.Height / 2;
  const int64_t stepX = FloatToFixed(scale * c), stepY = FloatToFixed(scale * s);
  const int64_t limitX = static_cast<int64_t>(Width) << 16, limitY = static_cast<int64_t>(Height) << 16;
  const int64_t count = int64_t{area.r} - area.l;
  for (int32_t y = area.t; y < area.b; ++y) {
    const double u = static_cast<double>(area.l) - halfW, v = static_cast<double>(y) - halfH;
    // The start of each row is computed afresh from the doubles, so the rounding of stepX and
    // stepY builds up along one row only. The 0.5 aims at the middle of a source pixel, so a small
    // error does not slip into the neighbour when unrotated at scale 1.
    int64_t sx = FloatToFixed(centre.x + 0.5 + scale * c * u - scale * s * v);
    int64_t sy = FloatToFixed(centre.y + 0.5 + scale * s * u + scale * c * v);
    uint32_t* out = PixelAddress32(destination, area.l, y);
    // The columns whose sample lies inside the source form one run [first,
    // last): both coordinates move linearly along the row.
    int64_t first = 0, last = count;
    // Each call narrows the run to the steps where its coordinate is at least 0 and below the
    // limit. With a destination 100 wide, centre.x 30, scale 1 and angle 0, sx starts at -19.5 and
    // first becomes 20, where sx is 0.5. The copy loop has no bounds test and depends on this.
    StepsInside(sx, stepX, limitX, first, last);
    StepsInside(sy, stepY, limitY, first, last);
    // An empty run is moved to the end of the row, so the first fill loop writes the whole row
    // with outside and the other two do nothing.
    if (first >= last) first = last = count;
    int64_t i = 0;
    for (; i < first; ++i) out[i] = outside;
    sx += stepX * first;
    sy += stepY * first;
    const uint8_t* bits = Bits;
    const TRowOffset* rows = RowOffsets;
    for (; i < last; ++i, sx += stepX, sy += stepY)
      out[i] = reinterpret_cast<const uint32_t*>(bits + rows[sy >> 16])[sx >> 16];
    for (; i < count; ++i) out[i] = outside;
  }
  return true;
}

bool TMTC::RotateScaleIntoAll(TMTC& destination, const TPoint& centre, double angle, double scale,
                              uint32_t outside) const {
  return RotateScaleInto(destination, centre, {0, 0, destination.Width, destination.Height}, angle, scale,
                         outside);
}

}  // namespace kp
