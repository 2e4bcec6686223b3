// The vector loops of the blend rows, sixteen pixels at a time in AVX-512
// (raster/spankernels.inc holds the loops). As with the AVX2 part, only
// this part is compiled for the wider vectors (each routine by its own
// target attribute), and its loops run only when the processor reports
// AVX-512 with byte, word and double-word operations (raster/pixelspans.cpp).
// Comparisons give whole-lane masks, as the narrower levels' do, so that the
// loops are the same text for every level.
#include "raster/spantable.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

#include "raster/blendkernels.h"
#include "raster/blendmodes.h"

#define KP_SPAN_TARGET __attribute__((target("avx512f,avx512bw,avx512dq")))

// GCC 12's 512-bit shift and convert intrinsics start from an undefined
// vector, which its optimiser then reports as possibly uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace kp::spans_avx512 {

namespace {

struct V {
  using T = __m512i;
  static constexpr int kPixels = 16;
  static constexpr int kLanes16 = 32;

  KP_SPAN_TARGET static T Zero() { return _mm512_setzero_si512(); }
  KP_SPAN_TARGET static T Set16(int16_t v) { return _mm512_set1_epi16(v); }
  KP_SPAN_TARGET static T Set32(uint32_t v) { return _mm512_set1_epi32(static_cast<int32_t>(v)); }
  KP_SPAN_TARGET static T Load(const uint32_t* p) { return _mm512_loadu_si512(p); }
  KP_SPAN_TARGET static void Store(uint32_t* p, T v) { _mm512_storeu_si512(p, v); }
  KP_SPAN_TARGET static void StoreLanes(uint16_t* p, T v) { _mm512_storeu_si512(p, v); }
  KP_SPAN_TARGET static T LoadLanes(const uint16_t* p) { return _mm512_loadu_si512(p); }
  // The first n (1..15) pixels from p, the rest zero; and their store. The
  // pixels past them are neither read nor written (nor may they exist).
  static constexpr bool kPartial = true;
  KP_SPAN_TARGET static __mmask16 FirstN(int32_t n) { return static_cast<__mmask16>((1u << n) - 1); }
  KP_SPAN_TARGET static T LoadPartial(const uint32_t* p, int32_t n) { return _mm512_maskz_loadu_epi32(FirstN(n), p); }
  KP_SPAN_TARGET static void StorePartial(uint32_t* p, int32_t n, T v) { _mm512_mask_storeu_epi32(p, FirstN(n), v); }

  // Unpacking and packing work within each 128-bit quarter; used in pairs,
  // they give the pixels back in their places.
  KP_SPAN_TARGET static T UnpackLo8(T a, T b) { return _mm512_unpacklo_epi8(a, b); }
  KP_SPAN_TARGET static T UnpackHi8(T a, T b) { return _mm512_unpackhi_epi8(a, b); }
  KP_SPAN_TARGET static T UnpackLo16(T a, T b) { return _mm512_unpacklo_epi16(a, b); }
  KP_SPAN_TARGET static T UnpackHi16(T a, T b) { return _mm512_unpackhi_epi16(a, b); }
  KP_SPAN_TARGET static T PackU16(T a, T b) { return _mm512_packus_epi16(a, b); }
  KP_SPAN_TARGET static T PackS32(T a, T b) { return _mm512_packs_epi32(a, b); }

