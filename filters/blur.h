// The pixel routines of the blur, sharpen and noise filters: the fixed
// 3 × 3 and 5 × 5 kernels of both generations, custom sharpen, Gaussian
// blur, motion blur, radial zoom blur and noise, with the Gaussian kernel
// builders the older Gaussian and the floor texture share.
//
// Every routine is a TFltRoutine (filters/context.h) for the preview, the
// final run and playback. It reads the unfiltered pixels from the context's
// work image and writes into the layer through the coverage: with the
// context's keep-alpha flag BlendPixel (the alpha stays), else
// BlendPixelLerpAlpha. Each returns false without touching a pixel when the
// context check fails, the size is not its record's or the record is out of
// range, and false when a temporary buffer cannot be had; otherwise true,
// also when its parameters make it change nothing. The work image is only
// read: the multi-level blurs ping-pong between temporaries of their own.
#pragma once

#include <cstdint>

#include "filters/context.h"
#include "filters/params.h"
#include "raster/pixelspans.h"

namespace kp {

// ---- fixed kernels (no record; params and size are not read) -------------------------

bool Flt4BlurOld(SFltContext& context, const void* params, int32_t size);        // 3 × 3 box
bool Flt4Blur(SFltContext& context, const void* params, int32_t size);           // 0 1 0 / 1 4 1 / 0 1 0
bool Flt4BlurStrongOld(SFltContext& context, const void* params, int32_t size);  // 5 × 5 box
bool Flt4BlurStrong(SFltContext& context, const void* params, int32_t size);     // 1 2 1 / 2 2 2 / 1 2 1
bool Flt4Sharp(SFltContext& context, const void* params, int32_t size);          // −1 cross, 8 centre
bool Flt4SharpStrong(SFltContext& context, const void* params, int32_t size);    // −1 around, 12 centre

// SFltSharpCustom, 8: 0 −b 0 / −b 999 −b / 0 −b 0 with b = SharpCustomSide(amount).
bool Flt4SharpCustom(SFltContext& context, const void* params, int32_t size);
// trunc((240^1.5 × amount + 0.5)^(2/3)) in extended precision: 0 for 0,
// 107 for 0.3, 240 for 1.
int32_t SharpCustomSide(float amount);

// ---- Gaussian blur ---------------------------------------------------------------------------

// One weight per position k = 0..n − 1 of a line, centred at n / 2:
// exp(−(k − c)² / 2σ²) rounded to single, divided by the double sum of the
// line. The radius is |k − c| + 1 of the last position whose normalised
// weight is at least 0.01 (0 when none is). The fixed forms store
// trunc(weight × 65536 + 0.5). Arrays are the caller's, width and height
// entries long.
void GaussKernelFloat(float* horizontal, float* vertical, int32_t width, double sigma, int32_t height,
                      int32_t& horizontalRadius, int32_t& verticalRadius);
void GaussKernelFixed(int32_t* horizontal, int32_t* vertical, int32_t width, double sigma, int32_t height,
                      int32_t& horizontalRadius, int32_t& verticalRadius);
// The fixed kernels in the argument order of the texture and older code.
void BuildGaussKernels(int32_t* widthKernel, int32_t* heightKernel, int32_t widthCount, int32_t& heightRadius,
                       int32_t& widthRadius, int32_t heightCount, double sigma);

// SFltGauss, 8: separable, integer only. A vertical pass into a temporary
// raster over the work rows (columns within the horizontal radius of the
// work rectangle), then a horizontal pass into the layer. Each tap weighs
// kernel >> 5 times the pixel's alpha; the alpha of a result is the plain
// mean of the counted taps' alphas; a pixel with no visible tap stays. σ ≤ 0
// changes nothing.
bool Flt4Gauss(SFltContext& context, const void* params, int32_t size);

// The Gaussian passes run on the instruction sets of the pixel loops
// (TSimdLevel, BestSimdLevel of raster/pixelspans.h); every level gives the
// same bytes (the scalar one is the plain form of the passes).
// Flt4Gauss on the given level (a level the processor lacks runs the best
// one it has). The AVX2 level runs in 512-bit vectors where the processor
// has AVX-512 (F, BW, DQ and VNNI) unless wideVectors is false; the
// AVX-512 level of the pixel loops runs as the AVX2 one.
bool Flt4GaussAt(TSimdLevel level, SFltContext& context, const void* params, int32_t size,
                 bool wideVectors = true);

// The vector passes' truncating division (AVX-512 with wideVectors, else
// AVX2), for its check against plain integer division: out[i] = sums[i] /
// divisors[i] for 0 ≤ sums[i] ≤ 255 × divisors[i], 0 < divisors[i] < 2^23
// (the ranges of the passes' sums). False (nothing written) when the
// processor lacks the instructions or count is not a multiple of 16.
bool GaussVectorQuotients(bool wideVectors, const int32_t* sums, const int32_t* divisors, int32_t count,
                          int32_t* out);
// The same for the alpha sums' division by a tap count: out[i] = sums[i] /
// taps for 0 ≤ sums[i] ≤ 255 × taps, taps ≥ 1.
bool GaussVectorMeans(bool wideVectors, const int32_t* sums, int32_t taps, int32_t count, int32_t* out);

// ---- motion and zoom blur ---------------------------------------------------------------------

// SFltBlurMove, 8: repeated two-point averages with halving offsets (h =
// distance / 2, while h ≥ 0.5). Mode 0 samples pixel areas at ± the offset
// along +angle (the single field); modes 1 and 2 sample bilinearly along
// −angle (the 16-bit field), mode 1 with the plain two-point sampler.
bool Flt4BlurMove(SFltContext& context, const void* params, int32_t size);
// SFltBlurZoom, 8: the same averaging along the rays from the centre of
// the affected rectangle (moved by the offsets), by the amount.
bool Flt4BlurZoom(SFltContext& context, const void* params, int32_t size);

// ---- noise ----------------------------------------------------------------------------------------

// SFltNoise, 16: the context's generator seeded from the record draws one
// value (gray) or three (red, green, blue) below 2 × amount for every pixel
// of the affected rectangle in raster order, from its top row down to the
// work rectangle's last row; draws before and beside the work rectangle
// are skipped by jumping the generator ahead, so any part of the area gets
// the pixels of the whole run. Each colour channel moves by its value −
// amount (clamped); the alpha stays.
bool Flt4Noise(SFltContext& context, const void* params, int32_t size);

}  // namespace kp
