/*
 * Draws and edits one light of a lighting filter in two views: from above, over a thumbnail of the
 * image, and from the side, over a lit grey area. In both, a press chooses a drag mode by its
 * distance from the light's centre, and moves then change position, direction or spread. Values
 * are kept in degrees and converted to radians when a light record is built for rendering. A
 * change first recomputes the handle points, then notifies, and finally repaints. OnInvalidate
 * comes last, once the picture is complete.
 */
#include "model/light_controls.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "filters/flt4core.h"
#include "filters/light.h"
#include "raster/scaleimage.h"
#include "kit/ui_colors.h"

namespace kp {

namespace {

constexpr double kLightPi = std::numbers::pi;
constexpr uint32_t kLightGrey = 0xFF808080u, kCheckerGrey = 0xFFCCCCCCu;

double Radians(double degrees) { return degrees * kLightPi / 180.0; }
double Degrees(double radians) { return radians * 180.0 / kLightPi; }

// trunc(v) kept in lo..hi; NaN gives lo.
int32_t TruncInto(double v, int32_t lo, int32_t hi) {
  // The limits are tested before the cast because converting a double that does not fit an int32_t
  // is undefined.
  if (!(v >= lo)) return lo;
  if (v >= hi) return hi;
  return static_cast<int32_t>(std::trunc(v));
}

// std::clamp would hand a NaN straight through, as its comparisons are all false.
float ClampLightValue(float v, float lo, float hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); }

TFloatPoint Offset(TFloatPoint p, float by) { return {p.x + by, p.y + by}; }

// A handle: a disc of radius 2 in the highlight with a disc of radius 1 in
// the highlight's text colour.
void DrawHandleDot(TMemoryGraphic& surface, TFloatPoint at) {
  const TUIColors& ui = UIColors();
  surface.FillCircle(at, 2, ui.Highlight, kColourBlend, kAlphaBlend);
  surface.FillCircle(at, 1, ui.HighlightText, kColourBlend, kAlphaBlend);
}

// The centre dot in the square of 5 around the point.
void DrawCentreDot(TMemoryGraphic& surface, TPoint centre) {
  const TUIColors& ui = UIColors();
  surface.FillEllipseRect({centre.x - 2, centre.y - 2}, 5, ui.Highlight, kColourBlend, kAlphaBlend);
  surface.FillEllipseRect({centre.x - 1, centre.y - 1}, 3, ui.HighlightText, kColourBlend, kAlphaBlend);
}

// One pixel of GrayText round the surface and one of Window inside it.
void FrameLightView(TMemoryGraphic& surface) {
  const TUIColors& ui = UIColors();
  const TRectLTRB all{0, 0, surface.Width(), surface.Height()};
  surface.FrameRect(all, 1, ui.GrayText, kColourCopy, kAlphaCopy);
  surface.FrameRect({1, 1, all.r - 1, all.b - 1}, 1, ui.Window, kColourCopy, kAlphaCopy);
}

}  // namespace

// ---- the top view -------------------------------------------------------------------------------

TLightPreview::TLightPreview()
    : marker_({kMarkerSize, kMarkerSize}, WithAlpha(UIColors().Highlight, 0)),
      color_(LightPresets[0].Color),
      ambient_(kDefaultAmbientColor),
      intensity_(LightPresets[0].Intensity),
      range_(LightPresets[0].Range) {
  lightHeight_ = LightPresets[0].Height;
  // Has to come before BuildMarker, which draws the handle points computed here.
  PlaceMarker();
  BuildMarker();
}