  KP_SPAN_TARGET static T Add16(T a, T b) { return _mm512_add_epi16(a, b); }
  KP_SPAN_TARGET static T Sub16(T a, T b) { return _mm512_sub_epi16(a, b); }
  KP_SPAN_TARGET static T Mullo16(T a, T b) { return _mm512_mullo_epi16(a, b); }
  KP_SPAN_TARGET static T MulhiU16(T a, T b) { return _mm512_mulhi_epu16(a, b); }
  template <int kShift>
  KP_SPAN_TARGET static T Srli16(T a) {
    return _mm512_srli_epi16(a, kShift);
  }
  KP_SPAN_TARGET static T Min16(T a, T b) { return _mm512_min_epi16(a, b); }
  KP_SPAN_TARGET static T Max16(T a, T b) { return _mm512_max_epi16(a, b); }
  KP_SPAN_TARGET static T And(T a, T b) { return _mm512_and_si512(a, b); }
  KP_SPAN_TARGET static T Or(T a, T b) { return _mm512_or_si512(a, b); }
  KP_SPAN_TARGET static T AndNot(T a, T b) { return _mm512_andnot_si512(a, b); }
  template <int kShift>
  KP_SPAN_TARGET static T Slli16(T a) {
    return _mm512_slli_epi16(a, kShift);
  }
  // Bytes added and subtracted with saturation at 255 and 0.
  KP_SPAN_TARGET static T AddSatU8(T a, T b) { return _mm512_adds_epu8(a, b); }
  KP_SPAN_TARGET static T SubSatU8(T a, T b) { return _mm512_subs_epu8(a, b); }
  KP_SPAN_TARGET static T CmpEq16(T a, T b) { return _mm512_movm_epi16(_mm512_cmpeq_epi16_mask(a, b)); }
  KP_SPAN_TARGET static T CmpGt16(T a, T b) { return _mm512_movm_epi16(_mm512_cmpgt_epi16_mask(a, b)); }
  KP_SPAN_TARGET static T CmpEq32(T a, T b) { return _mm512_movm_epi32(_mm512_cmpeq_epi32_mask(a, b)); }
  KP_SPAN_TARGET static bool AllSet(T mask) { return _mm512_movepi8_mask(mask) == ~__mmask64{0}; }
  KP_SPAN_TARGET static bool NoneOf(T v, T mask) { return _mm512_test_epi32_mask(v, mask) == 0; }
  KP_SPAN_TARGET static bool AllOf(T v, T mask) { return _mm512_test_epi32_mask(AndNot(v, mask), mask) == 0; }

  // One byte shuffle: lanes 3 and 7 (with their zero high bytes) of each quarter.
  KP_SPAN_TARGET static T AlphaLanes(T s16) {
    const T pick = _mm512_broadcast_i32x4(_mm_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15));
    return _mm512_shuffle_epi8(s16, pick);
  }
  KP_SPAN_TARGET static T TruncDiv32(T num, T den) {
    return _mm512_cvttps_epi32(_mm512_div_ps(_mm512_cvtepi32_ps(num), _mm512_cvtepi32_ps(den)));
  }
  // ---- 32-bit lanes and single floats (the whole-colour modes) ----
  using F = __m512;
  template <int kShift>
  KP_SPAN_TARGET static T Srli32(T a) {
    return _mm512_srli_epi32(a, kShift);
  }
  template <int kShift>
  KP_SPAN_TARGET static T Slli32(T a) {
    return _mm512_slli_epi32(a, kShift);
  }
  KP_SPAN_TARGET static F ToF(T a) { return _mm512_cvtepi32_ps(a); }
  KP_SPAN_TARGET static T TruncToI(F a) { return _mm512_cvttps_epi32(a); }
  KP_SPAN_TARGET static F FSet(float v) { return _mm512_set1_ps(v); }
  KP_SPAN_TARGET static F FAdd(F a, F b) { return _mm512_add_ps(a, b); }
  KP_SPAN_TARGET static F FSub(F a, F b) { return _mm512_sub_ps(a, b); }
  KP_SPAN_TARGET static F FMul(F a, F b) { return _mm512_mul_ps(a, b); }
  KP_SPAN_TARGET static F FDiv(F a, F b) { return _mm512_div_ps(a, b); }
  KP_SPAN_TARGET static F FMin(F a, F b) { return _mm512_min_ps(a, b); }
  KP_SPAN_TARGET static F FMax(F a, F b) { return _mm512_max_ps(a, b); }
  // Float masks are whole lanes of ones, as the narrower levels' are.
  KP_SPAN_TARGET static F FMask(__mmask16 m) { return _mm512_castsi512_ps(_mm512_movm_epi32(m)); }
  KP_SPAN_TARGET static F FGreater(F a, F b) { return FMask(_mm512_cmp_ps_mask(a, b, _CMP_GT_OQ)); }
  KP_SPAN_TARGET static F FEqual(F a, F b) { return FMask(_mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ)); }
  KP_SPAN_TARGET static F FOr(F a, F b) { return _mm512_or_ps(a, b); }
  KP_SPAN_TARGET static F FSelect(F mask, F a, F b) {
    return _mm512_mask_blend_ps(_mm512_movepi32_mask(_mm512_castps_si512(mask)), b, a);
  }
};

#include "raster/spankernels.inc"

}  // namespace
}  // namespace kp::spans_avx512

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#undef KP_SPAN_TARGET

namespace kp::spans_avx512 {

// Outside the AVX-512 part: it runs before anyone knows what the processor has.
TSpanTable VectorTable() {
  return {kVectorEntries, static_cast<int32_t>(sizeof kVectorEntries / sizeof kVectorEntries[0])};
}

}  // namespace kp::spans_avx512

#else

namespace kp::spans_avx512 {
TSpanTable VectorTable() { return {}; }
}  // namespace kp::spans_avx512

#endif
