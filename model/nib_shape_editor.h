// The nib-shape editor of the tool window: the nib's radius (for a bitmap
// nib its scale), its minimum radius in percent, its aspect (flattening,
// 0..99 %) and its rotation. It shows a preview the owner draws, an ellipse
// with three drag handles, two small buttons (the nib list and the display
// toggle) and the aspect and angle values, which can be typed in place.
//
// The Qt control (widgets/option_editors.h) shows Face(), forwards the mouse,
// turns Hint() and Cursor() into its tooltip and cursor, and opens the
// in-place number field when OnEditRequest asks for it.
#pragma once

#include <array>
#include <span>
#include <cstdint>
#include <functional>
#include <string>

#include "raster/geometry.h"
#include "kit/memory_graphic.h"
#include "kit/num_mngr.h"

namespace kp {

// The parts of the editor (HitPart).
enum TNibShapePart : int32_t {
  npNone = 0,
  npPreview = 1,
  npRadius = 2,
  npScale = 3,
  npMinRadius = 4,
  npAspectAngle = 5,
  npToggle = 6,
  npNibList = 7,
  npAspectValue = 8,
  npAngleValue = 9,
};

enum class TNibShapeCursor : uint8_t { Default, HandPoint, IBeam };

// Modifier keys of a drag.
inline constexpr uint32_t kNibShift = 1, kNibCtrl = 2, kNibAlt = 4;

class TAspectRotationModel {
 public:
  static constexpr int32_t kOuterPoints = 33, kInnerPoints = 25;
  // The preview colours handed to the owner.
  static constexpr uint32_t kPreviewDark = 0xFF555555u, kPreviewLight = 0xFFAAAAAAu;

  // 86 × 88.
  TAspectRotationModel();

  std::function<void()> OnChange;
  // The nib list button: the control's point under its status strip.
  std::function<void(TPoint clientPoint)> OnNibListRequest;
  // The preview was cleared; the owner draws the nib into Preview().
  std::function<void()> OnDrawPreview;
  // The face changed.
  std::function<void()> OnInvalidate;
  // The hint of the part under the pointer changed ("" for none).
  std::function<void()> OnHintChange;
  // A value (part 8 aspect, 9 angle) is to be typed over its rectangle in
  // the control; BeginEdit has saved the value.
  std::function<void(int32_t part, const TRectLTRB& rect)> OnEditRequest;
  // The pointer in control coordinates; false when it is outside.
  std::function<bool(TPoint&)> CursorPos;

  // ---- values ----
  void SetNibParams(bool shape, float radius, float minRadius, float aspect, float angle,
                    float flat, float add);
  void SetRadius(float value);
  void SetMinRadius(float value);
  void SetAspect(float value);
  void SetAngle(float value);
  void SetAspectAngle(float aspect, float angle);
  void SetShape(bool value);
  float Radius() const { return radius_; }
  float MinRadius() const { return minRadius_; }
  float GetAspect() const { return aspectModel_.GetValue(); }
  float GetAngle() const { return angleModel_.GetValue(); }
  float Flat() const { return flat_; }
  float Add() const { return add_; }
  bool Shape() const { return shape_; }
  TNumMngr& AspectModel() { return aspectModel_; }
  TNumMngr& AngleModel() { return angleModel_; }

  // A bitmap nib of the size at the scale (percent); without one the size
  // is 0 × 0 and the scale 100. Always fires OnChange.
  void SetNibBitmap(bool isBitmap, TRasterSize size, float scale);
  bool BitmapNib() const { return bitmap_; }
  float BitmapScale() const { return bitmapScale_; }
  // Held to the nib's scale range (percent).
  void SetBitmapScale(float value);
  // The scale range of the present nib, in percent.
  void ScaleLimits(float& minimum, float& maximum) const;

