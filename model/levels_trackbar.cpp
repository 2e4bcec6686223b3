/*
 * Holds the handle positions of a levels slider, turns mouse positions into handle moves and
 * paints the result. Press picks a handle and Drag keeps moving it until Release; both go through
 * SetPosition, which stores the value and then fires OnChange. Changes merely mark the picture as
 * out of date, and Picture redraws it when it is next asked for. The order of minimum and maximum
 * is kept on the mouse path, not in SetPosition.
 */
#include "model/levels_trackbar.h"

#include <algorithm>
#include <cstdlib>

#include "kit/appearance.h"
#include "kit/ui_colors.h"
#include "model/simple_filter_dialogs.h"

namespace kp {

namespace {

// The appearance manager's handles: minimum, midpoint and maximum.
constexpr int32_t kMinMarker = 4, kMidMarker = 5, kMaxMarker = 6;
constexpr int32_t kInputTrackHeight = 3, kOutputTrackHeight = 8;
// Where the output gradient starts.
constexpr uint32_t kOutputGradientStart = kOpaqueBlack;

float ClampLevel(float p) {
  if (!(p >= 0)) return 0;  // NaN too
  return std::min(p, 1.0f);
}

const TMemoryGraphic& HandleGlyph(TLevelsTrackbarPart part) {
  const int32_t marker = part == ltpMin ? kMinMarker : part == ltpMid ? kMidMarker : kMaxMarker;
  return AppearanceManager().GetMarker(marker);
}

uint32_t ChannelColour(TLevelsChannel channel) {
  switch (channel) {
    case lcRed:
      return kOpaqueRed;
    case lcGreen:
      return kOpaqueGreen;
    case lcBlue:
      return kOpaqueBlue;
    default:
      return kOpaqueWhite;
  }
}

}  // namespace

TLevelsTrackbarModel::TLevelsTrackbarModel() : surface_(TRasterSize{4, 4}, UIColors().BtnFace) {}

// The track height depends on the type, so the bounds are worked out again at the same size.
void TLevelsTrackbarModel::SetTrackbarType(TLevelsTrackbarType type) {
  if (type == type_) return;
  type_ = type;
  SetBounds(width_, height_);
}

void TLevelsTrackbarModel::SetChannel(TLevelsChannel channel) {
  if (channel == channel_) return;
  channel_ = channel;
  dirty_ = true;
}

void TLevelsTrackbarModel::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  dirty_ = true;
}

void TLevelsTrackbarModel::SetBounds(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  const int32_t trackHeight = type_ == ltInput ? kInputTrackHeight : kOutputTrackHeight;
  // Three pixels are left free at each side: a width of 100 gives a track from 3 to 97. A narrow
  // control gets an empty track at 3, never a reversed one.
  track_ = {3, 0, std::max(3, width - 3), trackHeight};
  surface_.SetSize(std::max(width, 4), std::max(height, 4));
  dirty_ = true;
}

void TLevelsTrackbarModel::SetPosition(TLevelsTrackbarPart part, float value) {
  float* field = part == ltpMin ? &min_ : part == ltpMax ? &max_ : part == ltpMid ? &mid_ : nullptr;
  if (!field) return;
  const float v = ClampLevel(value);
  // An unchanged value ends here, which stops a slider and a number that set each other from going
  // round for ever. The value and part are stored before the call, so a handler can read both.
  if (v == *field) return;
  *field = v;
  dirty_ = true;
  changePart_ = part;
  if (OnChange) OnChange();
}

int32_t TLevelsTrackbarModel::HandleX(TLevelsTrackbarPart part) const {
  // With minimum 0.2, maximum 0.8 and midpoint 0.5 the midpoint glyph is placed at 0.5; moving
  // either end therefore carries it along.
  const float at = part == ltpMin ? min_ : part == ltpMax ? max_ : min_ + (max_ - min_) * mid_;
  return RoundHalfAway(static_cast<double>(width_ - HandleGlyph(part).Width()) * at);
}

