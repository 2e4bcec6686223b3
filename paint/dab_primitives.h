// The per-dab routines of the classic stroke engines: round dabs through the
// drawing context's falloff table, anti-aliased spans and dabs in coverage channels,
// the falloff blurs and the classic blur of a layer's tiles, and the
// coverage painting the document does while a stroke is shown (a channel's
// coverage turned into colour, gradation or a blur of the layer).
//
// Every routine writes through the drawing context it is given
// (paint/drawing_context.h): its image or channel pixel procedure, so that
// the mask, the tone and the gradation apply. A few thin
// wrappers over the compositing of raster/ live here as well.
//
// Coordinates are floats in the target's pixels; pixel (i, j) has its
// centre at (i + 0.5, j + 0.5).
#pragma once

#include <cstdint>

#include "paint/drawing_context.h"
#include "raster/dib.h"
#include "raster/geometry.h"

namespace kp {

class CBlockVMTC;
class CGradation;
class CPenTC;

// The largest box half size of the blurs. A width of 200 at an effect of 100
// never asks for more; a replayed effect far out of range would otherwise
// make each pixel's box as large as the layer.
inline constexpr int32_t kMaxBlurBoxHalf = 200;

// rect := (floor(x − r), floor(y − r), ceil(x + r), ceil(y + r)) within the
// image; offset := how far clipping moved its left and top. False (offset
// untouched) when nothing is left.
bool DabRect(const TRasterSize& image, TRectLTRB& rect, TPoint& offset, float x, float y, float r);

// A round dab of the colour: every pixel of the dab's rect gets coverage
// falloff(d / r) × opacity (0 outside the circle) through the image pixel
// procedure, the pixels outside the circle too. Nothing for an opacity ≤ 0.
void PlotRoundDab(const TDrawingContext& context, TMTC& image, uint32_t colour, float x, float y,
                  float r, float opacity);
// The same with each pixel's colour taken from the sampling window (at the
// same place relative to the dab) where the window's pixel has alpha, else
// the colour. Nothing when the dab does not fit the window.
void PlotRoundDabFromWindow(const TDrawingContext& context, TMTC& image, uint32_t colour,
                            const CPenTC& window, float x, float y, float r, float opacity);

// A round dab in a channel as horizontal spans, one per row (the first and
// last rows weighted by how much of them the dab covers; each span as wide
// as the circle at the row's upper edge). A radius below 0.5 is one span at
// half the opacity. ChannelDabColumns: the same in vertical spans.
void ChannelDabRows(const TDrawingContext& context, TChannel& channel, uint8_t value, float x,
                    float y, float r, float opacity);
void ChannelDabColumns(const TDrawingContext& context, TChannel& channel, uint8_t value, float x,
                       float y, float r, float opacity);
// One span from x − h to x + h in row floor(y): the inner cells at the full
// coverage, the end cells by the part they cover. Cells left of column 0
// are dropped, and the first cell that remains then takes the full
// coverage; cells past the last column are dropped.
void ChannelHSpan(const TDrawingContext& context, TChannel& channel, uint8_t value, float x,
                  float y, float h, float opacity);
// The same along column floor(x), from y − h to y + h.
void ChannelVSpan(const TDrawingContext& context, TChannel& channel, uint8_t value, float x,
                  float y, float h, float opacity);

// Falloff blurs: each pixel of the dab takes the average of the
// (2n + 1)² layer pixels around it (the layer's edges repeated), written
// through the dab plot slot with a coverage falling linearly from the
// centre (× opacity). The alpha forms average alpha-weighted colours; the
// keep-alpha forms plain colours, with the alpha of the last layer pixel
// read. n is held to 1..kMaxBlurBoxHalf. False when the dab misses the
// image.
// The fast forms slide the box along each row (and stop the row where it
// leaves the circle); when their buffer cannot be had they draw the dab with
// the per-pixel forms, which sum the whole box at every pixel.
bool BlurDabFalloffFast(const TDrawingContext& context, TMTC& image, const CBlockVMTC& tiles,
                        int32_t n, float opacity, float x, float y, float r);
bool BlurDabFalloffKeepAlphaFast(const TDrawingContext& context, TMTC& image,
                                 const CBlockVMTC& tiles, int32_t n, float opacity, float x,
                                 float y, float r);
bool BlurDabFalloff(const TDrawingContext& context, TMTC& image, const CBlockVMTC& tiles, int32_t n,
                    float opacity, float x, float y, float r);
bool BlurDabFalloffKeepAlpha(const TDrawingContext& context, TMTC& image, const CBlockVMTC& tiles,
                             int32_t n, float opacity, float x, float y, float r);

// The classic engine's blur: the pixels whose four corners lie inside the
// circle (in quarter pixels) move their colour toward the plain average of
// the (2n + 1)² layer pixels around them, by a weight falling from the
// centre, read at the pixel's upper-left corner; alpha stays. n is held to
// 1..kMaxBlurBoxHalf.
void BlurDabTiles(TMTC& image, const CBlockVMTC& tiles, int32_t n, float x, float y, float r);

// The second blur's coverage turned into pixels over the rect: a pixel of
// coverage c (times the second channel's value / 256 where that is not 255)
// takes the 3 × 3 average of the layer around it with the centre weighted
// 32 − min(c, 31) against 1, so coverage 31 and above gives the plain
// average; c ≤ 1 gives the layer's pixel itself. Alpha stays.
void CoverageBlurRect(TMTC& image, const CBlockVMTC& tiles, const TChannel& coverage,
                      const TChannel* second, TRectXYWH rect);

// The channel's rect as coverage × opacity / 255 of the colour, through the
// image pixel procedure; the channel rect placed at point in the image
// (both clipped). The procedure gets the channel's coordinates. False when
// nothing is left.
bool PlotChannelCoverage(const TDrawingContext& context, TMTC& image, const TChannel& channel,
                         TPoint point, int32_t opacity, uint32_t colour, TRectXYWH rect);
// The gradation's colour at each destination pixel whose channel value c is
// not 0, through routine with weight c × opacity / 255 × the gradation's
// alpha / 255. The channel rect goes to destRect's origin (both clipped, and
// no larger than destRect).
bool PlotChannelGradation(const TDrawingContext& context, TMTC& image, const TChannel& channel,
                          const CGradation& gradation, int32_t opacity, TRectXYWH rect,
                          TRectXYWH destRect, ImageWriteRoutine routine);

// TMTC::CombineOnto with BlendPixelBySrcAlpha, and the source's
// MultiplyOnto, AddOnto and SubtractOnto, with the destination first.
bool CombineOntoBySrcAlpha(TMTC& destination, const TMTC& source, int32_t srcX, int32_t srcY,
                           int32_t srcW, int32_t srcH, int32_t dstX, int32_t dstY,
                           int32_t parameter);
bool MultiplyOntoSwapped(TMTC& destination, const TMTC& source, int32_t srcX, int32_t srcY,
                         int32_t srcW, int32_t srcH, int32_t dstX, int32_t dstY, int32_t opacity);
bool AddOntoSwapped(TMTC& destination, const TMTC& source, int32_t srcX, int32_t srcY,
                    int32_t srcW, int32_t srcH, int32_t dstX, int32_t dstY, int32_t opacity);
bool SubtractOntoSwapped(TMTC& destination, const TMTC& source, int32_t srcX, int32_t srcY,
                         int32_t srcW, int32_t srcH, int32_t dstX, int32_t dstY, int32_t opacity);

}  // namespace kp
