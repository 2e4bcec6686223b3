// The two 2048-entry tables of the painting engine: the falloff table
// (coverage by distance over radius, read by the classic engines' dab
// primitives) and the power table (the lightness curve of the darken and
// lighten brushes). Each drawing context (paint/drawing_context.h) holds its
// own; these are their builders.
#pragma once

#include <cstdint>

namespace kp {

inline constexpr int32_t kFalloffEntries = 2048;
// Entries are coverage in 16.16 times 255: 0 .. 0xFF0000.
inline constexpr int32_t kFalloffFull = 0xFF0000;

// The profile kinds of the falloff table.
enum : uint8_t {
  kFalloffHardEdge = 0,       // full to 90 %, then a linear edge
  kFalloffCircle = 1,         // sqrt(1 − x²)
  kFalloffSmooth = 2,         // 2x³ − 3x² + 1
  kFalloffLinear = 3,         // 1 − x
  kFalloffInverseCircle = 4,  // 1 − sqrt(1 − (1 − x)²)
};
inline constexpr int32_t kFalloffKinds = 5;

// Fills the table for the kind (x = i / 2047 in 32-bit floats). Kinds past
// the five known ones (presets store "none" as 255) build the constant full
// table.
void BuildFalloffTable(uint8_t kind, int32_t* table);
// Power table entries are 16.16 values 0 .. 0x10000.
// entry i := round((i / 2047)^e × 65536). A non-finite or negative exponent
// is taken as 1.
void BuildPowerTable(int32_t* table, double exponent);
// table[(v >> 13) × 2047 div 2040] × 255 for a 16.16 value v in 0..255:
// again a 16.16 value in 0..255. Values outside are held to that range.
inline int32_t PowerCurveLookup(const int32_t* table, int32_t v) {
  if (v < 0) v = 0;
  if (v > 0xFF0000) v = 0xFF0000;
  return table[(v >> 13) * 2047 / 2040] * 255;
}

}  // namespace kp
