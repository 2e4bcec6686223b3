// Small shared routines: rectangles in their two forms, clipping and unions,
// points and ranges, clamping, 16.16 fixed point, byte and dword fills and
// copies, block compare, an in-place quicksort and a random generator whose
// state belongs to its user. Most callers sit in pixel loops: nothing here
// allocates.
//
// Integer arithmetic on coordinates wraps modulo 2^32 where it could
// overflow (as 32-bit machine arithmetic does) instead of being undefined;
// callers that take coordinates from files validate them first.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace kp {

struct TPoint {
  int32_t x = 0, y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};
struct TFloatPoint {
  float x = 0, y = 0;
  friend bool operator==(const TFloatPoint&, const TFloatPoint&) = default;
};

// A raster area as left, top, width, height.
struct TRectXYWH {
  int32_t x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const TRectXYWH&, const TRectXYWH&) = default;
};
// A clipping rectangle as left, top, right, bottom; right and bottom are
// exclusive.
struct TRectLTRB {
  int32_t l = 0, t = 0, r = 0, b = 0;
  friend bool operator==(const TRectLTRB&, const TRectLTRB&) = default;
};
struct TFloatRect {
  float l = 0, t = 0, r = 0, b = 0;
  friend bool operator==(const TFloatRect&, const TFloatRect&) = default;
};

// The first two fields of every raster; free routines take it as the size.
struct TRasterSize {
  int32_t Width = 0, Height = 0;
  friend bool operator==(const TRasterSize&, const TRasterSize&) = default;
};

// A zoom ratio.
struct TRatio {
  int32_t num = 1, den = 1;
};

struct TRange {
  int32_t Low = 0, High = 0;
  friend bool operator==(const TRange&, const TRange&) = default;
};

// A linear congruential generator; each user keeps its own record.
struct TRandomGen {
  uint32_t Seed = 0, Low = 0, High = 0, Count = 0, State = 0;
};

// ---- wrapping 32-bit arithmetic ---------------------------------------------

