// Length units of the new-document, image-size and resolution dialogs:
// lengths in pixels, inches, centimetres or millimetres at a resolution in
// dots per inch, and the limits that keep a document between 8 and 10,000
// pixels a side.
#pragma once

#include <cstdint>

namespace kp {

// Unit indices.
inline constexpr int32_t kUnitPixel = 0, kUnitInch = 1, kUnitCm = 2, kUnitMm = 3, kUnitPercent = 4;
inline constexpr int32_t kUnitCount = 5;
// The resolution that stands in for one below 1 dpi (or not a number).
inline constexpr double kDefaultResolution = 72.0;

// The short names of the units.
extern const char* const kUnitShortNames[kUnitCount];
// A unit's name as the unit lists of the dialogs show it, from the text
// table (percent is its sign in every language).
const char* UnitName(int32_t unit);

// value (in unit from) in unit to, at resolution dots per inch. The high bit
// of an index is ignored. Percentages (unit 4) and unknown units have no
// conversion: the value comes back unchanged. A resolution below 1 (or NaN)
// converts as 72.
float ConvertUnit(int32_t from, int32_t to, float value, float resolution);
// The shortest and longest side in the unit: 8 and 10,000 pixels converted.
void UnitLimits(float& min, float& max, int32_t unit, float resolution);
// The resolutions at which a side of the given length (inches) stays between
// 8 and 10,000 pixels, within 72..600 dpi.
void ResolutionLimits(float& min, float& max, float lengthInInches);

}  // namespace kp