// Makes the thumbnail of the affected rectangle. The longer side becomes kThumbSide and the other
// is scaled and rounded, but never below one pixel: 400 × 100 gives a height of a quarter of
// kThumbSide. An empty rectangle returns before anything is changed. Nothing is repainted here.
bool TLightPreview::SetSource(const CFlt4Core& run) {
  const TRectLTRB& a = run.AffectedRect();
  // Widened before subtracting, so that edges far apart cannot overflow.
  const int64_t w = int64_t{a.r} - a.l, h = int64_t{a.b} - a.t;
  if (w <= 0 || h <= 0) return false;
  sourceWidth_ = static_cast<int32_t>(w);
  sourceHeight_ = static_cast<int32_t>(h);
  if (w > h) {
    thumbWidth_ = kThumbSide;
    thumbHeight_ = std::max(1, TruncInto(kThumbSide * static_cast<double>(h) / w + 0.5, 0, kThumbSide));
  } else if (h > w) {
    thumbWidth_ = std::max(1, TruncInto(kThumbSide * static_cast<double>(w) / h + 0.5, 0, kThumbSide));
    thumbHeight_ = kThumbSide;
  } else {
    thumbWidth_ = thumbHeight_ = kThumbSide;
  }
  thumbLeft_ = (width_ - thumbWidth_) / 2;
  thumbTop_ = (height_ - thumbHeight_) / 2;
  SFltContext context;
  // Cleared before the steps that can fail, so that Redraw leaves out a thumbnail that was not
  // finished.
  hasThumb_ = false;
  if (!BuildFltContext(context, run, nullptr) || !context.Source) return false;
  if (!thumb_.Resize(thumbWidth_, thumbHeight_) || !thumbLit_.SetSize(thumbWidth_, thumbHeight_)) return false;
  CScaleImageTMTC scaler(context.Source, &thumb_);
  hasThumb_ = scaler.ScaleRect({a.l, a.t, sourceWidth_, sourceHeight_}, {0, 0, thumbWidth_, thumbHeight_});
  PlaceMarker();
  return hasThumb_;
}

void TLightPreview::SetBounds(int32_t width, int32_t height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  image_.SetSize(std::max(width, 4), std::max(height, 4));
  // The thumbnail stays centred, and the marker is placed from both sizes, so it moves as well.
  thumbLeft_ = (width_ - thumbWidth_) / 2;
  thumbTop_ = (height_ - thumbHeight_) / 2;
  PlaceMarker();
  Redraw();
}

// Takes over a record in the view's own units: positions count from the middle, so X = 0.5 becomes
// 0, and the angle is in degrees with its sign turned, as the record's y axis points down. Without
// redraw the state is taken silently: no notice, and the marker picture and view remain as they
// were.
void TLightPreview::SetParams(const SFltLight& light, uint32_t ambient, int32_t brightness, bool redraw) {
  kind_ = light.Kind;
  posX_ = ClampLightValue(light.X - 0.5f, -1.5f, 1.5f);
  posY_ = ClampLightValue(light.Y - 0.5f, -1.5f, 1.5f);
  lightHeight_ = light.Height;
  angle_ = static_cast<float>(-Degrees(light.Angle));
  tilt_ = static_cast<float>(Degrees(light.Tilt));
  spread_ = static_cast<float>(light.Spread);
  color_ = light.Color;
  intensity_ = light.Intensity;
  range_ = light.Range;
  ambient_ = ambient;
  brightness_ = brightness;
  PlaceMarker();
  if (!redraw) return;
  Changed();
  BuildMarker();
  Redraw();
}

// Moving the light leaves the marker picture as it is, because Redraw just draws it at another
// place; no BuildMarker is needed.
void TLightPreview::SetPosX(float value) {
  posX_ = ClampLightValue(value, -1.5f, 1.5f);
  PlaceMarker();
  Changed();
  Redraw();
}

void TLightPreview::SetPosY(float value) {
  posY_ = ClampLightValue(value, -1.5f, 1.5f);
  PlaceMarker();
  Changed();
  Redraw();
}

// The handles are part of the marker picture, so after a new direction PlaceHandles and
// BuildMarker must both run, in this order, before Redraw.
void TLightPreview::SetDirection(float angle, float tilt) {
  tilt = ClampLightValue(tilt, 0, 90);
  if (angle == angle_ && tilt == tilt_) return;
  angle_ = angle;
  tilt_ = tilt;
  PlaceHandles();
  Changed();
  BuildMarker();
  Redraw();
}

