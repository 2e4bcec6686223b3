#include "raster/pixelspans.h"

#include <cstddef>

#include "raster/blendkernels.h"
#include "raster/blendmodes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kp {

namespace {

// ---- generic loops --------------------------------------------------------------------

void SpanByCall(PixelRoutine routine, uint32_t* dst, const uint32_t* src, int32_t count, int32_t parameter) {
  for (int32_t i = 0; i < count; ++i) routine(dst + i, src[i], parameter);
}
void FillByCall(PixelRoutine routine, uint32_t* dst, uint32_t colour, int32_t count, int32_t parameter) {
  for (int32_t i = 0; i < count; ++i) routine(dst + i, colour, parameter);
}
void SpanNothing(PixelRoutine, uint32_t*, const uint32_t*, int32_t, int32_t) {}
void FillNothing(PixelRoutine, uint32_t*, uint32_t, int32_t, int32_t) {}

// The same loops with the routine known at compile time, so that it inlines.
template <PixelRoutine Op>
void SpanInlined(PixelRoutine, uint32_t* dst, const uint32_t* src, int32_t count, int32_t parameter) {
  for (int32_t i = 0; i < count; ++i) Op(dst + i, src[i], parameter);
}
template <PixelRoutine Op>
void FillInlined(PixelRoutine, uint32_t* dst, uint32_t colour, int32_t count, int32_t parameter) {
  for (int32_t i = 0; i < count; ++i) Op(dst + i, colour, parameter);
}

// ---- vector loops of the hot modes ----------------------------------------------------------
//
// Four pixels at a time, each channel as a 16-bit lane. Every product of two
// bytes (and every sum a·o + b·(255 − o)) is at most 65025, and for such x
// mulhi(x, 0x8081) >> 7 is (x·32897) >> 23, the division by 255 of the
// scalar routines, so the vector loops give the scalar bytes exactly.

#if defined(__SSE2__)

// How a kernel gets its per-pixel opacity: a constant (paint routines) or
// the parameter times the source alpha / 255 (layer routines).
enum class OpacityFrom { kParameter, kSourceAlpha };

inline __m128i Div255(__m128i x) { return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(-32639)), 7); }

// Opacity lanes for the two pixels in s16 (16-bit channels B, G, R, A).
template <OpacityFrom kFrom>
inline __m128i OpacityLanes(__m128i s16, __m128i parameter) {
  if constexpr (kFrom == OpacityFrom::kParameter) {
    return parameter;
  } else {
    __m128i a = _mm_shufflelo_epi16(s16, _MM_SHUFFLE(3, 3, 3, 3));
    a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
    return Div255(_mm_mullo_epi16(a, parameter));
  }
}

// (x·o + d·(255 − o)) / 255 per lane.
inline __m128i Lerp(__m128i x, __m128i d, __m128i o) {
  const __m128i io = _mm_sub_epi16(_mm_set1_epi16(255), o);
  return Div255(_mm_add_epi16(_mm_mullo_epi16(x, o), _mm_mullo_epi16(d, io)));
}

struct NormalKernel {
  static __m128i Apply(__m128i d, __m128i s, __m128i o) { return Lerp(s, d, o); }
};
struct ScreenKernel {
  static __m128i Apply(__m128i d, __m128i s, __m128i o) {
    const __m128i x = _mm_sub_epi16(_mm_add_epi16(d, s), Div255(_mm_mullo_epi16(d, s)));
    return Lerp(x, d, o);
  }
};
struct MultiplyKernel {
  static __m128i Apply(__m128i d, __m128i s, __m128i o) {
    const __m128i k255 = _mm_set1_epi16(255);
    const __m128i t = _mm_sub_epi16(k255, Div255(_mm_mullo_epi16(o, _mm_sub_epi16(k255, s))));
    return Div255(_mm_mullo_epi16(d, t));
  }
};
struct AddKernel {  // the sum saturates when the lanes are packed back to bytes
  static __m128i Apply(__m128i d, __m128i s, __m128i o) { return _mm_add_epi16(d, Div255(_mm_mullo_epi16(o, s))); }
};

