// The pixel routines that replace each pixel by a statistic of an area
// around it: colour halftone, mosaic and median; and the three combine
// operations the diffuse filter picks by its mode.
//
// Each is a TFltRoutine (filters/context.h). Their statistics come from the
// work image over areas fixed by the affected rectangle alone, so a preview
// of any part shows the pixels of the full run. Each returns false without
// touching a pixel when the context check fails, the size is not its
// record's or the record is out of range; otherwise true.
#pragma once

#include <cstdint>

#include "filters/context.h"
#include "filters/params.h"

namespace kp {

// SFltHalftone, 16: per channel (blue, green, red) a square grid of dots
// of spacing dot × √2 turned by the channel's angle, walked as a spiral
// from the centre of the affected rectangle; each dot takes the average of
// its box over the affected rectangle and subtracts ink in a disc (an edge
// one pixel wide) from a white raster, which is then blended into the
// layer by coverage (the alpha stays). Without memory for the raster the
// dots are painted into the layer itself.
bool Flt4Halftone(SFltContext& context, const void* params, int32_t size);

// One dot of channel 0 (blue), 1 (green) or 2 (red) centred at (cx, cy):
// over its box (left trunc(cx − dot), right cx + dot rounded up, the same
// down) cut to the affected rectangle, v = the channel of the work image's
// average colour; ink = ink[255 − v]; then in the box cut to the work
// rectangle each pixel's channel loses clamp(ink − round(255 × distance),
// 0, 255), distance = √(tx² + ty²) with t = |pixel − centre| − ½ per
// axis. The raster form paints a raster lying over the work rectangle (its
// pixel (0, 0) is the work rectangle's top left), the tiled form the
// layer's block.
void HalftoneDotRaster(TMTC& target, int32_t channel, const TRectLTRB& work, int32_t dot, float cy, float cx,
                       const TMTC& source, const int32_t ink[256], const TRectLTRB& affected);
void HalftoneDotTiled(CBlockVMTC& target, int32_t channel, const TRectLTRB& work, int32_t dot, float cy, float cx,
                      const TMTC& source, const int32_t ink[256], const TRectLTRB& affected);

// SFltMosaic, 8: cells on multiples of the cell size in block coordinates,
// each the average colour of the work image over the cell (a cell across
// the affected rectangle's left or top edge averages its whole square).
// Written with BlendPixel when the record's or the layer's keep-alpha flag
// is set, else with BlendPixelLerpAlpha. Bands of rows on the thread pool:
// each makes the cells of a row of cells when its rows enter it (each
// source row summed once for all the cells it crosses) and writes the rows.
bool Flt4Mosaic(SFltContext& context, const void* params, int32_t size);

// One row's means added to the mosaic's running cell totals as AverageColor
// adds them: for each of count cells whose alpha sum a (plane 3 of sums) is
// not 0, each of blue, green and red (planes 0..2 of sums and of totals,
// stride apart) becomes float(total + (long double) sum / a), and a is added
// to alphas. Cells with a = 0 stay.
void MosaicAddRowMeans(const uint32_t* sums, float* totals, uint64_t* alphas, int32_t count, int32_t stride);

// SFltMedian, 8: per channel the median of the (2r + 1)² window of the work
// image (coordinates clamped into it, so edge pixels repeat). The alpha
// counts every window pixel; the colours count only visible ones (none:
// 0). The median is sought from both ends of 0..255 in turn, the low end
// first: with an even number of visible pixels the lower middle value wins
// when it lies no farther from 0 than the upper one from 255, else the
// upper. Written by the same rule as the mosaic.
// Radius 1 and 2: where every pixel of eight neighbouring windows is
// visible, each byte's middle value by a min/max network over the eight
// pixels' bytes at once (3 × 3 from the windows' sorted columns); other
// windows sorted whole (sorting networks over eight pixels at a time); the
// medians of a pair of rows made over their covered spans only and written
// as soon as they are made. Larger radii slide
// per-column histograms along the rows.
bool Flt4Median(SFltContext& context, const void* params, int32_t size);
// Flt4Median with the small windows' vectors of the given bytes (for
// tests; the same bytes): 32 runs radius 1 as Flt4Median does and radius 2
// in AVX2 at most; 64 runs radius 1 in AVX-512 vectors (slower on the
// processors measured) and radius 2 with AVX-512's registers, as
// Flt4Median does (both only where the processor has them).
bool Flt4MedianIn(int32_t vectorBytes, SFltContext& context, const void* params, int32_t size);
// Flt4Median by the histograms at every radius (the same bytes; for tests).
bool Flt4MedianByHistograms(SFltContext& context, const void* params, int32_t size);

// The combine operations op(pixel, other) of the diffuse filter, by mode.
void PixelKeep(uint32_t& pixel, uint32_t other);  // leaves the pixel
void PixelMin(uint32_t& pixel, uint32_t other);   // each byte the smaller, alpha too
void PixelMax(uint32_t& pixel, uint32_t other);   // each byte the larger
using TCombineOp = void (*)(uint32_t& pixel, uint32_t other);
extern const TCombineOp DifuseModeOps[3];

}  // namespace kp