void TLightPreview::SetSpread(float value) {
  // Clamped before the comparison, so dragging on beyond a limit causes no further notices or
  // repaints.
  value = ClampLightValue(value, kLightSpreadMin, kLightSpreadMax);
  if (value == spread_) return;
  spread_ = value;
  PlaceHandles();
  Changed();
  BuildMarker();
  Redraw();
}

// Setters for values that affect the light but not the marker's shape or place. They repaint
// without calling Changed(), unlike the position and direction setters above.
#define KP_LIGHT_SETTER(Name, Type, field) \
  void TLightPreview::Name(Type value) {   \
    if (value == field) return;            \
    field = value;                         \
    Redraw();                              \
  }
KP_LIGHT_SETTER(SetHeight, int32_t, lightHeight_)
KP_LIGHT_SETTER(SetColor, uint32_t, color_)
KP_LIGHT_SETTER(SetIntensity, int32_t, intensity_)
KP_LIGHT_SETTER(SetRange, int32_t, range_)
KP_LIGHT_SETTER(SetAmbient, uint32_t, ambient_)
KP_LIGHT_SETTER(SetBrightness, int32_t, brightness_)
#undef KP_LIGHT_SETTER

void TLightPreview::PlaceMarker() {
  // In a view 200 wide with a thumbnail 100 wide, position 0.25 gives 25 + 100 = 125. The limit of
  // a full thumbnail size from the middle lets the light stand up to half a thumbnail outside the
  // image.
  const int32_t cx = width_ / 2, cy = height_ / 2;
  lightX_ = TruncInto(thumbWidth_ * static_cast<double>(posX_) + width_ / 2.0 + 0.5, cx - thumbWidth_, cx + thumbWidth_);
  lightY_ =
      TruncInto(thumbHeight_ * static_cast<double>(posY_) + height_ / 2.0 + 0.5, cy - thumbHeight_, cy + thumbHeight_);
  PlaceHandles();
}

// The points are offsets from the marker's centre, with y down, hence the negated angles. The sine
// shows the tilt as seen from above: 0° puts the handle on the centre, 30° at 12 pixels and 90° on
// the inner ring at 24. The edges lie on the outer ring, half the spread to either side.
void TLightPreview::PlaceHandles() {
  const double a = Radians(-angle_);
  const double reach = 24 * std::sin(Radians(tilt_));
  handle_ = {static_cast<float>(std::cos(a) * reach), static_cast<float>(std::sin(a) * reach)};
  const double b1 = Radians(-angle_ - spread_ / 2), b2 = Radians(spread_ / 2 - angle_);
  edge1_ = {static_cast<float>(std::cos(b1) * 32), static_cast<float>(std::sin(b1) * 32)};
  edge2_ = {static_cast<float>(std::cos(b2) * 32), static_cast<float>(std::sin(b2) * 32)};
}

void TLightPreview::BuildMarker() {
  const TUIColors& ui = UIColors();
  // The marker is drawn over itself each time, so the previous handles must be wiped first.
  marker_.Clear();
  // A ring 65 wide from 2 and one 49 wide from 10 share their centre, 2 + 32 = 10 + 24 = 34.
  marker_.FillRing({2, 2}, 65, ui.Highlight, 1, kColourCopy, kAlphaBlend);
  const TFloatPoint centre{kMarkerCentre, kMarkerCentre};
  if (kind_ == 1 || kind_ == 2) {
    marker_.FillRing({10, 10}, 49, ui.Highlight, 1, kColourCopy, kAlphaBlend);
    marker_.DrawLine(Offset(edge1_, kMarkerCentre), centre, ui.Highlight, kColourCopy, kAlphaBlend);
    marker_.DrawLine(Offset(edge2_, kMarkerCentre), centre, ui.Highlight, kColourCopy, kAlphaBlend);
    for (TFloatPoint p : {edge1_, edge2_, handle_}) DrawHandleDot(marker_, Offset(p, kMarkerCentre));
  }
  DrawCentreDot(marker_, {kMarkerCentre, kMarkerCentre});
}

