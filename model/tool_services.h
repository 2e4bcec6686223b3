// The tool window's services without a window: the two tool colours, the
// nib-size sliders' mappings and steps, and the tool cursor tables.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kp {

// ---- the tool colours ----------------------------------------------------------------------
// The twin colour cell's front and back colour (0xAARRGGBB) and which of
// them is active. The colour panels show it.
class TToolColors {
 public:
  uint32_t Primary() const { return front_; }
  uint32_t Secondary() const { return back_; }
  uint32_t Active() const { return backActive_ ? back_ : front_; }
  bool BackActive() const { return backActive_; }
  void SetBackActive(bool back) { backActive_ = back; }
  // True when the colour changed.
  bool SetPrimary(uint32_t colour);
  bool SetSecondary(uint32_t colour);
  bool SetActive(uint32_t colour) { return backActive_ ? SetSecondary(colour) : SetPrimary(colour); }
  void Swap();

 private:
  uint32_t front_ = 0xFF000000u, back_ = 0xFFFFFFFFu;
  bool backActive_ = false;
};

// ---- nib size ------------------------------------------------------------------------------
// The radius edit's range (pixels) and the scale edit's (percent).
inline constexpr float kNibRadiusMin = 0.1f, kNibRadiusMax = 200.0f;
inline constexpr float kNibScaleMin = 1.0f, kNibScaleMax = 500.0f;
// The slider position step of the grow and shrink keys.
inline constexpr float kNibSliderStep = 0.05f;

// The sliders put a middle value at the middle: radius 20 px, scale 100 %.
// p is the value's linear position over its range, t the slider's; both are
// held to 0..1 first (NaN as 0).
float NibRadiusInFilter(float p);
float NibRadiusOutFilter(float t);
// minimum and maximum in percent. A range that does not hold 100 % inside
// (a bitmap nib of 4 px or less starts at 100 % or more) maps linearly.
float NibScaleInFilter(float p, float minimum, float maximum);
float NibScaleOutFilter(float t, float minimum, float maximum);
// The value one key step up or down: its slider position moved by 0.05.
float StepNibRadius(float radius, bool up);
float StepNibScale(float percent, float minimum, float maximum, bool up);

// ---- cursors -------------------------------------------------------------------------------
inline constexpr int32_t kBrushCursorCount = 18, kModeCursorCount = 33;
// The program's cursor slot that receives the user's cursor file.
inline constexpr int32_t kUserCursorSlot = 38;

struct TToolCursorTables {
  std::array<uint8_t, kBrushCursorCount> brush{};  // by paint kind
  std::array<uint8_t, kModeCursorCount> mode{};    // by drawing mode
};

// The built-in tables of a set (0 or 1).
std::array<uint8_t, kBrushCursorCount> BuiltInBrushCursors(int32_t set);
std::array<uint8_t, kModeCursorCount> BuiltInModeCursors(int32_t set);
// The tables the settings choose: the brush table is the user's cursor
// (slot 38) when DrawToolCursor is not 1 and the user's file was loaded,
// else set 1 for DrawToolCursor 1, set 0 for others; the mode table set 1
// for OtherToolCursor 1, else set 0.
TToolCursorTables ToolCursorTables(int32_t drawToolCursor, int32_t otherToolCursor,
                                   bool userCursorLoaded);

// The magic wand's cursor while hovering: 22 without a selection; else the
// combine mode the keys ask for, 34 new, 35 add, 36 subtract, 37
// intersect, each 12 lower (22..25) when the "OtherToolCursor" setting is 0.
int32_t WandCursorNumber(bool hasMask, bool subtractKey, bool shift, int32_t otherToolCursor);

}  // namespace kp