// Four pixels: the kernel's colour channels, the destination's alpha.
template <class Kernel, OpacityFrom kFrom>
inline __m128i FourPixels(__m128i d, __m128i s, __m128i parameter) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
  const __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
  const __m128i lo = Kernel::Apply(dlo, slo, OpacityLanes<kFrom>(slo, parameter));
  const __m128i hi = Kernel::Apply(dhi, shi, OpacityLanes<kFrom>(shi, parameter));
  const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  return _mm_or_si128(_mm_andnot_si128(alpha, _mm_packus_epi16(lo, hi)), _mm_and_si128(alpha, d));
}

inline bool RowsOverlapApart(const uint32_t* dst, const uint32_t* src, int32_t count) {
  return src != dst && src < dst + count && dst < src + count;
}

// Scalar is the routine itself (used for the tail and for rows that overlap
// other than exactly).
template <class Kernel, OpacityFrom kFrom, PixelRoutine Scalar>
void SpanVector(PixelRoutine, uint32_t* dst, const uint32_t* src, int32_t count, int32_t parameter) {
  int32_t i = 0;
  if (!RowsOverlapApart(dst, src, count)) {
    const __m128i p = _mm_set1_epi16(static_cast<int16_t>(parameter & 0xFF));
    for (; i + 4 <= count; i += 4) {
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
      const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), FourPixels<Kernel, kFrom>(d, s, p));
    }
  }
  for (; i < count; ++i) Scalar(dst + i, src[i], parameter);
}

template <class Kernel, OpacityFrom kFrom, PixelRoutine Scalar>
void FillVector(PixelRoutine, uint32_t* dst, uint32_t colour, int32_t count, int32_t parameter) {
  int32_t i = 0;
  const __m128i p = _mm_set1_epi16(static_cast<int16_t>(parameter & 0xFF));
  const __m128i s = _mm_set1_epi32(static_cast<int32_t>(colour));
  for (; i + 4 <= count; i += 4) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), FourPixels<Kernel, kFrom>(d, s, p));
  }
  for (; i < count; ++i) Scalar(dst + i, colour, parameter);
}

#define KP_VECTOR_ENTRY(routine, Kernel, kFrom, Scalar) \
  {routine, SpanVector<Kernel, kFrom, Scalar>, FillVector<Kernel, kFrom, Scalar>}

#endif  // __SSE2__

#define KP_INLINED_ENTRY(routine, Op) {routine, SpanInlined<Op>, FillInlined<Op>}

struct SpanEntry {
  PixelRoutine routine;
  PixelSpanProc span;
  PixelFillProc fill;
};

using kernels::BySrcAlpha;
using kernels::PaintChannels;
using kernels::PaintColour;

