/*
 * Runs a small control that shows a nib as an ellipse in a preview and lets the mouse or typed
 * values change its radius, minimum radius, aspect, angle and bitmap scale. A press picks a part
 * through HitPart, and the moves that follow turn pointer travel or position into a value for the
 * setters. Most shape values pass through SetNibParams, which limits them, rebuilds the ellipses,
 * notifies the owner and repaints. Painting has two stages: DrawPreview has the owner fill the
 * preview bitmap, then Redraw copies it into the face and adds outline, handles, texts and
 * buttons. The ellipse points serve both drawing and hit testing, so they must be rebuilt whenever
 * size, aspect or angle changes.
 */
#include "model/nib_shape_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "paint/paint_param.h"
#include "raster/texts.h"
#include "kit/appearance.h"
#include "kit/ui_colors.h"

namespace kp {

namespace {

constexpr double kNibDegree = std::numbers::pi / 180.0;

// trunc(v + 0.5) for a screen coordinate, held inside the 32-bit range.
int32_t NibRoundHalfUp(double v) {
  // NaN passes through std::clamp unchanged and converting it to an integer is undefined, so it is
  // caught first.
  if (!(v == v)) return 0;
  return static_cast<int32_t>(std::clamp(v + 0.5, -1e9, 1e9));
}

// An angle brought into [−180, 180); 0 for one that is not finite.
float NibWrapAngle(float angle) {
  if (!std::isfinite(angle)) return 0;
  // fmod keeps the sign of its input, so the remainder lies between -360 and 360 and one
  // correction is enough: 270 becomes -90, -190 becomes 170, and 180 itself becomes -180.
  double a = std::fmod(static_cast<double>(angle), 360.0);
  if (a >= 180) a -= 360;
  if (a < -180) a += 360;
  return static_cast<float>(a);
}

std::string NibValueText(float value, const std::string& unit) {
  // The largest float prints as 39 digits, so 48 bytes hold any finite value with its sign and
  // terminator.
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%1.0f", static_cast<double>(value));
  return buffer + unit;
}

}  // namespace

// The face gets a 1 by 1 bitmap first so that text can be measured on it. Only the width and
// height of the two measured rectangles matter here, because Layout moves them later. MeasureUnits
// has to come before SetSize, whose Layout call places the angle field after the aspect unit.
TAspectRotationModel::TAspectRotationModel() {
  face_.BackgroundColour = UIColors().BtnFace;
  preview_.BackgroundColour = 0xFFFFFFFFu;
  aspectModel_.SetRange(0, RangeMin(0), RangeMax(99));
  angleModel_.SetRange(0, RangeMin(-999), RangeMax(999));
  angleModel_.SetWrapMin(-180);
  angleModel_.SetWrapMax(180);
  angleModel_.SetWrapAround(true);
  TRectLTRB r{0, 0, 86, 14};
  face_.SetSize(1, 1);
  face_.DrawText("999", r, kDtCalcRect | kDtSingleLine, 0, Font);
  aspectRect_ = r;
  r = {0, 0, 86, 14};
  face_.DrawText("-999", r, kDtCalcRect | kDtSingleLine, 0, Font);
  angleRect_ = r;
  MeasureUnits();
  SetSize(86, 88);
}

void TAspectRotationModel::MeasureUnits() {
  TRectLTRB r{0, 0, 86, 12};
  face_.DrawText(aspectUnit_, r, kDtCalcRect | kDtSingleLine, 0, Font);
  aspectUnitWidth_ = r.r - r.l;
  r = {0, 0, 86, 12};
  face_.DrawText(angleUnit_, r, kDtCalcRect | kDtSingleLine, 0, Font);
  angleUnitWidth_ = r.r - r.l;
}

// ---- values --------------------------------------------------------------------------------

void TAspectRotationModel::SetNibParams(bool shape, float radius, float minRadius, float aspect,
                                        float angle, float flat, float add) {
  // Limits are applied before the comparisons, so asking for radius 250 when 200 is stored counts
  // as no change.
  radius = ClampFloat(radius, 0.1f, 200);
  minRadius = ClampFloat(minRadius, 1, 100);
  aspect = ClampFloat(aspect, 0, 99);
  flat = ClampFloat(flat, 0, 100);
  add = ClampFloat(add, 0, 100);
  angle = NibWrapAngle(angle);
  bool changed = false, shapeChanged = false;
  auto store = [&](float& field, float v) {
    if (field != v) {
      field = v;
      changed = true;
    }
  };
  store(radius_, radius);
  store(minRadius_, minRadius);
  store(flat_, flat);
  store(add_, add);
  if (shape_ != shape) {
    shape_ = shape;
    changed = true;
  }
  if (aspectModel_.GetValue() != aspect) {
    aspectModel_.SetValue(aspect);
    shapeChanged = true;
  }
  if (angleModel_.GetValue() != angle) {
    angleModel_.SetValue(angle);
    shapeChanged = true;
  }
  // The ellipses depend on aspect and angle but not on the radii, so only those two trigger a
  // rebuild. It precedes the repaint, which draws from the points.
  if (shapeChanged) BuildEllipses();
  // With a bitmap nib the owner is notified and the control repainted even when no value differs.
  if (changed || shapeChanged || bitmap_) {
    if (OnChange) OnChange();
    DrawPreview();
    Redraw();
  }
}

// The single-value setters hand the current values of the other parameters back to SetNibParams,
// which keeps limiting, wrapping and notification in one place.
void TAspectRotationModel::SetRadius(float v) {
  SetNibParams(shape_, v, minRadius_, GetAspect(), GetAngle(), flat_, add_);
}
void TAspectRotationModel::SetMinRadius(float v) {
  SetNibParams(shape_, radius_, v, GetAspect(), GetAngle(), flat_, add_);
}
void TAspectRotationModel::SetAspect(float v) {
  SetNibParams(shape_, radius_, minRadius_, v, GetAngle(), flat_, add_);
}
void TAspectRotationModel::SetAngle(float v) {
  SetNibParams(shape_, radius_, minRadius_, GetAspect(), v, flat_, add_);
}
// Sets both values in one call, so a drag that alters aspect and angle together is reported once
// rather than twice.
void TAspectRotationModel::SetAspectAngle(float aspect, float angle) {
  SetNibParams(shape_, radius_, minRadius_, aspect, angle, flat_, add_);
}
void TAspectRotationModel::SetShape(bool v) {
  SetNibParams(v, radius_, minRadius_, GetAspect(), GetAngle(), flat_, add_);
}

// The scale is stored as given, without the limits SetBitmapScale applies; leaving bitmap mode
// resets it to 100 percent. UpdateButtons must run after bitmap_ is set, as it derives the
// toggle's disabled state 2 from it.
void TAspectRotationModel::SetNibBitmap(bool isBitmap, TRasterSize size, float scale) {
  bitmap_ = isBitmap;
  if (isBitmap) {
    nibSize_ = size;
    bitmapScale_ = scale;
  } else {
    nibSize_ = {0, 0};
    bitmapScale_ = 100;
  }
  UpdateButtons();
  if (OnChange) OnChange();
}

// CalcNibScaleRange works in factors while bitmapScale_ is a percentage, hence the 100.
void TAspectRotationModel::ScaleLimits(float& minimum, float& maximum) const {
  CalcNibScaleRange(minimum, maximum, nibSize_);
  minimum *= 100;
  maximum *= 100;
}

void TAspectRotationModel::SetBitmapScale(float value) {
  float lo, hi;
  ScaleLimits(lo, hi);
  value = ClampFloat(value, lo, hi);
  if (value == bitmapScale_) return;
  bitmapScale_ = value;
  if (OnChange) OnChange();
  DrawPreview();
  Redraw();
}

void TAspectRotationModel::SetMappingDisplay(bool value) {
  if (value == mappingDisplay_) return;
  mappingDisplay_ = value;
  DrawPreview();
  Redraw();
}

void TAspectRotationModel::SetDisplayScale(float value) {
  if (value == displayScale_) return;
  displayScale_ = value;
  DrawPreview();
  Redraw();
}

void TAspectRotationModel::SetAspectEnabled(bool value) {
  if (value == aspectEnabled_) return;
  aspectEnabled_ = value;
  Redraw();
}

void TAspectRotationModel::SetNibButtonVisible(bool value) {
  if (value == nibButtonVisible_) return;
  nibButtonVisible_ = value;
  Redraw();
}

// The unit's width is measured again before Redraw, which widens the angle text's rectangle by it.
void TAspectRotationModel::SetAngleUnit(const std::string& text) {
  if (text == angleUnit_) return;
  angleUnit_ = text;
  MeasureUnits();
  Layout();
  Redraw();
}

// ---- geometry ------------------------------------------------------------------------------

TFloatPoint TAspectRotationModel::Centre() const {
  // Centre of the preview area, without the text strip at the bottom. At 86 by 88 it is (42.5,
  // 36), and OuterRadius then gives 36 - 4 = 32.
  return {(face_.Width() - 2) / 2.0f + 0.5f, (face_.Height() - 17) / 2.0f + 0.5f};
}

float TAspectRotationModel::OuterRadius() const {
  const TFloatPoint c = Centre();
  return std::min(c.x, c.y) - 4;
}

void TAspectRotationModel::BuildEllipse(std::span<TFloatPoint> points, float a, float b) {
  const TFloatPoint c = Centre();
  const double angle = static_cast<double>(GetAngle()) * kNibDegree;
  const double ca = std::cos(angle), sa = std::sin(angle);
  const size_t n = points.size();
  for (size_t k = 0; k < n; ++k) {
    // Dividing by n - 1 puts the last point back on the first, which closes the outline when it is
    // drawn as a polyline. Point 0 is the end of the a axis.
    const double t = 360.0 / static_cast<double>(n - 1) * static_cast<double>(k) * kNibDegree;
    const double x = a * std::cos(t), y = b * std::sin(t);
    points[k] = {static_cast<float>(ca * x - sa * y + c.x), static_cast<float>(sa * x + ca * y + c.y)};
  }
}

void TAspectRotationModel::BuildEllipses() {
  const float a = OuterRadius();
  // Aspect is the percentage taken off the second axis: with a = 32 and aspect 50, b is 16 and the
  // inner ellipse is 16 by 8. The upper limit of 99 keeps b above zero.
  const float b = a * (100 - GetAspect()) / 100;
  BuildEllipse(outer_, a, b);
  BuildEllipse(inner_, a / 2, b / 2);
}

// Places the fields and buttons along the bottom edge. The text rectangles keep their measured
// width and height and only move, so this can run again after any resize.
void TAspectRotationModel::Layout() {
  const int32_t w = face_.Width(), h = face_.Height();
  const int32_t aw = aspectRect_.r - aspectRect_.l, ah = aspectRect_.b - aspectRect_.t;
  aspectRect_ = {6, h - 15, 6 + aw, h - 15 + ah};
  const int32_t gw = angleRect_.r - angleRect_.l, gh = angleRect_.b - angleRect_.t;
  const int32_t left = aspectRect_.r + aspectUnitWidth_ + 8;
  angleRect_ = {left, h - 15, left + gw, h - 15 + gh};
  nibListRect_ = {w - 13, h - 28, w - 2, h - 17};
  toggleRect_ = {2, h - 28, 13, h - 17};
}

void TAspectRotationModel::SetSize(int32_t width, int32_t height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  // An unchanged size returns early and leaves the bitmaps alone. Otherwise Redraw comes last,
  // since it needs the new preview, points and rectangles.
  if (face_.IsValid() && face_.Width() == width && face_.Height() == height && preview_.IsValid())
    return;
  face_.SetSize(width, height);
  preview_.SetSize(std::max(width - 4, 1), std::max(height - 19, 1));
  previewRect_ = {2, 2, 2 + preview_.Width(), 2 + preview_.Height()};
  DrawPreview();
  BuildEllipses();
  Layout();
  Redraw();
}

bool TAspectRotationModel::NearPoint(TFloatPoint handle, int32_t x, int32_t y) const {
  const int32_t hx = NibRoundHalfUp(handle.x), hy = NibRoundHalfUp(handle.y);
  // The accepted square is 12 pixels wide and high, from 4 before the rounded handle position to 7
  // after it.
  return x >= hx - 4 && x < hx + 8 && y >= hy - 4 && y < hy + 8;
}

// The order of the tests is the precedence. Handles and buttons lie over the preview, so the
// preview must be tested last or it would swallow their clicks. The handle at outer point 0 means
// scale for a bitmap nib and radius otherwise, and toggle state 2 makes the toggle unclickable.
int32_t TAspectRotationModel::HitPart(int32_t x, int32_t y) const {
  if (NearPoint(outer_[0], x, y)) return bitmap_ ? npScale : npRadius;
  if (NearPoint(inner_[0], x, y)) return npMinRadius;
  if (aspectEnabled_ && NearPoint(outer_[8], x, y)) return npAspectAngle;
  if (nibButtonVisible_ && InRect(nibListRect_, x, y)) return npNibList;
  if (toggleState_ != 2 && InRect(toggleRect_, x, y)) return npToggle;
  if (aspectEnabled_ && InRect(aspectRect_, x, y)) return npAspectValue;
  if (aspectEnabled_ && InRect(angleRect_, x, y)) return npAngleValue;
  if (InRect(previewRect_, x, y)) return npPreview;
  return npNone;
}

// ---- drag values ------------------------------------------------------------------------------

float TAspectRotationModel::RadiusFromDrag(int32_t dx) const {
  const float r = radius_;
  const float d = static_cast<float>(dx);
  if (r >= 50) return r + d * 5;
  if (r >= 20) return r + d * 2;
  if (r >= 10) return r + d;
  if (r >= 5) return r + d / 2;
  if (r >= 2) return r + d / 5;
  return r + d / 10;
}

// Same idea as RadiusFromDrag, in percent: at 60, moving 2 pixels left gives 50.
float TAspectRotationModel::ScaleFromDrag(int32_t dx) const {
  const float s = bitmapScale_;
  const float d = static_cast<float>(dx);
  if (s >= 100) return s + d * 10;
  if (s >= 50) return s + d * 5;
  if (s >= 20) return s + d * 2;
  if (s >= 10) return s + d;
  if (s >= 5) return s + d / 2;
  if (s >= 2) return s + d / 5;
  return s + d / 10;
}

float TAspectRotationModel::MinRadiusFromDrag(int32_t dx, bool shift) const {
  // With Shift the value drops to a multiple of 5 and each pixel moves it by 5: 17 with dx 1 gives
  // (3 + 1) * 5 = 20. The 64-bit arithmetic keeps a huge dx from overflowing.
  if (shift) return static_cast<float>((int64_t{NibRoundHalfUp(minRadius_)} / 5 + dx) * 5);
  return minRadius_ + static_cast<float>(dx);
}

float TAspectRotationModel::AspectFromPoint(int32_t x, int32_t y, bool shift) const {
  const TFloatPoint c = Centre();
  const double d = std::hypot(x - static_cast<double>(c.x), y - static_cast<double>(c.y));
  const double r = OuterRadius();
  // Aspect falls from 99 at the centre to 0 at the outer radius and beyond: with radius 32, a
  // distance of 8 gives 75. A control too small to have a positive radius yields 0.
  float v = r > 0 ? static_cast<float>(100 - d / r * 100) : 0;
  v = ClampFloat(v, 0, 99);
  // Shift rounds down to a multiple of 5, so 73 becomes 70.
  if (shift) v = static_cast<float>(NibRoundHalfUp(v) / 5 * 5);
  return v;
}

float TAspectRotationModel::AngleFromPoint(int32_t x, int32_t y, bool shift) const {
  const TFloatPoint c = Centre();
  const double a = std::atan2(y - static_cast<double>(c.y), x - static_cast<double>(c.x)) / kNibDegree;
  // Screen y grows downwards, so a pointer straight below the centre has a = 90 and gives angle 0.
  // The second branch keeps the result within -180 to 180: a = -135 gives 135, not -225.
  double angle = a > -90 ? a - 90 : a + 270;
  // Shift steps by 15 degrees towards zero: 50 gives 45 and -50 gives -45.
  if (shift) angle = static_cast<double>(static_cast<int32_t>(angle + 0.5) / 15 * 15);
  return static_cast<float>(angle);
}

// ---- hints, cursor, buttons ------------------------------------------------------------------

void TAspectRotationModel::UpdateHint(int32_t part) {
  // An empty hint does not pass this test, so a part without a hint notifies the owner on every
  // call.
  if (part == hintPart_ && !hint_.empty()) return;
  // Indexed by part - 1, so the order must follow the np numbers 1 to 9.
  static constexpr TextId kHints[] = {
      TextId::NibShapeHintPreview,     TextId::NibShapeHintRadius, TextId::NibShapeHintScale,
      TextId::NibShapeHintMinRadius,   TextId::NibShapeHintAspectAngle,
      TextId::NibShapeHintToggle,      TextId::NibShapeHintNibList,
      TextId::NibShapeHintAspect,      TextId::NibShapeHintAngle};
  hintPart_ = part;
  hint_ = part >= 1 && part <= 9 ? Text(kHints[part - 1]) : "";
  if (OnHintChange) OnHintChange();
}

void TAspectRotationModel::UpdateCursor(int32_t part) {
  cursor_ = (part == npRadius || part == npMinRadius || part == npAspectAngle)
                ? TNibShapeCursor::HandPoint
            : (part == npAspectValue || part == npAngleValue) ? TNibShapeCursor::IBeam
                                                              : TNibShapeCursor::Default;
}

// Derives the button states from the live pointer position and repaints only when one changes.
// Without a CursorPos callback the pointer counts as outside. Toggle states are 0 normal, 1 under
// the pointer and 2 for a bitmap nib.
void TAspectRotationModel::UpdateButtons() {
  TPoint p{-1, -1};
  const bool inside = CursorPos && CursorPos(p);
  const bool hot = inside && InRect(nibListRect_, p.x, p.y);
  const uint8_t toggle = bitmap_ ? 2 : (inside && InRect(toggleRect_, p.x, p.y)) ? 1 : 0;
  if (hot == nibListHot_ && toggle == toggleState_) return;
  nibListHot_ = hot;
  toggleState_ = toggle;
  Redraw();
}

void TAspectRotationModel::FollowPointer(int32_t x, int32_t y) {
  // During a drag the grabbed part keeps its hint and cursor even when the pointer leaves it.
  const int32_t part = dragPart_ != npNone ? dragPart_ : HitPart(x, y);
  UpdateHint(part);
  UpdateCursor(part);
}

// ---- drawing ---------------------------------------------------------------------------------

void TAspectRotationModel::DrawPreview() {
  preview_.Clear();
  if (OnDrawPreview) OnDrawPreview();
}

void TAspectRotationModel::Redraw() {
  if (!face_.IsValid()) return;
  const TUIColors& c = UIColors();
  const int32_t w = face_.Width(), h = face_.Height();
  face_.FrameRect({0, 0, w, h}, 1, c.GrayText, kColourCopy, kAlphaCopy);
  face_.FillRect({1, 1, w - 1, h - 1}, c.Window, kColourCopy, kAlphaCopy);
  face_.FillRect({2, h - 16, w - 2, h - 2}, c.BtnFace, kColourCopy, kAlphaCopy);
  const uint32_t ink = aspectEnabled_ ? c.WindowText : c.GrayText;
  // The field was measured for digits alone, so the unit's width is added to make room for the
  // right-aligned text.
  TRectLTRB r{aspectRect_.l, aspectRect_.t, aspectRect_.r + aspectUnitWidth_, aspectRect_.b};
  face_.DrawText(NibValueText(GetAspect(), aspectUnit_), r, kDtRight | kDtSingleLine, ink, Font);
  r = {angleRect_.l, angleRect_.t, angleRect_.r + angleUnitWidth_, angleRect_.b};
  face_.DrawText(NibValueText(GetAngle(), angleUnit_), r, kDtRight | kDtSingleLine, ink, Font);
  face_.CopyPixels({2, 2, preview_.Width(), preview_.Height()}, preview_.Bits(), {0, 0},
                   {preview_.Width(), preview_.Height()});
  // The outline and handles go on after the preview is copied, which would otherwise cover them.
  // They stay visible while a part is held, even after the pointer has left.
  if (hovering_ || dragPart_ != npNone) {
    const uint32_t half = WithAlpha(c.Highlight, 128);
    face_.DrawPolyline(outer_, half, kColourBlend, kAlphaKeep);
    face_.DrawLine(inner_[0], outer_[0], half, kColourBlend, kAlphaKeep);
    auto handle = [&](TFloatPoint p) {
      face_.FillCircle(p, 2.25f, c.Highlight, kColourBlend, kAlphaKeep);
      face_.FillCircle(p, 1.25f, c.HighlightText, kColourBlend, kAlphaKeep);
    };
    handle(outer_[0]);
    handle(inner_[0]);
    if (aspectEnabled_) handle(outer_[8]);
  }
  const TAppearanceManager& look = AppearanceManager();
  auto button = [&](const TRectLTRB& at, int32_t glyph, int32_t state) {
    const TMemoryGraphic& g = look.GetArrowImage(glyph, state);
    face_.DrawGraphic({at.l, at.t, g.Width(), g.Height()}, g, {0, 0}, kColourBlend, kAlphaKeep);
  };
  if (nibButtonVisible_) button(nibListRect_, 1, nibListHot_ ? 1 : 0);
  button(toggleRect_, 5, toggleState_);
  if (OnInvalidate) OnInvalidate();
}

// ---- the mouse -----------------------------------------------------------------------------

void TAspectRotationModel::MouseEnter() {
  hovering_ = true;
  TPoint p{-1, -1};
  if (CursorPos) CursorPos(p);
  FollowPointer(p.x, p.y);
  UpdateButtons();
  Redraw();
}

void TAspectRotationModel::MouseLeave() {
  hovering_ = false;
  // If no position is supplied, (-1, -1) stands for a point outside every part.
  TPoint p{-1, -1};
  if (CursorPos) CursorPos(p);
  FollowPointer(p.x, p.y);
  UpdateButtons();
  Redraw();
}

void TAspectRotationModel::MouseDown(int32_t x, int32_t y) {
  if (readOnly_) return;
  // Start of the travel that MouseMove measures.
  last_ = {x, y};
  dragPart_ = HitPart(x, y);
  switch (dragPart_) {
    case npNibList:
      if (OnNibListRequest) OnNibListRequest({0, face_.Height() - 16});
      break;
    // The part stays held until MouseUp and MouseMove ignores it, so one press switches once.
    case npToggle: SetMappingDisplay(!mappingDisplay_); break;
    case npAspectValue:
    case npAngleValue:
      if (editPart_ == npNone) {
        // The old value is saved and the models are hooked before the owner is asked to show its
        // edit field, so its first change is already followed.
        BeginEdit(dragPart_);
        if (OnEditRequest) OnEditRequest(dragPart_, dragPart_ == npAspectValue ? aspectRect_ : angleRect_);
      }
      break;
    default: break;
  }
}

void TAspectRotationModel::MouseMove(int32_t x, int32_t y, uint32_t modifiers) {
  if (readOnly_) return;
  const int32_t dx = x - last_.x;
  switch (dragPart_) {
    case npRadius: SetRadius(RadiusFromDrag(dx)); break;
    case npScale: SetBitmapScale(ScaleFromDrag(dx)); break;
    case npMinRadius: SetMinRadius(MinRadiusFromDrag(dx, (modifiers & kNibShift) != 0)); break;
    case npAspectAngle: {
      const bool shift = (modifiers & kNibShift) != 0;
      // Ctrl restricts the drag to aspect, Alt to angle, and Ctrl wins if both are down. Shift
      // adds stepping in each case.
      if (modifiers & kNibCtrl)
        SetAspect(AspectFromPoint(x, y, shift));
      else if (modifiers & kNibAlt)
        SetAngle(AngleFromPoint(x, y, shift));
      else
        SetAspectAngle(AspectFromPoint(x, y, shift), AngleFromPoint(x, y, shift));
      break;
    }
    case npNone:
      FollowPointer(x, y);
      UpdateButtons();
      if (!hovering_) {
        hovering_ = true;
        Redraw();
      }
      break;
    default: break;
  }
  // Moving the reference point on each event makes dx incremental, as the step sizes in the drag
  // functions expect.
  last_ = {x, y};
}

void TAspectRotationModel::MouseUp(int32_t x, int32_t y) {
  if (readOnly_) return;
  // Released before FollowPointer, so hint and cursor come from a fresh hit test instead of the
  // dragged part.
  dragPart_ = npNone;
  FollowPointer(x, y);
  Redraw();
}

void TAspectRotationModel::DoubleClick(int32_t x, int32_t y) {
  if (readOnly_ || !InRect(previewRect_, x, y)) return;
  SetAngle(0);
  SetAspect(0);
}

// ---- typing in place ---------------------------------------------------------------------------

void TAspectRotationModel::BeginEdit(int32_t part) {
  if (part != npAspectValue && part != npAngleValue) return;
  editPart_ = part;
  TNumMngr& m = part == npAspectValue ? aspectModel_ : angleModel_;
  savedValue_ = m.GetValue();
  aspectModel_.OnChange = [this](TNumMngr&) { ModelChanged(); };
  angleModel_.OnChange = [this](TNumMngr&) { ModelChanged(); };
}

// Typed values are already in the number model and do not come through SetNibParams, so its
// rebuild, notify and repaint steps are repeated here.
void TAspectRotationModel::ModelChanged() {
  BuildEllipses();
  if (OnChange) OnChange();
  DrawPreview();
  Redraw();
}

void TAspectRotationModel::EndEdit(int32_t result) {
  if (editPart_ == npNone) return;
  TNumMngr& m = editPart_ == npAspectValue ? aspectModel_ : angleModel_;
  // Any result but 1 cancels. The saved value goes back while OnChange is still attached, so a
  // notice from the model still reaches ModelChanged.
  if (result != 1) m.SetValue(savedValue_);
  aspectModel_.OnChange = nullptr;
  angleModel_.OnChange = nullptr;
  editPart_ = npNone;
  // The click that opened the field left its part in dragPart_; if no MouseUp arrives, MouseMove
  // would go on ignoring hover without this.
  dragPart_ = npNone;
}

}  // namespace kp
