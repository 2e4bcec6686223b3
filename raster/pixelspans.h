// Row loops of the pixel routines.
//
// A raster operation that applies a pixel routine to a rectangle chooses the
// loops once per rectangle with PixelSpansOf(routine) and then runs them row
// by row. The routines of raster/pixelops.h and raster/blendmodes.h have
// loops with the routine inlined (and, for standard, multiply, screen and
// add, a vector path); any other routine gets a loop that calls it per pixel.
// Every loop gives exactly the bytes of calling the routine pixel by pixel,
// left to right.
#pragma once

#include <cstdint>

#include "raster/pixelops.h"

namespace kp {

// routine(dst[i], src[i], parameter) for i = 0 .. count − 1.
using PixelSpanProc = void (*)(PixelRoutine routine, uint32_t* dst, const uint32_t* src, int32_t count,
                               int32_t parameter);
// routine(dst[i], colour, parameter) for i = 0 .. count − 1.
using PixelFillProc = void (*)(PixelRoutine routine, uint32_t* dst, uint32_t colour, int32_t count,
                               int32_t parameter);

struct TPixelSpans {
  PixelRoutine Routine = nullptr;
  PixelSpanProc SpanProc = nullptr;
  PixelFillProc FillProc = nullptr;

  // Source and destination rows may be the same row, or rows that do not
  // overlap.
  void Span(uint32_t* dst, const uint32_t* src, int32_t count, int32_t parameter) const {
    SpanProc(Routine, dst, src, count, parameter);
  }
  void Fill(uint32_t* dst, uint32_t colour, int32_t count, int32_t parameter) const {
    FillProc(Routine, dst, colour, count, parameter);
  }
};

// The loops for a routine (a null routine gets loops that do nothing).
TPixelSpans PixelSpansOf(PixelRoutine routine);
// Loops that call the routine per pixel: the reference the fast loops are
// tested against.
TPixelSpans PixelSpansByCall(PixelRoutine routine);
// Whether PixelSpansOf has inlined loops for the routine.
bool HasInlinedSpans(PixelRoutine routine);

}  // namespace kp
