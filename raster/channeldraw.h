// Free routines of the 8-bit channel drawing (the TChannel methods are
// declared in raster/dib.h): outline classification, edge rings for the seed
// fill, the shared channel plot routine and the edge crossings of the
// polygon fill.
#pragma once

#include <cstdint>

#include "raster/dib.h"

namespace kp {

// The default channel plot routine of TChannel::DrawRoundDabAA
// (TChannelPlotProc, raster/dib.h): TChannel::BlendAt.
void PlotChannelBlend(const void* context, TChannel& channel, int32_t x, int32_t y, uint8_t value,
                      uint8_t opacity);

// routine(byte, edge) for every non-zero pixel of the clipped rect (callers
// pass the whole channel): edge 1 on the rect's border rows and columns and
// where a 4-neighbour is 0, else 0. Rows top to bottom, left to right.
bool ScanOutlinePixels(TChannel& channel, TRectXYWH rect, ByteRoutine routine);
// Sets the byte to 255 when edge is 0.
void FillInteriorOp(uint8_t* byte, uint8_t edge);
// Every non-zero byte := value.
void SetNonZeroPixels(TChannel& channel, uint8_t value);
// Every non-zero byte := a; every zero byte next to the shape (diagonals
// included) := b.
void MarkEdgePixels(TChannel& channel, uint8_t a, uint8_t b);
// MarkEdgePixels(a, 42), then 42 more at each end of a run of bytes other
// than a that touches a, along rows and then along columns (sums stop at 255).
void MarkEdgeRings(TChannel& channel, uint8_t a);

// The crossing of the edge (x1, y1)–(x2, y2) with the row scanY (EdgeCrossingX)
// or the column scanX (EdgeCrossingY); false when the edge does not reach it
// or is parallel to it. flat: |x1 − x2| ≥ |y1 − y2|; slope: |dx / dy| (X) or
// |dy / dx| (Y).
bool EdgeCrossingX(float& x, bool& flat, float& slope, float x1, float y1, float x2, float y2, float scanY);
bool EdgeCrossingY(float& y, bool& flat, float& slope, float x1, float y1, float x2, float y2, float scanX);

}  // namespace kp
