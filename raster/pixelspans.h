// Row and rectangle loops of the pixel routines.
//
// A raster operation that applies a pixel routine to a rectangle chooses the
// loops once per rectangle with PixelSpansOf(routine) and then runs them:
// one call per rectangle (Rect, FillRect) or per row (Span, Fill). The
// routines of raster/pixelops.h and raster/blendmodes.h have loops with the
// routine inlined, and the paint and layer routines of every row that works
// channel by channel (rows 0..13 and 18..21) have vector loops; any other
// routine gets loops that call it per pixel. Every loop gives exactly the
// bytes of calling the routine pixel by pixel, left to right, top to bottom.
//
// The vector loops exist for three instruction sets: SSE2, which every
// x86-64 processor has, and AVX2 and AVX-512 (with its byte, word and
// double-word operations), chosen when the processor has them. The choice is
// made when the loops are looked up, never per pixel; tests force each level
// to check that all of them give the scalar bytes.
#pragma once

#include <cstdint>

#include "raster/dib.h"
#include "raster/pixelops.h"

namespace kp {

// routine(dst[i], src[i], parameter) for i = 0 .. count − 1.
using PixelSpanProc = void (*)(PixelRoutine routine, uint32_t* dst, const uint32_t* src, int32_t count,
                               int32_t parameter);
// routine(dst[i], colour, parameter) for i = 0 .. count − 1.
using PixelFillProc = void (*)(PixelRoutine routine, uint32_t* dst, uint32_t colour, int32_t count,
                               int32_t parameter);
// The span of each of h rows: dst from at, src from from, w pixels. Both
// rectangles lie inside their rasters. A walk of short pieces side by side
// (a tile row) may name the source of the piece that comes next to the
// right (its rows from column 0, the same rows as from's): the vector loops
// then ask the memory for that piece's destination and source row by row
// while they work on this one. It changes no pixel.
using PixelRectProc = void (*)(PixelRoutine routine, const TRasterAddr& dst, TPoint at, const TRasterAddr& src,
                               TPoint from, int32_t w, int32_t h, int32_t parameter, const TRasterAddr* next);
// The fill of each row of rect (inside the raster).
using PixelFillRectProc = void (*)(PixelRoutine routine, const TRasterAddr& dst, const TRectXYWH& rect,
                                   uint32_t colour, int32_t parameter);

struct TPixelSpans {
  PixelRoutine Routine = nullptr;
  PixelSpanProc SpanProc = nullptr;
  PixelFillProc FillProc = nullptr;
  PixelRectProc RectProc = nullptr;
  PixelFillRectProc FillRectProc = nullptr;

  // Source and destination rows may be the same row, or rows that do not
  // overlap.
  void Span(uint32_t* dst, const uint32_t* src, int32_t count, int32_t parameter) const {
    SpanProc(Routine, dst, src, count, parameter);
  }
  void Fill(uint32_t* dst, uint32_t colour, int32_t count, int32_t parameter) const {
    FillProc(Routine, dst, colour, count, parameter);
  }
  // Row by row from the top, each row as Span.
  void Rect(const TRasterAddr& dst, TPoint at, const TRasterAddr& src, TPoint from, int32_t w, int32_t h,
            int32_t parameter, const TRasterAddr* next = nullptr) const {
    RectProc(Routine, dst, at, src, from, w, h, parameter, next);
  }
  void FillRect(const TRasterAddr& dst, const TRectXYWH& rect, uint32_t colour, int32_t parameter) const {
    FillRectProc(Routine, dst, rect, colour, parameter);
  }
};

// The loops of a dithered draw: pixel by pixel in the order of the loops
// above (rows from the top, each left to right), every pixel drawing the
// next value of the op's generator.
void RandomOpRect(TRandomOp& op, const TRasterAddr& dst, TPoint at, const TRasterAddr& src, TPoint from,
                  int32_t w, int32_t h, int32_t parameter);
void RandomOpFillRect(TRandomOp& op, const TRasterAddr& dst, const TRectXYWH& rect, uint32_t colour,
                      int32_t parameter);

// The loops for a routine at the level in use (a null routine gets loops
// that do nothing).
TPixelSpans PixelSpansOf(PixelRoutine routine);
// Loops that call the routine per pixel: the reference the fast loops are
// tested against.
TPixelSpans PixelSpansByCall(PixelRoutine routine);
// Whether PixelSpansOf has inlined (or vector) loops for the routine.
bool HasInlinedSpans(PixelRoutine routine);
// Whether the level in use has vector loops for the routine.
bool HasVectorSpans(PixelRoutine routine);

// ---- dispatch levels ----

enum class TSimdLevel : uint8_t {
  kScalar,  // the routines inlined, one pixel at a time
  kSse2,    // 4 pixels at a time
  kAvx2,    // 8 pixels at a time
  kAvx512,  // 16 pixels at a time
};
// Whether this build and this processor can run the level.
bool SimdLevelAvailable(TSimdLevel level);
// The best level available: what PixelSpansOf uses unless told otherwise.
TSimdLevel BestSimdLevel();
TSimdLevel CurrentSimdLevel();
// Uses the level from now on; false (nothing changes) when it is not
// available.
bool SetSimdLevel(TSimdLevel level);
const char* SimdLevelName(TSimdLevel level);

// Forces a level for its lifetime (tests), then puts the previous one back.
class ScopedSimdLevel {
 public:
  explicit ScopedSimdLevel(TSimdLevel level) : previous_(CurrentSimdLevel()), ok_(SetSimdLevel(level)) {}
  ~ScopedSimdLevel() { SetSimdLevel(previous_); }
  ScopedSimdLevel(const ScopedSimdLevel&) = delete;
  ScopedSimdLevel& operator=(const ScopedSimdLevel&) = delete;
  // Whether the level could be set.
  bool Active() const { return ok_; }

 private:
  TSimdLevel previous_;
  bool ok_;
};

}  // namespace kp
