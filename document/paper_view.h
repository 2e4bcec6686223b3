// The view state of a document: how its canvas is placed in the document
// window. The zoom is a ratio of two integers kept within 1/16 .. 16; an
// unrotated view is anchored by a client point (the view origin) at which a
// canvas point (the scroll position) is shown; a rotated view turns about a
// canvas point (the rotation centre) shown at the middle of the client area.
//
// The view belongs to the window that shows the document (the document
// window's viewport owns it, model/document_viewport.h). The window lends it
// to its document (TPaper::SetView), which renders its view image, places
// the marching ants and shows a stroke's rects through it; a document
// without a view renders nothing. The view is not part of the document:
// no command changes it and nothing of it is recorded.
//
// Coordinates: canvas coordinates are pixels of the canvas; window
// coordinates are pixels of the window's client area, which the view image
// covers one to one.
#pragma once

#include <array>
#include <cstdint>

#include "raster/geometry.h"

namespace kp {

// The zoom steps, smallest first: 1/16 .. 16/1.
inline constexpr int32_t kZoomStepCount = 17;
extern const std::array<TRatio, kZoomStepCount> kZoomSteps;
inline constexpr TRatio kMinZoom{1, 16}, kMaxZoom{16, 1};

// The first step larger than the ratio; 16/1 when there is none. The ratio
// is compared as num × 10000 against den × floor(step × 10000).
void ZoomStepIn(TRatio& ratio);
// The largest step smaller than the ratio (compared against
// ceil(step × 10000)); 1/16 when there is none.
void ZoomStepOut(TRatio& ratio);

class TPaperView {
 public:
  // ---- zoom ----
  // num / den; a zero denominator reads as 32767 (RatioToFloat).
  float ZoomRatio() const { return RatioToFloat(Zoom); }
  // Stores the pair (signs normalised so that the denominator is positive);
  // a ratio below 1/16 becomes 1/16 and one above 16 becomes 16/1. Returns
  // the ratio in effect.
  float SetZoom(int32_t numerator, int32_t denominator);
  bool CanZoomIn() const { return ZoomRatio() < 16.0f; }
  bool CanZoomOut() const { return ZoomRatio() > 1.0f / 16.0f; }
  // One step when allowed; true when the zoom changed.
  bool ZoomIn();
  bool ZoomOut();
  void ResetZoom() { Zoom = {1, 1}; }

  // ---- scroll and rotation ----
  void SetViewOrigin(int32_t x, int32_t y) {
    ViewOriginX = x;
    ViewOriginY = y;
  }
  void SetScrollPosition(int32_t x, int32_t y) {
    ScrollX = x;
    ScrollY = y;
  }
  void SetRotationCenter(float x, float y) {
    CenterX = x;
    CenterY = y;
  }
  // A drag of the rotated view by (dx, dy) window pixels.
  void MoveRotationCenter(float dx, float dy);
  // The angle in radians with its degrees, sine and cosine; a value that is
  // not finite counts as 0.
  void SetViewRotation(float radians);
  // The degrees brought into (−360, 0], stored with their radians; the sine
  // and cosine are exact at the quarter turns.
  void SetViewAngleDegrees(float degrees);
  bool IsRotated() const { return ViewAngle != 0.0f; }

  // The client area of the window (the view image's size).
  void SetClientSize(int32_t width, int32_t height) {
    ClientWidth = width;
    ClientHeight = height;
  }

  // ---- transforms ----
  // A client point to canvas coordinates (the unrotated form works on pixel
  // centres).
  void WindowToCanvas(int32_t clientWidth, int32_t clientHeight, float& x, float& y) const;
  // WindowToCanvas over the view's own client area.
  void ClientToCanvas(float& x, float& y) const { WindowToCanvas(ClientWidth, ClientHeight, x, y); }
  // A canvas point to client coordinates (no pixel-centre terms); the
  // rotated form places the centre at the middle of ClientWidth × ClientHeight.
  void CanvasToWindow(TFloatPoint& point) const;
  // CanvasToWindow, each coordinate truncated after adding 0.01.
  void CanvasToWindowInt(TPoint& point) const;
  // The canvas point shown at the middle of the client area.
  void ViewCenter(int32_t clientWidth, int32_t clientHeight, int32_t& x, int32_t& y) const;

  // ---- fields ----
  TRatio Zoom{1, 1};
  int32_t ViewOriginX = 0, ViewOriginY = 0;  // client point of the scroll position
  int32_t ScrollX = 0, ScrollY = 0;          // canvas point shown at the view origin
  float ViewAngle = 0.0f;                    // radians; 0: not rotated
  float CenterX = 0.0f, CenterY = 0.0f;      // rotation centre (canvas)
  float AngleDegrees = 0.0f, AngleSin = 0.0f, AngleCos = 1.0f;
  int32_t ClientWidth = 0, ClientHeight = 0;
};

}  // namespace kp