// Gives the drag mode: 1 moves the light, 2 sets its direction, 3 its spread. Everything inside
// the inner ring apart from the centre dot sets the direction, since the tilt is read from the
// distance; beyond 36 pixels the light itself is taken. Kind 0 has no handles, so it can only be
// moved.
int32_t TLightPreview::HitTest(int32_t x, int32_t y) const {
  if (kind_ == 0) return 1;
  const double d = std::hypot(static_cast<double>(x) - lightX_, static_cast<double>(y) - lightY_);
  if (d <= 4) return 1;
  if (d <= 28) return 2;
  if (d <= 36) return 3;
  return 1;
}

void TLightPreview::MouseDown(int32_t x, int32_t y) {
  dragMode_ = HitTest(x, y);
  // The press counts as a first move, so a click without dragging already takes effect.
  MouseMove(x, y);
}

void TLightPreview::MouseMove(int32_t x, int32_t y) {
  // The vertical difference is turned round so that atan2 counts angles counterclockwise, as
  // angle_ does.
  const double c = static_cast<double>(x) - lightX_ + 1, e = static_cast<double>(lightY_) - y - 1;
  switch (dragMode_) {
    case 1:
      MoveLight(x, y);
      break;
    case 2:
      // The reverse of PlaceHandles: a distance of 12 gives asin(0.5) = 30°. The limit of 24 keeps
      // the argument within asin's domain when the mouse is further out.
      SetDirection(static_cast<float>(Degrees(std::atan2(e, c))),
                   static_cast<float>(Degrees(std::asin(std::min(24.0, std::hypot(c, e)) / 24))));
      break;
    case 3: {
      // Brought into -180..180 so that the short way round is measured: angle 170 and mouse at
      // -170 differ by 340, which becomes -20 and a spread of 40.
      double d = angle_ - Degrees(std::atan2(e, c));
      while (d > 180) d -= 360;
      while (d < -180) d += 360;
      SetSpread(static_cast<float>(2 * std::abs(d)));
      break;
    }
    default:
      break;
  }
}

void TLightPreview::MoveLight(int32_t x, int32_t y) {
  if (x == lightX_ && y == lightY_) return;
  const int32_t cx = width_ / 2, cy = height_ / 2;
  lightX_ = std::clamp(x, cx - thumbWidth_, cx + thumbWidth_);
  lightY_ = std::clamp(y, cy - thumbHeight_, cy + thumbHeight_);
  // PlaceMarker's formula solved for the position; the mouse a quarter of a thumbnail right of the
  // middle gives 0.25.
  posX_ = ClampLightValue(static_cast<float>((x - width_ / 2.0) / thumbWidth_), -1.5f, 1.5f);
  posY_ = ClampLightValue(static_cast<float>((y - height_ / 2.0) / thumbHeight_), -1.5f, 1.5f);
  Changed();
  BuildMarker();
  Redraw();
}

// Builds the record for rendering at thumbnail size. The position comes from the marker's pixel
// and not from posX_ and posY_, so the light falls exactly where the marker stands. With the
// thumbnail at 50, 100 wide, and the marker at 75, X is 0.25; a light beside the thumbnail gives a
// value outside 0..1.
SFltLight TLightPreview::ThumbLight() const {
  SFltLight light;
  ClearLightRecord(light);
  light.Kind = kind_;
  light.Intensity = intensity_;
  light.Color = color_;
  light.Range = range_;
  light.X = static_cast<float>(static_cast<double>(lightX_ - thumbLeft_) / thumbWidth_);
  light.Y = static_cast<float>(static_cast<double>(lightY_ - thumbTop_) / thumbHeight_);
  light.Height = lightHeight_;
  light.Angle = static_cast<float>(Radians(-angle_));
  light.Tilt = static_cast<float>(Radians(tilt_));
  light.Spread = TruncInto(spread_ + 0.5, 0, 360);
  return light;
}

