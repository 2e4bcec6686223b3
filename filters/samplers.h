// The alpha-weighted bilinear samplers of the distorting and smearing
// filters, over a flat 32-bit raster, and FloatModPositive.
//
// Coordinates are unsigned 16.16 numbers. The fraction keeps its top twelve
// bits and rounds on bit 15 (one half becomes 2049 of 4096); the four tap
// weights sum to 2^24. Each tap counts by its weight times its alpha, so
// transparent taps give no colour; all four transparent give transparent
// white. The plain samplers keep the low 8 bits of each colour quotient
// (with translucent taps the quotient can pass 255 and wrap: old records
// replay with that), the saturating ones clamp it.
//
// The integer parts come from filter parameters, so every sampler clamps
// them into the raster before reading; an empty raster gives transparent
// white.
//
// Some routines name them shorter: SampleBilinear and SampleBilinearSat are
// the clamping pair, SampleBilinearPow2 and SampleBilinearPow2Sat the
// power-of-two pair.
#pragma once

#include <cstdint>

#include "raster/dib.h"

namespace kp {

// The result when no tap has alpha.
inline constexpr uint32_t kNoSampleColor = 0x00FFFFFF;

// Adds the tap (column, row) with its weight to the sums and returns its
// effective weight (≈ weight × alpha / 255; a full-weight opaque tap gives
// exactly 2^24). A transparent tap adds nothing. The tap must lie inside.
uint32_t AccumulateTap(uint32_t& blue, uint32_t& green, uint32_t& red, uint32_t& alpha, const TMTC& image,
                       int32_t column, int32_t row, uint32_t weight);

// The neighbour column and row clamp to the last ones.
uint32_t SampleBilinearClamp(const TMTC& image, uint32_t x, uint32_t y);
uint32_t SampleBilinearClampSat(const TMTC& image, uint32_t x, uint32_t y);
// The alpha-weighted mean of the two clamped samples (each weight halved,
// dropping its low bit).
uint32_t SampleBilinear2(const TMTC& image, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2);
uint32_t SampleBilinear2Sat(const TMTC& image, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2);
// The neighbour column and row wrap to 0 at the right and bottom edge.
uint32_t SampleBilinearWrap(const TMTC& image, uint32_t x, uint32_t y);
uint32_t SampleBilinearWrapSat(const TMTC& image, uint32_t x, uint32_t y);
// The neighbour wraps by masking with size − 1 (sides that are powers of
// two).
uint32_t SampleBilinearWrap2n(const TMTC& image, uint32_t x, uint32_t y);
uint32_t SampleBilinearWrap2nSat(const TMTC& image, uint32_t x, uint32_t y);

// value folded into [0, modulus): value − modulus × trunc(value / modulus),
// then one subtraction or up to two additions of the modulus. 0 when the
// modulus is not above 0 or either argument is not finite.
long double FloatModPositive(double value, double modulus);

}  // namespace kp