// The hot routines come first: the table is searched from the start.
const SpanEntry kSpanTable[] = {
#if defined(__SSE2__)
    KP_VECTOR_ENTRY(BlendPixelBySrcAlpha, NormalKernel, OpacityFrom::kSourceAlpha, BlendPixelBySrcAlpha),
    KP_VECTOR_ENTRY(BlendPixel, NormalKernel, OpacityFrom::kParameter, BlendPixel),
    KP_VECTOR_ENTRY(MultiplyPixelBySrcAlpha, MultiplyKernel, OpacityFrom::kSourceAlpha,
                    BySrcAlpha<kernels::Multiply>),
    KP_VECTOR_ENTRY(MultiplyPixelOp, MultiplyKernel, OpacityFrom::kParameter, kernels::Multiply),
    KP_VECTOR_ENTRY(ScreenPixelBySrcAlpha, ScreenKernel, OpacityFrom::kSourceAlpha,
                    BySrcAlpha<PaintChannels<kernels::Screen>>),
    KP_VECTOR_ENTRY(ScreenPixelOp, ScreenKernel, OpacityFrom::kParameter, PaintChannels<kernels::Screen>),
    KP_VECTOR_ENTRY(AddPixelBySrcAlpha, AddKernel, OpacityFrom::kSourceAlpha, BySrcAlpha<kernels::Add>),
    KP_VECTOR_ENTRY(AddPixelOp, AddKernel, OpacityFrom::kParameter, kernels::Add),
#else
    KP_INLINED_ENTRY(BlendPixelBySrcAlpha, BySrcAlpha<BlendPixel>),
    KP_INLINED_ENTRY(BlendPixel, BlendPixel),
    KP_INLINED_ENTRY(MultiplyPixelBySrcAlpha, BySrcAlpha<kernels::Multiply>),
    KP_INLINED_ENTRY(MultiplyPixelOp, kernels::Multiply),
    KP_INLINED_ENTRY(ScreenPixelBySrcAlpha, BySrcAlpha<PaintChannels<kernels::Screen>>),
    KP_INLINED_ENTRY(ScreenPixelOp, PaintChannels<kernels::Screen>),
    KP_INLINED_ENTRY(AddPixelBySrcAlpha, BySrcAlpha<kernels::Add>),
    KP_INLINED_ENTRY(AddPixelOp, kernels::Add),
#endif
    KP_INLINED_ENTRY(BlendPixelOverBySrcAlpha, BlendPixelOverBySrcAlpha),
    KP_INLINED_ENTRY(BlendPixelOver, BlendPixelOver),
    KP_INLINED_ENTRY(SubtractPixelBySrcAlpha, BySrcAlpha<kernels::Subtract>),
    KP_INLINED_ENTRY(SubtractPixelOp, kernels::Subtract),
#define KP_ROW_ENTRIES(Name, Body) \
  KP_INLINED_ENTRY(Name##PixelBySrcAlpha, BySrcAlpha<Body>), KP_INLINED_ENTRY(Name##PixelOp, Body)
    KP_ROW_ENTRIES(Overlay, PaintChannels<kernels::Overlay>),
    KP_ROW_ENTRIES(Hardlight, PaintChannels<kernels::Hardlight>),
    KP_ROW_ENTRIES(Softlight, PaintChannels<kernels::Softlight>),
    KP_ROW_ENTRIES(Difference, PaintChannels<kernels::Difference>),
    KP_ROW_ENTRIES(Exclusion, PaintChannels<kernels::Exclusion>),
    KP_ROW_ENTRIES(Darken, PaintChannels<kernels::Darken>),
    KP_ROW_ENTRIES(Lighten, PaintChannels<kernels::Lighten>),
    KP_ROW_ENTRIES(Burn, PaintChannels<kernels::Burn>),
    KP_ROW_ENTRIES(Dodge, PaintChannels<kernels::Dodge>),
    KP_ROW_ENTRIES(Hue, PaintColour<kernels::Hue>),
    KP_ROW_ENTRIES(Saturation, PaintColour<kernels::Saturation>),
    KP_ROW_ENTRIES(Color, PaintColour<kernels::Color>),
    KP_ROW_ENTRIES(Luminosity, PaintColour<kernels::Luminosity>),
    KP_ROW_ENTRIES(SubtractNega, kernels::SubtractNega),
    KP_ROW_ENTRIES(Linearlight, PaintChannels<kernels::Linearlight>),
    KP_ROW_ENTRIES(Vividlight, PaintChannels<kernels::Vividlight>),
    KP_ROW_ENTRIES(Pinlight, PaintChannels<kernels::Pinlight>),
#undef KP_ROW_ENTRIES
};

#undef KP_INLINED_ENTRY
#undef KP_VECTOR_ENTRY

}  // namespace

TPixelSpans PixelSpansByCall(PixelRoutine routine) {
  if (!routine) return {nullptr, SpanNothing, FillNothing};
  return {routine, SpanByCall, FillByCall};
}

TPixelSpans PixelSpansOf(PixelRoutine routine) {
  for (const SpanEntry& e : kSpanTable)
    if (e.routine == routine) return {routine, e.span, e.fill};
  return PixelSpansByCall(routine);
}

bool HasInlinedSpans(PixelRoutine routine) {
  for (const SpanEntry& e : kSpanTable)
    if (e.routine == routine) return true;
  return false;
}

}  // namespace kp
