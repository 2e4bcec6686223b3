// The two light views of the lighting dialog, without a window.
//
// TLightPreview, the top view: a thumbnail of the affected area (at most
// 160 pixels on its longer side) lit by the current light, with a marker
// for the light's place and, for the directional kinds, handles for its
// direction (angle and tilt) and its spread. TLightControl, the side view:
// a vertical track on which the light's height is dragged, with handles
// for the tilt (pitch) and the spread (diffuse), over the light's cone in
// profile. Both draw into TMemoryGraphic surfaces with the interface
// colours and light their pictures with the lighting filter's own light
// objects and lit-pixel rule (filters/light.h). Every change made by the
// user reaches OnChange.
//
// Sizes below the drawing are kept workable: the side view's track and the
// area its profile is lit for are at least one pixel, so that no drag or
// light divides by zero.
#pragma once

#include <cstdint>
#include <functional>

#include "filters/render_params.h"
#include "raster/dib.h"
#include "raster/geometry.h"
#include "kit/memory_graphic.h"

namespace kp {

class CFlt4Core;

class TLightPreview {
 public:
  static constexpr int32_t kThumbSide = 160, kMarkerSize = 69, kMarkerCentre = 34;
  TLightPreview();

  std::function<void()> OnChange;
  // The picture changed: the view shows it again.
  std::function<void()> OnInvalidate;

  // The thumbnail of the run's affected area; false when the area is empty.
  bool SetSource(const CFlt4Core& run);
  void SetBounds(int32_t width, int32_t height);
  // All values from a light record, the ambient colour and the brightness.
  void SetParams(const SFltLight& light, uint32_t ambient, int32_t brightness, bool redraw);
  void SetPosX(float value);
  void SetPosY(float value);
  void SetDirection(float angle, float tilt);
  void SetAngle(float value) { SetDirection(value, tilt_); }
  void SetTilt(float value) { SetDirection(angle_, value); }
  void SetSpread(float value);
  void SetHeight(int32_t value);
  void SetColor(uint32_t value);
  void SetIntensity(int32_t value);
  void SetRange(int32_t value);
  void SetAmbient(uint32_t value);
  void SetBrightness(int32_t value);

  // 0 none, 1 move the light, 2 direction and tilt, 3 spread.
  int32_t HitTest(int32_t x, int32_t y) const;
  void MouseDown(int32_t x, int32_t y);
  void MouseMove(int32_t x, int32_t y);
  void MouseUp() { dragMode_ = 0; }

  // The lit thumbnail over its checkerboard.
  void RenderThumb();
  void Redraw();

  int32_t Kind() const { return kind_; }
  float PosX() const { return posX_; }
  float PosY() const { return posY_; }
  float Angle() const { return angle_; }
  float Tilt() const { return tilt_; }
  float Spread() const { return spread_; }
  int32_t LightX() const { return lightX_; }
  int32_t LightY() const { return lightY_; }
  int32_t ThumbLeft() const { return thumbLeft_; }
  int32_t ThumbTop() const { return thumbTop_; }
  int32_t ThumbWidth() const { return thumbWidth_; }
  int32_t ThumbHeight() const { return thumbHeight_; }
  int32_t DragMode() const { return dragMode_; }
  TFloatPoint Handle() const { return handle_; }
  TFloatPoint Edge1() const { return edge1_; }
  TFloatPoint Edge2() const { return edge2_; }
  // The light record the thumbnail is lit with.
  SFltLight ThumbLight() const;
  const TMemoryGraphic& Picture() const { return image_; }
  const TMemoryGraphic& ThumbLit() const { return thumbLit_; }
  const TMemoryGraphic& Marker() const { return marker_; }

 private:
  void PlaceMarker();
  void PlaceHandles();
  void BuildMarker();
  void MoveLight(int32_t x, int32_t y);
  void Changed() {
    if (OnChange) OnChange();
  }

  int32_t kind_ = 0;
  TMemoryGraphic image_, marker_, thumbLit_;
  TMTC thumb_;
  bool hasThumb_ = false;
  int32_t width_ = 0, height_ = 0;
  int32_t lightX_ = 0, lightY_ = 0;
  float posX_ = 0, posY_ = 0;
  int32_t thumbLeft_ = 0, thumbTop_ = 0, thumbWidth_ = kThumbSide, thumbHeight_ = kThumbSide;
  int32_t sourceWidth_ = kThumbSide, sourceHeight_ = kThumbSide;
  float angle_ = 0, tilt_ = 0, spread_ = 0;
  TFloatPoint handle_, edge1_, edge2_;
  int32_t lightHeight_ = 50;
  uint32_t color_ = 0, ambient_ = 0;
  int32_t intensity_ = 300, range_ = 100, brightness_ = 0;
  int32_t dragMode_ = 0;
};

class TLightControl {
 public:
  static constexpr int32_t kTop = 38;
  TLightControl();

  std::function<void()> OnChange;
  std::function<void()> OnInvalidate;

  void SetBounds(int32_t width, int32_t height);
  // Distance 0..1 of the track, intensity and range as factors (1 = 100 %),
  // pitch and diffuse in degrees (0 for the point kind).
  void SetValues(float distance, float intensity, float range, float pitch, float diffuse);
  void SetDistance(float v) { SetValues(v, intensity_, range_, pitch_, diffuse_); }
  void SetIntensity(float v) { SetValues(distance_, v, range_, pitch_, diffuse_); }
  void SetRange(float v) { SetValues(distance_, intensity_, v, pitch_, diffuse_); }
  void SetPitch(float v) { SetValues(distance_, intensity_, range_, v, diffuse_); }
  void SetDiffuse(float v) { SetValues(distance_, intensity_, range_, pitch_, v); }
  void SetKind(int32_t kind);

  // 0 none, 1 distance, 2 pitch, 3 diffuse.
  int32_t HitTest(int32_t x, int32_t y) const;
  void MouseDown(int32_t x, int32_t y);
  void MouseMove(int32_t x, int32_t y);
  void MouseUp() { dragMode_ = 0; }

  // The lit profile (half strength, no ambient term).
  void RenderLit();
  void Redraw();

  float Distance() const { return distance_; }
  float Intensity() const { return intensity_; }
  float Range() const { return range_; }
  float Pitch() const { return pitch_; }
  float Diffuse() const { return diffuse_; }
  int32_t Kind() const { return kind_; }
  int32_t TrackLength() const { return trackLength_; }
  int32_t DragMode() const { return dragMode_; }
  TFloatPoint Centre() const { return centre_; }
  TFloatPoint Handle() const { return handle_; }
  TFloatPoint Edge1() const { return edge1_; }
  TFloatPoint Edge2() const { return edge2_; }
  // The light record the profile is lit with, and the side of its area.
  SFltLight LitLight(int32_t& side) const;
  const TMemoryGraphic& Picture() const { return image_; }
  const TMemoryGraphic& Lit() const { return lit_; }

 private:
  void PlaceCentre();
  void PlacePitch();
  void PlaceDiffuse();

  TMemoryGraphic image_, lit_;
  int32_t width_ = 0, height_ = 0;
  float distance_ = 0.5f, intensity_ = 100, range_ = 100, pitch_ = 0, diffuse_ = 45;
  TFloatPoint centre_, handle_, edge1_, edge2_;
  int32_t trackLength_ = 1;
  int32_t lastX_ = 0, lastY_ = 0;
  int32_t dragMode_ = 0;
  int32_t kind_ = 0;
};

}  // namespace kp
