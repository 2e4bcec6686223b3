// Free routines and shared settings of the 32-bit drawing and resampling
// operations (the TMTC methods themselves are declared in raster/dib.h).
#pragma once

#include <cstdint>

#include "raster/dib.h"

namespace kp {

// ---- resampling ---------------------------------------------------------------------

// Resizes the whole source into the whole destination with 4 × 4 samples per
// destination pixel (all four channels averaged).
void ResampleSuper4x4(const TMTC& source, TMTC& destination);

// ---- dabs through a plot routine ----------------------------------------------------

// (context, raster, x, y, colour, opacity 0..255): the context is what the
// caller passed along with the routine.
using TDabPlotProc = void (*)(const void* context, TMTC& raster, int32_t x, int32_t y, uint32_t colour,
                              int32_t opacity);

// The default plot routine: TMTC::BlendPixelAt.
void PlotPixelBlend(const void* context, TMTC& raster, int32_t x, int32_t y, uint32_t colour, int32_t opacity);
// TMTC::DrawRoundDab on any 32-bit raster, every pixel through plot (with
// context); a null plot is PlotPixelBlend.
void DrawRoundDabProc(TMTC& raster, TDabPlotProc plot, const void* context, uint32_t colour, bool antiAlias,
                      float x, float y, float radius, float opacity, bool soft);

}  // namespace kp