inline int32_t AddWrap(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t SubWrap(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t MulWrap(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Float to int32 for values that may come from outside: NaN gives 0, values
// beyond the int32 range saturate. The conversions truncate toward zero.
inline int32_t SaturateToInt32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}
inline int32_t FloorToInt(double v) { return SaturateToInt32(std::floor(v)); }
inline int32_t CeilToInt(double v) { return SaturateToInt32(std::ceil(v)); }
// Round half to even under the default rounding mode. Within the int32
// range the sum with 1.5 × 2^52 has no fraction bits left, so the addition
// itself rounds, as nearbyint would, without its library call (which costs
// more than the pixel loops around it; IEEE arithmetic keeps the compiler
// from folding the sum away). NaN and far values take the saturating path.
inline int32_t RoundToInt(double v) {
  if (v > -2147483648.5 && v < 2147483647.5) {
    constexpr double kRoundingBias = 6755399441055744.0;  // 1.5 × 2^52
    return static_cast<int32_t>((v + kRoundingBias) - kRoundingBias);
  }
  return SaturateToInt32(std::nearbyint(v));
}

// ---- rectangles and points --------------------------------------------------

void SizeToRect(const TRasterSize& size, TRectXYWH& rect);
void SizeToXYWH(const TRasterSize& size, TRectXYWH& rect);
void SizeToLTRB(const TRasterSize& size, TRectLTRB& rect);
void BoundsToRect(const TRectXYWH& src, TRectLTRB& dst);
void XYWHToLTRB(const TRectXYWH& src, TRectLTRB& dst);
void RectToBounds(const TRectLTRB& src, TRectXYWH& dst);
void LTRBToXYWH(const TRectLTRB& src, TRectXYWH& dst);
void LTRBSize(const TRectLTRB& rect, TRasterSize& size);
void MakeXYWH(TRectXYWH& dst, const TRectLTRB& topLeftOf, const TRasterSize& size);
void MakeLTRB(TRectLTRB& dst, const TRectLTRB& topLeftOf, const TRasterSize& size);
void XYWHFromPoints(TRectXYWH& dst, const TPoint& start, const TPoint& end);
void NormalizeXYWH(TRectXYWH& rect);
void XYWHToFloatRect(const TRectXYWH& rect, TFloatRect& fr);
void FloatRectToRect(const TFloatRect& fr, TRectLTRB& rect);
void FloatRectToBounds(const TFloatRect& fr, TRectXYWH& rect);
void FloatRectFromPoints(TFloatRect& fr, const TFloatPoint& p, const TFloatPoint& q);
void PointToFloatPoint(const TPoint& p, TFloatPoint& fp);
void FloatPointToPoint(const TFloatPoint& fp, TPoint& p);

bool ClipLTRBToSize(TRectLTRB& rect, const TRasterSize& size);
bool IntersectLTRB(TRectLTRB& rect, const TRectLTRB& other);
bool IntersectFloatLTRB(TFloatRect& rect, const TFloatRect& other);
bool IntersectXYWH(TRectXYWH& rect, const TRectLTRB& area);
bool ClipXYWHToSize(TRectXYWH& rect, const TRasterSize& size);
bool IntersectXYWHRects(TRectXYWH& rect, const TRectXYWH& other);
// Narrows [first, last) to the steps k with 0 <= start + k × step < limit
// (a point moving along a line of a picture stays inside it for one run of
// steps).
void StepsInside(int64_t start, int64_t step, int64_t limit, int64_t& first, int64_t& last);
// The columns [lo, hi] of the convex quadrilateral with the corners (x[i],
// y[i]), i < 4, in order around it, within the rows [top, bottom]; false
// (lo and hi as they were) where it does not reach them.
bool QuadColumnsInRows(const double* x, const double* y, double top, double bottom, double& lo, double& hi);
void InsetXYWH(TRectXYWH& rect, int32_t n);
void InsetXYWHTopLeft(TRectXYWH& rect, int32_t n);
void InflateLTRB(TRectLTRB& rect, int32_t n);
void OffsetLTRB(TRectLTRB& rect, int32_t dx, int32_t dy);
void OffsetXYWH(TRectXYWH& rect, int32_t dx, int32_t dy);
void ExtendLTRBByPoint(TRectLTRB& rect, const TPoint& p);
void ExtendLTRBByRect(TRectLTRB& rect, const TRectLTRB& other);
void UnionLTRB(TRectLTRB& rect, const TRectLTRB& other);
void MergeLTRB(TRectLTRB& rect, const TRectLTRB& other);
void UnionXYWH(TRectXYWH& rect, const TRectXYWH& other);
// Covers outer minus inner (inner inside outer) with at most four bands;
// returns how many were written.
int32_t SubtractLTRB(const TRectLTRB& inner, const TRectLTRB& outer, TRectLTRB rects[4]);
// Square of the gap between two rectangles; 0 when they overlap or touch.
int64_t RectGapSquared(const TRectLTRB& a, const TRectLTRB& b);
int64_t LTRBArea(const TRectLTRB& rect);
void ClearRect(TRectLTRB& rect);
void ClearRect(TRectXYWH& rect);
bool PointInLTRB(const TRectLTRB& rect, const TPoint& p);
bool PointInXYWH(const TRectXYWH& rect, const TPoint& p);
inline bool PointInSize(int32_t x, int32_t y, int32_t w, int32_t h) {
  return static_cast<uint32_t>(x) < static_cast<uint32_t>(w) &&
         static_cast<uint32_t>(y) < static_cast<uint32_t>(h);
}
inline bool SizeFits(int32_t a, int32_t b, int32_t w, int32_t h) {
  return static_cast<uint32_t>(w) >= static_cast<uint32_t>(a) &&
         static_cast<uint32_t>(h) >= static_cast<uint32_t>(b);
}
bool PointAtLeast(const TPoint& p, const TPoint& q);
bool XYWHInsideSize(const TRectXYWH& rect, const TRasterSize& size);
void ClampPointToSize(TPoint& p, const TRasterSize& size);
void ClampPointToSizeInclusive(TPoint& p, const TRasterSize& size);
void ClampPointToXYWH(TPoint& p, const TRectXYWH& area);
bool MoveXYWHInside(TRectXYWH& rect, const TRectXYWH& area);
// Fits the image into the box keeping its aspect ratio (rect is x,y,w,h in
// the box).
bool FitSizeInBox(TRectXYWH& rect, const TRasterSize& box, const TRasterSize& image);
// Centres the image in the box when it fits, else FitSizeInBox.
bool CenterSizeInBox(TRectXYWH& rect, const TRasterSize& box, const TRasterSize& image);

// ---- numbers ----------------------------------------------------------------

inline bool InRange(int32_t v, int32_t low, int32_t high) { return low <= v && v <= high; }
inline bool InRangeFloat(double v, double low, double high) { return low <= v && v <= high; }
inline int32_t ClampInt(int32_t v, int32_t low, int32_t high) {
  return v < low ? low : (v > high ? high : v);
}
inline void ClampIntVar(int32_t& v, int32_t low, int32_t high) { v = ClampInt(v, low, high); }
// v ≥ low is tested first: NaN gives low.
inline float ClampFloat(float v, float low, float high) {
  if (v >= low) return v > high ? high : v;
  return low;
}
void MakeRange(TRange& range, int32_t a, int32_t b);
void ExtendRange(TRange& range, int32_t v);
inline bool RangeContains(const TRange& range, int32_t v) { return range.Low <= v && v <= range.High; }
void MinMax3(int32_t& low, int32_t& high, int32_t v);
float RatioToFloat(const TRatio& ratio);
bool RatioIsWhole(const TRatio& ratio);
inline bool RatioIsOne(const TRatio& ratio) { return ratio.num == ratio.den; }
inline bool RatioIsAtLeastOne(const TRatio& ratio) { return ratio.num >= ratio.den; }
inline float Hypot(float a, float b) { return std::sqrt(a * a + b * b); }
template <class T>
inline void SwapValues(T& a, T& b) {
  T t = a;
  a = b;
  b = t;
}
inline void SwapInt(int32_t& a, int32_t& b) { SwapValues(a, b); }
inline void SwapSingle(float& a, float& b) { SwapValues(a, b); }
inline void SwapPointer(void*& a, void*& b) { SwapValues(a, b); }
inline void SwapByte(uint8_t& a, uint8_t& b) { SwapValues(a, b); }
inline void SwapBytes16(uint16_t& w) { w = static_cast<uint16_t>((w >> 8) | (w << 8)); }
inline int32_t WordToInt(uint16_t w) { return w; }

// ---- 16.16 fixed point --------------------------------------------------------

inline constexpr int32_t kFixedOne = 65536;

inline int32_t FixedMul(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16);
}
// round(a / b × 65536); a zero divisor or a result beyond int32 saturates.
int32_t FixedDiv(int32_t a, int32_t b);
int32_t FixedSqrt(int32_t a);
int32_t FixedHypot(int32_t a, int32_t b);
inline double FixedToFloat(int32_t a) { return a / 65536.0; }
inline int32_t FloatToFixed(double f) { return RoundToInt(f * 65536.0); }
inline void FixedPointToFloatPoint(const TPoint& p, TFloatPoint& fp) {
  fp.x = static_cast<float>(p.x / 65536.0);
  fp.y = static_cast<float>(p.y / 65536.0);
}
inline int32_t FixedToInt(int32_t a) { return a >> 16; }
inline int32_t FixedFloor(int32_t a) { return a >> 16; }
inline int32_t FixedCeil(int32_t a) { return AddWrap(a, 0xFFFF) >> 16; }
inline int32_t FixedRoundUp(int32_t a) {
  return static_cast<int32_t>(static_cast<uint32_t>(AddWrap(a, 0xFFFF)) & 0xFFFF0000u);
}
inline int32_t RoundFloat(double f) { return RoundToInt(f); }
// a × b / c with the product in 64 bits, rounded to the nearest integer
// with halves away from zero (the Windows MulDiv). −1 when c is 0 or the
// result leaves the int32 range.
inline int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  const int64_t p = int64_t{a} * b;
  const uint64_t ap = p < 0 ? uint64_t(0) - static_cast<uint64_t>(p) : static_cast<uint64_t>(p);
  const uint64_t ac = c < 0 ? uint64_t(0) - static_cast<uint64_t>(int64_t{c}) : static_cast<uint64_t>(c);
  const uint64_t q = (ap + ac / 2) / ac;
  const bool negative = (p < 0) != (c < 0);
  if (q > (negative ? uint64_t{2147483648u} : uint64_t{2147483647u})) return -1;
  return negative ? static_cast<int32_t>(-static_cast<int64_t>(q)) : static_cast<int32_t>(q);
}