  bool MappingDisplay() const { return mappingDisplay_; }
  void SetMappingDisplay(bool value);
  float DisplayScale() const { return displayScale_; }
  void SetDisplayScale(float value);
  bool AspectEnabled() const { return aspectEnabled_; }
  void SetAspectEnabled(bool value);
  bool NibButtonVisible() const { return nibButtonVisible_; }
  void SetNibButtonVisible(bool value);
  // The text behind the angle ("d" until the owner sets its own).
  void SetAngleUnit(const std::string& text);
  const std::string& AngleUnit() const { return angleUnit_; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  TFont Font;

  // ---- geometry ----
  void SetSize(int32_t width, int32_t height);
  int32_t Width() const { return face_.Width(); }
  int32_t Height() const { return face_.Height(); }
  TFloatPoint Centre() const;
  float OuterRadius() const;
  const std::array<TFloatPoint, kOuterPoints>& Outer() const { return outer_; }
  const std::array<TFloatPoint, kInnerPoints>& Inner() const { return inner_; }
  const TRectLTRB& PreviewRect() const { return previewRect_; }
  const TRectLTRB& NibListRect() const { return nibListRect_; }
  const TRectLTRB& ToggleRect() const { return toggleRect_; }
  const TRectLTRB& AspectValueRect() const { return aspectRect_; }
  const TRectLTRB& AngleValueRect() const { return angleRect_; }
  int32_t HitPart(int32_t x, int32_t y) const;
  // While enabled the control takes the mouse where a part is.
  bool TakesMouse(int32_t x, int32_t y) const { return HitPart(x, y) != npNone; }
  uint8_t ToggleState() const { return toggleState_; }
  bool NibListHot() const { return nibListHot_; }

  // ---- the values of a drag ----
  float RadiusFromDrag(int32_t dx) const;
  float ScaleFromDrag(int32_t dx) const;
  float MinRadiusFromDrag(int32_t dx, bool shift) const;
  float AspectFromPoint(int32_t x, int32_t y, bool shift) const;
  float AngleFromPoint(int32_t x, int32_t y, bool shift) const;

  // ---- hints and cursor ----
  const std::string& Hint() const { return hint_; }
  TNibShapeCursor Cursor() const { return cursor_; }

  // ---- drawing ----
  void DrawPreview();
  void Redraw();
  const TMemoryGraphic& Face() const { return face_; }
  TMemoryGraphic& Preview() { return preview_; }
  bool Hovering() const { return hovering_; }
  int32_t DragPart() const { return dragPart_; }

  // ---- the mouse, after the control's own rules passed ----
  void MouseEnter();
  void MouseLeave();
  void MouseDown(int32_t x, int32_t y);
  void MouseMove(int32_t x, int32_t y, uint32_t modifiers);
  void MouseUp(int32_t x, int32_t y);
  void DoubleClick(int32_t x, int32_t y);

  // ---- typing a value in place ----
  // Saves the value of the part's model and follows its changes.
  void BeginEdit(int32_t part);
  bool Editing() const { return editPart_ != npNone; }
  int32_t EditPart() const { return editPart_; }
  // Any close but an accepted one (1) puts the saved value back.
  void EndEdit(int32_t result);

 private:
  void BuildEllipses();
  void BuildEllipse(std::span<TFloatPoint> points, float a, float b);
  void Layout();
  void MeasureUnits();
  void UpdateHint(int32_t part);
  void UpdateCursor(int32_t part);
  void UpdateButtons();
  void FollowPointer(int32_t x, int32_t y);
  void ModelChanged();
  bool NearPoint(TFloatPoint handle, int32_t x, int32_t y) const;
  static bool InRect(const TRectLTRB& r, int32_t x, int32_t y) {
    return x >= r.l && x < r.r && y >= r.t && y < r.b;
  }

  TMemoryGraphic face_, preview_;
  TRectLTRB previewRect_{};
  std::array<TFloatPoint, kOuterPoints> outer_{};
  std::array<TFloatPoint, kInnerPoints> inner_{};
  TRectLTRB nibListRect_{}, toggleRect_{};
  bool nibListHot_ = false;
  uint8_t toggleState_ = 0;
  bool hovering_ = false;
  int32_t dragPart_ = npNone, hintPart_ = npNone;
  TPoint last_{};
  bool bitmap_ = false;
  TRasterSize nibSize_{0, 0};
  float bitmapScale_ = 100;
  float radius_ = 1, minRadius_ = 50, flat_ = 0, add_ = 0;
  TNumMngr aspectModel_, angleModel_;
  bool shape_ = true;
  bool nibButtonVisible_ = false, aspectEnabled_ = true, mappingDisplay_ = false;
  float displayScale_ = 1;
  std::string aspectUnit_ = "%", angleUnit_ = "d";
  TRectLTRB aspectRect_{}, angleRect_{};
  int32_t aspectUnitWidth_ = 0, angleUnitWidth_ = 0;
  float savedValue_ = 0;
  int32_t editPart_ = npNone;
  bool readOnly_ = false;
  std::string hint_;
  TNibShapeCursor cursor_ = TNibShapeCursor::Default;
};

}  // namespace kp