void TLightPreview::RenderThumb() {
  if (!hasThumb_) return;
  // The checker lies beneath because the lit pixels are blended over it, so transparent parts of
  // the image show it. It is also all that appears when no light can be created.
  thumbLit_.FillChecker({0, 0, thumbWidth_, thumbHeight_}, {4, 4}, kOpaqueWhite, kCheckerGrey, kColourCopy,
                        kAlphaCopy);
  const std::unique_ptr<TLight4> light = CreateLight(ThumbLight(), thumbWidth_, thumbHeight_);
  if (!light) return;
  int32_t offsets[3];
  // The same for all pixels, so worked out once ahead of the loop.
  AmbientOffsets(ambient_, brightness_, offsets);
  // The cast makes the product a size_t calculation rather than an int32_t one.
  std::vector<uint32_t> lit(static_cast<size_t>(thumbWidth_) * thumbHeight_);
  for (int32_t y = 0; y < thumbHeight_; ++y)
    for (int32_t x = 0; x < thumbWidth_; ++x) {
      int32_t r, g, b;
      light->Illuminate(r, g, b, x, y);
      lit[static_cast<size_t>(y) * thumbWidth_ + x] = LitPixel(thumb_.GetPixel(x, y), r, g, b, offsets);
    }
  thumbLit_.DrawPixels({0, 0, thumbWidth_, thumbHeight_}, lit.data(), {0, 0}, {thumbWidth_, thumbHeight_},
                       kColourBlend, kAlphaKeep);
}

// Paints from back to front: ground, thumbnail, marker and then the frame, which stays whole when
// the marker reaches the border. The marker picture is used as it is, so a caller that changed the
// handles has to run BuildMarker first.
void TLightPreview::Redraw() {
  if (!image_.IsValid()) return;
  image_.FillRect({0, 0, image_.Width(), image_.Height()}, kLightGrey, kColourCopy, kAlphaCopy);
  if (hasThumb_) {
    RenderThumb();
    image_.DrawGraphic({thumbLeft_, thumbTop_, thumbWidth_, thumbHeight_}, thumbLit_, {0, 0}, kColourCopy,
                       kAlphaCopy);
  }
  image_.DrawGraphic({lightX_ - kMarkerCentre, lightY_ - kMarkerCentre, kMarkerSize, kMarkerSize}, marker_, {0, 0},
                     kColourBlend, kAlphaKeep);
  FrameLightView(image_);
  if (OnInvalidate) OnInvalidate();
}

// ---- the side view ---------------------------------------------------------------------------------

TLightControl::TLightControl() { PlaceCentre(); }

void TLightControl::SetBounds(int32_t width, int32_t height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  image_.SetSize(std::max(width, 4), std::max(height, 4));
  // Two pixels smaller on each side, leaving room for the two lines of the frame.
  lit_.SetSize(std::max(width - 4, 1), std::max(height - 4, 1));
  // A view lower than its drawing keeps a track of one pixel.
  trackLength_ = std::max(height - 2 * kTop, 1);
  PlaceCentre();
  Redraw();
}

void TLightControl::PlaceCentre() {
  centre_ = {static_cast<float>(width_ / 2),
             static_cast<float>(TruncInto((1 - distance_) * static_cast<double>(trackLength_) + kTop, INT32_MIN / 2,
                                          INT32_MAX / 2))};
  PlacePitch();
}

void TLightControl::PlacePitch() {
  // Pitch 0 points straight down and 90 to the right, because sine drives x and cosine drives y,
  // which grows downwards.
  const double p = Radians(pitch_);
  handle_ = {centre_.x + static_cast<float>(std::sin(p) * 24.5), centre_.y + static_cast<float>(std::cos(p) * 24.5)};
  PlaceDiffuse();
}

void TLightControl::PlaceDiffuse() {
  // Pitch 40 with a spread of 60 puts the edges at 10 and 70.
  const double q1 = Radians(pitch_ - diffuse_ / 2), q2 = Radians(pitch_ + diffuse_ / 2);
  edge1_ = {centre_.x + static_cast<float>(std::sin(q1) * 32.5), centre_.y + static_cast<float>(std::cos(q1) * 32.5)};
  edge2_ = {centre_.x + static_cast<float>(std::sin(q2) * 32.5), centre_.y + static_cast<float>(std::cos(q2) * 32.5)};
}

