// The brush-tip profile: how a nib's coverage falls off from its centre to
// its edge. Three settings describe it (profile kind, hardness, minimum
// density); CGradeMapObj turns them into two lookup tables of coverage by
// distance that the nib rasteriser (paint/penshape.h) reads for every cell
// of a nib.
//
// Entries are 16.16 values times 255: 0 .. 0xFF0000, where 0xFF0000 is full
// coverage.
#pragma once

#include <cstdint>

#include "raster/dynbuf.h"

namespace kp {

// The falloff settings, 12 bytes as nibs and tool parameters store them.
struct TFalloffParams {
  uint8_t Kind = 3;           // profile kind; only Kind & 0x7F is used
  uint8_t Reserved[3] = {0, 0, 0};
  int32_t Hardness = 0;       // thousandths of the radius with full coverage, 0..1000
  int32_t MinDensity = 0;     // coverage floor in thousandths, 0..1000
};
static_assert(sizeof(TFalloffParams) == 12);

// The profile curves, f(x) for x in 0..1 from the edge of the hard core to
// the nib edge, in 32-bit floats.
enum : uint8_t {
  kProfileCircle = 0,         // sqrt(1 − x²)
  kProfileParabola = 1,       // 1 − x²
  kProfileSmooth = 2,         // 2x³ − 3x² + 1
  kProfileLinear = 3,         // 1 − x (also every unknown kind)
  kProfilePower = 4,          // (1 − x)^c with f(0.5) = 0.3
  kProfileInverseCircle = 5,  // 1 − sqrt(1 − (1 − x)²)
};
float ProfileCurve(uint8_t kind, float x);

// Fills count entries of table1 (coverage by distance fraction) and, when
// given, of table2 (coverage by squared distance fraction). The parameters
// are used as they stand.
void BuildProfileTables(const TFalloffParams& params, int32_t* table1, int32_t* table2, int32_t count);

class CGradeMapObj {
 public:
  // Parameters at their defaults, then Resize(count).
  explicit CGradeMapObj(int32_t count);
  ~CGradeMapObj();
  CGradeMapObj(const CGradeMapObj&) = delete;
  CGradeMapObj& operator=(const CGradeMapObj&) = delete;

  // Both tables get count entries and are rebuilt. False, and the tables as
  // they were, when count < 1 or the memory cannot be had.
  bool Resize(int32_t count);
  // Rebuilds both tables when valid; returns Valid.
  bool Rebuild();
  // Takes the parameters when they differ from the stored ones and rebuilds.
  // Kind is taken as Kind & 0x7F and hardness and minimum density are clamped
  // to 0..1000 before the comparison: values from a nib file or a replayed
  // packet can lie outside. Returns whether they differed.
  bool SetParams(const TFalloffParams& params);
  const TFalloffParams& Params() const { return params_; }

  bool Valid() const { return valid_; }
  int32_t LastIndex() const { return lastIndex_; }
  int32_t Count() const { return lastIndex_ + 1; }
  // Null until the first successful Resize.
  const int32_t* Table1() const { return static_cast<const int32_t*>(table1_.Data); }
  const int32_t* Table2() const { return static_cast<const int32_t*>(table2_.Data); }
  // How many times the tables were built (for tests).
  int64_t BuildCount() const { return buildCount_; }

  // ---- the accessors of a TFalloffParams ----
  static void InitParams(TFalloffParams& params);
  static bool ParamsEqual(const TFalloffParams& a, const TFalloffParams& b);
  static float Hardness(const TFalloffParams& params) { return params.Hardness / 1000.0f; }
  static float MinDensity(const TFalloffParams& params) { return params.MinDensity / 1000.0f; }
  // value := clamp(trunc(f × 1000 + 0.5), 0, 1000); both return the previous
  // fraction.
  static float SetHardness(TFalloffParams& params, float f);
  static float SetMinDensity(TFalloffParams& params, float f);
  // Kind & 0x7F, hardness and minimum density clamped to 0..1000.
  static TFalloffParams Sanitized(const TFalloffParams& params);

 private:
  bool valid_ = false;
  TDynBuf table1_;
  TDynBuf table2_;
  TFalloffParams params_;
  int32_t lastIndex_ = -1;
  int64_t buildCount_ = 0;
};

}  // namespace kp
