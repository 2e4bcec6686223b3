// The vector loops of the blend rows, eight pixels at a time in AVX2
// (raster/spankernels.inc holds the loops). Only this part of the file is
// compiled for AVX2 (each routine by its own target attribute), after every
// header is read, so that no inline routine of a shared header is ever
// emitted with AVX2 instructions; the loops run
// only when the processor reports AVX2 (raster/pixelspans.cpp).
#include "raster/spantable.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

#include "raster/blendkernels.h"
#include "raster/blendmodes.h"

// Every routine of this part carries the AVX2 target itself (GCC and clang
// alike), so that nothing outside it is built for AVX2.
#define KP_SPAN_TARGET __attribute__((target("avx2")))

namespace kp::spans_avx2 {

namespace {

struct V {
  using T = __m256i;
  static constexpr int kPixels = 8;
  static constexpr int kLanes16 = 16;
  static constexpr bool kPartial = false;  // no masked loads and stores

  KP_SPAN_TARGET static T Zero() { return _mm256_setzero_si256(); }
  KP_SPAN_TARGET static T Set16(int16_t v) { return _mm256_set1_epi16(v); }
  KP_SPAN_TARGET static T Set32(uint32_t v) { return _mm256_set1_epi32(static_cast<int32_t>(v)); }
  KP_SPAN_TARGET static T Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  KP_SPAN_TARGET static void Store(uint32_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  KP_SPAN_TARGET static void StoreLanes(uint16_t* p, T v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
  KP_SPAN_TARGET static T LoadLanes(const uint16_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }

  // Unpacking and packing work within each 128-bit half; used in pairs,
  // they give the pixels back in their places.
  KP_SPAN_TARGET static T UnpackLo8(T a, T b) { return _mm256_unpacklo_epi8(a, b); }
  KP_SPAN_TARGET static T UnpackHi8(T a, T b) { return _mm256_unpackhi_epi8(a, b); }
  KP_SPAN_TARGET static T UnpackLo16(T a, T b) { return _mm256_unpacklo_epi16(a, b); }
  KP_SPAN_TARGET static T UnpackHi16(T a, T b) { return _mm256_unpackhi_epi16(a, b); }
  KP_SPAN_TARGET static T PackU16(T a, T b) { return _mm256_packus_epi16(a, b); }
  KP_SPAN_TARGET static T PackS32(T a, T b) { return _mm256_packs_epi32(a, b); }

  KP_SPAN_TARGET static T Add16(T a, T b) { return _mm256_add_epi16(a, b); }
  KP_SPAN_TARGET static T Sub16(T a, T b) { return _mm256_sub_epi16(a, b); }
  KP_SPAN_TARGET static T Mullo16(T a, T b) { return _mm256_mullo_epi16(a, b); }
  KP_SPAN_TARGET static T MulhiU16(T a, T b) { return _mm256_mulhi_epu16(a, b); }
  template <int kShift>
  KP_SPAN_TARGET static T Srli16(T a) {
    return _mm256_srli_epi16(a, kShift);
  }
  KP_SPAN_TARGET static T Min16(T a, T b) { return _mm256_min_epi16(a, b); }
  KP_SPAN_TARGET static T Max16(T a, T b) { return _mm256_max_epi16(a, b); }
  KP_SPAN_TARGET static T And(T a, T b) { return _mm256_and_si256(a, b); }
  KP_SPAN_TARGET static T Or(T a, T b) { return _mm256_or_si256(a, b); }
  KP_SPAN_TARGET static T AndNot(T a, T b) { return _mm256_andnot_si256(a, b); }
  template <int kShift>
  KP_SPAN_TARGET static T Slli16(T a) {
    return _mm256_slli_epi16(a, kShift);
  }
  // Bytes added and subtracted with saturation at 255 and 0.
  KP_SPAN_TARGET static T AddSatU8(T a, T b) { return _mm256_adds_epu8(a, b); }
  KP_SPAN_TARGET static T SubSatU8(T a, T b) { return _mm256_subs_epu8(a, b); }
  KP_SPAN_TARGET static T CmpEq16(T a, T b) { return _mm256_cmpeq_epi16(a, b); }
  KP_SPAN_TARGET static T CmpGt16(T a, T b) { return _mm256_cmpgt_epi16(a, b); }
  KP_SPAN_TARGET static T CmpEq32(T a, T b) { return _mm256_cmpeq_epi32(a, b); }
  KP_SPAN_TARGET static bool AllSet(T mask) { return _mm256_movemask_epi8(mask) == -1; }
  KP_SPAN_TARGET static bool NoneOf(T v, T mask) { return _mm256_testz_si256(v, mask) != 0; }
  KP_SPAN_TARGET static bool AllOf(T v, T mask) { return _mm256_testc_si256(v, mask) != 0; }

  // One byte shuffle: lanes 3 and 7 (with their zero high bytes) of each half.
  KP_SPAN_TARGET static T AlphaLanes(T s16) {
    const T pick = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7, 6, 7,
                                    14, 15, 14, 15, 14, 15, 14, 15);
    return _mm256_shuffle_epi8(s16, pick);
  }
  KP_SPAN_TARGET static T TruncDiv32(T num, T den) {
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(num), _mm256_cvtepi32_ps(den)));
  }
  // ---- 32-bit lanes and single floats (the whole-colour modes) ----
  using F = __m256;
  template <int kShift>
  KP_SPAN_TARGET static T Srli32(T a) {
    return _mm256_srli_epi32(a, kShift);
  }
  template <int kShift>
  KP_SPAN_TARGET static T Slli32(T a) {
    return _mm256_slli_epi32(a, kShift);
  }
  KP_SPAN_TARGET static F ToF(T a) { return _mm256_cvtepi32_ps(a); }
  KP_SPAN_TARGET static T TruncToI(F a) { return _mm256_cvttps_epi32(a); }
  KP_SPAN_TARGET static F FSet(float v) { return _mm256_set1_ps(v); }
  KP_SPAN_TARGET static F FAdd(F a, F b) { return _mm256_add_ps(a, b); }
  KP_SPAN_TARGET static F FSub(F a, F b) { return _mm256_sub_ps(a, b); }
  KP_SPAN_TARGET static F FMul(F a, F b) { return _mm256_mul_ps(a, b); }
  KP_SPAN_TARGET static F FDiv(F a, F b) { return _mm256_div_ps(a, b); }
  KP_SPAN_TARGET static F FMin(F a, F b) { return _mm256_min_ps(a, b); }
  KP_SPAN_TARGET static F FMax(F a, F b) { return _mm256_max_ps(a, b); }
  KP_SPAN_TARGET static F FGreater(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
  KP_SPAN_TARGET static F FEqual(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
  KP_SPAN_TARGET static F FOr(F a, F b) { return _mm256_or_ps(a, b); }
  KP_SPAN_TARGET static F FSelect(F mask, F a, F b) { return _mm256_blendv_ps(b, a, mask); }
};

#include "raster/spankernels.inc"

}  // namespace
}  // namespace kp::spans_avx2

#undef KP_SPAN_TARGET

namespace kp::spans_avx2 {

// Outside the AVX2 part: it runs before anyone knows what the processor has.
TSpanTable VectorTable() {
  return {kVectorEntries, static_cast<int32_t>(sizeof kVectorEntries / sizeof kVectorEntries[0])};
}

}  // namespace kp::spans_avx2

#else

namespace kp::spans_avx2 {
TSpanTable VectorTable() { return {}; }
}  // namespace kp::spans_avx2

#endif
