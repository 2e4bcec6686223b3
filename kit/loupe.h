// The models of the two small views of the active document: the loupe (a
// magnified, turned sample around one point) and the navigator (the whole
// document scaled down, with the shown area as a turned quadrilateral that
// the user drags and turns). Neither knows the document: everything comes
// through their operations and events. Both draw into a display raster
// (TTC) that the Qt controls (widgets/loupe.h) blit.
#pragma once

#include <cstdint>
#include <functional>

#include "raster/ttc.h"

namespace kp {

// What shows through sampled pixels that are not opaque.
enum TLoupeBackground : uint8_t { lbNone = 0, lbCanvas = 1, lbTransparent = 2 };

class TLoupeModel {
 public:
  // A 4 × 4 face.
  TLoupeModel();

  // The control's area should be drawn again.
  std::function<void()> OnInvalidate;

  // The surface becomes max(w, 4) × max(h, 4) and shows the empty face.
  void SetSize(int32_t width, int32_t height);
  float Magnification() const { return magnification_; }
  void SetMagnification(float magnification);
  bool Grid() const { return grid_; }
  void SetGrid(bool grid);
  // Taken as it is, without a redraw.
  TLoupeBackground Background() const { return background_; }
  void SetBackground(TLoupeBackground background) { background_ = background; }

  // The empty face: grey, a sunken bevel, a frame in WindowFrame, the
  // centre lines with the grid.
  void ClearView();
  // The source about (x, y), turned by angle (radians), one loupe pixel for
  // Magnification source pixels, inside the 2-pixel border; what lies
  // beyond the source shows as outside (0xAARRGGBB).
  void ShowImage(const TMTC& image, int32_t x, int32_t y, float angle, uint32_t outside = 0);

  const TTC& Surface() const { return surface_; }

 private:
  void DrawCenterLines();
  void Invalidate() {
    if (OnInvalidate) OnInvalidate();
  }

  TTC surface_;
  float magnification_ = 1.0f;
  bool grid_ = true;
  TLoupeBackground background_ = lbNone;
};

class TPreviewModel {
 public:
  enum : uint8_t { kDirtyImage = 1, kDirtyQuad = 2 };

  TPreviewModel();

  // The owner renders the document scaled into image (width × height).
  std::function<void(TMTC& image, int32_t width, int32_t height)> OnRenderImage;
  std::function<void(int32_t x, int32_t y)> OnCenterChange;
  std::function<void(float angle)> OnAngleChange;
  // The control's Resize (its OnResize): the owner renders a new image.
  std::function<void()> OnResize;
  std::function<void()> OnInvalidate;

  // Whether a document is shown; a change calls OnResize. Without one the
  // navigator shows an empty face and asks for no image.
  bool DocumentShown() const { return documentShown_; }
  void SetDocumentShown(bool shown);

  // The control's size: below 5 on a side, or unchanged, does nothing;
  // otherwise the display follows and the layout is made again. Returns
  // whether OnResize should follow (the control's own Resize).
  bool SetBounds(int32_t width, int32_t height);
  // Each does nothing when unchanged; a changed layout resizes the scaled
  // image and calls OnResize. The view size alone leaves the quadrilateral.
  void SetViewSize(int32_t width, int32_t height);
  void SetImageSize(int32_t width, int32_t height);
  void SetLimitSize(bool limit);
  // A side below 5 is ignored.
  void SetMaxSize(int32_t width, int32_t height);
  // Each does nothing when unchanged; the centre and the angle fire their
  // event after the redraw, the zoom none.
  void SetCenter(int32_t x, int32_t y);
  void SetZoom(float zoom);
  void SetAngle(float angle);
  // Sets the dirty flags to flags (replacing them), renders, invalidates.
  void RefreshView(uint8_t flags);

  // The inner image rectangle (the box less its 2-pixel frame).
  TRectLTRB GetImageRect() const;
  int32_t ImageWidth() const { return box_.r - box_.l - 4; }
  int32_t ImageHeight() const { return box_.b - box_.t - 4; }
  const TRectLTRB& Box() const { return box_; }
  float Scale() const { return scale_; }
  float Factor() const { return factor_; }
  float Zoom() const { return zoom_; }
  float Angle() const { return angle_; }
  TPoint Center() const { return centre_; }
  const TFloatPoint* ViewQuad() const { return quad_; }
  bool InvertRotation() const { return invert_; }
  void SetInvertRotation(bool invert) { invert_ = invert; }
  bool LimitSize() const { return limit_; }
  int32_t MaxWidth() const { return maxW_; }
  int32_t MaxHeight() const { return maxH_; }
  uint32_t ViewColor() const { return viewColor_; }

  // A control point in document pixels, held a little beyond the image.
  TPoint PointToDocument(int32_t x, int32_t y) const;
  // The angle of a point about the box's middle (negated with invert).
  float AngleAt(int32_t x, int32_t y) const;
  // Only the inner image rectangle takes the mouse.
  bool HitTest(int32_t x, int32_t y) const;

  // ---- the gestures (the control checks that it may react first) ----
  // The system's drag distance, horizontally and vertically.
  void SetDragDistance(int32_t dx, int32_t dy) {
    dragX_ = dx;
    dragY_ = dy;
  }
  void LeftDown(int32_t x, int32_t y, bool alt);
  // Returns whether the mouse is to be captured.
  bool RightDown(int32_t x, int32_t y);
  // turnHeld: Alt or the right button is held.
  void MouseMove(int32_t x, int32_t y, bool turnHeld);
  void ButtonUp();
  // The press ended without its release (the control hid, a dialog took
  // the button): the view stays where the drag or the turn brought it.
  void Abandon() { dragging_ = rotating_ = rotationStarted_ = false; }
  bool Dragging() const { return dragging_; }
  bool Rotating() const { return rotating_; }
  bool RotationStarted() const { return rotationStarted_; }

  const TTC& Display() const { return display_; }
  const TMTC& ScaledImage() const { return image_; }

 private:
  bool UpdateLayout();
  void LayoutChanged();
  void UpdateViewQuad();
  void Render();
  void DrawViewQuad();
  void DrawFrame();
  void Invalidate() {
    if (OnInvalidate) OnInvalidate();
  }

  bool documentShown_ = false;
  TTC display_;
  TMTC image_;
  uint32_t viewColor_;
  int32_t width_ = 0, height_ = 0;
  int32_t viewW_ = 0, viewH_ = 0, imageW_ = 0, imageH_ = 0;
  TPoint centre_{};
  float zoom_ = 1.0f, angle_ = 0, cos_ = 1, sin_ = 0;
  TRectLTRB box_{};
  float factor_ = 1.0f, scale_ = 1.0f;
  uint8_t dirty_ = 0;
  TFloatPoint quad_[4]{};
  bool invert_ = true;
  bool dragging_ = false, rotating_ = false, rotationStarted_ = false;
  TPoint press_{};
  float pressAngle_ = 0;
  bool limit_ = false;
  int32_t maxW_ = 32, maxH_ = 32;
  int32_t dragX_ = 4, dragY_ = 4;
};

}  // namespace kp
