// The shared pixel drivers of the filter routines.
//
// A driver walks the context's work rectangle (rows top to bottom, each
// left to right), computes a new colour per pixel whose coverage is not 0
// and blends it into the layer's pixel with the coverage: BlendPixel when
// the alpha is kept (the colour channels move, the alpha byte stays), else
// BlendPixelLerpAlpha (the alpha moves toward the new alpha too). Every
// driver first checks the context (CheckFltContext) and returns false
// without writing when it fails; it also returns false when a tile of the
// layer could not be had (warned once) or when the context's progress asks
// to cancel (the layer is then half done: the run object restores it).
//
// Besides the drivers: the area samplers with their fades, the average
// colour of a rectangle and the random offsets of the noise filter.
#pragma once

#include <cstdint>
#include <span>

#include "filters/context.h"
#include "raster/scaleimage.h"

namespace kp {

// ---- table look-ups ----------------------------------------------------------------------

// 256 four-byte entries; entry v holds in its bytes 0..3 the new B, G, R
// and A for an old channel value v (four curves in one table).
using TChannelLut = uint32_t[256];
// 256 colours 0xAARRGGBB indexed by the gray of a pixel.
using TColorTable = uint32_t[256];

// New colour = (lut[B].byte0, lut[G].byte1, lut[R].byte2, lut[A].byte3) of
// the layer's own pixel.
bool ApplyChannelLut(SFltContext& context, const TChannelLut& lut, bool keepAlpha);
// New colour = table[gray of the pixel].
bool ApplyColorTable(SFltContext& context, const TColorTable& table, bool keepAlpha);
// B, G, R of table[gray], alpha = byte 3 of table[the pixel's alpha].
bool ApplyColorTableAlpha(SFltContext& context, const TColorTable& table, bool keepAlpha);

// ---- convolution ------------------------------------------------------------------------

// The largest kernel side the convolutions take (the filters use 5 × 5 at
// most; the custom kernel's shape comes from recorded packets).
inline constexpr int32_t kMaxKernelSide = 5;

// A kernel trimmed to the bounding box of its non-zero weights. Shape: x
// and y are the offsets of its first column and row from the centre pixel
// (−1, −1 for a centred 3 × 3), w and h its size; weights row by row.
struct TCompactKernel {
  TRectXYWH Shape;
  int32_t Weights[kMaxKernelSide * kMaxKernelSide] = {};
  bool Empty = true;  // no weight was non-zero
};

// False for a shape above kMaxKernelSide or without area, or fewer weights
// than the shape holds; otherwise true, with Empty set when every weight
// is 0.
bool CompactKernel(std::span<const int32_t> weights, const TRectXYWH& shape, TCompactKernel& out);

// The alpha-weighted convolution at block pixel (x, y) of the source, with
// the cells outside the block (0, 0, blockSize) taking the nearest pixel
// inside. With sw = Σ w, sa = Σ w·A, sc = Σ w·A·c: c = clamp(offset +
// sc / sa), A = clamp(offset + sa / sw) (truncating division); when sa or
// sw is 0, the source pixel nearest the centre inside the window with the
// offset added to each byte.
uint32_t ConvolvePixelAlpha(const TMTC& source, const TRasterSize& blockSize, const TCompactKernel& kernel,
                            int32_t x, int32_t y, int32_t offset);
// The plain weighted sum of each colour channel: clamp(offset + Σ w·c /
// divisor); alpha 0 (the writes keep the layer's). divisor must not be 0.
uint32_t ConvolvePixel(const TMTC& source, const TRasterSize& blockSize, const TCompactKernel& kernel,
                       int32_t x, int32_t y, int32_t offset, int32_t divisor);

// q[i] = a[i] / b[i] truncated toward zero (b[i] ≠ 0), for i below count
// rounded up to a multiple of 8 (the arrays hold that many): the division
// by which the whole rows of Convolve3x3 take the colour sums over the
// alpha sums of the heavier kernels.
void RowQuotients(const int32_t* a, const int32_t* b, int32_t* q, int32_t count);

// ConvolvePixelAlpha from the work image over the work rectangle, written
// by the context's keep-alpha flag. An all-zero kernel changes nothing
// (true); a refused shape gives false.
bool Convolve3x3(SFltContext& context, std::span<const int32_t> weights, const TRectXYWH& shape,
                 int32_t offset);
// The same with the whole rows in vectors of at most vectorBytes: 64 takes
// AVX-512 where the processor has it (as Convolve3x3 does), 32 at most
// AVX2; for the tests, which compare both.
bool Convolve3x3In(int32_t vectorBytes, SFltContext& context, std::span<const int32_t> weights,
                   const TRectXYWH& shape, int32_t offset);
// ConvolvePixel from the work image, written with BlendPixel (the layer's
// alpha is always kept). False for divisor 0 or a refused shape. Sums are
// 64-bit and clamped, whatever the recorded weights and offset.
bool ConvolveKernel(SFltContext& context, std::span<const int32_t> weights, const TRectXYWH& shape,
                    int32_t offset, int32_t divisor);

// ---- area sampling with fading -------------------------------------------------------

// (pixel, second pixel, factor).
using TFadeFunc = void (*)(uint32_t& pixel, uint32_t second, float factor);
// B, G, R := round(factor × pixel + (1 − factor) × second), clamped; alpha
// unchanged.
void FadeColorToward(uint32_t& pixel, uint32_t second, float factor);
// Alpha := round(alpha × factor), clamped; second is not used.
void FadeAlpha(uint32_t& pixel, uint32_t second, float factor);

// A 16.16 box (left, top, right, bottom) in 64 bits: positions computed
// from parameters may leave the 32-bit range before they are clamped.
struct TFixedBox {
  int64_t l = 0, t = 0, r = 0, b = 0;
};

// The box clamped into the clip (16.16, itself kept inside the scaler's
// source): less than one unit of area left gives the fallback colour,
// otherwise the scaler's average of the clamped box; when less than the
// whole box was left, then fade(out, fallback, left / whole).
void SampleBoxClipped(uint32_t& out, uint32_t fallback, CScaleImageTMTC& scaler, TFadeFunc fade,
                      const TRectLTRB& clip, const TFixedBox& box);
// The same with each side clamped so that at least half a pixel stays
// inside the clip; always sampled, then the same fade.
void SampleBoxInside(uint32_t& out, uint32_t fallback, CScaleImageTMTC& scaler, TFadeFunc fade,
                     const TRectLTRB& clip, const TFixedBox& box);
// The box of one pixel centred on the 16.16 point.
void SamplePointClipped(uint32_t& out, uint32_t fallback, CScaleImageTMTC& scaler, TFadeFunc fade,
                        const TRectLTRB& clip, int64_t x, int64_t y);
void SamplePointInside(uint32_t& out, uint32_t fallback, CScaleImageTMTC& scaler, TFadeFunc fade,
                       const TRectLTRB& clip, int64_t x, int64_t y);
// The mean colour over the one-pixel square centred on the 16.16 point,
// the square cut to the bounds (16.16) and to the scaler's source; false,
// result unchanged, when nothing is left.
bool SampleBoxArea(uint32_t& result, CScaleImageTMTC& sampler, const TRectLTRB& bounds, int64_t x, int64_t y);

// ---- others ----------------------------------------------------------------------------------

// The average colour of the rectangle (cut to the raster): per row the
// alpha-weighted means of B, G, R added to single-precision totals (rows
// without alpha add nothing), each total divided by the number of rows and
// truncated; alpha = the sum of alphas / the number of pixels. 0 when no
// pixel has alpha or nothing of the rectangle lies in the raster.
void AverageColor(uint32_t& colour, const TMTC& source, const TRectLTRB& rect);

// Every pixel of the work rectangle fades toward transparent black by its
// coverage. Only for parameter size 0.
bool ClearArea(SFltContext& context, const void* params, int32_t size);
// Every pixel of the work rectangle moves toward the work image's pixel by
// its coverage (BlendPixelLerpAlpha): the layer equals its source again
// inside the mask. Only for parameter size 0.
bool CopySourceArea(SFltContext& context, const void* params, int32_t size);

// Three draws below n, or one draw in all three.
void RandomOffsetsColor(TSharedRandom& random, uint32_t values[3], uint32_t n);
void RandomOffsetsGray(TSharedRandom& random, uint32_t values[3], uint32_t n);

}  // namespace kp