// ---- memory -----------------------------------------------------------------
// Counts are in bytes; a count of 0 or less does nothing.

void FillBytes(void* buffer, uint8_t value, int64_t count);
// Whether count bytes are all 0.
bool AllZeroBytes(const uint8_t* bytes, int64_t count);
// count div 4 copies of the 32-bit value, then count mod 4 bytes of its low
// byte.
void FillDWords(void* buffer, uint32_t value, int64_t count);
void FillDWordsLoop(void* buffer, uint32_t value, int64_t count);
void FillBytesByDWords(void* buffer, uint8_t value, int64_t count);
// Forward byte copies; the blocks must not overlap (MoveBytes tolerates a
// destination below the source).
void MoveBytes(void* destination, const void* source, int64_t count);
void CopyBytes(void* destination, const void* source, int64_t count);
void CopyBlock(void* destination, const void* source, int64_t count);
// 0 when equal or count is 0; −1 or 1 by the first differing byte (unsigned).
int32_t CompareBytes(const void* a, const void* b, int64_t count);
void ReverseBytes(void* buffer, int64_t count);

// ---- random -------------------------------------------------------------------

void InitRandom(TRandomGen& gen, uint32_t seed, uint32_t low, uint32_t high);
// State × 134775813 + 1; the value is Low + the high 32 bits of
// (High − Low) × State: in [Low, High) when High > Low.
inline uint32_t NextRandom(TRandomGen& gen) {
  gen.Count += 1;
  gen.State = gen.State * 134775813u + 1u;
  return gen.Low +
         static_cast<uint32_t>((static_cast<uint64_t>(gen.High - gen.Low) * gen.State) >> 32);
}