void TLightControl::SetValues(float distance, float intensity, float range, float pitch, float diffuse) {
  // Zeroed before the comparison, so for kind 0 a different pitch or spread passed in does not
  // count as a change by itself.
  if (kind_ == 0) pitch = diffuse = 0;
  const bool distanceChanged = distance != distance_, pitchChanged = pitch != pitch_,
             diffuseChanged = diffuse != diffuse_;
  const bool changed = distanceChanged || pitchChanged || diffuseChanged || intensity != intensity_ || range != range_;
  if (!changed) return;
  distance_ = distance;
  intensity_ = intensity;
  range_ = range;
  pitch_ = pitch;
  diffuse_ = diffuse;
  // One call is enough because each placing step runs the ones after it; the chain is entered at
  // the earliest value that changed.
  if (distanceChanged)
    PlaceCentre();
  else if (pitchChanged)
    PlacePitch();
  else if (diffuseChanged)
    PlaceDiffuse();
  // The new values and points are in place by now, so a handler reads the current state, though
  // the picture still shows the old one.
  if (OnChange) OnChange();
  RenderLit();
  Redraw();
}

void TLightControl::SetKind(int32_t kind) {
  if (kind == kind_) return;
  kind_ = kind;
  Redraw();
}

// Same modes as in the top view, but the direction handle is taken only within 4 pixels of its
// ring, as pitch does not depend on distance here. The space between the centre dot and that ring
// moves the light. At exactly 28 both rings match, and the direction wins.
int32_t TLightControl::HitTest(int32_t x, int32_t y) const {
  if (kind_ == 0) return 1;
  const double d = std::hypot(x - static_cast<double>(centre_.x), y - static_cast<double>(centre_.y));
  if (d <= 4) return 1;
  if (std::abs(d - 24) <= 4) return 2;
  if (std::abs(d - 32) <= 4) return 3;
  return 1;
}

void TLightControl::MouseDown(int32_t x, int32_t y) {
  dragMode_ = HitTest(x, y);
  lastX_ = x;
  lastY_ = y;
  MouseMove(x, y);
}

void TLightControl::MouseMove(int32_t x, int32_t y) {
  const double p = Degrees(std::atan2(-(y - static_cast<double>(centre_.y)), x - static_cast<double>(centre_.x)));
  switch (dragMode_) {
    case 1:
      SetDistance(ClampLightValue(static_cast<float>(static_cast<double>(trackLength_ + kTop - y) / trackLength_), 0, 1));
      break;
    case 2: {
      // Turns atan2's angle into a pitch: straight below is -90 and gives 0, to the right is 0 and
      // gives 90. Other directions end at the nearer limit of the clamp or at 90.
      double pitch = p + 90;
      if (pitch <= -180) pitch += 360;
      SetPitch(ClampLightValue(static_cast<float>(pitch), 0, 90));
      break;
    }
    case 3: {
      // The pitch minus the mouse's own pitch, plus a full turn that the next lines take off
      // again. Pitch 30 and p = -30, a mouse at pitch 60, give 330, then -30, and so a spread of
      // 60.
      double d = pitch_ - p + 270;
      if (d < -180) d += 360;
      if (d >= 180) d -= 360;
      SetDiffuse(ClampLightValue(static_cast<float>(2 * std::abs(d)), kLightSpreadMin, kLightSpreadMax));
      break;
    }
    default:
      break;
  }
  lastX_ = x;
  lastY_ = y;
}

// Describes the light for a square of a third of the track, which is the unit for its position; a
// track of 150 gives a side of 50. The light usually lies beyond that square, so X and Y may
// exceed 1.
SFltLight TLightControl::LitLight(int32_t& side) const {
  // A view lower than its drawing still lights an area of one pixel.
  side = std::max(trackLength_ / 3, 1);
  SFltLight light;
  ClearLightRecord(light);
  light.Kind = kind_;
  // The fraction becomes whole hundredths, rounded: 0.35 is 35.
  light.Intensity = TruncInto(intensity_ * 100.0 + 0.5, INT32_MIN / 2, INT32_MAX / 2);
  light.Color = kOpaqueWhite;
  light.Range = TruncInto(range_ * 100.0 + 0.5, INT32_MIN / 2, INT32_MAX / 2);
  // The lit area starts 2 pixels inside the view, so the centre is shifted by as much.
  light.X = static_cast<float>((centre_.x - 2.0) / side);
  light.Y = static_cast<float>((centre_.y - 2.0) / side);
  light.Height = 0;
  // The record's angle starts at the right and turns downwards, so pitch 0, straight down, is 90.
  // The tilt of 90 below lays the beam flat in the drawn plane.
  light.Angle = static_cast<float>(Radians(90 - pitch_));
  light.Tilt = static_cast<float>(Radians(90));
  light.Spread = TruncInto(diffuse_ + 0.5, 0, 360);
  return light;
}

