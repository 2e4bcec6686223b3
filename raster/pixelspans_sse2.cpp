// The vector loops of the blend rows, four pixels at a time in SSE2, which
// every x86-64 processor has (raster/spankernels.inc holds the loops).
#include "raster/spantable.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#include "raster/blendkernels.h"
#include "raster/blendmodes.h"

namespace kp::spans_sse2 {

namespace {

// SSE2 is the base level: the routines need no target of their own.
#define KP_SPAN_TARGET

struct V {
  using T = __m128i;
  static constexpr int kPixels = 4;
  static constexpr int kLanes16 = 8;
  static constexpr bool kPartial = false;  // no masked loads and stores

  static T Zero() { return _mm_setzero_si128(); }
  static T Set16(int16_t v) { return _mm_set1_epi16(v); }
  static T Set32(uint32_t v) { return _mm_set1_epi32(static_cast<int32_t>(v)); }
  static T Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(uint32_t* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static void StoreLanes(uint16_t* p, T v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
  static T LoadLanes(const uint16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }

  static T UnpackLo8(T a, T b) { return _mm_unpacklo_epi8(a, b); }
  static T UnpackHi8(T a, T b) { return _mm_unpackhi_epi8(a, b); }
  static T UnpackLo16(T a, T b) { return _mm_unpacklo_epi16(a, b); }
  static T UnpackHi16(T a, T b) { return _mm_unpackhi_epi16(a, b); }
  static T PackU16(T a, T b) { return _mm_packus_epi16(a, b); }
  static T PackS32(T a, T b) { return _mm_packs_epi32(a, b); }

  static T Add16(T a, T b) { return _mm_add_epi16(a, b); }
  static T Sub16(T a, T b) { return _mm_sub_epi16(a, b); }
  static T Mullo16(T a, T b) { return _mm_mullo_epi16(a, b); }
  static T MulhiU16(T a, T b) { return _mm_mulhi_epu16(a, b); }
  template <int kShift>
  static T Srli16(T a) {
    return _mm_srli_epi16(a, kShift);
  }
  static T Min16(T a, T b) { return _mm_min_epi16(a, b); }
  static T Max16(T a, T b) { return _mm_max_epi16(a, b); }
  static T And(T a, T b) { return _mm_and_si128(a, b); }
  static T Or(T a, T b) { return _mm_or_si128(a, b); }
  static T AndNot(T a, T b) { return _mm_andnot_si128(a, b); }
  template <int kShift>
  static T Slli16(T a) {
    return _mm_slli_epi16(a, kShift);
  }
  // Bytes added and subtracted with saturation at 255 and 0.
  static T AddSatU8(T a, T b) { return _mm_adds_epu8(a, b); }
  static T SubSatU8(T a, T b) { return _mm_subs_epu8(a, b); }
  static T CmpEq16(T a, T b) { return _mm_cmpeq_epi16(a, b); }
  static T CmpGt16(T a, T b) { return _mm_cmpgt_epi16(a, b); }
  static T CmpEq32(T a, T b) { return _mm_cmpeq_epi32(a, b); }
  static bool AllSet(T mask) { return _mm_movemask_epi8(mask) == 0xFFFF; }
  // Whether the bits of mask are all clear, or all set, in v.
  static bool NoneOf(T v, T mask) { return AllSet(_mm_cmpeq_epi32(_mm_and_si128(v, mask), _mm_setzero_si128())); }
  static bool AllOf(T v, T mask) { return AllSet(_mm_cmpeq_epi32(_mm_and_si128(v, mask), mask)); }

  // The alpha lane of each pixel in all four of its lanes.
  static T AlphaLanes(T s16) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
  }
  // Truncated quotients of 32-bit lanes through single floats.
  static T TruncDiv32(T num, T den) {
    return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(num), _mm_cvtepi32_ps(den)));
  }
  // ---- 32-bit lanes and single floats (the whole-colour modes) ----
  using F = __m128;
  template <int kShift>
  static T Srli32(T a) {
    return _mm_srli_epi32(a, kShift);
  }
  template <int kShift>
  static T Slli32(T a) {
    return _mm_slli_epi32(a, kShift);
  }
  static F ToF(T a) { return _mm_cvtepi32_ps(a); }
  static T TruncToI(F a) { return _mm_cvttps_epi32(a); }
  static F FSet(float v) { return _mm_set1_ps(v); }
  static F FAdd(F a, F b) { return _mm_add_ps(a, b); }
  static F FSub(F a, F b) { return _mm_sub_ps(a, b); }
  static F FMul(F a, F b) { return _mm_mul_ps(a, b); }
  static F FDiv(F a, F b) { return _mm_div_ps(a, b); }
  static F FMin(F a, F b) { return _mm_min_ps(a, b); }
  static F FMax(F a, F b) { return _mm_max_ps(a, b); }
  static F FGreater(F a, F b) { return _mm_cmpgt_ps(a, b); }
  static F FEqual(F a, F b) { return _mm_cmpeq_ps(a, b); }
  static F FOr(F a, F b) { return _mm_or_ps(a, b); }
  // mask ? a : b
  static F FSelect(F mask, F a, F b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
};

#include "raster/spankernels.inc"
#undef KP_SPAN_TARGET

}  // namespace

TSpanTable VectorTable() {
  return {kVectorEntries, static_cast<int32_t>(sizeof kVectorEntries / sizeof kVectorEntries[0])};
}

}  // namespace kp::spans_sse2

#else

namespace kp::spans_sse2 {
TSpanTable VectorTable() { return {}; }
}  // namespace kp::spans_sse2

#endif