TLevelsTrackbarPart TLevelsTrackbarModel::NearestPart(int32_t x) const {
  // The 64-bit difference cannot overflow, whatever x the mouse delivers.
  const int64_t toMin = std::llabs(int64_t{x} - HandleX(ltpMin));
  const int64_t toMax = std::llabs(int64_t{x} - HandleX(ltpMax));
  const TLevelsTrackbarPart nearer = toMax <= toMin ? ltpMax : ltpMin;
  if (type_ != ltInput) return nearer;
  const int64_t toMid = std::llabs(int64_t{x} - HandleX(ltpMid));
  return toMid <= std::min(toMin, toMax) ? ltpMid : nearer;
}

// A mouse outside the track gives a value beyond 0..1, which SetPosition clamps. For the midpoint,
// minimum 0.2, maximum 0.6 and a mouse at 0.5 give 0.3 / 0.4 = 0.75.
float TLevelsTrackbarModel::MouseToPosition(TLevelsTrackbarPart part, int32_t x) const {
  const int32_t span = track_.r - track_.l;
  const float p = span > 0 ? static_cast<float>(x - track_.l) / static_cast<float>(span) : 0.0f;
  switch (part) {
    case ltpMin:
      return std::min(p, max_);
    case ltpMax:
      return std::max(p, min_);
    case ltpMid:
      // Handles that meet leave no span: the midpoint stays where it is.
      if (max_ == min_) return mid_;
      return (p - min_) / (max_ - min_);
    default:
      return 0;
  }
}

TLevelsTrackbarPart TLevelsTrackbarModel::Press(int32_t x) {
  dragging_ = NearestPart(x);
  SetPosition(dragging_, MouseToPosition(dragging_, x));
  return dragging_;
}

void TLevelsTrackbarModel::Drag(int32_t x) {
  if (dragging_ != ltpNone) SetPosition(dragging_, MouseToPosition(dragging_, x));
}

const TMemoryGraphic& TLevelsTrackbarModel::Picture() {
  if (dirty_) Draw();
  return surface_;
}

void TLevelsTrackbarModel::Draw() {
  dirty_ = false;
  if (!surface_.IsValid()) return;
  const TUIColors& c = UIColors();
  const int32_t sw = surface_.Width(), sh = surface_.Height();
  surface_.FillRect({0, 0, sw, sh}, c.BtnFace, kColourCopy, kAlphaCopy);
  const TRectLTRB& t = track_;
  if (t.r > t.l) {
    surface_.Frame3D(t, 1, c.BtnShadow, c.BtnHighlight, kColourCopy, kAlphaKeep);
    // One pixel in from the frame on all sides, so the fill leaves the frame visible.
    const TRectLTRB inside{t.l + 1, t.t + 1, t.r - 1, t.b - 1};
    if (type_ == ltOutput)
      surface_.FillGradient(inside, kOutputGradientStart, ChannelColour(channel_), 2, kColourCopy, kAlphaKeep);
    else
      surface_.FillRect(inside, c.WindowFrame, kColourCopy, kAlphaKeep);
  }
  // Glyphs stand on the bottom edge of the surface, whatever their height.
  const auto drawHandle = [&](TLevelsTrackbarPart part) {
    const TMemoryGraphic& g = HandleGlyph(part);
    surface_.DrawGraphic({HandleX(part), sh - g.Height(), g.Width(), g.Height()}, g, {0, 0}, kColourBlend,
                         kAlphaKeep);
  };
  drawHandle(ltpMin);
  drawHandle(ltpMax);
  // Drawn last so that it lies on top where handles overlap, in line with NearestPart, which
  // prefers it on a tie.
  if (type_ == ltInput) drawHandle(ltpMid);
  // The disabled look is a wash over the finished picture, so it has to follow all other drawing.
  if (!enabled_) surface_.FillRect({0, 0, sw, sh}, c.BtnFaceTwoThirds, kColourBlend, kAlphaKeep);
}

}  // namespace kp
