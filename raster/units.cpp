#include "raster/units.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "raster/texts.h"

namespace kp {

const char* const kUnitShortNames[kUnitCount] = {"px", "in", "cm", "mm", "%"};

const char* UnitName(int32_t unit) {
  switch (unit & 0x7F) {
    case kUnitPixel: return Text(TextId::UnitPixel);
    case kUnitInch: return Text(TextId::UnitInch);
    case kUnitCm: return Text(TextId::UnitCm);
    case kUnitMm: return Text(TextId::UnitMm);
    default: return "%";
  }
}

namespace {

// Computed in double and rounded to a float once, at the end.
using Converter = double (*)(double v, double dpi);

// [from][to] for pixels, inches, centimetres and millimetres.
const Converter kConverters[4][4] = {
    {[](double v, double) { return v; }, [](double v, double d) { return v / d; },
     [](double v, double d) { return v * 2.54 / d; }, [](double v, double d) { return v * 25.4 / d; }},
    {[](double v, double d) { return v * d; }, [](double v, double) { return v; },
     [](double v, double) { return v * 2.54; }, [](double v, double) { return v * 25.4; }},
    {[](double v, double d) { return v * d / 2.54; }, [](double v, double) { return v / 2.54; },
     [](double v, double) { return v; }, [](double v, double) { return v * 10.0; }},
    {[](double v, double d) { return v * d / 25.4; }, [](double v, double) { return v / 25.4; },
     [](double v, double) { return v / 10.0; }, [](double v, double) { return v; }},
};

}  // namespace

float ConvertUnit(int32_t from, int32_t to, float value, float resolution) {
  from &= 0x7F;
  to &= 0x7F;
  // The table has converters for units 0..3 only.
  if (from > kUnitMm || to > kUnitMm) return value;
  // Imported documents can carry a resolution of 0; a resolution below one
  // dot per inch converts as the default 72 (and NaN with it) instead of
  // dividing by nothing.
  const double dpi = resolution >= 1.0f ? static_cast<double>(resolution) : kDefaultResolution;
  const double r = kConverters[from][to](value, dpi);
  // Rounding to float: a finite result beyond the float range becomes
  // infinite, as the floating-point unit would make it.
  if (r > FLT_MAX) return HUGE_VALF;
  if (r < -FLT_MAX) return -HUGE_VALF;
  return static_cast<float>(r);
}

void UnitLimits(float& min, float& max, int32_t unit, float resolution) {
  min = ConvertUnit(kUnitPixel, unit, 8, resolution);
  max = ConvertUnit(kUnitPixel, unit, 10000, resolution);
}

void ResolutionLimits(float& min, float& max, float lengthInInches) {
  min = std::max(8.0f / lengthInInches, 72.0f);
  max = std::min(10000.0f / lengthInInches, 600.0f);
}

}  // namespace kp