// ---- sorting ------------------------------------------------------------------

void SwapBlocks(unsigned char* a, unsigned char* b, size_t size);

// In-place, unstable quicksort of count elements of elementSize bytes;
// compare(a, b) returns a negative, zero or positive int32. Runs of at most
// eight elements are sorted by selection of the largest.
template <class Compare>
void QuickSort(void* base, int32_t count, int32_t elementSize, Compare compare) {
  if (count < 2 || elementSize <= 0) return;
  const size_t width = static_cast<size_t>(elementSize);
  unsigned char* lo = static_cast<unsigned char*>(base);
  unsigned char* hi = lo + width * static_cast<size_t>(count - 1);
  // Pushing the larger part keeps the depth below log2(count) + 1.
  unsigned char* loStack[64];
  unsigned char* hiStack[64];
  int depth = 0;
  for (;;) {
    const size_t n = static_cast<size_t>(hi - lo) / width + 1;
    if (n <= 8) {
      while (hi > lo) {
        unsigned char* largest = lo;
        for (unsigned char* p = lo + width; p <= hi; p += width)
          if (compare(static_cast<const void*>(p), static_cast<const void*>(largest)) > 0) largest = p;
        SwapBlocks(largest, hi, width);
        hi -= width;
      }
    } else {
      SwapBlocks(lo + (n / 2) * width, lo, width);
      unsigned char* loguy = lo;
      unsigned char* higuy = hi + width;
      for (;;) {
        do {
          loguy += width;
        } while (loguy <= hi && compare(static_cast<const void*>(loguy), static_cast<const void*>(lo)) <= 0);
        do {
          higuy -= width;
        } while (higuy > lo && compare(static_cast<const void*>(higuy), static_cast<const void*>(lo)) >= 0);
        if (higuy < loguy) break;
        SwapBlocks(loguy, higuy, width);
      }
      SwapBlocks(lo, higuy, width);
      if ((higuy - lo) - 1 >= hi - loguy) {
        if (lo + width < higuy) {
          loStack[depth] = lo;
          hiStack[depth] = higuy - width;
          ++depth;
        }
        if (loguy < hi) {
          lo = loguy;
          continue;
        }
      } else {
        if (loguy < hi) {
          loStack[depth] = loguy;
          hiStack[depth] = hi;
          ++depth;
        }
        if (lo + width < higuy) {
          hi = higuy - width;
          continue;
        }
      }
    }
    if (depth == 0) return;
    --depth;
    lo = loStack[depth];
    hi = hiStack[depth];
  }
}

}  // namespace kp