void TLightControl::RenderLit() {
  if (!lit_.IsValid()) return;
  // The light is added to what is already there, so each run must start again from plain grey.
  lit_.FillRect({0, 0, lit_.Width(), lit_.Height()}, kLightGrey, kColourCopy, kAlphaCopy);
  int32_t side = 1;
  const std::unique_ptr<TLight4> light = CreateLight(LitLight(side), side, side);
  if (!light) return;
  const auto add = [](uint32_t channel, int32_t contribution) {
    // Half the contribution is added, which leaves room before white is reached: 100 adds 50. A
    // negative one darkens, and the clamp keeps the sum from spilling into the neighbouring
    // channel.
    return static_cast<uint32_t>(std::clamp(static_cast<int32_t>(channel) + contribution / 2, 0, 255));
  };
  // Covers the whole lit area, not just the square the light was created for, so Illuminate also
  // gets coordinates beyond side.
  for (int32_t y = 0; y < lit_.Height(); ++y)
    for (int32_t x = 0; x < lit_.Width(); ++x) {
      int32_t r, g, b;
      light->Illuminate(r, g, b, x, y);
      uint32_t* pixel = lit_.PixelAddress(x, y);
      const uint32_t old = *pixel;
      *pixel = (old & 0xFF000000u) | add(ChannelR(old), r) << 16 | add(ChannelG(old), g) << 8 | add(ChannelB(old), b);
    }
}

void TLightControl::Redraw() {
  if (!image_.IsValid()) return;
  const TUIColors& ui = UIColors();
  image_.FillRect({0, 0, image_.Width(), image_.Height()}, kLightGrey, kColourCopy, kAlphaCopy);
  image_.DrawGraphic({2, 2, lit_.Width(), lit_.Height()}, lit_, {0, 0}, kColourCopy, kAlphaCopy);
  // The vertical line is the track the centre moves along, and the horizontal one is where it
  // stands at distance 0.
  const float ground = static_cast<float>(kTop + trackLength_), mid = static_cast<float>(width_ / 2);
  image_.DrawLine({10, ground}, {static_cast<float>(width_ - 10), ground}, kOpaqueBlack, kColourCopy, kAlphaCopy);
  image_.DrawLine({mid, static_cast<float>(kTop)}, {mid, ground}, kOpaqueBlack, kColourCopy, kAlphaCopy);
  FrameLightView(image_);
  // Rings and dot need whole pixels, while the lines and handles use the fractional points.
  const TPoint c{TruncInto(centre_.x, INT32_MIN / 2, INT32_MAX / 2), TruncInto(centre_.y, INT32_MIN / 2, INT32_MAX / 2)};
  image_.FillRing({c.x - 32, c.y - 32}, 65, ui.Highlight, 1, kColourCopy, kAlphaKeep);
  if (kind_ == 1 || kind_ == 2) {
    image_.FillRing({c.x - 24, c.y - 24}, 49, ui.Highlight, 1, kColourCopy, kAlphaKeep);
    image_.DrawLine(centre_, edge1_, ui.Highlight, kColourCopy, kAlphaKeep);
    image_.DrawLine(centre_, edge2_, ui.Highlight, kColourCopy, kAlphaKeep);
    // Drawn after the lines so that the dots cover their ends.
    for (TFloatPoint p : {handle_, edge1_, edge2_}) DrawHandleDot(image_, p);
  }
  DrawCentreDot(image_, c);
  if (OnInvalidate) OnInvalidate();
}

}  // namespace kp
