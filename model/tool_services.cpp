/*
 * Maps nib sizes to slider positions and back, steps them for the keys, holds the two tool colours
 * and picks cursor numbers. A step turns the value into a linear position over its range, bends
 * that through the In filter, moves it by the slider step, then undoes both with the Out filter
 * and ValueAt. Each Out filter must therefore stay the exact inverse of its In filter, or repeated
 * steps would drift. Apart from the colours nothing here keeps state.
 */
#include "model/tool_services.h"

#include <algorithm>

namespace kp {

bool TToolColors::SetPrimary(uint32_t colour) {
  if (colour == front_) return false;
  front_ = colour;
  return true;
}

bool TToolColors::SetSecondary(uint32_t colour) {
  if (colour == back_) return false;
  back_ = colour;
  return true;
}

void TToolColors::Swap() { std::swap(front_, back_); }

// ---- nib size ------------------------------------------------------------------------------

namespace {

// The negated test also catches NaN, which a plain v <= 0 would let through.
float UnitClamp(float v) {
  if (!(v > 0.0f)) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}

// The scale mapping's constants; false when the range holds no factor 1
// strictly inside (the mapping would divide by zero): map linearly then.
struct TNibScaleCurve {
  double b, c, d, e;
  bool bent;
};

// For 1..500 percent b is 0.01, c is 5, d is 4 / 0.99 (about 4.04) and e about 0.04. Since b < 1 <
// c, d is positive, which keeps both filters' denominators above zero.
TNibScaleCurve ScaleCurve(float minimum, float maximum) {
  TNibScaleCurve k{};
  k.b = double(minimum) / 100.0;
  k.c = double(maximum) / 100.0;
  k.bent = k.b < 1.0 && k.c > 1.0;
  if (k.bent) {
    k.d = (k.c - 1.0) / (1.0 - k.b);
    k.e = k.b * k.d;
  }
  return k;
}

}  // namespace

// x is the radius in pixels again. At 20 px this gives 35820 / 71640 = 0.5; 0.1 px gives 0 and 200
// px gives 1.
float NibRadiusInFilter(float p) {
  const double x = 199.9 * UnitClamp(p) + 0.1;
  return UnitClamp(static_cast<float>((1800.0 * x - 180.0) / (1601.0 * x + 39620.0)));
}

// Solves the In filter's fraction for x. With tt held to 0..1 the denominator runs from 1800 down
// to 199, so it cannot reach zero.
float NibRadiusOutFilter(float t) {
  const double tt = UnitClamp(t);
  const double x = (39620.0 * tt + 180.0) / (1800.0 - 1601.0 * tt);
  return UnitClamp(static_cast<float>((x - 0.1) / 199.9));
}

float NibScaleInFilter(float p, float minimum, float maximum) {
  const float pp = UnitClamp(p);
  const TNibScaleCurve k = ScaleCurve(minimum, maximum);
  if (!k.bent) return pp;
  const double a = k.b + (k.c - k.b) * pp;
  // At 100 percent a is 1: the numerator becomes c - 1 and the denominator twice that, hence 0.5.
  return UnitClamp(static_cast<float>((a * k.d - k.e) / (a * (k.d - 1.0) + (k.c - k.e))));
}

float NibScaleOutFilter(float t, float minimum, float maximum) {
  const float tt = UnitClamp(t);
  const TNibScaleCurve k = ScaleCurve(minimum, maximum);
  if (!k.bent) return tt;
  const double a = (k.e + (k.c - k.e) * tt) / (k.d - tt * (k.d - 1.0));
  return UnitClamp(static_cast<float>((a - k.b) / (k.c - k.b)));
}

namespace {

float LinearPosition(float value, float minimum, float maximum) {
  // An empty or reversed range answers 0 instead of dividing by zero or a negative width.
  if (!(maximum > minimum)) return 0.0f;
  return UnitClamp((value - minimum) / (maximum - minimum));
}

float ValueAt(float position, float minimum, float maximum) {
  return std::clamp(minimum + position * (maximum - minimum), minimum, maximum);
}

}  // namespace

// From 20 px the slider stands at 0.5; one step up gives 0.55, which maps back to about 23.9 px,
// and one step down about 16.7 px. At either end the clamps hold the value.
float StepNibRadius(float radius, bool up) {
  const float t = NibRadiusInFilter(LinearPosition(radius, kNibRadiusMin, kNibRadiusMax));
  const float moved = t + (up ? kNibSliderStep : -kNibSliderStep);
  return ValueAt(NibRadiusOutFilter(moved), kNibRadiusMin, kNibRadiusMax);
}

float StepNibScale(float percent, float minimum, float maximum, bool up) {
  const float t = NibScaleInFilter(LinearPosition(percent, minimum, maximum), minimum, maximum);
  const float moved = t + (up ? kNibSliderStep : -kNibSliderStep);
  return ValueAt(NibScaleOutFilter(moved, minimum, maximum), minimum, maximum);
}

// ---- cursors -------------------------------------------------------------------------------

std::array<uint8_t, kBrushCursorCount> BuiltInBrushCursors(int32_t set) {
  if (set == 1) {
    std::array<uint8_t, kBrushCursorCount> all{};
    all.fill(34);
    return all;
  }
  return {12, 13, 14, 15, 16, 16, 17, 19, 20, 12, 13, 14, 15, 16, 17, 18, 19, 20};
}

// Entries 6, 21..26 and 29..32 are the same in both sets.
std::array<uint8_t, kModeCursorCount> BuiltInModeCursors(int32_t set) {
  if (set == 1)
    return {34, 34, 34, 34, 34, 34, 5,  34, 34, 34, 34, 34, 34, 34, 34, 34, 34,
            34, 34, 34, 34, 26, 26, 26, 26, 27, 27, 34, 34, 31, 31, 32, 33};
  return {5, 5, 5, 5, 5, 5, 5,  5,  5,  5,  5,  5,  21, 13, 5,  5,  5,
          5, 5, 5, 22, 26, 26, 26, 26, 27, 27, 5, 28, 31, 31, 32, 33};
}

TToolCursorTables ToolCursorTables(int32_t drawToolCursor, int32_t otherToolCursor,
                                   bool userCursorLoaded) {
  TToolCursorTables tables;
  if (drawToolCursor != 1 && userCursorLoaded)
    tables.brush.fill(static_cast<uint8_t>(kUserCursorSlot));
  else
    tables.brush = BuiltInBrushCursors(drawToolCursor == 1 ? 1 : 0);
  tables.mode = BuiltInModeCursors(otherToolCursor == 1 ? 1 : 0);
  return tables;
}

int32_t WandCursorNumber(bool hasMask, bool subtractKey, bool shift, int32_t otherToolCursor) {
  if (!hasMask) return 22;
  int32_t cursor = subtractKey ? 36 : 34;
  if (shift) ++cursor;
  // Shift with the subtract key gives 37, or 25 here.
  if (otherToolCursor == 0) cursor -= 12;
  return cursor;
}

}  // namespace kp
