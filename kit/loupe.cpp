/*
 * Draws two small document views into rasters: a loupe that samples around one point, and a
 * navigator that shows the scaled document with the visible area as a turned quadrilateral. In the
 * navigator, size changes rebuild the box and scale, and the owner learns through OnResize or the
 * result of SetBounds that a new image is due. Centre, zoom and angle changes recompute only the
 * quadrilateral and repaint it over the kept image. Mouse gestures go through the same setters, so
 * they fire the same events as the owner's calls.
 */
#include "kit/loupe.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "raster/pixelops.h"
#include "kit/ui_colors.h"

namespace kp {

namespace {

constexpr uint32_t kLoupeFace = 0xFFCCCCCCu;
constexpr uint32_t kCheckerEven = 0xFFC8C8C8u, kCheckerOdd = 0xFFE0E0E0u;

}  // namespace

// ---- the loupe ---------------------------------------------------------------------------

TLoupeModel::TLoupeModel() { SetSize(4, 4); }

void TLoupeModel::SetSize(int32_t width, int32_t height) {
  // Four pixels hold the 2-pixel border on both sides, with nothing left inside.
  surface_.Resize(std::max(width, 4), std::max(height, 4));
  ClearView();
}

void TLoupeModel::SetMagnification(float magnification) {
  if (magnification == magnification_) return;
  magnification_ = magnification;
  // The sampled picture is wiped, and stays so until the next ShowImage.
  ClearView();
}

void TLoupeModel::SetGrid(bool grid) {
  if (grid == grid_) return;
  grid_ = grid;
  ClearView();
}

void TLoupeModel::ClearView() {
  if (!surface_.IsValid()) return;
  const TUIColors& c = UIColors();
  surface_.Fill(kLoupeFace);
  surface_.BevelAll(c.BtnShadow, c.BtnHighlight, 255);
  surface_.FrameRect({1, 1, surface_.Width - 2, surface_.Height - 2}, c.WindowFrame, 255);
  if (grid_) DrawCenterLines();
  Invalidate();
}

// Draws four arms, each given 128 at its outer end and 0 at the centre, which is (50, 30) on a 100
// by 60 surface.
void TLoupeModel::DrawCenterLines() {
  const int32_t w = surface_.Width, h = surface_.Height, cx = w / 2, cy = h / 2;
  constexpr uint32_t kBlack = 0xFF000000u;
  surface_.DrawLineProc(cx, 2, 128, cx, cy, 0, kBlack, BlendPixel);
  surface_.DrawLineProc(2, cy, 128, cx, cy, 0, kBlack, BlendPixel);
  surface_.DrawLineProc(cx, cy, 0, cx, h - 4, 128, kBlack, BlendPixel);
  surface_.DrawLineProc(cx, cy, 0, w - 4, cy, 128, kBlack, BlendPixel);
}

void TLoupeModel::ShowImage(const TMTC& image, int32_t x, int32_t y, float angle, uint32_t outside) {
  if (!surface_.IsValid()) return;
  const int32_t w = surface_.Width, h = surface_.Height;
  image.RotateScaleInto(surface_, {x, y}, {2, 2, w - 4, h - 4}, angle, magnification_, outside);
  // The area sampled above, written as edges: at 100 by 60, position and size {2, 2, 96, 56}
  // become {2, 2, 98, 58}.
  const TRectLTRB inner{2, 2, w - 2, h - 2};
  // lbCanvas matches neither branch and leaves the sampled pixels as they came.
  if (background_ == lbTransparent)
    surface_.CompositeOverChecker(inner, {0, 0}, {8, 8}, kCheckerEven, kCheckerOdd);
  else if (background_ == lbNone)
    surface_.CompositeOverColor(inner, 0xFFFFFFFFu);
  if (grid_) DrawCenterLines();
  Invalidate();
}

// ---- the navigator -------------------------------------------------------------------------

TPreviewModel::TPreviewModel() : viewColor_(UIColors().Highlight) {
  image_.Resize(1, 1);
  display_.Resize(1, 1);
}

void TPreviewModel::SetDocumentShown(bool shown) {
  if (shown == documentShown_) return;
  documentShown_ = shown;
  if (OnResize) OnResize();
}

bool TPreviewModel::SetBounds(int32_t width, int32_t height) {
  if (width < 5 || height < 5) return false;
  if (display_.IsValid() && display_.Width == width && display_.Height == height) return false;
  width_ = width;
  height_ = height;
  display_.Resize(width, height);
  if (UpdateLayout()) image_.Resize(std::max(ImageWidth(), 1), std::max(ImageHeight(), 1));
  return true;
}

void TPreviewModel::LayoutChanged() {
  if (!UpdateLayout()) return;
  // Resized before the event, so the owner's handler finds a raster of the new size.
  image_.Resize(std::max(ImageWidth(), 1), std::max(ImageHeight(), 1));
  if (OnResize) OnResize();
}

void TPreviewModel::SetViewSize(int32_t width, int32_t height) {
  if (width == viewW_ && height == viewH_) return;
  viewW_ = width;
  viewH_ = height;
  LayoutChanged();
}

void TPreviewModel::SetImageSize(int32_t width, int32_t height) {
  if (width == imageW_ && height == imageH_) return;
  imageW_ = width;
  imageH_ = height;
  LayoutChanged();
}

void TPreviewModel::SetLimitSize(bool limit) {
  if (limit == limit_) return;
  limit_ = limit;
  LayoutChanged();
}

void TPreviewModel::SetMaxSize(int32_t width, int32_t height) {
  if (width < 5 || height < 5) return;
  if (width == maxW_ && height == maxH_) return;
  maxW_ = width;
  maxH_ = height;
  LayoutChanged();
}

bool TPreviewModel::UpdateLayout() {
  // Without an image size the divisions below would be by zero.
  if (imageW_ < 1 || imageH_ < 1) return false;
  int64_t w = maxW_, h = maxH_;
  if (imageW_ < imageH_)
    w = static_cast<int64_t>(static_cast<double>(imageW_) * maxW_ / imageH_ + 0.5);
  else
    h = static_cast<int64_t>(static_cast<double>(maxH_) * imageH_ / imageW_ + 0.5);
  int64_t bw = width_, bh = height_;
  // The limit applies only when the limited box fits both ways; otherwise the whole control is
  // used. A 200 by 100 image with maxima of 32 gives w = 32 and h = 16, so the control needs at
  // least 36 by 20.
  if (limit_ && w + 4 <= width_ && h + 4 <= height_) {
    bw = w + 4;
    bh = h + 4;
  }
  // Five is the 4 pixels of frame plus one image pixel, which keeps both scales above zero.
  bw = std::max<int64_t>(bw, 5);
  bh = std::max<int64_t>(bh, 5);
  const float sx = static_cast<float>(bw - 4) / static_cast<float>(imageW_);
  const float sy = static_cast<float>(bh - 4) / static_cast<float>(imageH_);
  // The tighter side sets the scale and the other side shrinks to match. For a 200 by 100 image in
  // an unlimited 104 by 104 control, sx = 0.5 and sy = 1, so bh becomes 54 and the box {0, 25,
  // 104, 79}.
  if (sx < sy) {
    scale_ = sx;
    factor_ = scale_ / zoom_;
    bh = std::max<int64_t>(5, static_cast<int64_t>(static_cast<float>(imageH_) * scale_) + 4);
  } else {
    scale_ = sy;
    factor_ = scale_ / zoom_;
    bw = std::max<int64_t>(5, static_cast<int64_t>(static_cast<float>(imageW_) * scale_) + 4);
  }
  TRectLTRB box;
  box.l = static_cast<int32_t>((width_ - bw) / 2);
  box.r = static_cast<int32_t>(box.l + bw);
  box.t = static_cast<int32_t>((height_ - bh) / 2);
  box.b = static_cast<int32_t>(box.t + bh);
  if (box == box_) return false;
  box_ = box;
  UpdateViewQuad();
  return true;
}

void TPreviewModel::UpdateViewQuad() {
  const float hw = (viewW_ - 1) / 2.0f, hh = (viewH_ - 1) / 2.0f;
  const TRectLTRB inner = GetImageRect();
  const float ox = inner.l + centre_.x * scale_, oy = inner.t + centre_.y * scale_;
  const float corners[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
  for (int i = 0; i < 4; ++i) {
    const float x = corners[i][0], y = corners[i][1];
    const float rx = cos_ * x - sin_ * y, ry = sin_ * x + cos_ * y;
    quad_[i] = {ox + rx * factor_, oy + ry * factor_};
  }
}

void TPreviewModel::SetCenter(int32_t x, int32_t y) {
  // Also ends the recursion when an OnCenterChange handler sets the same centre again.
  if (x == centre_.x && y == centre_.y) return;
  centre_ = {x, y};
  UpdateViewQuad();
  RefreshView(kDirtyQuad);
  if (OnCenterChange) OnCenterChange(x, y);
}

void TPreviewModel::SetZoom(float zoom) {
  if (zoom == zoom_) return;
  zoom_ = zoom;
  factor_ = scale_ / zoom_;
  UpdateViewQuad();
  RefreshView(kDirtyQuad);
}

void TPreviewModel::SetAngle(float angle) {
  if (angle == angle_) return;
  angle_ = angle;
  cos_ = std::cos(angle);
  sin_ = std::sin(angle);
  UpdateViewQuad();
  RefreshView(kDirtyQuad);
  if (OnAngleChange) OnAngleChange(angle);
}

// kDirtyImage alone leaves the quadrilateral undrawn, because the image copy covers the old one.
// To show a new image with it, pass both flags.
void TPreviewModel::RefreshView(uint8_t flags) {
  dirty_ = flags;
  Render();
  Invalidate();
}

TRectLTRB TPreviewModel::GetImageRect() const {
  return {box_.l + 2, box_.t + 2, box_.r - 2, box_.b - 2};
}

void TPreviewModel::Render() {
  const TUIColors& c = UIColors();
  if (!documentShown_) {
    display_.Fill(c.BtnFace);
    return;
  }
  if (dirty_ == 0) return;
  if (dirty_ & kDirtyImage) {
    if (OnRenderImage) OnRenderImage(image_, ImageWidth(), ImageHeight());
  }
  // Copied for either flag, since this is what removes the old quadrilateral. DrawFrame comes last
  // and covers lines that run outside the box.
  if (image_.IsValid()) display_.CopyFromAt(box_.l + 2, box_.t + 2, image_);
  if (dirty_ & kDirtyQuad) DrawViewQuad();
  DrawFrame();
  dirty_ = 0;
}

void TPreviewModel::DrawViewQuad() {
  const bool aa = angle_ != 0;
  for (int i = 0; i < 4; ++i) {
    const TFloatPoint& a = quad_[i];
    const TFloatPoint& b = quad_[(i + 1) % 4];
    display_.DrawLineAA(viewColor_, aa, a.x, a.y, b.x, b.y);
  }
  // The dot sits on the middle of the view's top edge, showing which way is up once turned.
  display_.DrawRoundDab(viewColor_, true, (quad_[0].x + quad_[1].x) / 2, (quad_[0].y + quad_[1].y) / 2,
                        2.0f, 1.0f, false);
}

void TPreviewModel::DrawFrame() {
  const TUIColors& c = UIColors();
  const int32_t w = display_.Width, h = display_.Height;
  const TRectLTRB& b = box_;
  // The four fills run round the box like a pinwheel, so no margin pixel is painted twice.
  display_.FillRect({0, 0, b.r, b.t}, c.BtnFace);
  display_.FillRect({b.r, 0, w - b.r, b.b}, c.BtnFace);
  display_.FillRect({0, b.t, b.l, h - b.t}, c.BtnFace);
  display_.FillRect({b.l, b.b, w - b.l, h - b.b}, c.BtnFace);
  display_.BevelRect({b.l, b.t, b.r - b.l, b.b - b.t}, c.BtnShadow, c.BtnHighlight, 255);
  display_.FrameRect({b.l + 1, b.t + 1, b.r - b.l - 2, b.b - b.t - 2}, c.WindowFrame, 255);
}

TPoint TPreviewModel::PointToDocument(int32_t x, int32_t y) const {
  const float px = static_cast<float>(x - (box_.l + 2)), py = static_cast<float>(y - (box_.t + 2));
  const float iw = static_cast<float>(ImageWidth()), ih = static_cast<float>(ImageHeight());
  // The point may leave the image by half the difference between the quadrilateral's span and the
  // image's. For 100 image pixels and a span of 25, ex = 37.5, so px is held to -37.5 to 137.5; at
  // scale 0.5 that is -75 to 275 in the document.
  const float ex = std::fabs(std::fabs(quad_[2].x - quad_[0].x) - iw) / 2;
  const float ey = std::fabs(std::fabs(quad_[2].y - quad_[0].y) - ih) / 2;
  const double dx = std::min(iw + ex, std::max(-ex, px)) / static_cast<double>(scale_);
  const double dy = std::min(ih + ey, std::max(-ey, py)) / static_cast<double>(scale_);
  return {SaturateToInt32(std::trunc(dx)), SaturateToInt32(std::trunc(dy))};
}

float TPreviewModel::AngleAt(int32_t x, int32_t y) const {
  const int32_t cx = (box_.l + box_.r) / 2, cy = (box_.t + box_.b) / 2;
  // With x first, the angle is 0 straight below the middle and a quarter turn to the right of it,
  // before any sign change.
  const float a = static_cast<float>(std::atan2(static_cast<double>(x - cx), static_cast<double>(y - cy)));
  return invert_ ? -a : a;
}

bool TPreviewModel::HitTest(int32_t x, int32_t y) const {
  const TRectLTRB r = GetImageRect();
  return x >= r.l && x < r.r && y >= r.t && y < r.b;
}

void TPreviewModel::LeftDown(int32_t x, int32_t y, bool alt) {
  if (dragging_ || rotating_) return;
  press_ = {x, y};
  if (!HitTest(x, y)) return;
  if (alt) {
    rotating_ = true;
    pressAngle_ = AngleAt(x, y);
  } else {
    dragging_ = true;
    const TPoint p = PointToDocument(x, y);
    SetCenter(p.x, p.y);
  }
}

bool TPreviewModel::RightDown(int32_t x, int32_t y) {
  if (dragging_ || rotating_) return false;
  press_ = {x, y};
  if (!HitTest(x, y)) return false;
  rotating_ = true;
  pressAngle_ = AngleAt(x, y);
  return true;
}

void TPreviewModel::MouseMove(int32_t x, int32_t y, bool turnHeld) {
  if (dragging_) {
    const TPoint p = PointToDocument(x, y);
    SetCenter(p.x, p.y);
    return;
  }
  // With a drag distance of 4, a move of 4 pixels does not start the turn and 5 does. Once
  // started, it goes on even when turnHeld is false.
  if (rotating_ && turnHeld &&
      (std::abs(x - press_.x) > dragX_ || std::abs(y - press_.y) > dragY_))
    rotationStarted_ = true;
  // Measured from the press alone, not added to the angle held before the gesture.
  if (rotationStarted_) SetAngle(pressAngle_ - AngleAt(x, y));
}

void TPreviewModel::ButtonUp() {
  dragging_ = false;
  if (!rotating_) return;
  rotating_ = false;
  // A press released before the turn started resets the angle to 0.
  if (!rotationStarted_) SetAngle(0);
  rotationStarted_ = false;
}

}  // namespace kp
